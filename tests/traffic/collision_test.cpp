/*
 * Exercises the rules by which the traffic core removes aircraft near the user, on contested
 * stands and beyond the parking limits, by calling its functions directly on hand-built aircraft.
 * A test places the user and the aircraft with the fixture's helpers, makes the call and reads the
 * aircraft's state, where Removing marks a removal, and in places the new text of Log.txt. The
 * aircraft lists, settings and limits are globals shared by all these calls, so loops over cases
 * clear or reset them before each case. Distances and half wingspans are both in nautical miles,
 * which lets cases sit just inside or outside a limit.
 */
#include <cmath>

#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::addParkedLive;
using coretest::addStatic;
using coretest::identity;
using coretest::point;

// One nautical mile is one minute of latitude, so 3 NM north is 0.05 degrees.
constexpr double g_nmPerDegLat = 1.0 / 60.0;
constexpr double g_feetPerNm = 6076.11549;

// A position at a distance (NM) north and an offset (feet) east of a point at latitude 50.
LatLon lf_offset(double northNm, double eastFeet)
{
    // A degree of longitude shrinks with the cosine of the latitude and is about 38.6 NM at 50
    // degrees. An offset of 600 ft is 0.0987 NM and so 0.00256 degrees. The cosine is fixed at
    // latitude 50, which is close enough for the few miles north used here.
    const double eastNm = eastFeet / g_feetPerNm;
    return LatLon{50.0 + northNm * g_nmPerDegLat, 8.0 + eastNm / (60.0 * std::cos(50.0 * g_degToRad))};
}

class CollisionTest : public coretest::CoreTest {};

// The first case is removed, and the next three each change one value across a limit: the height
// difference from 900 to 1000 ft, the distance from 3.9 to 4.1 NM, the offset from 600 to 800 ft.
// The last three lie at 2 NM on the user's line and vary the course: along the line in either
// direction leads to a removal, across it does not.
TEST_F(CollisionTest, AirborneUserAndAirborneAircraft)
{
    struct Case {
        const char* name;
        double northNm;
        double eastFeet;
        double altitudeBelowUser;
        double heading;  // of the aircraft, degrees
        bool removed;
    };
    // The user flies at 10000 ft at (50, 8); the aircraft lies north of it.
    const Case cases[] = {
        {"3.9 NM, 900 ft below, user 600 ft beside its line", 3.9, 600, 900, 0, true},
        {"1000 ft below", 3.9, 600, 1000, 0, false},
        {"4.1 NM away", 4.1, 600, 900, 0, false},
        {"user 800 ft beside its line", 3.9, 800, 900, 0, false},
        {"flying away from the user", 2.0, 0, 0, 0, true},
        {"flying toward the user", 2.0, 0, 0, 180, true},
        {"crossing the user's line", 2.0, 0, 0, 90, false},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        // Heading 0 points the user north, at the aircraft. The height of 9000 ft keeps these
        // cases apart from the low-flying rule of the next test, for which 500 ft is already too
        // high.
        coretest::setUser(50.0, 8.0, 10000, false, 0.0, 9000);
        const LatLon p = lf_offset(c.northNm, c.eastFeet);
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(p.lat, p.lon, 10000 - c.altitudeBelowUser, 250, true, 0),
                                  AircraftState::InSim, 150);
        // The table is in degrees but the aircraft keeps its heading in radians, so 180 becomes
        // 3.14.
        a.heading = c.heading * g_degToRad;
        EXPECT_EQ(gf_avoidUserAirCollision(a), c.removed) << c.name;
        EXPECT_EQ(a.state == AircraftState::Removing, c.removed) << c.name;
    }
    // Only aircraft in the simulator count.
    g_liveAircraft.clear();
    // This aircraft is 0.6 NM ahead at the user's altitude, well inside the distance and height
    // limits above, but its creation is still only requested.
    LiveAircraft& waiting = addLive(20002, identity("DLH2"), point(50.01, 8.0, 10000, 250, true, 0),
                                    AircraftState::CreationRequested);
    EXPECT_FALSE(gf_avoidUserAirCollision(waiting));
}

