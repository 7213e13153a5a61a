// Requests made from other threads and the counter of failed requests.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

class SimRequestsTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    connect();
  }
};

TEST_F(SimRequestsTest, UserPositionRequestReturnsTheLastBlockReceivedNotItsOwnAnswer) {
  const UserAircraftState before = gf_requestUserPosition();
  EXPECT_EQ(before.lat, 0.0);
  const auto asked = calls("SimConnect_RequestDataOnSimObject");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].args["request"], 109);
  EXPECT_EQ(asked[0].args["define"], 403);
  EXPECT_EQ(asked[0].args["object"], 0);
  EXPECT_EQ(asked[0].args["period"], static_cast<std::uint32_t>(ScPeriod::Once));
  frame();
  const UserAircraftState after = gf_requestUserPosition();
  EXPECT_NEAR(after.lat, kUserLat, 1e-9);
  EXPECT_NEAR(after.lon, kUserLon, 1e-9);
}

TEST_F(SimRequestsTest, TitleAndModelAreAskedOnceEach) {
  gf_requestUserTitleAndModel();
  const auto asked = calls("SimConnect_RequestDataOnSimObject");
  ASSERT_EQ(asked.size(), 2U);
  EXPECT_EQ(asked[0].args["request"], 106);
  EXPECT_EQ(asked[0].args["define"], 407);
  EXPECT_EQ(asked[1].args["request"], 107);
  EXPECT_EQ(asked[1].args["define"], 408);
  for (const Call& c : asked) {
    EXPECT_EQ(c.args["object"], 0);
    EXPECT_EQ(c.args["period"], static_cast<std::uint32_t>(ScPeriod::Once));
  }
}

TEST_F(SimRequestsTest, FailedTitleAndModelRequestsWarnAndCount) {
  sim->refuseNextCall("SimConnect_RequestDataOnSimObject", 2);
  gf_requestUserTitleAndModel();
  EXPECT_TRUE(logHas("===> SimConnect request user ac title fails"));
  EXPECT_TRUE(logHas("===> SimConnect reques user ac model fails"));
  EXPECT_EQ(g_simRequestFailures.load(), 2);
  EXPECT_TRUE(exits().empty());
}

// Failure n of a run: what is shown and asked for.
struct FailureStep {
  int failure;
  bool shown;
  bool restart;
};

TEST_F(SimRequestsTest, ThirdAndLaterFailuresShowTheCountAndAskForARestart) {
  const std::vector<FailureStep> steps = {{1, false, false}, {2, false, false}, {3, true, true}, {4, true, true}};
  int restarts = 0;
  for (const FailureStep& step : steps) {
    SCOPED_TRACE(step.failure);
    const std::size_t statusBefore = statuses().size();
    sim->refuseNextCall("SimConnect_RequestDataOnSimObject");
    if (step.failure <= 3) {
      gf_requestUserPosition();
      EXPECT_EQ(logCount("===> SimConnect request user ac position fails"), step.failure);
    } else {
      gf_simConnectRequestFailed();  // a caller other than the position request
    }
    EXPECT_EQ(g_simRequestFailures.load(), step.failure);
    const auto events = statuses();
    const std::string text = fmt::format("SimConnect request error {}, see Log.txt", step.failure);
    if (step.shown) {
      ASSERT_EQ(events.size(), statusBefore + 1);
      EXPECT_EQ(events.back(), (testing::StatusEvent{testing::StatusEvent::Kind::Info, text, true}));
    } else {
      EXPECT_EQ(events.size(), statusBefore);
    }
    EXPECT_EQ(g_simConnectError.load(), step.failure >= 3);
    if (step.restart) ++restarts;
    EXPECT_EQ(exits(), std::vector<testing::ExitRequest>(static_cast<std::size_t>(restarts),
                                                         testing::ExitRequest{ExitState::RESTART, 10}));
  }
}

TEST_F(SimRequestsTest, ErrorStateStopsUserPositionRequestsUntilTheNextMainPhase) {
  frame();
  gf_requestUserPosition();
  frame();
  g_simConnectError = true;
  const std::size_t before = calls("SimConnect_RequestDataOnSimObject").size();
  const UserAircraftState last = gf_requestUserPosition();
  EXPECT_EQ(calls("SimConnect_RequestDataOnSimObject").size(), before);
  EXPECT_NEAR(last.lat, kUserLat, 1e-9);
  gf_initSimConnectQueues(6);
  EXPECT_FALSE(g_simConnectError);
  EXPECT_EQ(g_p3dVersion.load(), 6);
  gf_requestUserPosition();
  EXPECT_EQ(calls("SimConnect_RequestDataOnSimObject").size(), before + 1);
}

}  // namespace
}  // namespace vrx::linktest
