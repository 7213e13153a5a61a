// The SimConnect thread against a simulator running in real time, and the traffic core's thread beside it.
#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

using namespace std::chrono_literals;

// Polls every 5 ms until the predicate holds or the time is up. The predicate runs at least once
// and possibly many times, so one with side effects, such as sending a request or taking results,
// must bear repetition.
template <typename Predicate>
bool waitFor(Predicate predicate, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Runs SimClient on a thread of its own while the simulator advances in real time. Tests follow
// its progress through the shared flags with waitFor, since they can't step it by hand.
class SimClientThreadTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    unsetenv("TARNWICK_SIM_SCENARIO");
    // The tests wait for the exact values 1 and 0, so a count left by an earlier test would
    // mislead them.
    g_workerCount = 0;
  }
  void TearDown() override {
    // The client thread is stopped and joined before the simulator and the base fixture go,
    // because it uses both. It is no longer joinable when the test has joined it already.
    if (client.joinable()) {
      client.request_stop();
      client.join();
    }
    if (sim) sim->stopRealTime();
    SimLinkTest::TearDown();
  }

  void startRealTime(const std::string& scenarioJson) {
    // Comes first because the simulator object used on the next line belongs to the installed
    // scenario.
    install(scenarioJson);
    sim->startRealTime();
  }
  void startClient() {
    client = std::jthread([this](std::stop_token stop) {
      SimClient(stop);
      ended = true;
    });
  }
  // Asks for both signs: SimClient has returned and the worker count is back at zero.
  bool clientEnded() const { return ended.load() && g_workerCount.load() == 0; }

  // The thread writes to the flag below, so it has to be joined before the fixture is destroyed;
  // TearDown sees to that.
  std::jthread client;
  std::atomic<bool> ended{false};
};

// The title is the one the create requests below ask for, and 60 frames per second is above the
// limit of 50 at which the traffic loops wait for the lock.
constexpr const char* kScenario = R"({
  "user": {"latitude": 50.0, "longitude": 8.5},
  "frameRate": 60,
  "installedTitles": ["Test Livery A"]
})";

TEST_F(SimClientThreadTest, WaitsForTheSimulatorWithOneStatusThenConnectsAndStopsWhenAsked) {
  startClient();
  ASSERT_TRUE(waitFor([] { return g_workerCount.load() == 1; }));
  // Long enough for repeated attempts to connect, so that the count of one below shows the status
  // is not repeated with each attempt.
  std::this_thread::sleep_for(2500ms);  // two or three attempts
  const testing::StatusEvent waiting{testing::StatusEvent::Kind::Info, "Waiting for Prepar3Dv5 ...", true};
  const auto events = statuses();
  EXPECT_EQ(std::count(events.begin(), events.end(), waiting), 1);
#ifdef _WIN32
  // No SimConnect.dll beside the test: the reason and what to copy are shown once, not per attempt.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const testing::StatusEvent& e) {
                            return e.text.starts_with("SimConnect.dll not found") && e.log;
                          }),
            1);
#endif
  EXPECT_FALSE(g_simConnected);

  // The simulator appears only now, while the client is already waiting for it.
  startRealTime(kScenario);
  ASSERT_TRUE(waitFor([] { return g_simConnected.load() && g_flightRunning.load(); }));
  ASSERT_TRUE(waitFor([this] { return !calls("SimConnect_SetNotificationGroupPriority").empty(); }));
  EXPECT_EQ(g_simulatorText.get(), "Lockheed Martin Prepar3D v5 (5.3.17.28160)");

  // A requested stop is not the end of the run: the thread ends, but the connection and its handle
  // stay and no exit is requested.
  client.request_stop();
  client.join();
  EXPECT_TRUE(clientEnded());
  EXPECT_EQ(sim->connectionCount(), 1U) << "a stop leaves the connection to the exit handler";
  EXPECT_TRUE(handle());
  EXPECT_TRUE(exits().empty());
}

struct GoneCase {
  const char* label;
  bool quit;  // else: the connection stops answering dispatch calls
};

