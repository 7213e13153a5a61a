// The program's SimConnect side over SimConnect.dll loaded from its folder, here the emulated
// simulator built as that library: every message kind the program handles crosses the library in
// its documented layout, and the program reads each as it does in process.
#include "sim_fixture.h"

#include <windows.h>

#include <cstdlib>

namespace vrx::linktest {
namespace {

using StepFrames = int (*)(DWORD);
using Act = int (*)(const char*, const char*, double, double);

template <class F>
F libraryFunction(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

class SimLibraryTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    const std::filesystem::path scenario = std::filesystem::absolute("library_scenario.json");
    std::ofstream(scenario) << R"({"user": {"latitude": 50.0, "longitude": 8.5, "title": "Default Aircraft"},
      "groundElevation": 300, "installedTitles": ["Test Livery A"]})";
    _putenv_s("TARNWICK_SIM_SCENARIO", scenario.string().c_str());
    ScHandle opened;
    ASSERT_TRUE(scSucceeded(SimConnect_Open(&opened, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0)))
        << scClientLibraryProblem();
    const HMODULE library = GetModuleHandleW(L"SimConnect.dll");
    ASSERT_NE(library, nullptr);
    step = libraryFunction<StepFrames>(library, "TarnwickEmulator_StepFrames");
    act = libraryFunction<Act>(library, "TarnwickEmulator_Act");
    ASSERT_TRUE(step && act);
    ASSERT_EQ(step(0), 1);
    g_simConnect = opened;
    g_simClientState.lastMessage = gf_steadyNow();
    lf_setUpSimConnect(opened);
    ASSERT_TRUE(libraryFrame());
  }

  bool libraryFrame(DWORD frames = 1) {
    bool alive = true;
    for (DWORD i = 0; i < frames && alive; ++i) {
      step(1);
      alive = lf_dispatchRound(handle());
    }
    return alive;
  }

  void libraryInRange() {
    {
      std::lock_guard lock(g_simConnectMutex);
      ASSERT_TRUE(scSucceeded(SimConnect_RequestDataOnSimObjectType(handle(), REQUEST_AI_IN_RANGE,
                                                                    DEFINITION_AI_IN_RANGE, 100000,
                                                                    ScSimObjectType::Aircraft)));
    }
    libraryFrame();
  }

  StepFrames step = nullptr;
  Act act = nullptr;
};

TEST_F(SimLibraryTest, TheProgramReadsEveryMessageKindThroughTheLibrary) {
  // Open and "Sim".
  EXPECT_TRUE(g_simConnected.load());
  EXPECT_EQ(g_simulatorText.get(), "Lockheed Martin Prepar3D v5 (5.3.17.28160)");
  EXPECT_TRUE(logHas("Lockheed Martin Prepar3D v5 (5.3.17.28160) connected "));
  EXPECT_TRUE(g_flightRunning.load());

  // Object data: the user position, title and model, the once-per-second ground reply.
  gf_requestUserPosition();
  gf_requestUserTitleAndModel();
  {
    std::lock_guard lock(g_simConnectMutex);
    ASSERT_TRUE(scSucceeded(SimConnect_RequestDataOnSimObject(handle(), REQUEST_USER_ON_GROUND,
                                                              DEFINITION_USER_ON_GROUND, ScObjectIdUser,
                                                              ScPeriod::Second)));
  }
  ASSERT_TRUE(libraryFrame(31));
  EXPECT_EQ(g_userObjectId.load(), 1U);
  EXPECT_DOUBLE_EQ(g_userAircraft.get().lat, 50.0);
  EXPECT_DOUBLE_EQ(g_userAircraft.get().lon, 8.5);
  EXPECT_EQ(g_userAircraftTitle.get(), "Default Aircraft");
  EXPECT_TRUE(logHas("          model raw: B738 "));
  EXPECT_TRUE(g_simSecondTick.load());
  EXPECT_TRUE(g_userOnGround.load());
  EXPECT_FLOAT_EQ(g_frameRate.load(), 30.0F);  // frame events: the rate of every 30th

  // A creation matched by its ATC id (added event, reply by type), and one the simulator refuses.
  gf_queueAiCreate(makeCreate("DLH4AB", "Test Livery A", 4000001));
  gf_queueAiCreate(makeCreate("DLH9ZZ", "Missing Livery", 4000002));
  ASSERT_TRUE(libraryFrame());
  libraryInRange();
  auto results = takeResults();
  ASSERT_EQ(results.size(), 2U);
  const auto created = std::find_if(results.begin(), results.end(),
                                    [](const SimResult& r) { return r.kind == AI_CREATED_LIVE; });
  ASSERT_NE(created, results.end());
  EXPECT_EQ(created->value, 4000001);
  const std::int32_t object = created->objectId;
  EXPECT_GT(object, 1);
  const auto refused = std::find_if(results.begin(), results.end(),
                                    [](const SimResult& r) { return r.kind == CREATE_FAILED; });
  ASSERT_NE(refused, results.end());
  EXPECT_EQ(refused->value, 4000002);

  // The static CG reply and the ground information of a known object.
  {
    std::lock_guard lock(g_simConnectMutex);
    ASSERT_TRUE(scSucceeded(SimConnect_RequestDataOnSimObject(handle(), REQUEST_AI_STATIC_CG, DEFINITION_AI_STATIC_CG,
                                                              static_cast<std::uint32_t>(object), ScPeriod::Once)));
  }
  ASSERT_TRUE(libraryFrame());
  libraryInRange();
  results = takeResults();
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(results[0].kind, STATIC_CG);
  EXPECT_EQ(results[0].objectId, object);
  EXPECT_DOUBLE_EQ(results[0].d1, 8.0);
  EXPECT_EQ(results[1].kind, GROUND_INFO);
  EXPECT_EQ(results[1].objectId, object);
  EXPECT_EQ(results[1].value, 1);
  EXPECT_DOUBLE_EQ(results[1].d1, 300.0);

  // Removal: the "ObjectRemoved" event.
  gf_queueAiRemove(static_cast<std::uint32_t>(object));
  ASSERT_TRUE(libraryFrame(2));
  results = takeResults();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].kind, OBJECT_REMOVED);
  EXPECT_EQ(results[0].objectId, object);

  // An exception by number, and a message kind the program does not know.
  ASSERT_EQ(act("failNextCall", "SimConnect_ClearDataDefinition", 19, 0), 1);
  SimConnect_ClearDataDefinition(handle(), DEFINITION_AI_LIGHTS);
  ASSERT_EQ(act("bareMessage", nullptr, 10, 0), 1);
  ASSERT_TRUE(libraryFrame());
  EXPECT_TRUE(logHas("SIMCON EXCEP 19"));
  EXPECT_TRUE(logHas("! Unknown Dispatch dwID 10"));

  // A new flight by file name message: a restart after 30 seconds.
  ASSERT_EQ(act("loadFlight", "Tarnwick.fxml", 0, 0), 1);
  ASSERT_TRUE(libraryFrame());
  EXPECT_TRUE(logHas("===> New file loaded"));
  ASSERT_FALSE(exits().empty());
  EXPECT_EQ(exits().front(), (testing::ExitRequest{ExitState::RESTART, 30}));

  // The simulator quits: the dispatch round says the connection is gone.
  ASSERT_EQ(act("quit", nullptr, 0, 0), 1);
  EXPECT_FALSE(libraryFrame());
  EXPECT_FALSE(g_flightRunning.load());
  act("restart", nullptr, 0, 0);
}

}  // namespace
}  // namespace vrx::linktest
