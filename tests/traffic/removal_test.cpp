/*
 * Checks how live and parked aircraft leave the traffic, whatever state they are in. Depending on
 * that state a record is erased, queued for removal by its object id, or marked so that its object
 * goes as soon as the simulator has created it. gf_trafficTick passes the queue on to the link
 * step by step, and gf_objectRemoved finally drops the record. Stands, creation queues and record
 * lists are shared globals that have to stay in step throughout. The later tests cover ghosts and
 * parked twins, which are removed in favour of a live flight.
 */
#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::addStatic;
using coretest::identity;
using coretest::point;

class RemovalTest : public coretest::CoreTest {
protected:
    // Fills in just the hexid and the callsign, the two values by which these tests tie a queued
    // request to its record.
    static AiCreateRequest request(std::uint32_t hexid, const std::string& callsign)
    {
        AiCreateRequest r;
        r.hexid = hexid;
        r.callsign = callsign;
        return r;
    }
};

TEST_F(RemovalTest, RemoveAircraftByState)
{
    struct Case {
        AircraftState state;
        std::uint32_t objectId;
        bool erased;
        bool queued;
        bool standFreed;
        bool warned;
    };
    // A New record has no object and can be erased at once. InSim and Recreate have one, so its id
    // goes into the queue. With CreationRequested no id is known yet: the record stays in Removing
    // and a warning is logged.
    const Case cases[] = {
        {AircraftState::New, 0, true, false, false, false},
        {AircraftState::InSim, 150, false, true, true, false},
        {AircraftState::Recreate, 150, false, true, true, false},
        {AircraftState::CreationRequested, 0, false, false, true, true},
    };
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        fake::addStand("S7", 50, 8);
        g_stands[0].occupied = true;
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0), c.state, c.objectId);
        // Stand numbers count from 1, so 1 means g_stands[0], and 0 means no stand. That is why
        // the New row expects the stand to stay occupied.
        a.standNumber = c.state == AircraftState::New ? 0 : 1;
        gf_removeAircraft(a);
        EXPECT_EQ(a.erase, c.erased) << static_cast<int>(c.state);
        // A record is either erased or in Removing, never both.
        EXPECT_EQ(a.state == AircraftState::Removing, !c.erased);
        EXPECT_EQ(!g_removalQueue.empty(), c.queued);
        EXPECT_EQ(!g_stands[0].occupied, c.standFreed);
        EXPECT_EQ(coretest::logText().find("removing act DLH1") != std::string::npos, c.warned);
    }
}

TEST_F(RemovalTest, RemovalOfARecordWhoseCreationWasHandedOverRemovesItsObjectLater)
{
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 900000),
                              AircraftState::CreationRequested);
    // No object id exists at this moment, so nothing can be queued; the flag carries the wish to
    // remove over to the simulator's answer.
    gf_removeAircraft(a);
    EXPECT_TRUE(a.removeWhenCreated);
    SimResult created;
    created.kind = AI_CREATED_LIVE;
    created.objectId = 150;
    // The answer to a live creation names its record by the hexid and brings the new object id
    // along.
    created.value = 20001;
    gf_postSimResult(created);
    // The passes are enough to outlast the lights countdown that follows a creation, so the object
    // is queued whether this happens at once or at the end.
    for (int pass = 0; pass < 201; ++pass) {
        gf_processSimResults();
    }
    EXPECT_EQ(a.state, AircraftState::Removing);
    EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()),
              (std::vector<std::uint32_t>{150}));
}

