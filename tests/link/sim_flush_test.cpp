// The frame flush: positions, client events, creations and removals sent once per frame.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

// The aircraft created in these tests all use the one title installed here.
constexpr const char* kScenario = R"({
  "user": {"latitude": 50.0, "longitude": 8.5},
  "installedTitles": ["Test Livery A"]
})";

// Each test starts with two frozen AI aircraft in the simulator and looks only at what the link
// sends after that.
class SimFlushTest : public SimLinkTest {
 protected:
  // The order matters: the position comes first, one frame creates both aircraft, the range
  // request reports them, and a further frame sends their freeze events. Without that last frame
  // the freezes would be sent during the test and mix with the calls it expects.
  void SetUp() override {
    SimLinkTest::SetUp();
    connect(kScenario);
    receiveUserPosition();
    // The tests below use 1 as the id of the user aircraft, so this must hold before they mean
    // anything.
    ASSERT_EQ(g_userObjectId.load(), 1U);
    gf_queueAiCreate(makeCreate("AAA1", "Test Livery A", 40001));
    gf_queueAiCreate(makeCreate("BBB2", "Test Livery A", 40002, kUserLat + 0.02));
    frame();
    requestInRange();
    frame();  // the freeze events
    // The simulator assigns the object ids, so they are looked up by call sign.
    a = sim->objectByAtcId("AAA1")->objectId;
    b = sim->objectByAtcId("BBB2")->objectId;
    takeResults();
    // Taken last; calls made with this index leave out the whole set-up.
    mark = journalSize();
  }

  // The calls this program made since the set-up, by name only.
  std::vector<std::string> callNames() const {
    std::vector<std::string> names;
    for (const Call& c : calls({}, mark)) names.push_back(c.name);
    return names;
  }

  // Only the latitude and the object differ between updates, so a test can tell by latitude which
  // update arrived. Angles are in radians.
  static AiPositionUpdate update(std::uint32_t objectId, double lat) {
    AiPositionUpdate u;
    u.lat = lat;
    u.lon = kUserLon + 0.001;
    u.pitch = -0.05;
    u.bank = 0.1;
    u.heading = 1.0;
    u.altitude = 1234;
    u.verticalSpeed = 10;
    u.trueAirspeed = 140;
    u.objectId = objectId;
    return u;
  }

  // The traffic tick's hand-over: this tick's updates become the ones to send.
  static void handOver(const std::vector<AiPositionUpdate>& updates) {
    // Filling needs no lock; the mutex is held only while the buffers change roles.
    for (const AiPositionUpdate& u : updates) g_aiPositionBuffers.fill().push_back(u);
    std::lock_guard lock(g_simConnectMutex);
    g_aiPositionBuffers.swapRoles();
  }

  // Reads the events the object itself has received since its creation. The mark does not apply
  // here, so the lists begin with the three freeze events of the set-up.
  std::vector<std::string> eventNames(std::uint32_t objectId) const {
    std::vector<std::string> names;
    const auto object = sim->object(objectId);
    for (const auto& e : object->events) names.push_back(e.name + "=" + std::to_string(e.data));
    return names;
  }

  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::size_t mark = 0;
};

TEST_F(SimFlushTest, PositionUpdatesAreSentForAiObjectsOnly) {
  // Four updates go in and two come out: 0 stands for no object yet and 1 is the user aircraft.
  handOver({update(a, 50.1), update(0, 50.2), update(1, 50.3), update(b, 50.4)});
  frame();
  const auto sets = calls("SimConnect_SetDataOnSimObject", mark);
  ASSERT_EQ(sets.size(), 2U);
  EXPECT_EQ(sets[0].args["object"], a);
  EXPECT_EQ(sets[1].args["object"], b);
  for (const Call& c : sets) {
    EXPECT_EQ(c.args["define"], 402);
    EXPECT_EQ(c.args["arrayCount"], 0);
    EXPECT_EQ(c.args["unitSize"], 64);
    EXPECT_EQ(c.exception, ScException::None);
  }
  const auto objectA = sim->object(a);
  EXPECT_NEAR(objectA->latitude, 50.1, 1e-9);
  EXPECT_NEAR(objectA->longitude, kUserLon + 0.001, 1e-9);
  EXPECT_NEAR(objectA->altitude, 1234, 1e-9);
  // Sent as 1.0 radian and held by the simulator in degrees, about 57.2958.
  EXPECT_NEAR(objectA->heading, 1.0 * 180.0 / 3.14159265358979323846, 1e-6);
  EXPECT_NEAR(sim->object(b)->latitude, 50.4, 1e-9);
  // Still 50.0; the update for object 1 would have moved it to 50.3.
  EXPECT_NEAR(sim->user().latitude, kUserLat, 1e-9);
  // Emptied by the flush, or the next frame would send the same positions again.
  EXPECT_TRUE(g_aiPositionBuffers.send().empty());
}

