/*
 * Checks how a stand is chosen, first by position alone and then for a live aircraft with its
 * size, kind and flight. gf_nearestStandName answers from an index and remembers the last
 * position, so the tests move the position slightly when they need a new search.
 * gf_findStandForAircraft can also change the table by widening a stand that is too small, which
 * counts as a learned update. The tests place stands by metres and bearing round one origin, while
 * the table and the search limits are in nautical miles.
 */
#include <random>
#include <string_view>

#include <fmt/format.h>

#include "airports/stand_fixture.h"

namespace vrx {
namespace {

using namespace standtest;

class StandChoiceTest : public StandTest {};

// The straightforward search the index must agree with: table order, the smallest distance within
// 55 m, ties to the earlier stand.
std::string referenceNearest(LatLon position)
{
    // Any start value above the search limit will do, because the limit itself is tested below.
    double best = 900.0;
    std::string answer;
    for (const Stand& s : g_stands) {
        const double d = gf_distanceNm(position, LatLon{s.lat, s.lon});
        // The strict comparison keeps the earlier stand when two are equally far.
        if (d <= g_standSearchNm && d < best) {
            best = d;
            answer = s.id;
        }
    }
    return answer;
}

TEST_F(StandChoiceTest, NearestStandWithinFiftyFiveMetres)
{
    struct Case {
        double metres;
        double bearing;
        const char* expected;
    };
    // The limit is tried to the north as well as to the east and west, where an error in scaling
    // the longitude would show.
    const Case cases[] = {{0.0, 0.0, "A"}, {54.9, 0.0, "A"}, {55.1, 0.0, ""}, {54.9, 90.0, "A"}, {55.1, 270.0, ""}};
    addStand("A", g_origin, 20.0);
    for (const Case& c : cases) {
        EXPECT_EQ(gf_nearestStandName(at(c.metres, c.bearing)), c.expected) << c.metres << " m at " << c.bearing;
    }
}

TEST_F(StandChoiceTest, NearestStandTiesKeepTheEarlierStandAndTheNearerWins)
{
    addStand("N", at(30.0, 0.0), 20.0);
    addStand("S", at(30.0, 180.0), 20.0);
    EXPECT_EQ(gf_nearestStandName(g_origin), "N");
    addStand("E", at(29.0, 90.0), 20.0);
    // One millimetre off the origin makes this a new position; asking at the origin again would
    // give the remembered N.
    EXPECT_EQ(gf_nearestStandName(at(0.001, 0.0)), "E");
}

TEST_F(StandChoiceTest, NearestStandEmptyTableOrAirborneAnswersNothingAndLeavesTheCache)
{
    // The empty answer is not remembered: the same position finds A below, once the table is
    // filled and the user is on the ground.
    EXPECT_EQ(gf_nearestStandName(g_origin), "");
    addStand("A", g_origin, 20.0);
    g_userOnGround = false;
    EXPECT_EQ(gf_nearestStandName(g_origin), "");
    g_userOnGround = true;
    EXPECT_EQ(gf_nearestStandName(g_origin), "A");
    {
        // While this guard lives the table counts as being changed and the lookup answers nothing,
        // even for the position just found.
        const StandTableChange change;
        EXPECT_EQ(gf_nearestStandName(g_origin), "") << "a table being changed is not read";
    }
}

TEST_F(StandChoiceTest, TheCachedAnswerSurvivesAReloadOfTheTable)
{
    addStand("A", g_origin, 20.0);
    const LatLon p = at(5.0);
    ASSERT_EQ(gf_nearestStandName(p), "A");
    {
        const StandTableChange change;
        g_stands.clear();
        // B lies exactly on p and would win any new search there, so the answer A below can only
        // come from the cache.
        addStand("B", p, 20.0);
    }
    // The cache is keyed by position alone; replacing the table does not empty it.
    EXPECT_EQ(gf_nearestStandName(p), "A") << "same position, cached answer";
    EXPECT_EQ(gf_nearestStandName(at(5.1)), "B") << "another position searches the new table";
}

// 1,000 stands on a 2 km apron and positions all over it: the indexed search equals the linear one,
// also for stands added to the table without the guard.
TEST_F(StandChoiceTest, NearestStandAgreesWithTheLinearSearch)
{
    // The fixed seed gives the same stands and positions on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> metres(0.0, 1000.0);
    std::uniform_real_distribution<double> bearing(0.0, 360.0);
    for (int i = 0; i < 1000; ++i) {
        addStand(fmt::format("S{}", i), at(metres(random), bearing(random)), 20.0);
    }
    // The twin has the same coordinates as S10 but stands at the end of the table. An index that
    // visits stands in another order would betray itself by returning it.
    addStand("twin", LatLon{g_stands[10].lat, g_stands[10].lon}, 20.0);  // a tie with S10
    int found = 0;
    for (int i = 0; i < 2000; ++i) {
        // The first round asks exactly at the tied pair; random positions would hardly hit it.
        const LatLon p = i == 0 ? LatLon{g_stands[10].lat, g_stands[10].lon} : at(metres(random), bearing(random));
        const std::string expected = referenceNearest(p);
        EXPECT_EQ(gf_nearestStandName(p), expected);
        found += expected.empty() ? 0 : 1;
    }
    // Positions without a stand agree trivially, so this makes sure that enough of them had a real
    // answer.
    EXPECT_GT(found, 100);
    // The tiny shift asks for a position that is not exactly on the stands. Both are still equally
    // far, so the earlier one must win.
    EXPECT_EQ(gf_nearestStandName(LatLon{g_stands[10].lat, g_stands[10].lon + 1e-9}), "S10");
}

// One stand of a case, placed by distance and bearing from the origin, where the live aircraft is.
struct StandSpec {
    const char* id;
    double metres;
    double bearing;
    double radiusMetres;
    StandFlags flags{};
    bool occupied = false;
    const char* optionCallsign = nullptr;  // an option with this coupled callsign
};

// One row: the stands, the aircraft's half span and kind, how far the search reaches, and the
// stand it must give.
struct FindCase {
    const char* name;
    std::vector<StandSpec> stands;
    double halfSpanMetres;
    AircraftCategory category;
    double maxMetres;
    bool allowOptionMatch;
    const char* expected;  // "" for none
    double widenedRadiusMetres = 0.0;  // > 0: the chosen stand is widened to this
};

TEST_F(StandChoiceTest, StandForALiveAircraft)
{
    const AircraftCategory large = AircraftCategory::Large;
    const AircraftCategory heli = AircraftCategory::Rotorcraft;
    // A half span of 20 m fits a radius of 18.5 m but not 18.0 m. A stand that is too small is
    // widened only if the aircraft is close: at 15 m the radius of 10 m becomes 19 m, at 25 m
    // nothing is chosen. The fallback by flight reaches 70 m but not 86 m, and is tried only when
    // no stand lies within the normal reach. The nearest free stand also settles the kind: a
    // rotorcraft nearest a plain stand gets none, although a pad follows.
    const FindCase cases[] = {
        {"fits 18.5 m", {{"A", 30, 0, 18.5}}, 20.0, large, 55, false, "A"},
        {"no fit 18.0 m beyond 20 m", {{"A", 30, 0, 18.0}}, 20.0, large, 55, false, ""},
        {"too small within 20 m widened", {{"small", 15, 0, 10.0}, {"fit", 30, 90, 25.0}}, 20.0, large, 55, false,
         "small", 19.0},
        {"too small 25 m, not by option either", {{"small", 25, 0, 10.0, {}, false, "DLH123"}}, 20.0, large, 55, true,
         ""},
        {"option fallback at 70 m", {{"far", 70, 0, 25.0, {}, false, "DLH123"}}, 20.0, large, 20, true, "far"},
        {"option fallback off", {{"far", 70, 0, 25.0, {}, false, "DLH123"}}, 20.0, large, 20, false, ""},
        {"option fallback beyond 85 m", {{"far", 86, 0, 25.0, {}, false, "DLH123"}}, 20.0, large, 20, true, ""},
        {"option of another flight", {{"far", 70, 0, 25.0, {}, false, "BAW1"}}, 20.0, large, 20, true, ""},
        {"a stand within reach turns the fallback off",
         {{"far", 40, 0, 25.0, {}, false, "DLH123"}, {"near", 10, 90, 25.0}}, 20.0, large, 20, true, "near"},
        {"rotorcraft nearest a plain stand", {{"plain", 10, 0, 25.0}, {"pad", 30, 90, 25.0, {.heli = true}}}, 10.0,
         heli, 55, false, ""},
        {"rotorcraft on a helipad", {{"pad", 10, 0, 25.0, {.heli = true}}}, 10.0, heli, 55, false, "pad"},
        {"aeroplane nearest a helipad", {{"pad", 10, 0, 25.0, {.heli = true}}, {"plain", 30, 90, 25.0}}, 10.0, large,
         55, false, ""},
        {"occupied skipped", {{"taken", 5, 0, 25.0, {}, true}, {"free", 40, 90, 25.0}}, 20.0, large, 55, false,
         "free"},
        {"occupied never taken", {{"taken", 0, 0, 25.0, {}, true, "DLH123"}}, 20.0, large, 55, true, ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The update counters and the table are compared per row, so each row has to start from a
        // clean state.
        reset();
        for (const StandSpec& s : c.stands) {
            Stand& stand = addStand(s.id, at(s.metres, s.bearing), s.radiusMetres, s.flags);
            stand.occupied = s.occupied;
            if (s.optionCallsign != nullptr) {
                StandOption o = option(1, 3, {20}, "D-ABCD", "LH1", false);
                o.coupledCallsign = s.optionCallsign;
                // The aircraft flies for DLH, so a different airline here leaves the coupled
                // callsign as the only way to match.
                o.airline = "BAW";
                stand.options.push_back(o);
            }
        }
        const LiveAircraft a = aircraft({.halfSpanMetres = c.halfSpanMetres, .category = c.category});
        // The reach is passed in nautical miles, so 55 m becomes about 0.0297.
        const auto found = gf_findStandForAircraft(g_origin, a, c.maxMetres / 1852.0, c.allowOptionMatch);
        EXPECT_EQ(found == g_stands.end() ? std::string() : found->id, c.expected);
        if (c.widenedRadiusMetres > 0.0) {
            ASSERT_NE(found, g_stands.end());
            EXPECT_TRUE(found->radiusChanged);
            EXPECT_NEAR(found->radius * 1852.0, c.widenedRadiusMetres, 1e-9);
            // A widened radius is something to save, so it counts as one learned update, and the
            // counter for display follows it.
            EXPECT_EQ(g_learnedUpdates, 1);
            EXPECT_EQ(g_shownLearnedUpdates.load(), 1);
        } else {
            EXPECT_EQ(g_learnedUpdates, 0);
            // Where no widening is expected, no stand may be touched, including those that were
            // looked at and rejected.
            for (const Stand& s : g_stands) {
                EXPECT_FALSE(s.radiusChanged) << s.id;
            }
        }
    }
}

// The reserved stand and the stand under the user are refused to live aircraft before the choice
// widens anything: the next stand is offered, and a refused stand is never widened or saved.
TEST_F(StandChoiceTest, ReservedAndUsersStandsAreRefusedBeforeAnyWidening)
{
    struct Case {
        const char* name;
        const char* reserved;
        double userMetres;  // the user's distance north of the origin; < 0: away from every stand
        const char* expected;
    };
    // The first three rows refuse one or both stands: with small refused, fit is offered, and with
    // both refused nothing is. The last row refuses none, so the nearest stand is widened although
    // a fitting one lies 20 m further out.
    const Case cases[] = {
        {"user on the too-small nearest stand", "", 10.0, "fit"},
        {"too-small nearest stand reserved", "small", -1.0, "fit"},
        {"reserved fitting stand, user on the small one", "fit", 10.0, ""},
        {"neither refused: widened as before", "", -1.0, "small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        addStand("small", at(10.0), 10.0);
        addStand("fit", at(30.0, 90.0), 25.0);
        g_reservedStand = c.reserved;
        UserAircraftState user;
        // One degree of latitude is about 60 NM, far from both stands. At 10 m north the user is
        // exactly on small.
        const LatLon u = c.userMetres >= 0.0 ? at(c.userMetres) : LatLon{g_origin.lat + 1.0, g_origin.lon};
        user.lat = u.lat;
        user.lon = u.lon;
        g_userAircraft.set(user);
        const LiveAircraft a = aircraft({.halfSpanMetres = 20.0});
        const auto found = gf_findStandForAircraft(g_origin, a, 55.0 / 1852.0, false);
        EXPECT_EQ(found == g_stands.end() ? std::string() : found->id, c.expected);
        // The string_view compares the text; comparing the two pointers would not.
        const bool widened = std::string_view(c.expected) == "small";
        EXPECT_EQ(g_stands[0].radiusChanged, widened);
        EXPECT_NEAR(g_stands[0].radius * 1852.0, widened ? 19.0 : 10.0, 1e-9);
        EXPECT_EQ(g_learnedUpdates, widened ? 1 : 0);
    }
    // The reserved stand and the user's position are globals, so they are put back for the tests
    // that follow.
    g_reservedStand.clear();
    g_userAircraft.set(UserAircraftState{});
}

TEST_F(StandChoiceTest, OptionMatchByCallsignCoupledCallsignOrAirlineAndType)
{
    const LiveAircraft a = aircraft();
    struct Case {
        const char* name;
        std::int32_t id;
        bool soft;
        const char* callsign;
        const char* coupled;
        const char* airline;
        const char* type;
        bool matches;
    };
    // A match needs the flight's callsign, as own or coupled callsign, or airline and type
    // together. An option with id 0 or a soft one is refused even if its callsign, airline and
    // type all agree.
    const Case cases[] = {
        {"callsign", 1, false, "DLH123", "", "BAW", "B744", true},
        {"coupled callsign", 1, false, "X", "DLH123", "BAW", "B744", true},
        {"airline and type", 1, false, "X", "", "DLH", "A320", true},
        {"airline only", 1, false, "X", "", "DLH", "A321", false},
        {"set aside", 0, false, "DLH123", "", "DLH", "A320", false},
        {"soft", 1, true, "DLH123", "", "DLH", "A320", false},
    };
    for (const Case& c : cases) {
        StandOption o;
        o.id = c.id;
        o.soft = c.soft;
        o.callsign = c.callsign;
        o.coupledCallsign = c.coupled;
        o.airline = c.airline;
        o.type = c.type;
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((OptionMatch{a.callsign, a})(o), c.matches) << c.name;
    }
}

TEST_F(StandChoiceTest, StandsByNameAndMarkUsedBlocksTheOverlappingStands)
{
    // The adjacent list holds stand numbers, which start at 1: 2 and 3 are g_stands[1] and
    // g_stands[2].
    addStand("A1", g_origin, 20.0).adjacent = {2, 3};
    addStand("A2", at(30.0), 20.0);
    addStand("A3", at(60.0), 20.0);
    addStand("a1", at(90.0), 20.0);
    // Names must agree in full and in case: a1 is another stand than A1, and A alone finds none.
    EXPECT_EQ(gf_findStandByName("a1")->number, 4);
    EXPECT_EQ(gf_findStandByName("A1")->number, 1);
    EXPECT_EQ(gf_findStandByName("A"), g_stands.end());
    g_stands[0].markUsed();
    EXPECT_TRUE(g_stands[0].used);
    // The stand in use is marked used but not blocked; blocked is set on the stands that overlap
    // it.
    EXPECT_FALSE(g_stands[0].blocked);
    EXPECT_TRUE(g_stands[1].blocked);
    EXPECT_TRUE(g_stands[2].blocked);
    EXPECT_FALSE(g_stands[3].blocked);
}

}  // namespace
}  // namespace vrx