TEST_F(CollisionTest, LowUserAndAircraftOnTheRunwayAhead)
{
    struct Case {
        double heightAboveGround;
        double eastFeet;
        double northNm;
        bool removed;
    };
    const Case cases[] = {
        {400, 40, 0.8, true}, {500, 40, 0.8, false}, {400, 60, 0.8, false}, {400, 40, 1.1, false},
        {400, 40, -0.8, true},  // behind the user on its line
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        // The altitude stays at 800 ft while the height above ground varies, so it is the height
        // that must decide.
        coretest::setUser(50.0, 8.0, 800, false, 0.0, c.heightAboveGround);
        const LatLon p = lf_offset(c.northNm, c.eastFeet);
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(p.lat, p.lon, 0, 20, false, 0), AircraftState::InSim, 150);
        a.onGround = true;
        // About 57 degrees, clearly off the user's heading of 0. An aircraft on the ground is
        // removed all the same, unlike the crossing one in the air.
        a.heading = 1.0;
        EXPECT_EQ(gf_avoidUserAirCollision(a), c.removed) << c.heightAboveGround << " " << c.eastFeet << " " << c.northNm;
    }
}

TEST_F(CollisionTest, UserOnTheGroundTouchingLiveOrStaticAircraft)
{
    fake::liveries().halfSpans["B744"] = 0.0174;
    fake::addStand("S1", 50.0 + 0.03 * g_nmPerDegLat, 8.0);
    coretest::setUser(50.0, 8.0, 300, true);
    // setUser does not touch the user's half wingspan, so it is set here. 0.0174 NM is about 32 m.
    g_userHalfWingSpan = 0.0174;
    // Live aircraft 0.038 NM away: within (0.0174 + 0.0174) x 1.15 = 0.04.
    LiveAircraft& near = addLive(20001, identity("NEAR", "DLH", "B744"), point(50.0 + 0.038 * g_nmPerDegLat, 8.0, 0, 0, false, 0),
                                 AircraftState::InSim, 150);
    near.onGround = true;
    near.halfWingspan = 0.0174;
    // addStatic copies the position of stand S1, 0.03 NM north of the user, so the stand has to
    // exist by now.
    AircraftRecord& parked = addStatic(11, "S*", 1, AircraftState::InSim, 160, "B744");
    parked.halfWingspan = 0.0174;

    gf_avoidUserGroundCollision();
    EXPECT_EQ(near.state, AircraftState::Removing);
    EXPECT_EQ(parked.state, AircraftState::InSim);  // one removal per call

    // Static aircraft within (0.0174 + 0.0174) x 1.1 = 0.0383 of the user: checked once per user position.
    parked.state = AircraftState::InSim;
    // The live aircraft is already Removing and no longer takes up the call, so the static one is
    // reached. The first call did not use up the check for this user position, or nothing would
    // happen here.
    gf_avoidUserGroundCollision();
    EXPECT_EQ(parked.state, AircraftState::Removing);
    parked.state = AircraftState::InSim;
    gf_avoidUserGroundCollision();
    EXPECT_EQ(parked.state, AircraftState::InSim);  // the user stood still
    // 0.00001 degrees of longitude is about 0.7 m at this latitude and already counts as a new
    // position.
    coretest::setUser(50.0, 8.00001, 300, true);
    gf_avoidUserGroundCollision();
    EXPECT_EQ(parked.state, AircraftState::Removing);
}

