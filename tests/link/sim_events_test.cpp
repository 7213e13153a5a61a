// System events, restarts asked for by the simulator, the user's stand, and a simulator that goes away.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

// Cases that need a live connection build on this class. Those that call the link directly can use
// SimLinkTest alone.
class SimEventsTest : public SimLinkTest {
 protected:
  // The position goes into the scenario of the emulated simulator, not into g_userAircraft, so the
  // link has to ask for it like any other data. Doubled braces are literal ones for fmt; the
  // single pairs take the three numbers.
  void connectAt(double lat = kUserLat, double lon = kUserLon, double groundSpeed = 0) {
    connect(fmt::format(R"({{"user": {{"latitude": {}, "longitude": {}, "groundSpeed": {}}}}})", lat, lon,
                        groundSpeed));
  }
};

TEST_F(SimEventsTest, SimEventSwitchesTheFlightAndItsDisplay) {
  connectAt();
  EXPECT_TRUE(g_flightRunning);  // the state sent on subscribing
  // SetUp cleared this flag, so true here can only come from connecting.
  EXPECT_TRUE(g_flightRunningShown);
  // The flight already runs, so starting with false makes each of the three steps a real change,
  // and both directions are covered.
  for (const bool running : {false, true, false}) {
    // Counted anew in each pass, so that every change has to cause exactly one repaint, neither
    // none nor two.
    const int before = FakeShell::instance().repaintCount(WindowBand::Information);
    sim->setFlightRunning(running);
    frame();
    EXPECT_EQ(g_flightRunning.load(), running);
    EXPECT_EQ(g_flightRunningShown.load(), running);
    EXPECT_EQ(FakeShell::instance().repaintCount(WindowBand::Information) - before, 1);
  }
  EXPECT_TRUE(exits().empty());
}

TEST_F(SimEventsTest, MovedUserAircraftRestartsAfterThirtySeconds) {
  connectAt();
  // One degree of latitude is about 111 km, far more than an aircraft covers between two frames.
  sim->teleportUser(kUserLat + 1.0, kUserLon);
  frame();
  EXPECT_TRUE(logHas("===> User ac position changed"));
  // Stops the test here when nothing was requested, because front() on an empty vector is
  // undefined.
  ASSERT_FALSE(exits().empty());
  EXPECT_EQ(exits().front(), (testing::ExitRequest{ExitState::RESTART, 30}));
}

// One way in which the simulator tells of a new flight. The warning must equal a whole log line,
// as logHas does not search for parts.
struct LoadCase {
  const char* label;
  bool fileNameMessage;
  const char* warning;
};

class SimFlightLoadedTest : public SimEventsTest, public ::testing::WithParamInterface<LoadCase> {};

// Follows a new flight from the simulator's message to the stored stand: the nearest stand V112
// replaces A1 in the first park airport, the list is written once, and a restart is requested.
TEST_P(SimFlightLoadedTest, NewFlightStoresTheUserStandAndRestarts) {
  const LoadCase& c = GetParam();
  connectAt();
  receiveUserPosition();
  // Set by hand, because the stand is not stored while the position is unknown; the
  // PositionUnknown case below shows this.
  g_userPositionKnown = true;
  fake::airports().nearestStandName = "V112";
  g_parkAirportIcao = "EDDF";
  // The first entry has to carry the same ICAO code as g_parkAirportIcao, and a stand other than
  // V112, or nothing would be written.
  g_parkAirports = {ParkAirport{"EDDF", "A1", 50.03, 8.57, 1.0}};
  sim->loadFlight("Other.fxml", std::nullopt, c.fileNameMessage);
  frame();
  EXPECT_TRUE(logHas(c.warning));
  const auto requests = exits();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), (testing::ExitRequest{ExitState::RESTART, 30}));
  EXPECT_EQ(g_parkAirports.front().stand, "V112");
  EXPECT_EQ(fake::airports().writeParkAirportsCalls, 1);
}

