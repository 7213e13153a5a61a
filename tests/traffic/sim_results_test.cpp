/*
 * Feeds hand-made simulator results to the traffic core and checks what each processing pass does
 * to live and static records. gf_postSimResult puts a result in a queue and gf_processSimResults
 * takes it up; a creation result binds its object id to the record with the matching hexid and
 * starts a countdown that later passes advance. Light toggles are read back from the simulator
 * journal, other effects from the global lists and the log. Object removal has no queue:
 * gf_objectRemoved is called directly and acts at once. A result must be posted before the pass
 * that is meant to handle it.
 */
#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::addStatic;
using coretest::identity;
using coretest::point;

// The meaning of the payload depends on the kind. Creation and CREATE_FAILED results carry the
// hexid in value, and a live creation has the height above ground in d2. GROUND_INFO has the
// ground altitude in d1 and the height in d2; STATIC_CG has the height in d1 and the pitch in
// radians in d2.
SimResult result(SimResultKind kind, std::int32_t objectId, std::int32_t value, double d1 = 0, double d2 = 0)
{
    SimResult r;
    r.kind = kind;
    r.objectId = objectId;
    r.value = value;
    r.d1 = d1;
    r.d2 = d2;
    return r;
}

class SimResultsTest : public coretest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        connectSimulator();
    }

    // The count comes from the whole journal and so only grows. A caller that wants to know
    // whether one pass sent a toggle must compare the count before and after it.
    int lightToggles() const
    {
        int n = 0;
        for (const auto& e : sim->journal()) {
            n += e.call == "SimConnect_TransmitClientEvent" &&
                         e.args.find(fmt::format("\"event\":{}", static_cast<int>(EVENT_ALL_LIGHTS_TOGGLE))) !=
                             std::string::npos
                     ? 1
                     : 0;
        }
        return n;
    }
};

// Binding and going InSim are separate steps: the first pass sets the object id, but the record
// stays CreationRequested until pass 201, with one toggle each at passes 50 and 100.
TEST_F(SimResultsTest, LightCountdownOfANewLiveObject)
{
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 900000), AircraftState::CreationRequested);
    a.phase = FlightPhase::Taxi;
    gf_postSimResult(result(AI_CREATED_LIVE, 150, 20001, 0, 3.5));
    std::vector<int> togglePasses;
    int inSimPass = 0;
    // Runs one pass beyond the expected 201, so a late toggle or an entry left in the pending list
    // would show.
    for (int pass = 1; pass <= 202; ++pass) {
        const int before = lightToggles();
        gf_processSimResults();
        if (lightToggles() > before) {
            togglePasses.push_back(pass);
        }
        // The zero check keeps the first pass that saw InSim; without it the last pass of the loop
        // would be stored.
        if (inSimPass == 0 && coretest::findLive(20001)->state == AircraftState::InSim) {
            inSimPass = pass;
        }
        if (pass == 1) {
            const LiveAircraft& bound = *coretest::findLive(20001);
            EXPECT_EQ(bound.objectId, 150U);
            EXPECT_DOUBLE_EQ(bound.heightAboveGround, 3.5);
            EXPECT_TRUE(bound.onGround);
            EXPECT_EQ(bound.state, AircraftState::CreationRequested);
        }
    }
    EXPECT_EQ(togglePasses, (std::vector<int>{50, 100}));
    EXPECT_EQ(inSimPass, 201);
    // Both containers are guarded by this mutex, so it is held while they are read.
    std::lock_guard lock(g_simResultMutex);
    EXPECT_TRUE(g_lightsTogglePending.empty());
    EXPECT_TRUE(g_simResults.empty());
}

TEST_F(SimResultsTest, NewObjectAsksOnceForItsStaticCg)
{
    addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 900000), AircraftState::CreationRequested);
    gf_postSimResult(result(AI_CREATED_LIVE, 150, 20001, 0, 2400));
    gf_processSimResults();
    int asked = 0;
    for (const auto& e : sim->journal()) {
        // The comparison adds 0 or 1. Request, definition, object and period must all match,
        // because the same SimConnect call also serves other requests, such as the user position.
        // Period 1 is SIMCONNECT_PERIOD_ONCE, so the simulator answers a single time.
        asked += e.call == "SimConnect_RequestDataOnSimObject" &&
                 e.args.find(fmt::format("\"request\":{},\"define\":{},\"object\":150,\"period\":1",
                                         static_cast<int>(REQUEST_AI_STATIC_CG),
                                         static_cast<int>(DEFINITION_AI_STATIC_CG))) != std::string::npos;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(coretest::findLive(20001)->onGround);  // its front point is in the air
}