// The two aircraft are 0.02 NM apart, inside the reach of 0.022, from start to end. What changes
// between the calls is the setting, the departing flag and whether the live aircraft has moved.
TEST_F(CollisionTest, TaxiingLiveAircraftAgainstStaticAircraft)
{
    fake::addStand("S1", 50.0, 8.0);
    AircraftRecord& parked = addStatic(11, "S1*", 1, AircraftState::InSim, 160);
    parked.halfWingspan = 0.01;
    LiveAircraft& taxi = addLive(20001, identity("TAXI"), point(50.0 + 0.02 * g_nmPerDegLat, 8.0, 0, 10, false, 0),
                                 AircraftState::InSim, 150);
    taxi.onGround = true;
    taxi.phase = FlightPhase::Taxi;
    taxi.halfWingspan = 0.01;  // reach (0.01 + 0.01) x 1.1 = 0.022

    gf_checkLiveParkedCollisions();
    EXPECT_EQ(parked.state, AircraftState::InSim);  // COLLISION_LIVE_PARKED_GND is off by default
    // The fixture's SetUp resets the settings, so this change does not reach the next test.
    COLLISION_LIVE_PARKED_GND.value = true;
    taxi.departing = true;
    gf_checkLiveParkedCollisions();
    EXPECT_EQ(parked.state, AircraftState::InSim);
    taxi.departing = false;
    // The taxiing aircraft has not moved since the two calls without effect. They must not mark
    // its position as checked, or this call would skip it.
    gf_checkLiveParkedCollisions();
    EXPECT_EQ(parked.state, AircraftState::Removing);
    EXPECT_DOUBLE_EQ(taxi.checkLat, taxi.lat);
    EXPECT_NE(coretest::logText().find("S1      : S1*      removed for collision avoidance with live TAXI"),
              std::string::npos);

    // Checked again only after the live aircraft moved.
    parked.state = AircraftState::InSim;
    gf_checkLiveParkedCollisions();
    EXPECT_EQ(parked.state, AircraftState::InSim);
    // A step of 0.000001 degrees, about 0.1 m, is enough for a new check.
    taxi.lat += 0.000001;
    gf_checkLiveParkedCollisions();
    EXPECT_EQ(parked.state, AircraftState::Removing);
}

// The return value tells whether the aircraft holds the stand, and `allowed` whether the newcomer
// may have it. A callsign ending in an underscore is a ghost: as newcomer it is refused, as owner
// it gives way. Between two ordinary callsigns the newcomer wins, unless the owner's arrival is
// still pending.
TEST_F(CollisionTest, StandOwnerAtTheFirstPlacement)
{
    struct Case {
        const char* owner;
        const char* newcomer;
        bool ownerReported;
        bool allowed;
        bool ownerRemoved;
        const char* logPart;
    };
    const Case cases[] = {
        {"DLH1", "DLH1", false, true, true, "ac with same callsign DLH1 wants it"},
        {"ABC123", "ABC123_", false, false, false, "ghost ABC123_ wants it, but don't do it"},
        {"ABC123_", "ABC123", false, true, true, "ghost, replace by ABC123"},
        {"XYZ9_", "DLH1", false, true, true, "ghost, replace by DLH1"},
        {"DLH1", "XYZ9_", false, false, false, "ghost XYZ9_ wants it, refused"},
        {"BAW7", "DLH1", false, true, true, "removed because of new DLH1"},
        {"BAW7", "DLH1", true, false, false, "other live DLH1 wants it?"},
    };
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        fake::addStand("V1", 50, 8);
        LiveAircraft& owner = addParkedLive(30001, c.owner, 1, 150);
        owner.arrivalPending = c.ownerReported;
        // Starts as true so that a refusal shows as a change made by the call.
        bool allowed = true;
        // The log grows over all cases, so only the text written after this point is searched.
        // Otherwise a line from an earlier case could satisfy the check.
        const auto before = coretest::logText().size();
        EXPECT_TRUE(gf_checkStandOwner(allowed, 1, c.newcomer, owner));
        EXPECT_EQ(allowed, c.allowed) << c.owner << "/" << c.newcomer;
        EXPECT_EQ(owner.state == AircraftState::Removing, c.ownerRemoved) << c.owner << "/" << c.newcomer;
        EXPECT_NE(coretest::logText().substr(before).find(c.logPart), std::string::npos) << c.owner << "/" << c.newcomer;
    }
    // Aircraft elsewhere or not in the simulator are not owners.
    fake::addStand("V2", 50.1, 8);
    // V1 is still there from the last case, so V2 has number 2 and this aircraft stands on another
    // stand than the one asked for.
    LiveAircraft& elsewhere = addParkedLive(30002, "OTH", 2, 151);
    bool allowed = true;
    EXPECT_FALSE(gf_checkStandOwner(allowed, 1, "DLH1", elsewhere));
    // Now the stand matches, and the state alone keeps the aircraft from being an owner. `allowed`
    // must stay untouched in both calls.
    elsewhere.standNumber = 1;
    elsewhere.state = AircraftState::CreationRequested;
    EXPECT_FALSE(gf_checkStandOwner(allowed, 1, "DLH1", elsewhere));
    EXPECT_TRUE(allowed);
}