class SimGoneThreadTest : public SimClientThreadTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(SimGoneThreadTest, SimulatorThatGoesAwayEndsTheRunAsSimWasClosed) {
  const GoneCase& c = GetParam();
  startRealTime(kScenario);
  startClient();
  ASSERT_TRUE(waitFor([] { return g_simConnected.load() && g_flightRunning.load(); }));
  if (c.quit) {
    sim->quit();
  } else {
    // The count is far larger than the calls this test can make, so dispatch keeps failing until
    // the client gives up.
    sim->refuseNextCall("SimConnect_CallDispatch", 1000000);
  }
  ASSERT_TRUE(waitFor([this] { return clientEnded(); }));
  EXPECT_EQ(exits(), (std::vector<testing::ExitRequest>{{ExitState::SIM_WAS_CLOSED, 0}}));
  EXPECT_FALSE(g_flightRunning);
  EXPECT_FALSE(g_simConnected);
  EXPECT_FALSE(handle());
  const auto lines = logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.ends_with(" Flight Simulator no longer connected, Tarnwick_P3D will stop ...");
  }));
  // Checked only for the case where the simulator still runs, so the client itself must have
  // closed the connection.
  if (!c.quit) {
    EXPECT_EQ(sim->connectionCount(), 0U) << "the connection is closed";
  }
}

// Raised on the SimClient thread and read by the test, hence atomic. It stands outside the test
// because the runner is a plain function that can't capture anything.
std::atomic<int> g_failedExitRequests{0};
void lf_exitHandlerCannotStart(ExitState, int) {
  ++g_failedExitRequests;
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "exit handler");
}

TEST_F(SimClientThreadTest, AnExitRequestThatCannotStartItsHandlerEndsOnlyTheThread) {
  startRealTime(kScenario);
  startClient();
  ASSERT_TRUE(waitFor([] { return g_simConnected.load() && g_flightRunning.load(); }));
  g_failedExitRequests = 0;
  // Put in place once the connection is up, so the throwing runner meets just the exit request
  // that follows the quit.
  seam::setExitRunner(&lf_exitHandlerCannotStart);
  sim->quit();
  ASSERT_TRUE(waitFor([this] { return clientEnded(); })) << "the thread ended instead of the process";
  EXPECT_EQ(g_failedExitRequests.load(), 1) << "the run is asked to end once";
  // rfind from position 0 compares the beginning only. What follows "exit handler" is the system's
  // own error text, which differs between platforms.
  EXPECT_EQ(FakeShell::instance().errorText().rfind("SimClient could not end the run: exit handler", 0), 0U)
      << FakeShell::instance().errorText();
  EXPECT_FALSE(g_flightRunning);
  EXPECT_FALSE(handle());
}

INSTANTIATE_TEST_SUITE_P(Cases, SimGoneThreadTest,
                         ::testing::Values(GoneCase{"Quit", true}, GoneCase{"DispatchFails", false}),
                         [](const auto& info) { return std::string(info.param.label); });

struct UserErrorCase {
  const char* label;
  const char* scenario;
  // No value stands for an install whose version can't be told.
  std::optional<std::string> p3dVersion;
  const char* error;
  bool opened;
};

class SimUserErrorThreadTest : public SimClientThreadTest, public ::testing::WithParamInterface<UserErrorCase> {};

