/*
 * Drives gf_trafficTick by hand and checks which work falls on which tick. The value of
 * g_trafficTick before a call selects the work, and the call then raises it by one, so a test can
 * set it to start where it likes; 1 avoids the work due on multiples of 10. A tick stands for 10
 * ms: a 500 ms slot is 50 ticks and a 30 s wait is 3000. Requests go from the core's own queues to
 * the link's lists, read here under g_simConnectMutex, while direct simulator calls are read from
 * the journal.
 */
#include <set>

#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::addStatic;
using coretest::identity;
using coretest::point;

class TickTest : public coretest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        connectSimulator();
    }

    // Fills in only the hexid and callsign; the livery title and position keep their defaults,
    // which is enough where only the order and timing of requests matter.
    static AiCreateRequest request(std::uint32_t hexid, const std::string& callsign)
    {
        AiCreateRequest r;
        r.hexid = hexid;
        r.callsign = callsign;
        return r;
    }

    // Counts the requests handed to the link, not those still waiting in the core's queues. The
    // count keeps growing during a test, so one tick's work shows as a difference.
    static std::size_t linkCreations()
    {
        std::lock_guard lock(g_simConnectMutex);
        return g_aiCreateRequests.size();
    }
    // Returns a copy, made while the lock is still held, so callers can go through it without the
    // mutex.
    static std::vector<std::uint32_t> linkRemovals()
    {
        std::lock_guard lock(g_simConnectMutex);
        return g_aiRemovals;
    }
    int rangeRequests() const { return journalCount("SimConnect_RequestDataOnSimObjectType"); }
    // The request id has to be checked as well, because the same SimConnect call also asks for the
    // static CG of new objects.
    int userPositionRequests() const
    {
        int n = 0;
        for (const auto& e : sim->journal()) {
            n += e.call == "SimConnect_RequestDataOnSimObject" &&
                         e.args.find("\"request\":" + std::to_string(REQUEST_USER_POSITION)) != std::string::npos
                     ? 1
                     : 0;
        }
        return n;
    }
};

// Removals go out every 10 ticks, creations every 50 and the user position every 100. The range
// request runs every 100 ticks, or every 20 when g_fastRangeRequest is set. Tick 0 counts as due
// for all of them.
TEST_F(TickTest, PeriodicWorkOverTwoHundredTicks)
{
    // Each list holds the tick numbers at which that kind of work is expected; the two cases
    // differ only in rangeTicks.
    struct Case {
        bool fastRange;
        std::vector<int> removalTicks;
        std::vector<int> creationTicks;
        std::vector<int> rangeTicks;
        std::vector<int> userTicks;
    };
    std::vector<int> everyTen;
    for (int n = 0; n <= 200; n += 10) {
        everyTen.push_back(n);
    }
    const std::vector<int> everyFifty{0, 50, 100, 150, 200};
    const std::vector<int> everyHundred{0, 100, 200};
    const std::vector<int> everyTwenty{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200};
    const Case cases[] = {
        {false, everyTen, everyFifty, everyHundred, everyHundred},
        {true, everyTen, everyFifty, everyTwenty, everyHundred},
    };
    for (const auto& c : cases) {
        // The second case must start from tick 0 with empty queues and an empty journal, or its
        // differences and the final count of 21 would include work of the first.
        gf_resetTrafficCore();
        gf_resetSimConnectQueues();
        sim->clearJournal();
        g_fastRangeRequest = c.fastRange;
        // 40 entries are more than the 21 removal and 5 creation slots in this run can use, so no
        // slot stays empty for want of work.
        for (std::uint32_t id = 1; id <= 40; ++id) {
            g_removalQueue.push_back(1000 + id);
            g_liveCreationQueue.push_back(request(20000 + id, fmt::format("LIV{}", id)));
        }
        std::vector<int> removals;
        std::vector<int> creations;
        std::vector<int> ranges;
        std::vector<int> users;
        for (int n = 0; n <= 200; ++n) {
            // Stops the run if the counter and n drift apart, since the recorded tick numbers
            // would then mean nothing.
            ASSERT_EQ(g_trafficTick.load(), n);
            // All four counts are taken just before the tick, so any growth after it belongs to
            // tick n alone.
            const auto removed = linkRemovals().size();
            const auto created = linkCreations();
            const int range = rangeRequests();
            const int user = userPositionRequests();
            gf_trafficTick();
            if (linkRemovals().size() > removed) removals.push_back(n);
            if (linkCreations() > created) creations.push_back(n);
            if (rangeRequests() > range) ranges.push_back(n);
            if (userPositionRequests() > user) users.push_back(n);
        }
        EXPECT_EQ(removals, c.removalTicks) << c.fastRange;
        EXPECT_EQ(creations, c.creationTicks) << c.fastRange;
        EXPECT_EQ(ranges, c.rangeTicks) << c.fastRange;
        EXPECT_EQ(users, c.userTicks) << c.fastRange;
        EXPECT_EQ(g_trafficTick.load(), 201);
        // Removals leave in the order they were asked for.
        const auto sent = linkRemovals();
        // Ticks 0 to 200 in steps of 10 give 21 slots, so exactly one removal leaves in each.
        ASSERT_EQ(sent.size(), 21U);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // The queued ids started at 1000 + 1, so the first one sent is 1001 and the last is
            // 1021.
            EXPECT_EQ(sent[i], 1001 + i);
        }
    }
}

