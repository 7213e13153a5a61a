/*
 * Checks how a live aircraft gets its livery title, what happens when the simulator refuses one,
 * and how an aircraft is prepared for being created again with another livery. findLivery reads
 * and fills a cache by hexid, but passes over titles in g_failedLiveries. creationFailed adds to
 * that list and throws a user error at the twentieth entry, which also ends gf_processSimResults
 * early. liveryChange rewrites the aircraft's points and sets it to Recreate.
 */
#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::addStatic;
using coretest::identity;
using coretest::point;

class FailedLiveriesTest : public coretest::CoreTest {};

// The count of match calls tells the two paths apart: it is 1 after the first search and still 1
// after the second aircraft with the same hexid got its title from the cache.
TEST_F(FailedLiveriesTest, LiveryIsCachedPerHexid)
{
    fake::liveries().addLivery("DLH", "A320", "Lufthansa A320 D-AIBC");
    LiveAircraft& first = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0));
    ASSERT_TRUE(first.findLivery());
    EXPECT_EQ(first.liveryTitle, "Lufthansa A320 D-AIBC");
    EXPECT_EQ(g_hexidLiveryCache.at(20001), "Lufthansa A320 D-AIBC");
    ASSERT_EQ(fake::liveries().matchCalls.size(), 1U);

    // Seen again later in the run: the cached title at once, with a "=c=" line.
    g_liveAircraft.clear();
    LiveAircraft& again = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0));
    ASSERT_TRUE(again.findLivery());
    EXPECT_EQ(again.liveryTitle, "Lufthansa A320 D-AIBC");
    EXPECT_EQ(fake::liveries().matchCalls.size(), 1U);
    EXPECT_NE(coretest::logText().find("          DLH1                       DLH A320 =c= Lufthansa A320 D-AIBC"),
              std::string::npos);

    // An aircraft with a title keeps it; one with a kept heading writes no "=c=" line.
    const auto logSize = coretest::logText().size();
    EXPECT_TRUE(again.findLivery());
    g_liveAircraft.clear();
    LiveAircraft& recreated = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0));
    recreated.keptHeading = 1.0;
    EXPECT_TRUE(recreated.findLivery());
    EXPECT_EQ(coretest::logText().size(), logSize);
}

// The cache holds a title that is also in the failed list. It must not be used again, so a new
// match is made and its result replaces the cache entry.
TEST_F(FailedLiveriesTest, RefusedCachedTitleIsMatchedAnew)
{
    const auto refused = fake::liveries().addLivery("DLH", "A320", "Refused Title");
    fake::liveries().addLivery("DLH", "A320", "Second Title");
    g_hexidLiveryCache[20001] = refused;
    g_failedLiveries.push_back(refused);
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0));
    ASSERT_TRUE(a.findLivery());
    EXPECT_EQ(a.liveryTitle, "Second Title");
    EXPECT_EQ(g_hexidLiveryCache.at(20001), "Second Title");
    EXPECT_EQ(fake::liveries().matchCalls.size(), 1U);

    g_liveAircraft.clear();
    g_hexidLiveryCache.clear();
    fake::liveries().liveries.clear();
    LiveAircraft& none = addLive(20002, identity("DLH2"), point(50, 8, 0, 0, false, 0));
    EXPECT_FALSE(none.findLivery());
    // A search without a result leaves no cache entry behind.
    EXPECT_FALSE(g_hexidLiveryCache.contains(20002));
}

TEST_F(FailedLiveriesTest, TwentyRefusedTitlesStopTheRunWithError81)
{
    for (int i = 1; i <= 19; ++i) {
        AircraftRecord& s = addStatic(static_cast<std::uint32_t>(i), "S*", 0, AircraftState::CreationRequested);
        // Even numbers share one title and odd ones get their own. Counting distinct titles would
        // give 11 instead of 19.
        s.liveryTitle = i % 2 == 0 ? fake::liveries().keep("Same Title") : fake::liveries().keep(fmt::format("T{}", i));
        s.creationFailed();
    }
    EXPECT_EQ(g_failedLiveries.size(), 19U);  // the same title counts each time
    const auto status = testing::FakeShell::instance().statusEvents();
    ASSERT_EQ(status.size(), 19U);
    EXPECT_EQ(status[0].text, "S* \"T1\" could not be created by your Sim!");
    EXPECT_TRUE(status[0].log);

    AircraftRecord& last = addStatic(20, "S20*", 0, AircraftState::CreationRequested);
    last.liveryTitle = fake::liveries().keep("Same Title");
    // The message is checked as well as the type, which EXPECT_THROW alone would not do.
    try {
        last.creationFailed();
        FAIL() << "no exception";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "81: there are too many liveries that could not be created by P3D!, see Log.txt");
    }
    // The twentieth title is in the list although the call threw, so it is added before the limit
    // is checked.
    EXPECT_EQ(g_failedLiveries.size(), 20U);
    // An empty line, the warning, an empty line (Log.txt ends its lines with CR LF).
    EXPECT_NE(coretest::logText().find("\r\n\r\n===> Error 81, there are too many liveries that could not be created by "
                                       "P3D!\r\n\r\n"),
              std::string::npos);
}