// The stands are 0.025 NM apart. Two B744 need 0.0174 + 0.0174 = 0.0348 NM and collide, while a
// C172 beside a B744 needs 0.003 + 0.0174 = 0.0204 NM and fits.
TEST_F(CollisionTest, NeighbourAtThePlacementByWingspans)
{
    fake::liveries().halfSpans = {{"B744", 0.0174}, {"C172", 0.003}};
    // Stand numbers start at 1 and are one more than the index in g_stands. The lists in braces
    // hold the numbers of the adjacent stands, so V1 and V2 name each other.
    const std::int32_t wanted = fake::addStand("V1", 50.0, 8.0, 0, {2});
    fake::addStand("V2", 50.0 + 0.025 * g_nmPerDegLat, 8.0, 0, {1});
    LiveAircraft& neighbour = addParkedLive(30001, "BAW1", 2, 150, "B744");
    TrackPoint p = point(50, 8, 0, 0, false, 0);
    LiveAircraft& big = addLive(20001, identity("DLH1", "DLH", "B744"), p);
    LiveAircraft& small = addLive(20002, identity("DLH2", "DLH", "C172"), p);
    bool allowed = true;
    EXPECT_TRUE(gf_checkAdjacentAtPlacement(2, big, g_stands[static_cast<std::size_t>(wanted - 1)], allowed, neighbour));
    EXPECT_FALSE(allowed);
    // The first call set this to false, so it is raised again before the second.
    allowed = true;
    EXPECT_FALSE(gf_checkAdjacentAtPlacement(2, small, g_stands[0], allowed, neighbour));
    EXPECT_TRUE(allowed);
    const std::string log = coretest::logText();
    EXPECT_NE(log.find("V2      : BAW1     at adjacent and colliding, V1 blocks live DLH1 parking"), std::string::npos);
    EXPECT_NE(log.find("V2      : BAW1     stays, while live DLH2 at adjacent, and possibly colliding V1, is parking"),
              std::string::npos);
}

