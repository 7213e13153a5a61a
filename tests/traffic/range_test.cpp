/*
 * Checks how the traffic radius is chosen and stored, and how the limit on live aircraft thins out
 * the traffic. gf_autoRange derives the radius from the user's height, ground state and distance
 * to a park airport, while gf_setTrafficRadius takes it as given. Both publish it in nautical
 * miles, in metres and in the LATERAL_RANGE setting. The functions read and write globals, so a
 * case has to set up user, airports and settings before the call.
 */
#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::identity;
using coretest::point;

// Degrees of latitude for one nautical mile: a distance in NM times this value gives the offset in
// degrees.
constexpr double g_nmPerDegLat = 1.0 / 60.0;

class RangeTest : public coretest::CoreTest {};

TEST_F(RangeTest, AutomaticRadius)
{
    struct Case {
        const char* name;
        bool onGround;
        double altitude;
        double parkAirportNm;  // < 0: no park airport in the list
        std::int32_t radius;
    };
    // In the air near the airport the rows fit the rounded distance plus 3, held between 10 and
    // 40. So 20.4 gives 20 + 3 = 23, 20.51 gives 21 + 3 = 24, and 6 gives 9, raised to 10. On the
    // ground the radius is 10 whatever the height and distance.
    const Case cases[] = {
        {"ground, high", true, 40000, 50, 10},
        {"air 20.4 NM", false, 5000, 20.4, 23},
        {"air 20.51 NM", false, 5000, 20.51, 24},
        {"air 6 NM", false, 5000, 6, 10},
        {"air 7.1 NM", false, 5000, 7.1, 10},
        {"air 7.6 NM", false, 5000, 7.6, 11},
        {"air 36.9 NM", false, 5000, 36.9, 40},
        {"air 37 NM", false, 5000, 37, 40},
        {"air no park airport", false, 5000, -1, 40},
        {"at airport height", false, 18000, 5, 10},
        {"above airport height", false, 18001, 5, 40},
        {"at the upper height", false, 46000, 5, 40},
    };
    for (const auto& c : cases) {
        g_parkAirports.clear();
        if (c.parkAirportNm >= 0) {
            // The airport lies due north of the user on the same meridian, so the latitude offset
            // alone makes the distance.
            g_parkAirports.push_back(ParkAirport{"EDDF", "", 50.0 + c.parkAirportNm * g_nmPerDegLat, 8.0, 0});
        }
        coretest::setUser(50.0, 8.0, c.altitude, c.onGround);
        gf_autoRange();
        EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), c.radius) << c.name;
        EXPECT_EQ(g_trafficRadiusMetres.load(), c.radius * 1852) << c.name;
        EXPECT_EQ(LATERAL_RANGE.value.load(), c.radius) << c.name;
        EXPECT_EQ(g_autoRangeTenNm.load(), c.radius == 10) << c.name;
    }
}

TEST_F(RangeTest, HighUpTheRadiusIsLargeAndAboveTheLimitsOfTheSetting)
{
    AUTO_RANGE_ABOVE_HEIGHT.value = 30000;
    coretest::setUser(50.0, 8.0, 30001, false);
    gf_autoRange();
    EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), 100.0);
    EXPECT_EQ(LATERAL_RANGE.value.load(), 100);

    // The ten-mile flag needs AUTO_RANGE itself.
    AUTO_RANGE.value = false;
    coretest::setUser(50.0, 8.0, 0, true);
    gf_autoRange();
    EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), 10.0);
    EXPECT_FALSE(g_autoRangeTenNm.load());
}

TEST_F(RangeTest, GivenRadius)
{
    struct Case {
        std::int32_t nm;
        std::int32_t lateralRange;
    };
    // The radius is taken as given, but the setting is held between 2 and 100: 150 stays 150 as
    // radius and becomes 100 in the setting, and 1 becomes 2.
    const Case cases[] = {{25, 25}, {150, 100}, {1, 2}, {2, 2}};
    for (const auto& c : cases) {
        gf_setTrafficRadius(c.nm);
        EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), c.nm);
        EXPECT_EQ(g_trafficRadiusMetres.load(), c.nm * 1852);
        EXPECT_EQ(LATERAL_RANGE.value.load(), c.lateralRange);
    }
}

TEST_F(RangeTest, LoweringMaxLiveRemovesTheFarthest)
{
    struct Case {
        std::int32_t maxLive;
        std::vector<int> removed;  // indexes, farthest first
    };
    // Eight aircraft in the simulator at 1..8 NM (in shuffled list order) and two not yet in it.
    const std::vector<double> distances{3, 8, 1, 6, 2, 7, 5, 4};
    // With a limit of 5, three of the eight must go: those at 8, 7 and 6 NM, which are indexes 1,
    // 5 and 3. A limit of -1 removes nothing, 0 removes all eight.
    const Case cases[] = {{5, {1, 5, 3}}, {-1, {}}, {10, {}}, {8, {}}, {0, {1, 5, 3, 6, 7, 0, 4, 2}}};
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        coretest::setUser(50.0, 8.0, 0, true);
        std::uint32_t hexid = 20000;
        for (const double nm : distances) {
            ++hexid;
            // The hexid doubles as object id, so an entry 20001 + i in the removal queue points
            // back to index i.
            addLive(hexid, identity("X"), point(50.0 + nm * g_nmPerDegLat, 8.0, 5000, 250, true, 0),
                    AircraftState::InSim, hexid);
        }
        // These two are by far the farthest, yet they neither count towards the limit nor get
        // removed: a limit of 8 with ten records leaves everything in place.
        addLive(30001, identity("Y"), point(60, 8, 5000, 250, true, 0), AircraftState::CreationRequested);
        addLive(30002, identity("Z"), point(61, 8, 5000, 250, true, 0), AircraftState::New);
        MAX_LIVE.value = c.maxLive;
        g_removalQueue.clear();
        gf_applyMaxLive();
        std::vector<std::uint32_t> expectedQueue;
        for (const int i : c.removed) {
            expectedQueue.push_back(20001 + i);
        }
        EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()), expectedQueue)
            << c.maxLive;
        EXPECT_EQ(g_liveAircraft[8].state, AircraftState::CreationRequested);
        EXPECT_EQ(g_liveAircraft[9].state, AircraftState::New);
    }
}

}  // namespace
}  // namespace vrx