// The labels become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, SimFlightLoadedTest,
                         ::testing::Values(LoadCase{"FileNameMessage", true, "===> New file loaded"},
                                           LoadCase{"FlightLoadedEvent", false, "===> Flight loaded"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct StandCase {
  const char* label;
  bool positionKnown;
  double groundSpeed;
  const char* nearest;
  const char* parkIcao;  // the current park airport
  const char* firstIcao;  // the first entry of the park airports list; empty: no list
  const char* reserved;
  const char* storedAfter;
  bool written;
};

// Calls lf_storeUserStand without a connection. The member sim stays null here, so frame() and
// calls() must not be used in this suite.
class SimStoreStandTest : public SimLinkTest, public ::testing::WithParamInterface<StandCase> {};

TEST_P(SimStoreStandTest, UserStandIsReservedAtTheParkAirportOnlyWhenItChanged) {
  const StandCase& c = GetParam();
  UserAircraftState user;
  user.lat = kUserLat;
  user.lon = kUserLon;
  user.groundSpeed = c.groundSpeed;
  g_userAircraft.set(user);
  g_userPositionKnown = c.positionKnown;
  fake::airports().nearestStandName = c.nearest;
  g_parkAirportIcao = c.parkIcao;
  // An empty firstIcao adds no entry, which gives the NoList case its empty list.
  if (!std::string(c.firstIcao).empty()) g_parkAirports = {ParkAirport{c.firstIcao, c.reserved, 0, 0, 0}};
  lf_storeUserStand();
  if (!g_parkAirports.empty()) {
    EXPECT_EQ(g_parkAirports.front().stand, c.storedAfter);
  }
  // The write count is what tells SameStand from Stored: the stand reads B7 afterwards in both,
  // but an unchanged stand must cost no write.
  EXPECT_EQ(fake::airports().writeParkAirportsCalls, c.written ? 1 : 0);
}

// Stored is the base case, and the refusing cases each change one condition of it. At a speed of
// 2.0 the aircraft still counts as parked and A1 becomes B7; at 2.5 it counts as rolling and A1
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimStoreStandTest,
    ::testing::Values(StandCase{"Stored", true, 2.0, "B7", "EDDF", "EDDF", "A1", "B7", true},
                      StandCase{"StoredWithoutEarlierStand", true, 0.0, "B7", "EDDF", "EDDF", "", "B7", true},
                      StandCase{"PositionUnknown", false, 0.0, "B7", "EDDF", "EDDF", "A1", "A1", false},
                      StandCase{"Rolling", true, 2.5, "B7", "EDDF", "EDDF", "A1", "A1", false},
                      StandCase{"NoStandNear", true, 0.0, "", "EDDF", "EDDF", "A1", "A1", false},
                      StandCase{"OtherAirportFirst", true, 0.0, "B7", "EDDF", "EDDM", "A1", "A1", false},
                      StandCase{"SameStand", true, 0.0, "B7", "EDDF", "EDDF", "B7", "B7", false},
                      StandCase{"NoList", true, 0.0, "B7", "EDDF", "", "", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SimEventsTest, OddMessagesAreLoggedNotTrusted) {
  connectAt();
  sim->postBareMessage(13);
  sim->postBareMessage(12);  // assigned object id: not used
  // Known message types that arrive as a bare header of 8 bytes. The length must be checked before
  // their fields are read, or the handler would read past the end of the message.
  sim->postBareMessage(static_cast<std::uint32_t>(ScRecvId::Open));
  sim->postBareMessage(static_cast<std::uint32_t>(ScRecvId::SimObjectData));
  // All four messages are handled in this one round, and it still reports the simulator as alive.
  EXPECT_TRUE(frame());
  EXPECT_TRUE(logHas("! Unknown Dispatch dwID 13"));
  EXPECT_FALSE(logHas("! Unknown Dispatch dwID 12"));
  EXPECT_TRUE(logHas("! SimConnect message 2 too short: 8 bytes"));
  EXPECT_TRUE(logHas("! SimConnect message 8 too short: 8 bytes"));
  EXPECT_TRUE(exits().empty());
}

TEST_F(SimEventsTest, SimulatorThatQuitsEndsTheDispatch) {
  connectAt();
  sim->quit();
  EXPECT_FALSE(frame());
  // Cleared by the quit itself, so that no other part goes on as if a flight were running.
  EXPECT_FALSE(g_flightRunning);
  EXPECT_FALSE(lf_dispatchRound(handle()));  // and it stays gone
}

TEST_F(SimEventsTest, DispatchFailingForAboutASecondCountsAsGone) {
  connectAt();
  // Each failed round uses up one refusal, so five rounds spend all of them and the next dispatch
  // works.
  sim->refuseNextCall("SimConnect_CallDispatch", 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(lf_dispatchRound(handle()));
  EXPECT_TRUE(frame());  // a dispatch that works again starts the count anew
  sim->refuseNextCall("SimConnect_CallDispatch", SIM_GONE_AFTER_FAILED_DISPATCHES);
  // Runs one round less than the limit. Had the five earlier failures still counted, a round in
  // this loop would already return false.
  for (int i = 1; i < SIM_GONE_AFTER_FAILED_DISPATCHES; ++i) ASSERT_TRUE(lf_dispatchRound(handle())) << i;
  EXPECT_FALSE(lf_dispatchRound(handle()));
  EXPECT_TRUE(logHas("===> SimConnect dispatch keeps failing"));
}

TEST_F(SimEventsTest, SilentSimulatorIsProbedAndThenCountsAsGone) {
  // Must come before connectAt, which stamps the time of the last message; all later silence is
  // measured from that stamp.
  seam::useManualClock(0);
  connectAt();
  // Other data requests use the same call, so the probe is recognised by its request id.
  const auto probes = [this] {
    const auto asked = calls("SimConnect_RequestDataOnSimObject");
    return std::count_if(asked.begin(), asked.end(), [](const Call& c) { return c.args["request"] == 111; });
  };
  seam::advanceManualClock(SIM_PROBE_AFTER - std::chrono::seconds(1));
  EXPECT_TRUE(lf_dispatchRound(handle()));
  EXPECT_EQ(probes(), 0);
  // Brings the silence to exactly SIM_PROBE_AFTER, which shows that the limit itself already
  // triggers the probe.
  seam::advanceManualClock(std::chrono::seconds(1));
  EXPECT_TRUE(lf_dispatchRound(handle()));
  EXPECT_EQ(probes(), 1);
  EXPECT_TRUE(lf_dispatchRound(handle()));  // the answer: the simulator is alive
  EXPECT_EQ(probes(), 1);

  // A simulator that leaves the next probe unanswered is gone once the silence is long enough.
  sim->refuseNextCall("SimConnect_RequestDataOnSimObject");
  // The silence now counts from the answer, not from the connection. One second short of the limit
  // the round still succeeds and sends the second probe.
  seam::advanceManualClock(SIM_GONE_AFTER - std::chrono::seconds(1));
  EXPECT_TRUE(lf_dispatchRound(handle()));
  // A refused call is still in the journal, so it counts as a probe.
  EXPECT_EQ(probes(), 2);
  EXPECT_TRUE(lf_dispatchRound(handle()));
  EXPECT_EQ(probes(), 2);  // one probe per silence
  seam::advanceManualClock(std::chrono::seconds(1));
  EXPECT_FALSE(lf_dispatchRound(handle()));
  EXPECT_TRUE(logHas("===> Simulator does not answer any more"));
  // The probe's reply is not mistaken for any other request.
  EXPECT_FALSE(g_simSecondTick);
  EXPECT_FALSE(g_userPositionKnown);
}

TEST_F(SimEventsTest, SilenceIsNotWatchedWhileNoFlightRuns) {
  seam::useManualClock(0);
  connectAt();
  sim->setFlightRunning(false);
  EXPECT_TRUE(frame());
  ASSERT_FALSE(g_flightRunning);
  // Armed so that a probe sent by mistake would stay unanswered and the silence could then end the
  // connection.
  sim->refuseNextCall("SimConnect_RequestDataOnSimObject", 10);
  for (int minute = 0; minute < 5; ++minute) {
    seam::advanceManualClock(std::chrono::minutes(1));
    EXPECT_TRUE(lf_dispatchRound(handle())) << minute;
  }
  const auto asked = calls("SimConnect_RequestDataOnSimObject");
  EXPECT_TRUE(asked.empty()) << "no probe while the simulator loads or sits in its menus";
  // Once a flight runs again the watch starts from that moment.
  sim->setFlightRunning(true);
  EXPECT_TRUE(frame());
  // If the five minutes without a flight counted as silence, the total would be well past the
  // limit and the next round would return false.
  seam::advanceManualClock(SIM_GONE_AFTER - std::chrono::seconds(1));
  EXPECT_TRUE(lf_dispatchRound(handle()));
}

}  // namespace
}  // namespace vrx::linktest