// The chosen stand V1 is occupied and has two neighbours with B744 on them. V2 at 0.02 NM is
// inside the 0.0348 NM two B744 need, so its aircraft goes along with the one on V1, while V3 at
// 0.2 NM is far enough away to keep its own.
TEST_F(CollisionTest, StandChoiceAtTheEndOfATaxi)
{
    fake::liveries().halfSpans = {{"B744", 0.0174}, {"C172", 0.003}};
    fake::addStand("V1", 50.0, 8.0, 2.0, {2, 3});
    fake::addStand("V2", 50.0 + 0.02 * g_nmPerDegLat, 8.0, 0, {1});
    fake::addStand("V3", 50.0 + 0.2 * g_nmPerDegLat, 8.0, 0, {1});
    LiveAircraft& onStand = addParkedLive(30001, "OCC1", 1, 150);
    LiveAircraft& closeNeighbour = addParkedLive(30002, "NB2", 2, 151, "B744");
    LiveAircraft& farNeighbour = addParkedLive(30003, "NB3", 3, 152, "B744");
    std::vector<TrackPoint> pts = {point(50.001, 8.0, 0, 10, false, 100), point(50.0005, 8.0, 0, 5, false, 200),
                                   point(50.0000, 8.0, 0, 0, false, 300)};
    LiveAircraft& taxi = addLive(20001, identity("DLH1", "DLH", "B744"), pts[0], AircraftState::InSim, 160);
    taxi.points.push_back(pts[1]);
    taxi.points.push_back(pts[2]);
    taxi.phase = FlightPhase::Taxi;
    taxi.onGround = true;
    // The chooser returns an index, so 0 means stand number 1.
    fake::airports().standChooser = [](const fake::StandSearch&) { return std::optional<std::size_t>(0); };

    ASSERT_TRUE(coretest::findLive(20001)->goToStand(false));
    LiveAircraft& a = *coretest::findLive(20001);
    EXPECT_EQ(a.phase, FlightPhase::ToStand);
    EXPECT_EQ(a.previousPhase, FlightPhase::Taxi);
    EXPECT_EQ(a.standNumber, 1);
    EXPECT_DOUBLE_EQ(a.standHeading, 2.0);
    EXPECT_EQ(onStand.state, AircraftState::Removing);
    EXPECT_EQ(closeNeighbour.state, AircraftState::Removing);
    EXPECT_EQ(farNeighbour.state, AircraftState::InSim);
    ASSERT_EQ(fake::airports().standSearches.size(), 1U);
    // With false the search reaches 20 m, written here in nautical miles as 20 / 1852 = 0.0108,
    // and does not allow an option match.
    EXPECT_NEAR(fake::airports().standSearches[0].maxDistanceNm, 20.0 / 1852.0, 1e-12);
    EXPECT_FALSE(fake::airports().standSearches[0].allowOptionMatch);
    EXPECT_DOUBLE_EQ(a.points.front().lat, 50.001);  // the oldest point stays first

    // The same end point is not searched again.
    EXPECT_FALSE(a.goToStand(true));
    EXPECT_EQ(fake::airports().standSearches.size(), 1U);
}

// The chooser offers V1 whenever it finds anything. It is refused if it is the reserved stand or
// the one nearest to the user, and taken in the last case, where both of those are V2.
TEST_F(CollisionTest, StandChoiceRefusals)
{
    struct Case {
        const char* reserved;
        const char* userStand;
        bool found;
        bool taken;
    };
    const Case cases[] = {{"V1", "", true, false}, {"", "V1", true, false}, {"", "", false, false}, {"V2", "V2", true, true}};
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        fake::addStand("V1", 50.0, 8.0);
        fake::addStand("V2", 50.01, 8.0);
        g_reservedStand = c.reserved;
        fake::airports().nearestStandName = c.userStand;
        // A copy for the lambda to hold by value, because the fake keeps the chooser after this
        // statement ends.
        const bool found = c.found;
        fake::airports().standChooser = [found](const fake::StandSearch&) {
            return found ? std::optional<std::size_t>(0) : std::nullopt;
        };
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0), AircraftState::InSim, 150);
        a.phase = FlightPhase::Taxi;
        EXPECT_EQ(a.goToStand(true), c.taken) << c.reserved << "/" << c.userStand << "/" << c.found;
        // With true the search reaches 55 m and allows an option match, in contrast to the 20 m of
        // goToStand(false).
        EXPECT_NEAR(fake::airports().standSearches.back().maxDistanceNm, 55.0 / 1852.0, 1e-12);
        EXPECT_TRUE(fake::airports().standSearches.back().allowOptionMatch);
    }
}