TEST_P(SimUserErrorThreadTest, UserErrorEndsOnlyTheThreadAndKeepsTheConnection) {
  const UserErrorCase& c = GetParam();
  // Set before the client starts, since the version is checked during its start.
  FakeShell::instance().setP3dVersion(c.p3dVersion);
  startRealTime(c.scenario);
  startClient();
  ASSERT_TRUE(waitFor([this] { return clientEnded(); }));
  const testing::StatusEvent shown{testing::StatusEvent::Kind::Error, c.error, true};
  const auto events = statuses();
  EXPECT_NE(std::find(events.begin(), events.end(), shown), events.end()) << c.error;
  EXPECT_EQ(FakeShell::instance().errorText(), c.error);
  EXPECT_EQ(sim->callbackExceptions(), 0U) << "the handler's exception never crosses the dispatch callback";
  EXPECT_TRUE(exits().empty());
  // The wrong version is noticed after the simulator has answered, so that connection stays open.
  // With an unknown install version no connection is made at all.
  EXPECT_EQ(sim->connectionCount(), c.opened ? 1U : 0U);
  EXPECT_EQ(static_cast<bool>(handle()), c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimUserErrorThreadTest,
    ::testing::Values(
        UserErrorCase{"V6SimulatorWithV5Install", R"({"application": {"preset": "v6"}})", "5",
                      "78: wrong P3D version \"Lockheed Martin Prepar3D v6 (6.0.34.31011)\" connects ... ?", true},
        UserErrorCase{"VersionUnknown", R"({"application": {"preset": "v5"}})", std::nullopt,
                      "77: P3D install path does not contain v5 or v6? Use hidden parameter P3D_VERSION, set it at 5 "
                      "or 6",
                      false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SimClientThreadTest, TrafficThreadQueuesWhileFramesFlush) {
  startRealTime(kScenario);
  startClient();
  ASSERT_TRUE(waitFor([] { return g_simConnected.load(); }));
  gf_requestUserPosition();
  ASSERT_TRUE(waitFor([] { return g_userObjectId.load() == 1U; }));

  // The traffic core's side: create, find by range request, then move and throttle the object.
  static const std::string title = "Test Livery A";
  gf_queueAiCreate(makeCreate("THR1", title, 50001));
  std::vector<SimResult> created;
  // The object appears some time after the create is queued, so the range request is repeated
  // until a result comes. The lock covers the call alone and is free during the sleep, so the
  // client thread can go on.
  ASSERT_TRUE(waitFor([&] {
    {
      std::lock_guard lock(g_simConnectMutex);
      SimConnect_RequestDataOnSimObjectType(handle(), REQUEST_AI_IN_RANGE, DEFINITION_AI_IN_RANGE, 50000,
                                            ScSimObjectType::Aircraft);
    }
    std::this_thread::sleep_for(20ms);
    created = takeResults();
    return !created.empty();
  }));
  ASSERT_EQ(created[0].kind, AI_CREATED_LIVE);
  const auto objectId = static_cast<std::uint32_t>(created[0].objectId);

  constexpr std::uint32_t kEvents = 400;
  std::thread traffic([objectId] {
    for (std::uint32_t i = 0; i < kEvents; ++i) {
      AiPositionUpdate u;
      u.lat = kUserLat + 0.01 + i * 1e-6;
      u.lon = kUserLon;
      u.altitude = 500;
      u.objectId = objectId;
      // Filled without the lock because this thread alone writes to the fill side; changing the
      // roles of the buffers is what needs the mutex.
      g_aiPositionBuffers.fill().push_back(u);
      {
        std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
        // Above 50 frames per second the thread waits for the lock. At a lower rate it doesn't
        // wait, and the positions of this round are thrown away, as newer ones follow.
        if (!lock.owns_lock() && g_frameRate.load() > 50.0F) lock.lock();
        if (lock.owns_lock()) {
          g_aiPositionBuffers.swapRoles();
        } else {
          g_aiPositionBuffers.fill().clear();
        }
      }
      {
        // Unlike positions, events may not be skipped, so the lock is waited for each time. The
        // running number sent as data lets the order be checked afterwards.
        std::lock_guard lock(g_simConnectMutex);
        g_aiClientEvents.push_back({objectId, EVENT_THROTTLE_SET, i});
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  traffic.join();
  // The queued events leave with later frames, so their arrival is awaited even though the traffic
  // thread has ended.
  ASSERT_TRUE(waitFor([&] {
    const auto object = sim->object(objectId);
    return object && std::count_if(object->events.begin(), object->events.end(), [](const auto& e) {
                       return e.name == "THROTTLE_SET";
                     }) == static_cast<std::ptrdiff_t>(kEvents);
  }));
  const auto object = sim->object(objectId);
  std::vector<std::uint32_t> data;
  for (const auto& e : object->events) {
    if (e.name == "THROTTLE_SET") data.push_back(e.data);
  }
  for (std::uint32_t i = 0; i < kEvents; ++i) ASSERT_EQ(data[i], i) << "events keep their queue order";
  EXPECT_GT(object->positionUpdates, 0U);
  // The whole walk is 399 steps of 1e-6 degrees, about 0.0004, so the tolerance of 0.001 also
  // holds when the last positions were dropped.
  EXPECT_NEAR(object->latitude, kUserLat + 0.01 + (kEvents - 1) * 1e-6, 1e-3);
}

// 300 aircraft created, moved at every tick for 60 simulated seconds at 60 frames per second and then
// removed by the traffic core's thread, while the SimConnect thread flushes every frame.
TEST_F(SimClientThreadTest, ThreeHundredAircraftCreatedMovedAndRemovedLeaveNothingBehind) {
  constexpr std::uint32_t kAircraft = 300;
  // With time compressed tenfold, the 60 simulated seconds of movement take about 6 real ones.
  startRealTime(R"({"user": {"latitude": 50.0, "longitude": 8.5}, "frameRate": 60, "timeCompression": 10,
                    "journalLimit": 5000, "installedTitles": ["Test Livery A"]})");
  startClient();
  ASSERT_TRUE(waitFor([] { return g_simConnected.load() && g_flightRunning.load(); }));
  gf_requestUserPosition();
  ASSERT_TRUE(waitFor([] { return g_userObjectId.load() == 1U; }));

  static const std::string title = "Test Livery A";
  // Spreads the aircraft over a grid of 20 by 15. Aircraft 45 stands 5 steps north and 2 steps
  // east of the user, as 45 % 20 is 5 and 45 / 20 is 2. Each tick adds 1e-7 degrees to the
  // latitude.
  const auto latOf = [](std::uint32_t k, std::uint32_t tick) { return kUserLat + 0.001 * (k % 20) + tick * 1e-7; };
  const auto lonOf = [](std::uint32_t k) { return kUserLon + 0.001 * (k / 20); };
  for (std::uint32_t k = 0; k < kAircraft; ++k) {
    gf_queueAiCreate(makeCreate(fmt::format("STR{:03}", k), title, 20000 + k, latOf(k, 0), lonOf(k), 2000, false));
  }
  std::map<std::int32_t, std::uint32_t> objectOf;  // hexid -> object id
  std::set<std::int32_t> removed;
  // Sorts the results into a map and a set, so an object reported twice by repeated range requests
  // still counts once.
  const auto takeAll = [&] {
    for (const SimResult& r : takeResults()) {
      if (r.kind == AI_CREATED_LIVE) objectOf[r.value] = static_cast<std::uint32_t>(r.objectId);
      if (r.kind == OBJECT_REMOVED) removed.insert(r.objectId);
    }
  };
  ASSERT_TRUE(waitFor(
      [&] {
        {
          std::lock_guard lock(g_simConnectMutex);
          SimConnect_RequestDataOnSimObjectType(handle(), REQUEST_AI_IN_RANGE, DEFINITION_AI_IN_RANGE, 100000,
                                                ScSimObjectType::Aircraft);
        }
        std::this_thread::sleep_for(20ms);
        takeAll();
        return objectOf.size() == kAircraft;
      },
      120s));
  std::vector<std::uint32_t> ids;  // by k
  // The map runs in rising order of hexid, and the hexids were given as 20000 + k, so ids[k] is
  // the object of aircraft k.
  for (const auto& [hexid, objectId] : objectOf) ids.push_back(objectId);

  // The traffic tick: every aircraft moves, the buffers change roles; now and then a throttle event.
  const double start = sim->simSeconds();
  std::uint32_t tick = 0;
  // The last tick whose positions were really handed over. A dropped tick leaves it unchanged, so
  // the final check compares with what was sent.
  std::uint32_t sentTick = 0;
  std::uint32_t throttleTick = 0;
  while (sim->simSeconds() < start + 60.0) {
    ++tick;
    for (std::uint32_t k = 0; k < kAircraft; ++k) {
      AiPositionUpdate u;
      u.lat = latOf(k, tick);
      u.lon = lonOf(k);
      u.altitude = 2000;
      u.trueAirspeed = 200;
      u.objectId = ids[k];
      g_aiPositionBuffers.fill().push_back(u);
    }
    {
      std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
      if (!lock.owns_lock() && g_frameRate.load() > 50.0F) lock.lock();
      if (lock.owns_lock()) {
        g_aiPositionBuffers.swapRoles();
        sentTick = tick;
      } else {
        g_aiPositionBuffers.fill().clear();
      }
    }
    // One event for each aircraft at every hundredth tick, carrying the tick as data, so the last
    // one can be recognised at the end.
    if (tick % 100 == 0) {
      std::lock_guard lock(g_simConnectMutex);
      for (const std::uint32_t id : ids) g_aiClientEvents.push_back({id, EVENT_THROTTLE_SET, tick});
      throttleTick = tick;
    }
    takeAll();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GT(throttleTick, 0U);
  ASSERT_TRUE(waitFor([&] {
    const auto objects = sim->aiObjects();
    return objects.size() == kAircraft && std::all_of(objects.begin(), objects.end(), [&](const SimObjectInfo& o) {
             // An id that is not found gives k = 300, which the next line rejects before any
             // position is compared. The latitude may be compared exactly because latOf computes
             // the same value again.
             const auto k = static_cast<std::uint32_t>(std::find(ids.begin(), ids.end(), o.objectId) - ids.begin());
             return k < kAircraft && o.latitude == latOf(k, sentTick) && !o.events.empty() &&
                    o.events.back().data == throttleTick;
           });
  }));
  for (const SimObjectInfo& o : sim->aiObjects()) {
    EXPECT_GE(o.positionUpdates, 60U) << o.atcId;
    EXPECT_TRUE(o.controlReleased && o.frozenLatLon && o.frozenAltitude && o.frozenAttitude) << o.atcId;
  }

  for (const std::uint32_t id : ids) gf_queueAiRemove(id);
  ASSERT_TRUE(waitFor([&] {
    takeAll();
    return removed.size() == kAircraft;
  }));
  EXPECT_EQ(sim->aiObjectCount(), 0U);
  // The client thread is joined first, so the containers below can be read without the lock.
  client.request_stop();
  client.join();
  EXPECT_TRUE(g_pendingCreations.empty());
  EXPECT_TRUE(g_newObjectIds.empty());
  EXPECT_TRUE(g_aiCreateRequests.empty());
  EXPECT_TRUE(g_aiRemovals.empty());
  EXPECT_EQ(g_simRequestFailures.load(), 0);
  EXPECT_TRUE(exits().empty());
  for (const std::string& line : logLines()) {
    EXPECT_EQ(line.find("SIMCON"), std::string::npos) << line;
    EXPECT_EQ(line.find("just created"), std::string::npos) << line;
  }
}

// A new flight is loaded (SimConnect thread) while the start-up thread rewrites the park airport list.
TEST_F(SimLinkTest, UserStandIsStoredWhileTheStartUpThreadChangesTheParkAirports) {
  UserAircraftState user;
  user.lat = kUserLat;
  user.lon = kUserLon;
  g_userAircraft.set(user);
  g_userPositionKnown = true;
  fake::airports().nearestStandName = "B7";
  std::atomic<bool> done{false};
  std::atomic<int> rewrites{0};
  std::thread startUp([&done, &rewrites] {
    // Runs until the other side is done and at least 100 rewrites were made, so that neither
    // thread can finish before the two have overlapped.
    for (int i = 0; !done || rewrites < 100; ++i, ++rewrites) {
      std::lock_guard lock(g_parkAirportMutex);
      g_parkAirportIcao = "EDDF";
      // The stand changes between "A1" and "C3" with each rewrite, so the list really differs from
      // one round to the next.
      g_parkAirports = {ParkAirport{"EDDF", i % 2 == 0 ? "A1" : "C3", 50.03, 8.57, 1.0},
                        ParkAirport{"EDDM", "", 48.35, 11.78, 160.0}};
    }
  });
  for (int i = 0; i < 500; ++i) lf_storeUserStand();
  done = true;
  startUp.join();
  // The last rewrite may have put "A1" or "C3" back, so the stand is stored once more now that
  // nothing competes with it.
  lf_storeUserStand();
  std::lock_guard lock(g_parkAirportMutex);
  ASSERT_EQ(g_parkAirports.size(), 2U);
  // The stand goes to the first airport of the list; the second keeps its empty one.
  EXPECT_EQ(g_parkAirports.front().stand, "B7");
  EXPECT_EQ(g_parkAirports.back().stand, "");
}

}  // namespace
}  // namespace vrx::linktest