TEST_F(TickTest, RangeRequestAsksForTheRadiusInMetresAndNotInTheErrorState)
{
    g_trafficRadiusMetres = 18520;
    gf_trafficTick();
    // Must be an ASSERT: the search below dereferences its result, which is only valid if such a
    // call is in the journal.
    ASSERT_EQ(rangeRequests(), 1);
    const auto journal = sim->journal();
    const auto it = std::find_if(journal.begin(), journal.end(),
                                 [](const SimJournalEntry& e) { return e.call == "SimConnect_RequestDataOnSimObjectType"; });
    EXPECT_NE(it->args.find("\"radius\":18520"), std::string::npos) << it->args;

    sim->clearJournal();
    // Tick 100 is due for both the range and the user position request, so their absence can only
    // come from the error state.
    g_trafficTick = 100;
    g_simConnectError = true;
    gf_trafficTick();
    EXPECT_EQ(rangeRequests(), 0);
    EXPECT_EQ(userPositionRequests(), 0);
}

TEST_F(TickTest, FailedRangeRequestIsLoggedAndCounted)
{
    // Tick 0 is due for a range request, so the single tick below meets the refusal.
    sim->refuseNextCall("SimConnect_RequestDataOnSimObjectType");
    // Compared as a difference, so the test does not depend on the counter starting at zero.
    const int failuresBefore = g_simRequestFailures.load();
    gf_trafficTick();
    EXPECT_NE(coretest::logText().find("===> SimConnect request ac within range fails"), std::string::npos);
    EXPECT_EQ(g_simRequestFailures.load(), failuresBefore + 1);
}

// Each 500 ms slot hands over one creation, and a waiting live request is taken before any static
// one. Here tick 0 sends LIVE1, tick 50 STAT1* and tick 100 STAT2*.
TEST_F(TickTest, LiveCreationGoesBeforeStaticAndStaticsArePreparedOnlyInFreeSlots)
{
    g_liveCreationQueue.push_back(request(20001, "LIVE1"));
    g_staticCreationQueue.push_back(request(11, "STAT1*"));
    g_staticCreationQueue.push_back(request(12, "STAT2*"));
    g_toBeAdded.push_back(StaticToAdd{});

    std::vector<std::string> order;
    int prepared = 0;
    std::vector<int> preparedAt;
    for (int n = 0; n <= 150; ++n) {
        const auto before = linkCreations();
        const int calls = fake::airports().createNextStaticCalls;
        gf_trafficTick();
        if (linkCreations() > before) {
            // linkCreations() locks this mutex itself, so it has to be called before the guard is
            // taken.
            std::lock_guard lock(g_simConnectMutex);
            order.push_back(g_aiCreateRequests.back().callsign);
        }
        // Preparing a static is separate from handing one over: ticks 50 and 100 do both, and tick
        // 150 still prepares although no creation is left to send.
        if (fake::airports().createNextStaticCalls > calls) {
            ++prepared;
            preparedAt.push_back(n);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"LIVE1", "STAT1*", "STAT2*"}));
    // Not in the slot of the live request; in every later 500 ms slot while entries wait.
    EXPECT_EQ(preparedAt, (std::vector<int>{50, 100, 150}));
    EXPECT_EQ(prepared, 3);
}