// Both aircraft are on the reserved stand. The static one goes first, and the live one only on the
// next call, when the static one is already Removing.
TEST_F(CollisionTest, ReservedStandIsFreedOneAircraftAtATime)
{
    fake::addStand("R1", 50, 8);
    g_reservedStand = "R1";
    LiveAircraft& live = addParkedLive(30001, "LIVE", 1, 150);
    AircraftRecord& parked = addStatic(11, "STAT*", 1, AircraftState::InSim, 160);
    gf_freeReservedStand();
    EXPECT_EQ(parked.state, AircraftState::Removing);
    EXPECT_EQ(live.state, AircraftState::InSim);
    gf_freeReservedStand();
    EXPECT_EQ(live.state, AircraftState::Removing);

    // A reserved name that matches no stand frees nothing.
    g_reservedStand = "NOSUCH";
    LiveAircraft& other = addParkedLive(30002, "OTHER", 1, 151);
    gf_freeReservedStand();
    EXPECT_EQ(other.state, AircraftState::InSim);
}

class ParkingLimitsTest : public CollisionTest {
protected:
    void SetUp() override
    {
        // The base resets the core and the fake airports, so the stands must be added after it.
        // They get the numbers 1 to 12, matching P1 to P12.
        CollisionTest::SetUp();
        for (int i = 1; i <= 12; ++i) {
            fake::addStand(fmt::format("P{}", i), 50.0 + i * 0.001, 8.0);
        }
    }
    // A parked live aircraft that came to its stand `minutes` ago.
    LiveAircraft& parkedFor(std::uint32_t hexid, int stand, double minutes, const std::string& type = "A320")
    {
        // The hexid also serves as object id and in the callsign, which is why the log and the
        // parked list name L30001 and so on.
        LiveAircraft& a = addParkedLive(hexid, fmt::format("L{}", hexid), stand, hexid, type);
        // One minute is 600,000,000 units of 100 ns. The fixture's manual clock stands at
        // g_testStart100ns, so the difference is exactly the wanted age.
        a.parkedSince = coretest::g_testStart100ns - static_cast<std::int64_t>(minutes * 600'000'000.0);
        a.category = gf_categoryOfType(type);
        return a;
    }
};

// Ten aircraft are parked. With a limit of 10, one newcomer makes 11 and costs the longest parked
// its place, while no newcomer costs nothing. INITIAL_LOAD_ONLY switches the removal off, and for
// live aircraft a limit of 0 removes none.
TEST_F(ParkingLimitsTest, MaximumParkedCount)
{
    struct Case {
        int newcomers;
        bool initialLoadOnly;
        std::int32_t wanted;
        bool longestRemoved;
    };
    const Case cases[] = {{1, false, 10, true}, {0, false, 10, false}, {1, true, 10, false}, {1, false, 0, false}};
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        g_staticAircraft.clear();
        INITIAL_LOAD_ONLY.value = c.initialLoadOnly;
        g_maxParkLive = c.wanted;
        for (int i = 0; i < 10; ++i) {
            // The parentheses matter: aircraft 6 gets 60 minutes, the others 10 to 19.
            parkedFor(30001 + i, i + 1, 10 + (i == 6 ? 50 : i));  // L30007 parked longest
        }
        gf_enforceMaxPark(c.newcomers);
        for (int i = 0; i < 10; ++i) {
            const bool removed = g_liveAircraft[static_cast<std::size_t>(i)].state == AircraftState::Removing;
            EXPECT_EQ(removed, c.longestRemoved && i == 6) << c.newcomers << c.initialLoadOnly << c.wanted << " " << i;
        }
    }
    EXPECT_NE(coretest::logText().find("P7: L30007   max park exceeded, removed"), std::string::npos);
}