// A static object runs through the same 201 passes as a live one, but its lights are left alone.
// At the end its parking is logged and an event for its object is queued.
TEST_F(SimResultsTest, StaticObjectGetsNoToggleAndIsParkedAfterTheCountdown)
{
    // The record below refers to this stand by number 1, which is where the name A7 in the log
    // line comes from.
    fake::addStand("A7", 50, 8);
    addStatic(11, "DLH1*", 1, AircraftState::CreationRequested);
    gf_postSimResult(result(AI_CREATED_STATIC, 160, 11));
    int inSimPass = 0;
    for (int pass = 1; pass <= 201; ++pass) {
        gf_processSimResults();
        if (inSimPass == 0 && g_staticAircraft[0].state == AircraftState::InSim) {
            inSimPass = pass;
        }
    }
    EXPECT_EQ(inSimPass, 201);
    EXPECT_EQ(lightToggles(), 0);
    EXPECT_EQ(g_staticAircraft[0].objectId, 160U);
    const auto events = coretest::queuedEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].objectId, 160U);
    EXPECT_NE(coretest::logText().find("A7      : DLH1*    parked "), std::string::npos);
}

// An object whose hexid matches no record could never be moved or removed later, so its id goes
// straight to the removal queue and no countdown begins.
TEST_F(SimResultsTest, CreationResultWithoutItsRecordStartsNoCountdownAndTheObjectIsRemoved)
{
    gf_postSimResult(result(AI_CREATED_LIVE, 150, 29999));
    gf_processSimResults();
    {
        std::lock_guard lock(g_simResultMutex);
        EXPECT_TRUE(g_lightsTogglePending.empty());
    }
    EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()),
              (std::vector<std::uint32_t>{150}));
    // 120 passes go beyond passes 50 and 100, where a countdown would have toggled the lights.
    for (int i = 0; i < 120; ++i) {
        gf_processSimResults();
    }
    EXPECT_EQ(lightToggles(), 0);
}

TEST_F(SimResultsTest, StaticCreationResultWithoutItsRecordRemovesTheObject)
{
    addStatic(11, "DLH1*", 0, AircraftState::CreationRequested);
    // Hexid 44 matches nothing; record 11 is there to prove that an unrelated static record
    // waiting for its own object is not bound instead.
    gf_postSimResult(result(AI_CREATED_STATIC, 160, 44));
    gf_processSimResults();
    {
        std::lock_guard lock(g_simResultMutex);
        EXPECT_TRUE(g_lightsTogglePending.empty());
    }
    EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()),
              (std::vector<std::uint32_t>{160}));
    // 201 passes are enough for a countdown to finish, so record 11 would be InSim by now if one
    // had been started for it.
    for (int i = 0; i < 201; ++i) {
        gf_processSimResults();
    }
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::CreationRequested);
    EXPECT_EQ(g_staticAircraft[0].objectId, 0U);
}

TEST_F(SimResultsTest, CountdownOfAnAircraftThatLeftItsListIsDropped)
{
    addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 900000), AircraftState::CreationRequested);
    gf_postSimResult(result(AI_CREATED_LIVE, 150, 20001));
    gf_processSimResults();
    g_liveAircraft.clear();
    // With the binding pass above this makes 201 passes, the point at which the entry would have
    // turned its aircraft InSim.
    for (int i = 0; i < 200; ++i) {
        gf_processSimResults();
    }
    // A later flight with the same hexid is not made InSim by the old entry.
    addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 900000), AircraftState::CreationRequested);
    gf_processSimResults();
    EXPECT_EQ(g_liveAircraft[0].state, AircraftState::CreationRequested);
    std::lock_guard lock(g_simResultMutex);
    EXPECT_TRUE(g_lightsTogglePending.empty());
}

