// A frame that finds the SimConnect mutex held by another thread sends nothing and keeps every queue.
#include <thread>

#include "sim_fixture.h"
#include "support/count_down.h"

namespace vrx::linktest {
namespace {

constexpr const char* kScenario = R"({
  "user": {"latitude": 50.0, "longitude": 8.5},
  "installedTitles": ["Test Livery A"]
})";

// Holds g_simConnectMutex on a thread of its own until released.
class MutexHolder {
 public:
  MutexHolder()
      : thread_([this] {
          std::lock_guard lock(g_simConnectMutex);
          taken_.countDown();
          release_.wait();
        }) {
    taken_.wait();
  }
  ~MutexHolder() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    release_.countDown();
    thread_.join();
  }

 private:
  test::CountDown taken_{1};
  test::CountDown release_{1};
  bool released_ = false;
  std::thread thread_;
};

class SimBusyFrameTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    connect(kScenario);
    receiveUserPosition();
    gf_queueAiCreate(makeCreate("OBJ1", "Test Livery A", 60001));
    frame();
    requestInRange();
    frame();
    objectId = sim->objectByAtcId("OBJ1")->objectId;
    takeResults();
  }
  std::uint32_t objectId = 0;
};

TEST_F(SimBusyFrameTest, BusyFrameSendsNothingAndTheNextSendsBothIntervalsInOrder) {
  // First interval.
  gf_queueNavLights(objectId, 1);
  gf_queueAiCreate(makeCreate("NEW1", "Test Livery A", 60002));
  AiPositionUpdate u;
  u.lat = kUserLat + 0.05;
  u.lon = kUserLon;
  u.altitude = 800;
  u.objectId = objectId;
  g_aiPositionBuffers.fill().push_back(u);
  {
    std::lock_guard lock(g_simConnectMutex);
    g_aiPositionBuffers.swapRoles();
  }
  const std::size_t mark = journalSize();
  {
    MutexHolder holder;
    frame();
    EXPECT_TRUE(calls({}, mark).empty()) << "nothing is sent while the traffic core holds the mutex";
  }
  EXPECT_EQ(g_aiClientEvents.size(), 1U);
  EXPECT_EQ(g_aiCreateRequests.size(), 1U);
  EXPECT_EQ(g_aiPositionBuffers.send().size(), 1U);

  // Second interval, then a frame that finds the mutex free.
  gf_queueCabinLights(objectId, 1);
  gf_queueAiCreate(makeCreate("NEW2", "Test Livery A", 60003));
  frame();
  std::vector<std::string> sent;
  for (const Call& c : calls({}, mark)) {
    if (c.name == "SimConnect_TransmitClientEvent") sent.push_back("event " + c.args["event"].dump());
    if (c.name == "SimConnect_AICreateNonATCAircraft") sent.push_back("create " + c.args["tail"].get<std::string>());
    if (c.name == "SimConnect_SetDataOnSimObject") sent.push_back("position");
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"position", "event 208", "event 212", "create NEW1", "create NEW2"}));
  EXPECT_NEAR(sim->object(objectId)->latitude, kUserLat + 0.05, 1e-9);
}

}  // namespace
}  // namespace vrx::linktest