// Limits the work of a single tick: of five queued records the two oldest become live aircraft,
// and the rest wait in order for later ticks.
TEST_F(TickTest, AtMostTwoTrafficRecordsPerTick)
{
    fake::liveries().validModels.insert("A320");
    {
        std::lock_guard lock(g_trafficQueueMutex);
        for (std::uint32_t i = 0; i < 5; ++i) {
            g_trafficQueue.push_back(coretest::record(10001 + i, fmt::format("DLH{}", i), "A320",
                                                      point(50.0 + i * 0.01, 8.0, 5000, 250, true, 3000), 100.0));
        }
    }
    // Starting at 1 keeps the removal, creation and range work out of this tick.
    g_trafficTick = 1;
    gf_trafficTick();
    {
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_EQ(g_trafficQueue.size(), 3U);
        EXPECT_EQ(g_trafficQueue.front().hexid, 10003U);
    }
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_liveAircraft[0].hexid, 10001U);
    EXPECT_EQ(g_liveAircraft[1].hexid, 10002U);
}

// One hexid is taken from the back of the list per tick, and a dropped one uses up its tick too.
// The order is therefore 29999, 20002, 20001.
TEST_F(TickTest, PlacedHexidsAreRequestedLastFirstAndGoneOnesAreDropped)
{
    TrackPoint p = point(50.0, 8.0, 4000, 200, true, 5000);
    LiveAircraft& a = addLive(20001, identity("AAA1"), p, AircraftState::CreationRequested);
    // The aircraft's own position differs from its track point at 50.0, 8.0, so the checks below
    // prove that the request is built from the aircraft's current fields.
    a.lat = 50.5;
    a.lon = 8.5;
    a.altitude = 4000;
    a.pitch = -0.1;
    a.bank = 0.2;
    a.heading = g_pi;
    a.liveryTitle = fake::liveries().keep("Airbus A320 Lufthansa");
    TrackPoint ground = point(50.0, 8.0, 0, 10, false, 5000);
    addLive(20002, identity("BBB2"), ground, AircraftState::CreationRequested);
    g_requestedHexids = {20001, 20002, 29999};

    // Ticks 1 to 3 lie between creation slots, so nothing is taken out of g_liveCreationQueue
    // while its size is checked.
    g_trafficTick = 1;
    gf_trafficTick();
    EXPECT_TRUE(g_liveCreationQueue.empty());  // 29999 has no aircraft: dropped
    gf_trafficTick();
    ASSERT_EQ(g_liveCreationQueue.size(), 1U);
    EXPECT_EQ(g_liveCreationQueue.back().hexid, 20002U);
    EXPECT_EQ(g_liveCreationQueue.back().position.onGround, 1U);
    gf_trafficTick();
    ASSERT_EQ(g_liveCreationQueue.size(), 2U);
    const AiCreateRequest& r = g_liveCreationQueue.back();
    EXPECT_EQ(r.hexid, 20001U);
    EXPECT_EQ(r.callsign, "AAA1");
    EXPECT_EQ(r.liveryTitle, "Airbus A320 Lufthansa");
    EXPECT_DOUBLE_EQ(r.position.lat, 50.5);
    EXPECT_DOUBLE_EQ(r.position.lon, 8.5);
    EXPECT_DOUBLE_EQ(r.position.altitude, 4000);
    // The record holds its angles in radians and the request wants degrees: -0.1 becomes about
    // -5.73, 0.2 about 11.46 and pi 180. The signs are kept.
    EXPECT_NEAR(r.position.pitch, -0.1 * g_radToDeg, 1e-9);
    EXPECT_NEAR(r.position.bank, 0.2 * g_radToDeg, 1e-9);
    EXPECT_NEAR(r.position.heading, 180.0, 1e-9);
    EXPECT_EQ(r.position.onGround, 0U);
    // The airspeed is 0 even for this aircraft in the air.
    EXPECT_EQ(r.position.airspeed, 0U);
    EXPECT_TRUE(g_requestedHexids.empty());
}