// An object cannot be removed before its id is known, so the wish is kept in removeWhenCreated.
// When the countdown ends the record goes to Removing instead of InSim, and its id is queued.
TEST_F(SimResultsTest, RemovalAskedForBeforeTheObjectExistedHappensWhenItIsInSim)
{
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 900000), AircraftState::CreationRequested);
    a.removeWhenCreated = true;
    addStatic(11, "S*", 0, AircraftState::CreationRequested).removeWhenCreated = true;
    gf_postSimResult(result(AI_CREATED_LIVE, 150, 20001));
    gf_postSimResult(result(AI_CREATED_STATIC, 151, 11));
    for (int pass = 1; pass <= 201; ++pass) {
        gf_processSimResults();
    }
    EXPECT_EQ(coretest::findLive(20001)->state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::Removing);
    EXPECT_EQ(std::vector<std::uint32_t>(g_removalQueue.begin(), g_removalQueue.end()),
              (std::vector<std::uint32_t>{150, 151}));
}

TEST_F(SimResultsTest, SmallObjectIdIsNotBound)
{
    // Makes 7 the id of the user's own aircraft, which must not be bound to a traffic record and
    // then moved by it.
    g_userObjectId = 7;
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 900000), AircraftState::CreationRequested);
    (void)a;
    gf_postSimResult(result(AI_CREATED_LIVE, 2, 20001));
    gf_postSimResult(result(AI_CREATED_LIVE, 7, 20001));
    gf_processSimResults();
    EXPECT_EQ(coretest::findLive(20001)->objectId, 0U);
    const std::string log = coretest::logText();
    EXPECT_NE(log.find("===> DLH1 objectId in liveAIAdded 2"), std::string::npos);
    EXPECT_NE(log.find("===> DLH1 objectId in liveAIAdded 7"), std::string::npos);
    std::lock_guard lock(g_simResultMutex);
    // Refusing the id does not stop the countdown: both results found the record, so each left an
    // entry.
    EXPECT_EQ(g_lightsTogglePending.size(), 2U);
}

TEST_F(SimResultsTest, ObjectRemoved)
{
    fake::addStand("A1", 50, 8);
    // In state Recreate the removal is half of an exchange. The record stays, goes back to New
    // without an object id and has its throttle and flaps indexes reset, here from 2 and 1 to 5
    // and 4.
    LiveAircraft& recreate = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0), AircraftState::Recreate, 150);
    recreate.throttleIndex = 2;
    recreate.flapsIndex = 1;
    recreate.standNumber = 1;
    g_stands[0].occupied = true;
    addLive(20002, identity("DLH2"), point(50, 8, 0, 0, false, 0), AircraftState::Removing, 151);
    addLive(20003, identity("DLH3"), point(50, 8, 0, 0, false, 0), AircraftState::InSim, 152);
    addStatic(11, "S1*", 0, AircraftState::Removing, 160);
    addStatic(12, "S2*", 0, AircraftState::InSim, 161);

    gf_objectRemoved(150);
    LiveAircraft* kept = coretest::findLive(20001);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->state, AircraftState::New);
    EXPECT_TRUE(kept->recreated);
    EXPECT_EQ(kept->objectId, 0U);
    EXPECT_EQ(kept->throttleIndex, 5);
    EXPECT_EQ(kept->flapsIndex, 4);
    EXPECT_TRUE(g_stands[0].occupied);  // it keeps its stand

    gf_objectRemoved(151);  // the last one takes its place
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_liveAircraft[1].hexid, 20003U);
    gf_objectRemoved(160);
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    EXPECT_EQ(g_staticAircraft[0].callsign, "S2*");
    gf_objectRemoved(999);
    // Zero means that no object is bound. The kept record 20001 has id 0 at this point, so a plain
    // id match would wrongly hit it.
    gf_objectRemoved(0);
    EXPECT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_staticAircraft.size(), 1U);
}