// The static aircraft parked earliest goes, counted back from now across the week's end.
TEST_F(ParkingLimitsTest, StaticAircraftBeyondTheCountGoEarliestParkedFirst)
{
    g_currentSlot = WeekSlot{7, 40};  // Sunday 20:00
    // Three static aircraft against a limit of 2 leave one too many. The live aircraft is not
    // added to that count, or two would have to go.
    g_maxParkLive = 2;
    parkedFor(30001, 1, 5);
    AircraftRecord& monday = addStatic(11, "MON*", 2, AircraftState::InSim, 160);
    // Seen from Sunday 20:00 this is 312 half hours back, against 58 for Saturday and 20 for the
    // other Sunday aircraft.
    monday.parkedSlot = WeekSlot{1, 16};  // Monday 08:00, six and a half days ago
    AircraftRecord& sunday = addStatic(12, "SUN*", 3, AircraftState::InSim, 161);
    sunday.parkedSlot = WeekSlot{7, 20};  // Sunday 10:00
    AircraftRecord& saturday = addStatic(13, "SAT*", 4, AircraftState::InSim, 162);
    saturday.parkedSlot = WeekSlot{6, 30};
    gf_enforceMaxPark(0);
    int removed = 0;
    for (const auto& s : g_staticAircraft) {
        if (s.state == AircraftState::Removing) {
            ++removed;
            EXPECT_EQ(s.callsign, "MON*");
        }
    }
    EXPECT_EQ(removed, 1);

    // Nothing goes while the count is kept.
    g_staticAircraft.clear();
    addStatic(14, "ONE*", 2, AircraftState::InSim, 163).parkedSlot = WeekSlot{7, 39};
    gf_enforceMaxPark(0);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::InSim);

    // With no wanted count every static aircraft counts as one too many.
    g_maxParkLive = 0;
    gf_enforceMaxPark(0);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::Removing);
}

// An A320 stays at 90 whole minutes and goes at 91. A Heavy still stays at 120 and goes at 181. A
// removed aircraft is not listed, one kept by INITIAL_LOAD_ONLY is listed with its full time, and
// one whose arrival is pending stays and is listed with 0 minutes.
TEST_F(ParkingLimitsTest, MaximumParkingTime)
{
    // Must be set before the aircraft are made, because parkedFor stores the category at that
    // moment.
    fake::liveries().categories["B744"] = AircraftCategory::Heavy;
    struct Case {
        const char* type;
        double minutes;
        bool initialLoadOnly;
        bool reported;
        bool removed;
        int listedMinutes;  // -1: not listed
    };
    const Case cases[] = {
        {"B744", 120, false, false, false, 120}, {"A320", 91, false, false, true, -1},
        {"A320", 90.9, false, false, false, 90}, {"B744", 181, false, false, true, -1},
        {"A320", 91, true, false, false, 91},    {"B744", 181, true, false, false, 181},
        {"A320", 300, false, true, false, 0},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        // The function appends to this list without emptying it, so entries of the previous case
        // would spoil the count.
        g_liveParked.clear();
        INITIAL_LOAD_ONLY.value = c.initialLoadOnly;
        LiveAircraft& a = parkedFor(30001, 1, c.minutes, c.type);
        a.arrivalPending = c.reported;
        gf_enforceMaxParkTime();
        EXPECT_EQ(a.state == AircraftState::Removing, c.removed) << c.type << " " << c.minutes;
        if (c.listedMinutes < 0) {
            EXPECT_TRUE(g_liveParked.empty());
        } else {
            ASSERT_EQ(g_liveParked.size(), 1U);
            // Fractions are cut off, not rounded: 90.9 minutes are listed as 90.
            EXPECT_EQ(g_liveParked[0].minutesParked, c.listedMinutes);
            EXPECT_EQ(g_liveParked[0].standNumber, 1);
            EXPECT_EQ(g_liveParked[0].callsign, "L30001");
        }
    }
}