// The second hand-over turns the unsent buffer back into the one to fill and empties it. So the
// update of b at 50.11 is lost, and a goes straight to 50.2 without passing 50.1.
TEST_F(SimFlushTest, TwoHandOversBetweenFramesSendOnlyTheLatest) {
  handOver({update(a, 50.1), update(b, 50.11)});
  handOver({update(a, 50.2)});
  frame();
  const auto sets = calls("SimConnect_SetDataOnSimObject", mark);
  ASSERT_EQ(sets.size(), 1U);
  EXPECT_EQ(sets[0].args["object"], a);
  EXPECT_NEAR(sim->object(a)->latitude, 50.2, 1e-9);
  EXPECT_TRUE(g_aiPositionBuffers.fill().empty());
}

// Uses the buffers alone, without a simulator. The fill role starts at buffer 0, moves to 1 and
// returns to 0, and a buffer is emptied when it takes that role.
TEST(SimPositionBuffersTest, RolesSwapAndResetGivesTheFirstBufferTheFillRole) {
  AiPositionBuffers buffers;
  buffers.fill().push_back({});
  buffers.fill().back().objectId = 7;
  buffers.swapRoles();
  EXPECT_EQ(buffers.fillIndex(), 1U);
  ASSERT_EQ(buffers.send().size(), 1U);
  EXPECT_EQ(buffers.send()[0].objectId, 7U);
  buffers.fill().push_back({});
  buffers.swapRoles();  // the unsent update of object 7 is dropped
  EXPECT_EQ(buffers.fillIndex(), 0U);
  EXPECT_TRUE(buffers.fill().empty());
  EXPECT_EQ(buffers.send().size(), 1U);
  // The default id, which shows that the entry comes from the second fill and not from object 7.
  EXPECT_EQ(buffers.send()[0].objectId, 0U);
  // Moves the fill role to buffer 1, so that reset has both an index to put back and an entry to
  // clear.
  buffers.swapRoles();
  buffers.fill().push_back({});
  buffers.reset();
  EXPECT_EQ(buffers.fillIndex(), 0U);
  EXPECT_TRUE(buffers.buffer(0).empty());
  EXPECT_TRUE(buffers.buffer(1).empty());
}

TEST_F(SimFlushTest, ClientEventsGoOutInQueueOrderAndNeverToTheUserAircraft) {
  // Alternating values make a mix-up of neighbouring lights visible: navigation 1, beacon 0,
  // landing 1, and so on to cabin 1.
  gf_queueAiLights(a, AiLights{1, 0, 1, 0, 1, 0, 1});
  gf_queueNavLights(1, 1);     // the user aircraft
  gf_queueCabinLights(0, 1);   // no object yet
  gf_queueNavLights(b, 1);
  gf_queueCabinLights(b, 0);
  frame();
  EXPECT_EQ(eventNames(a), (std::vector<std::string>{
                               "FREEZE_LATITUDE_LONGITUDE_SET=1", "FREEZE_ALTITUDE_SET=1", "FREEZE_ATTITUDE_SET=1",
                               "NAV_LIGHTS_SET=1", "BEACON_LIGHTS_SET=0", "LANDING_LIGHTS_SET=1",
                               "TAXI_LIGHTS_SET=0", "STROBES_SET=1", "LOGO_LIGHTS_SET=0", "CABIN_LIGHTS_SET=1"}));
  EXPECT_EQ(eventNames(b), (std::vector<std::string>{"FREEZE_LATITUDE_LONGITUDE_SET=1", "FREEZE_ALTITUDE_SET=1",
                                                     "FREEZE_ATTITUDE_SET=1", "NAV_LIGHTS_SET=1",
                                                     "CABIN_LIGHTS_SET=0"}));
  const auto transmits = calls("SimConnect_TransmitClientEvent", mark);
  // Seven lights for a and two for b. The events for ids 1 and 0 are dropped, and the six freeze
  // events lie before the mark.
  ASSERT_EQ(transmits.size(), 9U);
  for (const Call& c : transmits) {
    EXPECT_TRUE(c.args["object"] == a || c.args["object"] == b);
    EXPECT_EQ(c.args["group"], 301);
    EXPECT_EQ(c.args["flags"], 0);
  }
  EXPECT_TRUE(sim->user().events.empty());
  EXPECT_TRUE(g_aiClientEvents.empty());
}