// Only a record that is InSim and has an object id gives a position update. NOOBJ fails on the id
// and WAIT on the state, so one entry is expected.
TEST_F(TickTest, PositionUpdatesOfAircraftInTheSimulatorReachTheSendBuffer)
{
    TrackPoint parked = point(50.0, 8.0, 0, 0, false, 900000);
    parked.stationary = true;
    LiveAircraft& a = addLive(20001, identity("AAA1"), parked, AircraftState::InSim, 101);
    a.heading = 1.25;
    a.altitude = 12.5;
    addLive(20002, identity("NOOBJ"), parked, AircraftState::InSim, 0);
    addLive(20003, identity("WAIT"), parked, AircraftState::CreationRequested, 0);

    g_trafficTick = 1;
    gf_trafficTick();
    // The checks read the buffer through a reference, not a copy, so the lock is held to the end
    // of the test.
    std::lock_guard lock(g_simConnectMutex);
    const auto& sent = g_aiPositionBuffers.send();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].objectId, 101U);
    EXPECT_DOUBLE_EQ(sent[0].lat, 50.0);
    // Unlike in a creation request, the heading goes out in radians as the record holds it.
    EXPECT_DOUBLE_EQ(sent[0].heading, 1.25);
    EXPECT_DOUBLE_EQ(sent[0].altitude, 12.5);
    // The updates collected during the tick have already moved to the send side, leaving the fill
    // side empty for the next one.
    EXPECT_TRUE(g_aiPositionBuffers.fill().empty());
}

// Puts one record in each situation a tick must tell apart. Only state New goes through admission,
// only InSim is moved, and the erase flag drops a record whatever its state.
TEST_F(TickTest, OnlyNewAircraftAreAdmittedOnlyInSimOnesMovedAndFlaggedOnesDropped)
{
    TrackPoint far = point(50.0, 8.0, 5000, 250, true, 900000);
    addLive(20001, identity("REQ1"), far, AircraftState::CreationRequested).erase = true;
    addLive(20002, identity("REM2"), far, AircraftState::Removing);
    addLive(20003, identity("NEW3"), far, AircraftState::New);
    LiveAircraft& alone = addLive(20004, identity("NEW4"), point(50.0, 8.0, 5000, 250, true, 50), AircraftState::New);
    (void)alone;

    g_trafficTick = 1;
    gf_trafficTick();
    // REQ1 dropped by its flag, NEW4 erased by the admission (one report only), the others kept in order.
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_liveAircraft[0].callsign, "REM2");
    EXPECT_EQ(g_liveAircraft[0].state, AircraftState::Removing);
    EXPECT_EQ(g_liveAircraft[1].callsign, "NEW3");
    EXPECT_EQ(g_liveAircraft[1].state, AircraftState::New);
    std::lock_guard lock(g_simConnectMutex);
    // None of the four records was InSim, so no position may have been produced.
    EXPECT_TRUE(g_aiPositionBuffers.send().empty());
}

