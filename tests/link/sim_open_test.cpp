// The open message: which simulator connects, its text, and the version check.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

constexpr std::uint16_t kAllInstallPathControl = 32788;

struct OpenCase {
  const char* label;
  const char* application;  // scenario "application" object
  const char* installPath;
  int p3dVersion;
  const char* simulatorText;  // expected g_simulatorText; empty: none set
  const char* error;          // expected user error text; empty: accepted
  bool pathControlEnabled;
};

class SimOpenTest : public SimLinkTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(SimOpenTest, OpenMessageIsCheckedAndShown) {
  const OpenCase& c = GetParam();
  SIM_INSTALL_PATH.value = std::string(c.installPath);
  gf_initSimConnectQueues(c.p3dVersion);
  install(fmt::format(R"({{"application": {}}})", c.application));
  ScHandle h;
  ASSERT_TRUE(scSucceeded(SimConnect_Open(&h, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0)));
  g_simConnect = h;
  lf_setUpSimConnect(h);

  std::string error;
  try {
    lf_dispatchRound(h);
  } catch (const UserErrorException& e) {
    error = e.what();
  }
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(g_simulatorText.get(), c.simulatorText);
  const std::string text = c.simulatorText;
  EXPECT_EQ(g_simConnected.load(), !text.empty() || std::string(c.error).starts_with("78: Kitty") ||
                                       std::string(c.error).starts_with("78: SunRise"));
  if (!text.empty()) {
    EXPECT_TRUE(logHas(text + " connected ")) << text;
  }
  const auto control = FakeShell::instance().control(kAllInstallPathControl);
  EXPECT_EQ(control.has_value() && control->enabled, c.pathControlEnabled);
  const auto events = statuses();
  const bool cleared = std::any_of(events.begin(), events.end(), [](const testing::StatusEvent& e) {
    return e.kind == testing::StatusEvent::Kind::Info && e.text.empty();
  });
  EXPECT_EQ(cleared, std::string(c.error).empty() && !text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimOpenTest,
    ::testing::Values(
        OpenCase{"V5WithV5Path", R"({"preset": "v5"})", "D:\\Lockheed Martin\\Prepar3D v5", 5,
                 "Lockheed Martin Prepar3D v5 (5.3.17.28160)", "", false},
        OpenCase{"V6WithV6Path", R"({"preset": "v6"})", "D:\\Prepar3D v6", 5,
                 "Lockheed Martin Prepar3D v6 (6.0.34.31011)", "", false},
        OpenCase{"V5WithUpperCasePath", R"({"preset": "v5"})", "E:\\P3DV5", 6,
                 "Lockheed Martin Prepar3D v5 (5.3.17.28160)", "", false},
        OpenCase{"V6ByVersionSetting", R"({"preset": "v6"})", "E:\\Sim", 6,
                 "Lockheed Martin Prepar3D v6 (6.0.34.31011)", "", false},
        OpenCase{"V6WithV5Path", R"({"preset": "v6"})", "D:\\Prepar3D v5", 5,
                 "Lockheed Martin Prepar3D v6 (6.0.34.31011)",
                 "78: wrong P3D version \"Lockheed Martin Prepar3D v6 (6.0.34.31011)\" connects ... ?", true},
        OpenCase{"V5ByNeither", R"({"preset": "v5"})", "E:\\Sim", 6, "Lockheed Martin Prepar3D v5 (5.3.17.28160)",
                 "78: wrong P3D version \"Lockheed Martin Prepar3D v5 (5.3.17.28160)\" connects ... ?", true},
        OpenCase{"NoVersionInName", R"({"name": "Prepar3D", "version": [4, 5, 14, 34698]})", "D:\\Prepar3D v5", 5,
                 "Prepar3D (4.5.14.34698)", "78: wrong P3D version \"Prepar3D (4.5.14.34698)\" connects ... ?",
                 true},
        OpenCase{"KittyHawk", R"({"name": "Kitty\u00aeHawk", "version": [11, 0, 282174, 0]})", "D:\\Prepar3D v5", 5,
                 "", "78: KittyHawk, (MSFS) not being P3D connects ... ?", false},
        OpenCase{"SunRise", R"({"name": "SunRise", "version": [12, 1, 0, 0]})", "D:\\Prepar3D v5", 5, "",
                 "78: SunRise, (MSFS) not being P3D connects ... ?", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SimLinkTest, EmptySimulatorNameIsLoggedAndIgnored) {
  install(R"({"application": {"name": "", "version": [5, 3, 17, 28160]}})");
  ScHandle h;
  ASSERT_TRUE(scSucceeded(SimConnect_Open(&h, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0)));
  g_simConnect = h;
  EXPECT_TRUE(lf_dispatchRound(h));
  EXPECT_TRUE(logHas("! Simulator name empty?"));
  EXPECT_FALSE(g_simConnected);
  EXPECT_TRUE(g_simulatorText.empty());
}

TEST_F(SimLinkTest, VersionMismatchAtOpenIsAUserError) {
  install();
  sim->failNextCall("SimConnect_Open", ScException::VersionMismatch);
  ScHandle h;
  ASSERT_TRUE(scSucceeded(SimConnect_Open(&h, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0)));
  g_simConnect = h;
  try {
    lf_dispatchRound(h);
    ADD_FAILURE() << "no user error";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "95: Simconnect Version Mismatch, dwindex: 1 ");
  }
}

}  // namespace
}  // namespace vrx::linktest