// The calls are the complete list expected after the mark, in order.
struct FlapsCase {
  const char* label;
  bool transmitRefused;
  std::vector<std::string> calls;
  bool statusShown;
};

class SimFlapsTest : public SimFlushTest, public ::testing::WithParamInterface<FlapsCase> {};

// Control of the aircraft is released before and after the flaps event. When the event is refused,
// the second release is left out and a status is shown instead.
TEST_P(SimFlapsTest, FlapsEventIsWrappedInReleasesOfControl) {
  const FlapsCase& c = GetParam();
  if (c.transmitRefused) sim->refuseNextCall("SimConnect_TransmitClientEvent");
  {
    // The event goes straight into the queue, so the test has to take the mutex itself.
    std::lock_guard lock(g_simConnectMutex);
    g_aiClientEvents.push_back({a, EVENT_FLAPS_SET, 8192});
  }
  frame();
  EXPECT_EQ(callNames(), c.calls);
  for (const Call& call : calls("SimConnect_AIReleaseControl", mark)) {
    EXPECT_EQ(call.args["object"], a);
    EXPECT_EQ(call.args["request"], 103);
  }
  const auto events = statuses();
  const testing::StatusEvent failed{testing::StatusEvent::Kind::Info, "SimConnect TransmitClientEvent: 218 fails",
                                    true};
  EXPECT_EQ(std::find(events.begin(), events.end(), failed) != events.end(), c.statusShown);
  // A refused event is shown to the user but does not raise this counter, unlike a refused
  // removal.
  EXPECT_EQ(g_simRequestFailures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimFlapsTest,
    ::testing::Values(FlapsCase{"Sent", false,
                                {"SimConnect_AIReleaseControl", "SimConnect_TransmitClientEvent",
                                 "SimConnect_AIReleaseControl"},
                                false},
                      FlapsCase{"Refused", true, {"SimConnect_AIReleaseControl", "SimConnect_TransmitClientEvent"},
                                true}),
    [](const auto& info) { return std::string(info.param.label); });

// Ids 1 and 0 each leave one log line and no call, since removing the user aircraft would break
// the session.
TEST_F(SimFlushTest, RemovalsAreNeverSentForTheUserAircraftOrBelow) {
  gf_queueAiRemove(1);
  gf_queueAiRemove(0);
  gf_queueAiRemove(a);
  frame();
  const auto removals = calls("SimConnect_AIRemoveObject", mark);
  ASSERT_EQ(removals.size(), 1U);
  EXPECT_EQ(removals[0].args["object"], a);
  EXPECT_EQ(removals[0].args["request"], 105);
  EXPECT_FALSE(sim->object(a).has_value());
  EXPECT_TRUE(sim->object(b).has_value());
  const auto lines = logLines();
  for (int id : {1, 0}) {
    const std::string tail = fmt::format("!Simconnect call to remove AI ac with objectId {}", id);
    // Only the end of the line is compared, as other text may come before it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(tail); }), 1)
        << tail;
  }
  // The object is already gone after the first frame, but its removal is reported to the link in
  // the next one.
  frame();
  const auto results = takeResults();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].kind, OBJECT_REMOVED);
  EXPECT_EQ(results[0].objectId, static_cast<std::int32_t>(a));
  EXPECT_EQ(g_simRequestFailures.load(), 0);
}