TEST_F(FailedLiveriesTest, ErrorFromAResultLeavesTheTickAndKeepsTheLaterResults)
{
    // With 19 entries in place, the next failed creation is the one that throws.
    for (int i = 1; i <= 19; ++i) {
        g_failedLiveries.push_back("Earlier");
    }
    addStatic(11, "S11*", 0, AircraftState::CreationRequested);
    addStatic(12, "S12*", 0, AircraftState::CreationRequested);
    SimResult failed;
    failed.kind = CREATE_FAILED;
    // Matches the hexid of S11, the aircraft whose creation failed.
    failed.value = 11;
    SimResult removed;
    removed.kind = OBJECT_REMOVED;
    removed.objectId = 999;
    gf_postSimResult(failed);
    gf_postSimResult(removed);
    EXPECT_THROW(gf_processSimResults(), UserErrorException);
    // S11 is gone and its result is off the queue in spite of the exception, so the same failure
    // is not handled twice. The removal posted after it still waits for the next call.
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    EXPECT_EQ(g_staticAircraft[0].callsign, "S12*");
    std::lock_guard lock(g_simResultMutex);
    ASSERT_EQ(g_simResults.size(), 1U);
    EXPECT_EQ(g_simResults[0].kind, OBJECT_REMOVED);
}

// Three of the four failures share type and airline and become one line. The returned lines are
// indented by two spaces, while g_failedCreations keeps the same entries without them, sorted and
// unique after the call.
TEST_F(FailedLiveriesTest, FailedListIsSortedAndEachLineOnce)
{
    for (const auto& [type, airline] : std::vector<std::pair<const char*, const char*>>{
             {"B738", "DLH"}, {"A320", "BAW"}, {"B738", "DLH"}, {"B738", "DLH"}}) {
        AircraftRecord& s = addStatic(11, "S*", 0, AircraftState::CreationRequested, 0, type);
        s.airline = airline;
        s.creationFailed();
    }
    EXPECT_EQ(gf_createFailedList(), (std::vector<std::string>{"  A320 BAW", "  B738 DLH"}));
    EXPECT_EQ(g_failedCreations, (std::vector<std::string>{"A320 BAW", "B738 DLH"}));
}

// The five points lead away from the stand, but a parked aircraft has to reappear where it stood.
// They are replaced by two stationary ones, the first due at tick 700 + 1 = 701, the second with
// the heading of 0.5 radians as a track of about 28.6 degrees.
TEST_F(FailedLiveriesTest, LiveryChangeOfAParkedAircraft)
{
    fake::addStand("C3", 50, 8);
    g_trafficTick = 700;
    TrackPoint p = point(50, 8, 0, 0, false, 500);
    LiveAircraft& a = addLive(20001, identity("DLH1"), p, AircraftState::InSim, 150);
    for (int i = 1; i < 5; ++i) {
        a.points.push_back(point(50 + i * 0.001, 8, 0, 5, false, 500 + i * 300));
    }
    a.phase = FlightPhase::AtStand;
    a.standNumber = 1;
    a.heading = 0.5;
    a.liveryChange();
    EXPECT_EQ(a.state, AircraftState::Recreate);
    ASSERT_EQ(a.points.size(), 2U);
    EXPECT_TRUE(a.points[0].stationary);
    EXPECT_EQ(a.points[0].dueTick, 701);
    EXPECT_TRUE(a.points[1].stationary);
    EXPECT_NEAR(a.points[1].track, 0.5 * g_radToDeg, 1e-12);
    EXPECT_DOUBLE_EQ(a.points[1].lat, 50);
    EXPECT_NE(coretest::logText().find("C3      : DLH1 "), std::string::npos);
    // The logged size is the one before the points were replaced.
    EXPECT_NE(coretest::logText().find(" livery change stream.size: 5 !"), std::string::npos);
}

TEST_F(FailedLiveriesTest, LiveryChangeInFlightStartsWhereTheOldObjectWas)
{
    g_trafficTick = 900;
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 6000, 250, true, 800), AircraftState::InSim, 150);
    a.points.push_back(point(50.05, 8, 6500, 250, true, 1600));
    a.phase = FlightPhase::Airborne;
    // These values differ on purpose from the line between the two points, which at tick 900 would
    // give latitude 50.00625 and 6062.5 ft. Finding 50.02 and 6200 in the new first point shows
    // that it comes from the aircraft itself.
    a.lat = 50.02;
    a.lon = 8.001;
    a.altitude = 6200;
    a.bank = -0.1;
    a.liveryChange();
    ASSERT_EQ(a.points.size(), 3U);
    const TrackPoint& start = a.points[0];
    EXPECT_DOUBLE_EQ(start.lat, 50.02);
    EXPECT_DOUBLE_EQ(start.lon, 8.001);
    EXPECT_DOUBLE_EQ(start.altitude, 6200);
    // The bank is carried over too, so the new object does not start with level wings in a turn.
    EXPECT_TRUE(start.hasRoll);
    EXPECT_DOUBLE_EQ(start.roll, -0.1);
    EXPECT_EQ(start.dueTick, 901);
    EXPECT_FALSE(a.points[1].stationary);
    EXPECT_EQ(a.state, AircraftState::Recreate);
}

}  // namespace
}  // namespace vrx