// Every record that leaves its list gives its stand back, unless its stand was given back at its
// removal already (another aircraft may hold it by now).
TEST_F(RemovalTest, EveryEraseGivesTheStandBack)
{
    fake::addStand("A1", 50.0, 8.0);
    fake::addStand("A2", 50.001, 8.0);
    fake::addStand("A3", 50.002, 8.0);
    // All three stands start occupied, so a free one at the end can only come from the erase under
    // test.
    for (auto& s : g_stands) {
        s.occupied = true;
    }
    // A re-created aircraft at its stand that the admission drops.
    TrackPoint p = point(50.0, 8.0, 0, 0, false, 10);
    p.stationary = true;
    LiveAircraft& recreated = addLive(20001, identity("BLOCKED"), p, AircraftState::New);
    // A second, identical point is added, so the aircraft has somewhere to be next: the same
    // stand.
    recreated.points.push_back(p);
    recreated.phase = FlightPhase::AtStand;
    recreated.standNumber = 1;
    BLOCK_CALLSIGN.value = "BLOCKED";
    // A placed aircraft whose queued creation is withdrawn.
    LiveAircraft& queued = addLive(20002, identity("QUEUED"), p, AircraftState::CreationRequested);
    queued.standNumber = 2;
    // The request is still in our own queue, so it can be withdrawn and the record erased without
    // waiting for the simulator.
    g_liveCreationQueue = {request(20002, "QUEUED")};
    // An aircraft in Removing whose stand another aircraft holds now.
    LiveAircraft& leaving = addLive(20003, identity("LEAVING"), p, AircraftState::Removing, 153);
    leaving.standNumber = 3;

    g_simConnectError = true;
    g_trafficTick = 1;
    // One tick runs the admission, which drops the New record because its callsign is blocked.
    gf_trafficTick();
    EXPECT_EQ(coretest::findLive(20001), nullptr);
    EXPECT_FALSE(g_stands[0].occupied);
    EXPECT_TRUE(gf_cancelLiveCreation("QUEUED"));
    EXPECT_FALSE(g_stands[1].occupied);
    // The simulator confirms that object 153 is gone. The record leaves the list, but stand 3 must
    // stay occupied for its new holder.
    gf_objectRemoved(153);
    EXPECT_EQ(coretest::findLive(20003), nullptr);
    EXPECT_TRUE(g_stands[2].occupied);
}

TEST_F(RemovalTest, ThreeRemovalsReachTheLink100MsApartInOrder)
{
    for (std::uint32_t id : {301U, 302U, 303U}) {
        addLive(20000 + id, identity("X"), point(50, 8, 0, 0, false, 900000), AircraftState::InSim, id);
    }
    g_trafficTick = 1;
    for (auto& a : g_liveAircraft) {
        // All three are queued before the first tick, so the spacing seen below comes from the
        // tick and not from the calls.
        gf_removeAircraft(a);
    }
    std::vector<std::pair<int, std::uint32_t>> sent;
    for (int n = 1; n <= 40; ++n) {
        std::size_t before = 0;
        {
            // The lock covers only the reading of the list and is released at the end of this
            // block, so the tick does not run with the mutex held.
            std::lock_guard lock(g_simConnectMutex);
            before = g_aiRemovals.size();
        }
        g_simConnectError = true;  // no range or position requests in this test
        gf_trafficTick();
        std::lock_guard lock(g_simConnectMutex);
        // The list is only ever compared with its size before the tick, so an entry is noted
        // together with the tick that sent it.
        if (g_aiRemovals.size() > before) {
            sent.emplace_back(n, g_aiRemovals.back());
        }
    }
    // One removal goes out every tenth tick, in the order in which the aircraft were queued.
    EXPECT_EQ(sent, (std::vector<std::pair<int, std::uint32_t>>{{10, 301}, {20, 302}, {30, 303}}));
}