// A refused removal is not tried again: the queue is empty afterwards although b is still in the
// simulator.
TEST_F(SimFlushTest, FailedRemovalIsLoggedAndCounted) {
  sim->refuseNextCall("SimConnect_AIRemoveObject");
  gf_queueAiRemove(b);
  frame();
  const auto lines = logLines();
  const std::string tail = fmt::format("!Simconnect call to remove AI ac from sim failed, id {}?", b);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(tail); }));
  EXPECT_EQ(g_simRequestFailures.load(), 1);
  EXPECT_TRUE(sim->object(b).has_value());
  EXPECT_TRUE(g_aiRemovals.empty());
}

TEST_F(SimFlushTest, OneFrameSendsPositionsEventsCreationsAndRemovalsInThatOrder) {
  // Queued in the reverse of the expected order, so the result shows that the flush sets the order
  // and not the sequence of the queueing calls.
  gf_queueAiRemove(b);
  gf_queueAiCreate(makeCreate("CCC3", "Test Livery A", 40003));
  gf_queueNavLights(a, 1);
  handOver({update(a, 50.3)});
  frame();
  EXPECT_EQ(callNames(),
            (std::vector<std::string>{"SimConnect_SetDataOnSimObject", "SimConnect_TransmitClientEvent",
                                      "SimConnect_AICreateNonATCAircraft", "SimConnect_AIRemoveObject"}));
  EXPECT_TRUE(g_aiClientEvents.empty());
  EXPECT_TRUE(g_aiCreateRequests.empty());
  EXPECT_TRUE(g_aiRemovals.empty());
  // Just the new request: the two creations of the set-up were answered and are no longer pending.
  ASSERT_EQ(g_pendingCreations.size(), 1U);
  EXPECT_EQ(g_pendingCreations[0].hexid, 40003U);
  EXPECT_EQ(g_pendingCreations[0].callsign, "CCC3");
  // SimConnect exceptions name the packet that caused them, so a refused creation can be traced to
  // its request only through this id.
  EXPECT_NE(g_pendingCreations[0].sendId, 0U);
}

// The queues are emptied rather than kept, so old requests do not pile up and go out later. The
// aircraft b therefore stays.
TEST_F(SimFlushTest, ErrorStateDiscardsEveryQueueWithoutSending) {
  g_simConnectError = true;
  gf_queueAiRemove(b);
  gf_queueAiCreate(makeCreate("CCC3", "Test Livery A", 40003));
  gf_queueNavLights(a, 1);
  handOver({update(a, 50.3)});
  frame();
  EXPECT_TRUE(callNames().empty());
  EXPECT_TRUE(g_aiPositionBuffers.send().empty());
  EXPECT_TRUE(g_aiClientEvents.empty());
  EXPECT_TRUE(g_aiCreateRequests.empty());
  EXPECT_TRUE(g_aiRemovals.empty());
  EXPECT_TRUE(sim->object(b).has_value());
}

TEST_F(SimFlushTest, FrameRateIsStoredEveryThirtiethFrame) {
  // The frames of the set-up have already been counted; without this reset the thirtieth frame
  // would come too early.
  g_simClientState.frameCount = 0;
  g_frameRate = 0.0F;
  sim->setFrameRate(40);
  frame(29);
  EXPECT_EQ(g_frameRate.load(), 0.0F);
  frame();
  EXPECT_EQ(g_frameRate.load(), 40.0F);
  sim->setFrameRate(20);
  // The new rate of 20 stays unseen for 29 frames and replaces 40 on the thirtieth, so the count
  // starts again after each store.
  frame(29);
  EXPECT_EQ(g_frameRate.load(), 40.0F);
  frame();
  EXPECT_EQ(g_frameRate.load(), 20.0F);
}

}  // namespace
}  // namespace vrx::linktest