// The hexid in the result decides which list is searched. 10001 exists in both lists, yet only the
// live record is erased; 10000 goes to the static list.
TEST_F(SimResultsTest, CreateFailedLooksInTheListOfItsHexid)
{
    fake::addStand("A1", 50, 8);
    LiveAircraft& live = addLive(10001, identity("LIVE1"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    live.liveryTitle = fake::liveries().keep("Title L");
    live.standNumber = 1;
    g_stands[0].occupied = true;
    addLive(10002, identity("LIVE2"), point(50, 8, 0, 0, false, 0), AircraftState::CreationRequested);
    addStatic(10000, "STAT*", 0, AircraftState::CreationRequested).liveryTitle = fake::liveries().keep("Title S");
    addStatic(10001, "STAT2*", 0, AircraftState::CreationRequested);

    gf_postSimResult(result(CREATE_FAILED, 0, 10000));
    gf_processSimResults();
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    EXPECT_EQ(g_staticAircraft[0].callsign, "STAT2*");
    EXPECT_EQ(g_liveAircraft.size(), 2U);

    gf_postSimResult(result(CREATE_FAILED, 0, 10001));
    gf_processSimResults();
    ASSERT_EQ(g_liveAircraft.size(), 1U);
    EXPECT_EQ(g_liveAircraft[0].callsign, "LIVE2");
    EXPECT_EQ(g_staticAircraft.size(), 1U);
    // The erased record gives its stand back.
    EXPECT_FALSE(g_stands[0].occupied);
    // Titles are noted in the order of the failures. The list holds string_views, which own no
    // text, so the titles must outlive the erased records.
    EXPECT_EQ(g_failedLiveries, (std::vector<std::string_view>{"Title S", "Title L"}));
}

TEST_F(SimResultsTest, GroundReportsAndStaticCg)
{
    struct Case {
        bool onGround;
        std::int32_t rotationCounter;
        double altitudeAfter;
    };
    // staticCgHeight 8, ground altitude 300.
    const Case cases[] = {{false, 1, 1234}, {true, 1, 308}, {false, 2, 308}};
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 1234, 250, true, 0), AircraftState::InSim, 150);
        a.onGround = c.onGround;
        a.rotationCounter = c.rotationCounter;
        a.staticCgHeight = 8;
        gf_postSimResult(result(GROUND_INFO, 150, 0, 300, 926));
        gf_processSimResults();
        EXPECT_DOUBLE_EQ(a.heightAboveGround, 926);
        EXPECT_DOUBLE_EQ(a.altitude, c.altitudeAfter) << c.onGround << c.rotationCounter;
    }
    gf_postSimResult(result(STATIC_CG, 150, 0, 9.5, 1.0 * g_degToRad));
    // No record has object 999, so this report must change nothing; the height stays 9.5 and does
    // not become 3.0.
    gf_postSimResult(result(STATIC_CG, 999, 0, 3.0, 0.0));
    gf_processSimResults();
    EXPECT_DOUBLE_EQ(g_liveAircraft[0].staticCgHeight, 9.5);
    EXPECT_NEAR(g_liveAircraft[0].staticPitch, 1.0 * g_degToRad, 1e-12);
}

TEST_F(SimResultsTest, ParkedObjectWritesItsParksLineOnceAndTakesItsStandFromStaticParking)
{
    fake::addStand("B12", 50, 8);
    fake::addStand("B13", 50.001, 8);
    g_currentSlot = WeekSlot{5, 30};
    // The two rounds use different callsigns because the log is read once at the end and holds the
    // lines of both.
    for (const bool recreated : {false, true}) {
        g_liveAircraft.clear();
        g_toBeAdded.clear();
        StaticToAdd onStand;
        onStand.standNumber = 1;
        StaticToAdd other;
        other.standNumber = 2;
        // Stand 1 is entered twice, so the check fails if only the first match is erased. Just the
        // entry for stand 2 may remain.
        g_toBeAdded = {onStand, other, onStand};
        TrackPoint p = point(50, 8, 0, 0, false, 900000);
        p.stationary = true;
        LiveAircraft& a = addLive(20001, identity(recreated ? "RECR1" : "PARK1"), p, AircraftState::CreationRequested);
        a.phase = FlightPhase::AtStand;
        a.standNumber = 1;
        a.recreated = recreated;
        a.rotationCounter = 5;
        gf_postSimResult(result(AI_CREATED_LIVE, 150, 20001));
        // One pass is enough: the parking work is done when the object is bound, not when the
        // countdown ends.
        gf_processSimResults();
        EXPECT_EQ(a.parkedSlot, (WeekSlot{5, 30}));
        EXPECT_FALSE(a.recreated);
        EXPECT_EQ(a.rotationCounter, 1);
        ASSERT_EQ(g_toBeAdded.size(), 1U);
        EXPECT_EQ(g_toBeAdded[0].standNumber, 2);
    }
    const std::string log = coretest::logText();
    EXPECT_NE(log.find("B12     : PARK1    parks "), std::string::npos);
    // A re-created aircraft was already parked before its object was exchanged, so a second line
    // would report an arrival that did not happen.
    EXPECT_EQ(log.find("RECR1    parks"), std::string::npos);
}

}  // namespace
}  // namespace vrx