// Growing a vector beyond its capacity moves its elements and invalidates references to them. Room
// made in advance keeps such references valid until the reserved size is reached, and reserving
// must not lose what is already stored.
TEST_F(TickTest, ReserveKeepsContentsAndGivesRoom)
{
    g_liveAircraft.reserve(4);
    addLive(20001, identity("KEEP"), point(1, 1, 0, 0, false, 0));
    gf_reserveTrafficContainers();
    EXPECT_GE(g_liveAircraft.capacity(), 512U);
    EXPECT_GE(g_staticAircraft.capacity(), 256U);
    EXPECT_GE(g_requestedHexids.capacity(), 64U);
    EXPECT_GE(g_removedGhosts.capacity(), 64U);
    EXPECT_GE(g_stands.capacity(), 512U);
    EXPECT_GE(g_toBeAdded.capacity(), 256U);
    EXPECT_GE(g_toBeRemoved.capacity(), 256U);
    {
        std::lock_guard lock(g_simResultMutex);
        EXPECT_GE(g_simResults.capacity(), 256U);
        EXPECT_GE(g_lightsTogglePending.capacity(), 128U);
    }
    ASSERT_EQ(g_liveAircraft.size(), 1U);
    EXPECT_EQ(g_liveAircraft[0].callsign, "KEEP");
}

// Every container and counter checked below is first given a content that differs from its cleared
// value; otherwise a forgotten one would pass unnoticed.
TEST_F(TickTest, ClearTrafficStateEmptiesEveryList)
{
    fake::addStand("A1", 50, 8);
    fake::setParkAirport("EDDF", LatLon{50, 8}, 364, "FRA");
    addLive(20001, identity("A"), point(1, 1, 0, 0, false, 0));
    addStatic(11, "B*", 1, AircraftState::InSim, 120);
    g_requestedHexids.push_back(1);
    g_liveCreationQueue.push_back(request(1, "X"));
    g_staticCreationQueue.push_back(request(2, "Y"));
    g_removalQueue.push_back(5);
    g_removedGhosts.push_back("G_");
    g_twinCheckHexids.push_back(20001);
    g_noMatchSet.insert("DLH A320 X");
    g_hexidLiveryCache[20001] = "T";
    g_fastRangeRequest = true;
    g_parkedTimes.push_back({20001, 3});
    g_learnedUpdates = 4;
    g_toBeAdded.push_back({});
    g_toBeRemoved.push_back({});
    g_parkAirports.push_back({"EDDF", "", 50, 8, 1});
    gf_postSimResult(SimResult{});
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.push_back(TrafficRecord{});
    }
    g_qnhHpa = 990;
    g_staticParkingBusy = true;
    // Non-zero counts are needed for the repaint check: the clear asks for a repaint of each band
    // because these counts change.
    g_liveCount = 3;
    g_parkedStaticCount = 1;
    // Repaints are compared with the counts taken here, so requests made during the setup do not
    // matter.
    const int infoRepaints = testing::FakeShell::instance().repaintCount(WindowBand::Information);
    const int airportRepaints = testing::FakeShell::instance().repaintCount(WindowBand::Airport);

    gf_clearTrafficState();

    EXPECT_TRUE(g_liveAircraft.empty());
    EXPECT_TRUE(g_staticAircraft.empty());
    EXPECT_TRUE(g_requestedHexids.empty());
    EXPECT_TRUE(g_liveCreationQueue.empty());
    EXPECT_TRUE(g_staticCreationQueue.empty());
    EXPECT_TRUE(g_removalQueue.empty());
    EXPECT_TRUE(g_removedGhosts.empty());
    EXPECT_TRUE(g_noMatchSet.empty());
    EXPECT_TRUE(g_hexidLiveryCache.empty());
    EXPECT_TRUE(g_stands.empty());
    EXPECT_TRUE(g_toBeAdded.empty());
    EXPECT_TRUE(g_toBeRemoved.empty());
    // The park airports list survives a restart: only its next read rebuilds it.
    ASSERT_EQ(g_parkAirports.size(), 1u);
    EXPECT_EQ(g_parkAirports.front().icao, "EDDF");
    EXPECT_TRUE(g_parkedTimes.empty());
    EXPECT_EQ(g_learnedUpdates, 0);
    EXPECT_FALSE(g_fastRangeRequest);
    EXPECT_TRUE(g_parkAirportIcao.empty());
    EXPECT_TRUE(g_parkAirportIata.empty());
    EXPECT_DOUBLE_EQ(g_parkAirportElevation, 0.0);
    EXPECT_DOUBLE_EQ(g_parkAirportPosition.lat, 0.0);
    {
        std::lock_guard lock(g_simResultMutex);
        EXPECT_TRUE(g_simResults.empty());
        EXPECT_TRUE(g_lightsTogglePending.empty());
    }
    {
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_TRUE(g_trafficQueue.empty());
    }
    // The pressure goes back to 1013 hPa, the rounded standard value, and not to 0.
    EXPECT_EQ(g_qnhHpa.load(), 1013);
    EXPECT_FALSE(g_staticParkingBusy.load());
    EXPECT_EQ(g_liveCount.load(), 0);
    EXPECT_EQ(g_parkedStaticCount.load(), 0);
    EXPECT_EQ(testing::FakeShell::instance().repaintCount(WindowBand::Information), infoRepaints + 1);
    EXPECT_EQ(testing::FakeShell::instance().repaintCount(WindowBand::Airport), airportRepaints + 1);

    // Counters already at 0 ask for no repaint.
    gf_clearTrafficState();
    EXPECT_EQ(testing::FakeShell::instance().repaintCount(WindowBand::Information), infoRepaints + 1);
}