TEST_F(RemovalTest, CancelLiveCreationKeepsTheOthersInOrder)
{
    addLive(20001, identity("AAA"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    addLive(20002, identity("BBB"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    addLive(20003, identity("CCC"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    g_liveCreationQueue = {request(20001, "AAA"), request(20002, "BBB"), request(20003, "CCC")};
    // Withdrawing takes out the request and the record together. The queue keeps its order,
    // because it decides who is created next, while the record list does not.
    EXPECT_TRUE(gf_cancelLiveCreation("BBB"));
    ASSERT_EQ(g_liveCreationQueue.size(), 2U);
    EXPECT_EQ(g_liveCreationQueue[0].callsign, "AAA");
    EXPECT_EQ(g_liveCreationQueue[1].callsign, "CCC");
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_liveAircraft[1].callsign, "CCC");  // the last one took its place
    // An unknown callsign returns false and leaves the queue as it was.
    EXPECT_FALSE(gf_cancelLiveCreation("ZZZ"));
    EXPECT_EQ(g_liveCreationQueue.size(), 2U);
}

TEST_F(RemovalTest, RemoveAllLiveAndAllStatic)
{
    addLive(20001, identity("INSIM"), point(50, 8, 0, 0, false, 0), AircraftState::InSim, 150);
    addLive(20002, identity("QUEUED"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    addLive(20003, identity("SENT"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    addLive(20004, identity("NEW"), point(50, 8, 0, 0, false, 0), AircraftState::New);
    // QUEUED and SENT have the same state. What tells them apart is this queue: the request of
    // SENT is no longer in it, so the simulator may still create the object.
    g_liveCreationQueue = {request(20002, "QUEUED")};
    gf_removeAllLive();
    // Only QUEUED is erased. INSIM waits for its object to go, SENT for its object to come, and
    // NEW is not touched here, unlike in gf_removeAircraft, which erases such a record.
    ASSERT_EQ(g_liveAircraft.size(), 3U);
    EXPECT_EQ(coretest::findLive(20001)->state, AircraftState::Removing);
    EXPECT_EQ(coretest::findLive(20002), nullptr);
    EXPECT_TRUE(coretest::findLive(20003)->removeWhenCreated);
    EXPECT_EQ(coretest::findLive(20004)->state, AircraftState::New);
    EXPECT_TRUE(g_liveCreationQueue.empty());

    addStatic(11, "S1*", 0, AircraftState::InSim, 160);
    addStatic(12, "S2*", 0, AircraftState::CreationRequested);
    addStatic(13, "S3*", 0, AircraftState::CreationRequested);
    addStatic(14, "S4*", 0, AircraftState::New);
    g_staticCreationQueue = {request(12, "S2*")};
    gf_removeAllStatic();
    ASSERT_EQ(g_staticAircraft.size(), 3U);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::Removing);
    // S2* was erased and S3* moved up with S4* behind it, so the parked list keeps its order. In
    // the live list the last record fills the gap instead.
    EXPECT_EQ(g_staticAircraft[1].callsign, "S3*");
    EXPECT_TRUE(g_staticAircraft[1].removeWhenCreated);
    EXPECT_EQ(g_staticAircraft[2].state, AircraftState::New);
    EXPECT_FALSE(g_staticAircraft[2].erase);
}

// Between the simulator's answer to a creation and the end of the lights countdown the record still
// waits in CreationRequested: removing it then (the exit, a lost link) must not leave its object.
TEST_F(RemovalTest, AircraftCreatedDuringTheirLightsCountdownAreRemovedAtOnce)
{
    LiveAircraft& live = addLive(20005, identity("COUNTING"), point(50, 8, 5000, 250, true, 900000),
                                 AircraftState::CreationRequested);
    addStatic(15, "S5*", 0, AircraftState::CreationRequested);
    SimResult created;
    created.kind = AI_CREATED_LIVE;
    created.objectId = 170;
    created.value = 20005;
    gf_postSimResult(created);
    created.kind = AI_CREATED_STATIC;
    created.objectId = 171;
    // A parked record is named by its option id in the answer, where a live one is named by its
    // hexid.
    created.value = 15;
    gf_postSimResult(created);
    // This single pass takes in both answers and starts the countdowns without ending them.
    gf_processSimResults();
    ASSERT_EQ(live.state, AircraftState::CreationRequested) << "still in its countdown";
    ASSERT_EQ(g_staticAircraft[0].state, AircraftState::CreationRequested);

    gf_removeAllLive();
    gf_removeAllStatic();
    // The object ids are known by now, so both go straight into the queue instead of waiting for
    // another answer.
    EXPECT_EQ(live.state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft[0].objectId, 171U);
    const std::vector<std::uint32_t> queued{170, 171};
    EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()), queued);

    // The dropped countdowns neither bring them back into the simulator's list nor remove them twice.
    for (int pass = 0; pass < 201; ++pass) {
        gf_processSimResults();
    }
    EXPECT_EQ(live.state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::Removing);
    EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()), queued);
}

TEST_F(RemovalTest, GhostsAreRemovedAndRemembered)
{
    fake::addStand("G5", 50, 8);
    // A ghost carries the callsign of its flight with an underscore added.
    LiveAircraft& ghost = addLive(20001, identity("ABC123_"), point(50, 8, 0, 0, false, 0), AircraftState::InSim, 150);
    ghost.phase = FlightPhase::AtStand;
    ghost.standNumber = 1;
    addLive(20002, identity("XYZ9_"), point(50, 8, 5000, 0, true, 0), AircraftState::InSim, 151);

    // The last character is taken off before the search, so XYZ9__ finds XYZ9_. ABC123_ looks for
    // ABC123, which is not in the list.
    EXPECT_TRUE(gf_ghostHasLiveTwin("XYZ9__"));
    EXPECT_FALSE(gf_ghostHasLiveTwin("ABC123_"));
    // The call gets the callsign of the real flight and looks for the record with the underscore.
    gf_removeGhostOf("ABC123");
    EXPECT_EQ(ghost.state, AircraftState::Removing);
    gf_removeGhostOf("XYZ9");
    gf_removeGhostOf("XYZ9");  // already Removing: not again
    EXPECT_EQ(g_removedGhosts, (std::vector<std::string>{"ABC123_", "XYZ9_"}));
    const std::string log = coretest::logText();
    // The line starts with the name of the stand for a ghost that is parked, and with ten blanks
    // for one that has no stand.
    EXPECT_NE(log.find("G5      : ABC123_  is a ghost and will be removed, continue with ABC123"), std::string::npos);
    EXPECT_NE(log.find("          XYZ9_    is a ghost and will be removed, continue with XYZ9"), std::string::npos);

    // A twin in Removing does not count.
    addLive(20003, identity("DEF1"), point(50, 8, 0, 0, false, 0), AircraftState::Removing, 152);
    EXPECT_FALSE(gf_ghostHasLiveTwin("DEF1_"));
}

TEST_F(RemovalTest, StaticTwinOfANewLiveFlight)
{
    struct Case {
        const char* name;
        const char* liveCallsign;
        const char* liveRegcode;
        const char* liveCoupled;
        bool staticLearned;
        std::int32_t staticOptionId;
        const char* staticRegcode;
        const char* staticLearnedCs;
        const char* staticCoupled;
        AircraftState staticState;
        bool twin;
        const char* logPart;
    };
    // Each of the first six rows lets one rule match and gives the other fields values that do
    // not, such as the learned callsign XXX. The seventh would match by callsign but is not in the
    // simulator yet, and the last fills all fields with differing values.
    const Case cases[] = {
        {"same hexid", "DLH4", "", "", true, 20001, "", "XXX", "", AircraftState::InSim, true, "has same hexid"},
        {"same regcode", "DLH4", "DAIBC", "", false, 0, "DAIBC", "XXX", "", AircraftState::InSim, true,
         "has same regcode DAIBC"},
        {"same callsign", "DLH4", "", "", false, 0, "", "DLH4", "", AircraftState::InSim, true, "has same callsign"},
        {"coupled of static", "DLH4", "", "", false, 0, "", "DLH5", "DLH4", AircraftState::InSim, true,
         "has coupled callsign"},
        {"coupled of live", "DLH4", "", "DLH5", false, 0, "", "DLH5", "", AircraftState::InSim, true,
         "has coupled callsign"},
        {"ghost", "DLH4_", "", "", false, 0, "", "DLH4", "", AircraftState::InSim, true, "has coupled callsign"},
        {"only requested", "DLH4", "", "", false, 0, "", "DLH4", "", AircraftState::CreationRequested, false, ""},
        {"unrelated", "DLH4", "DAIBC", "", true, 123, "DAIXX", "DLH7", "DLH8", AircraftState::InSim, false, ""},
    };
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        FlightIdentity id = identity(c.liveCallsign, "DLH", "A320", c.liveRegcode);
        id.coupledCallsign = c.liveCoupled;
        LiveAircraft& live = addLive(20001, id, point(50, 8, 0, 0, false, 0), AircraftState::InSim, 150);
        AircraftRecord& s = addStatic(11, "DLHX*", 0, c.staticState, 160);
        s.learned = c.staticLearned;
        // For a learned aircraft the option id is compared with the hexid of the live one, so
        // 20001 matches here and 123 does not.
        s.optionId = c.staticOptionId;
        s.regcode = c.staticRegcode;
        s.learnedCallsign = c.staticLearnedCs;
        s.coupledCallsign = c.staticCoupled;
        // The callsign without its last character: DLH4_ becomes DLH4 and so finds the parked
        // aircraft of a ghost. For DLH4 it is DLH, which matches none of the rows.
        const std::string shortCallsign = live.callsign.substr(0, live.callsign.size() - 1);
        const auto before = coretest::logText().size();
        EXPECT_EQ(gf_isStaticTwinOfNewLive(live, shortCallsign, true, s), c.twin) << c.name;
        const std::string added = coretest::logText().substr(before);
        if (c.twin) {
            EXPECT_NE(added.find(c.logPart), std::string::npos) << c.name << ": " << added;
            EXPECT_NE(added.find("on ground"), std::string::npos) << c.name;
        } else {
            // A refused twin must not leave a line in the log either.
            EXPECT_TRUE(added.empty()) << c.name;
        }
    }
}

TEST_F(RemovalTest, StaticTwinOfALiveAircraftOnTheGround)
{
    LiveAircraft& live = addLive(20001, identity("DLH4AB", "DLH", "A320", "DAIBC"), point(50, 8, 0, 0, false, 0),
                                 AircraftState::InSim, 150);
    live.onGround = true;
    // The first parked record has the right callsign, but it is passed over because it is only
    // requested and has no object to remove.
    addStatic(11, "DLH4AB*", 0, AircraftState::CreationRequested);
    addStatic(12, "OTHER*", 0, AircraftState::InSim, 161).regcode = "DAIBC";
    addStatic(13, "DLH4AB*", 0, AircraftState::InSim, 162);
    // One call removes one twin at most. The second record comes first in the list, so the third
    // stays although its callsign matches as well.
    gf_removeStaticTwinOfLive(live);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::CreationRequested);
    EXPECT_EQ(g_staticAircraft[1].state, AircraftState::Removing);  // first InSim match by registration
    EXPECT_EQ(g_staticAircraft[2].state, AircraftState::InSim);

    // In the air the same call does nothing, even with a matching parked aircraft left.
    live.onGround = false;
    gf_removeStaticTwinOfLive(live);
    EXPECT_EQ(g_staticAircraft[2].state, AircraftState::InSim);
    live.onGround = true;
    // The second record is in Removing by now and no longer matches, so the search goes on to the
    // third.
    gf_removeStaticTwinOfLive(live);
    EXPECT_EQ(g_staticAircraft[2].state, AircraftState::Removing);
}

}  // namespace
}  // namespace vrx