TEST_F(ParkingLimitsTest, ParkedListIsSortedFewestMinutesFirstAndNotEmptiedHere)
{
    // An entry already in the list takes part in the sorting, and its 50 minutes put it between 40
    // and 60.
    g_liveParked.push_back({"EARLIER", "", 9, 50});
    parkedFor(30001, 1, 40);
    parkedFor(30002, 2, 5);
    parkedFor(30003, 3, 60);
    gf_enforceMaxParkTime();
    ASSERT_EQ(g_liveParked.size(), 4U);
    EXPECT_EQ(g_liveParked[0].minutesParked, 5);
    EXPECT_EQ(g_liveParked[1].minutesParked, 40);
    EXPECT_EQ(g_liveParked[2].callsign, "EARLIER");
    EXPECT_EQ(g_liveParked[3].minutesParked, 60);
}

// Of 30, 80, 10 and 60 minutes the two longest go. The taxiing aircraft is no candidate, even when
// more removals are asked for than aircraft are parked.
TEST_F(ParkingLimitsTest, LongestParkedAreRemoved)
{
    parkedFor(30001, 1, 30);
    parkedFor(30002, 2, 80);
    parkedFor(30003, 3, 10);
    parkedFor(30004, 4, 60);
    addLive(30005, identity("TAXI"), point(50, 8, 0, 5, false, 0), AircraftState::InSim, 170).phase = FlightPhase::Taxi;
    gf_removeLongestParkedLive(2);
    std::vector<std::uint32_t> removed;
    // The hexids are gathered in list order, not by parking time, so 30002 comes before 30004 here
    // whichever was removed first.
    for (const auto& a : g_liveAircraft) {
        if (a.state == AircraftState::Removing) {
            removed.push_back(a.hexid);
        }
    }
    EXPECT_EQ(removed, (std::vector<std::uint32_t>{30002, 30004}));
    EXPECT_NE(coretest::logText().find("live parked L30002"), std::string::npos);
    gf_removeLongestParkedLive(10);  // more than there are
    EXPECT_EQ(g_liveAircraft[4].state, AircraftState::InSim);
}

// The return value counts the live aircraft at stands, 2 here without the taxiing one. The average
// comes from parkedSlot and not from parkedSince, which is 30 minutes for both.
TEST_F(ParkingLimitsTest, LiveAverageFit)
{
    g_currentSlot = WeekSlot{3, 30};
    // No average can be negative, so -1 proves that the call with false leaves the shown value
    // alone.
    g_shownLiveAverageFit = -1.0f;
    parkedFor(30001, 1, 30).parkedSlot = WeekSlot{3, 26};  // 4 half hours
    parkedFor(30002, 2, 30).parkedSlot = WeekSlot{3, 28};  // 2 half hours
    addLive(30003, identity("TAXI"), point(50, 8, 0, 5, false, 0), AircraftState::InSim, 170);
    const int repaints = testing::FakeShell::instance().repaintCount(WindowBand::Airport);
    EXPECT_EQ(gf_updateLiveAverageFit(false), 2);
    EXPECT_FLOAT_EQ(g_shownLiveAverageFit.load(), -1.0f);
    EXPECT_EQ(gf_updateLiveAverageFit(true), 2);
    // Together 6 half hours over 2 aircraft are 1.5 hours each, and with 0.5 added the shown value
    // is 2.0.
    EXPECT_FLOAT_EQ(g_shownLiveAverageFit.load(), 6.0f / 4.0f + 0.5f);
    EXPECT_EQ(testing::FakeShell::instance().repaintCount(WindowBand::Airport), repaints + 1);
    gf_updateLiveAverageFit(true);
    EXPECT_EQ(testing::FakeShell::instance().repaintCount(WindowBand::Airport), repaints + 1);  // unchanged
    g_liveAircraft.clear();
    // With no aircraft left the result is a plain 0, without the added 0.5.
    EXPECT_EQ(gf_updateLiveAverageFit(true), 0);
    EXPECT_FLOAT_EQ(g_shownLiveAverageFit.load(), 0.0f);
}

}  // namespace
}  // namespace vrx