// A record whose creation, re-creation or removal the simulator never answers is dropped after
// 30 s and gives its stand back; one still waiting in the core's own queue is not timed.
TEST_F(TickTest, RecordsWaitingForTheSimulatorTimeOut)
{
    fake::addStand("A1", 50.0, 8.0);
    fake::addStand("A2", 50.001, 8.0);
    TrackPoint p = point(50.0, 8.0, 0, 0, false, 900000);
    p.stationary = true;
    LiveAircraft& created = addLive(20001, identity("CRE1"), p, AircraftState::CreationRequested);
    created.standNumber = 1;
    g_stands[0].occupied = true;
    // The wait begins when this request leaves the queue for the link, which happens at tick 0,
    // not when the record is made.
    g_liveCreationQueue.push_back(request(20001, "CRE1"));
    LiveAircraft& removing = addLive(20002, identity("REM2"), p, AircraftState::InSim, 150);
    removing.standNumber = 2;
    g_stands[1].occupied = true;
    addStatic(33, "STA*", 0, AircraftState::CreationRequested);
    // The live request takes the slot of tick 0, so this one stays in the core's queue until tick
    // 50 and its wait ends 50 ticks later as well.
    g_staticCreationQueue.push_back(request(33, "STA*"));

    gf_trafficTick();  // tick 0: the live creation goes to the simulator link
    // The counter already stands at 1, so this wait runs out one tick after that of CRE1.
    gf_removeAircraft(*coretest::findLive(20002));
    // Asking for the removal frees the stand at once; CRE1 keeps its stand until the record itself
    // is dropped.
    EXPECT_FALSE(g_stands[1].occupied);
    gf_trafficTick();
    // The static creation is handed over at tick 50.
    while (g_trafficTick.load() <= 50) {
        gf_trafficTick();
    }
    // Stops with tick 2998 done, so the next two calls are the last tick inside the wait of CRE1
    // and the first one past it.
    while (g_trafficTick.load() < 2999) {
        gf_trafficTick();
    }
    ASSERT_NE(coretest::findLive(20001), nullptr);
    EXPECT_TRUE(g_stands[0].occupied);
    gf_trafficTick();  // tick 2999
    gf_trafficTick();  // tick 3000: 30 s after the hand-over
    EXPECT_EQ(coretest::findLive(20001), nullptr);
    EXPECT_FALSE(g_stands[0].occupied);
    EXPECT_NE(coretest::findLive(20002), nullptr);  // asked to go at tick 1
    gf_trafficTick();
    gf_trafficTick();
    EXPECT_EQ(coretest::findLive(20002), nullptr);
    // If the static had been timed from its queueing at tick 0, it would have gone at tick 3000.
    // It is still here after tick 3002 because its wait began at tick 50.
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    // Runs past tick 3050, where 50 + 3000 ends the static's wait.
    while (g_trafficTick.load() <= 3100) {
        gf_trafficTick();
    }
    EXPECT_TRUE(g_staticAircraft.empty());
    const std::string log = coretest::logText();
    EXPECT_NE(log.find("CRE1"), std::string::npos);
    EXPECT_NE(log.find("no creation reported by the simulator within 30 s"), std::string::npos);
    EXPECT_NE(log.find("no removal reported by the simulator within 30 s"), std::string::npos);
}

// A record whose creation the simulator answers shortly before its wait runs out is not dropped:
// its object would stay in the simulator without a record.
TEST_F(TickTest, CreationAnsweredShortlyBeforeTheWaitRunsOutIsKept)
{
    struct Case {
        bool live;
        SimResultKind kind;
        std::uint32_t hexid;
    };
    const Case cases[] = {{true, AI_CREATED_LIVE, 20001}, {false, AI_CREATED_STATIC, 33}};
    for (const auto& c : cases) {
        // Both cases use object id 150 and count from tick 0, so lists, queues and tick must start
        // afresh.
        gf_resetTrafficCore();
        gf_resetSimConnectQueues();
        g_liveAircraft.reserve(64);
        g_staticAircraft.reserve(64);
        TrackPoint p = point(50.0, 8.0, 0, 0, false, 900000);
        p.stationary = true;
        if (c.live) {
            addLive(c.hexid, identity("CRE1"), p, AircraftState::CreationRequested).phase = FlightPhase::Taxi;
            g_liveCreationQueue.push_back(request(c.hexid, "CRE1"));
        } else {
            addStatic(c.hexid, "STA*", 0, AircraftState::CreationRequested);
            g_staticCreationQueue.push_back(request(c.hexid, "STA*"));
        }
        gf_trafficTick();  // tick 0: handed to the simulator link
        // Leaves 100 ticks of the 3000 tick wait, less than the 201 passes a countdown needs. At
        // one pass a tick the record goes InSim near tick 3100, after the wait would have run out.
        while (g_trafficTick.load() < 2900) {
            gf_trafficTick();
        }
        SimResult created;
        created.kind = c.kind;
        created.objectId = 150;
        // The hexid travels in value and leads the result back to the waiting record.
        created.value = static_cast<std::int32_t>(c.hexid);
        gf_postSimResult(created);
        // Running on to tick 3200 covers both the end of the wait at 3000 and the end of the
        // countdown.
        while (g_trafficTick.load() < 3200) {
            gf_trafficTick();
        }
        // Live and static records share the base AircraftRecord, so one pointer serves the checks
        // of both cases. It stays null if the record was dropped, and the ASSERT then stops before
        // it is used.
        const AircraftRecord* record = nullptr;
        if (c.live) {
            record = coretest::findLive(c.hexid);
        } else if (!g_staticAircraft.empty()) {
            record = &g_staticAircraft.front();
        }
        ASSERT_NE(record, nullptr) << c.live;
        EXPECT_EQ(record->state, AircraftState::InSim) << c.live;
        EXPECT_EQ(record->objectId, 150U) << c.live;
        // A removal starts in the core's queue and moves to the link's list at a tick divisible by
        // 10, so both places are searched for object 150.
        EXPECT_EQ(std::count(g_removalQueue.begin(), g_removalQueue.end(), 150U), 0) << c.live;
        const auto removals = linkRemovals();
        EXPECT_EQ(std::count(removals.begin(), removals.end(), 150U), 0) << c.live;
    }
}

}  // namespace
}  // namespace vrx
