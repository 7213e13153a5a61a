// The simulator install detection: registry keys of v5 and v6, the install path from the settings,
// the major version, the stock scenery folder and the add-on airport folders checked against it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "foundation/foundation.h"
#include "support/fake_shell.h"
#include "support/parameters_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;

// Checks how the simulator's install path is found and what follows from it. A registry file
// written by the test feeds gf_readInstalledVersions, whose result lf_detectSimulator combines
// with the saved settings. The path then decides the major version and the stock scenery folder,
// and add-on airport folders are refused when they lie inside that folder. The order matters: the
// registry must be read before detection, and lf_setStockSceneryFolder must run again after each
// change of the path. User errors arrive as exceptions whose full text is compared.
constexpr const char* kV5Key = R"("SOFTWARE\\Lockheed Martin\\Prepar3D v5")";
// The raw strings contain the quotation marks and doubled backslashes that JSON needs, so both
// constants can be pasted into the text as keys.
constexpr const char* kV6Key = R"("software\\lockheed martin\\PREPAR3D V6")";  // the registry ignores case

class InstallDetection : public ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        // The file lies in the test's own data folder, and the environment variable set next
        // points the registry reads to it.
        m_registry = m_appData / "registry.json";
        ::setenv("TARNWICK_REGISTRY", m_registry.string().c_str(), 1);
    }

    void TearDown() override
    {
        ::unsetenv("TARNWICK_REGISTRY");
        // Reads again after the variable is gone, so the versions found by this test are not still
        // set for the next one.
        gf_readInstalledVersions();
        ParametersFixture::TearDown();
    }

    // Writes the registry file (nullptr: none) and reads the installed versions again.
    void registry(const char* json)
    {
        // Removed first, so that a null argument leaves no file at all instead of the one from the
        // previous row.
        fs::remove(m_registry);
        if (json) writeFileBytes(m_registry, json);
        gf_readInstalledVersions();
    }

    // A control that was never set gives its own text, so it cannot be mistaken for an edit box
    // that was emptied on purpose.
    std::string allInstallPathShown() const
    {
        const auto control = FakeShell::instance().control(ALL_INSTALL_PATH.controlId);
        return control ? control->text : std::string("<never shown>");
    }

    fs::path m_registry;
};

#ifndef _WIN32
// The registry here is the JSON stand-in; the Windows registry reads are tested in tests/platform
// (its HKEY_LOCAL_MACHINE keys cannot be written by a test).
TEST_F(InstallDetection, TheRegistryDecidesTheInstallPathWhenNoneIsSaved)
{
    // These strings must outlive the table below, which keeps only pointers to their characters.
    const std::string v5 = std::string(R"({"HKEY_LOCAL_MACHINE": {)") + kV5Key + R"(: {"SetupPath": "/sims/P3D v5/"}}})";
    // The value name is in lower case here, and the path must be found all the same.
    const std::string v6 = std::string(R"({"HKEY_LOCAL_MACHINE": {)") + kV6Key + R"(: {"setuppath": "/sims/P3D v6/"}}})";
    const std::string both = std::string(R"({"HKEY_LOCAL_MACHINE": {)") + kV5Key + R"(: {"SetupPath": "/a"}, )" + kV6Key
                             + R"(: {"SetupPath": "/b"}}})";
    // The path is a number instead of text: the version counts as installed, but there is no path
    // to take over.
    const std::string v6NoPath = std::string(R"({"HKEY_LOCAL_MACHINE": {)") + kV6Key + R"(: {"SetupPath": 42}}})";
    struct Case {
        const char* name;
        const char* registry;
        const char* lfolder2;
        const char* afolder0;
        bool v5;
        bool v6;
        const char* error;        // nullptr: no error
        const char* installPath;  // SIM_INSTALL_PATH afterwards (saved when not empty)
        const char* logLine;      // nullptr: none expected
        bool notDetectedShown;
    };
    // With no version found, a livery or airport folder is enough to go on without an error. It
    // does not help when two versions are found, or when one is found without a path: those rows
    // have a livery folder and still expect an error.
    const Case cases[] = {
        {"neither", nullptr, "", "", false, false,
         "151: No P3D install path detected, type full Install Path above, and press Enter", "", nullptr, true},
        {"broken registry file", "{ not json", "", "", false, false,
         "151: No P3D install path detected, type full Install Path above, and press Enter", "", nullptr, true},
        {"neither, a livery folder", nullptr, "/liveries", "", false, false, nullptr, "", nullptr, true},
        {"neither, an airport folder", nullptr, "", "/airports", false, false, nullptr, "", nullptr, true},
        {"v5", v5.c_str(), "", "", true, false, nullptr, "/sims/P3D v5/", "P3Dv5detected", false},
        {"v6", v6.c_str(), "", "", false, true, nullptr, "/sims/P3D v6/", "P3Dv6detected", false},
        {"both", both.c_str(), "/liveries", "", true, true,
         "153: More than one P3D version detected, type full Install Path to wanted version above and press Enter", "",
         nullptr, false},
        {"v6 without a path", v6NoPath.c_str(), "/liveries", "", false, true,
         "151: No P3D install path detected, type full Install Path above, and press Enter", "", "P3Dv6detected", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so settings, shell and saved file are cleared by hand. A
        // path saved by the "v5" row would otherwise be there already for the "v6" row.
        gf_resetSettings();
        FakeShell::instance().reset();
        fs::remove(parametersFile());
        registry(c.registry);
        EXPECT_EQ(g_p3dV5Installed.load(), c.v5);
        EXPECT_EQ(g_p3dV6Installed.load(), c.v6);
        const auto notDetectedLines = [this] {
            int count = 0;
            for (const std::string& line : logLines()) count += line == "P3D not detected?" ? 1 : 0;
            return count;
        };
        // The log keeps growing over the rows, so only the lines added by this row are counted.
        const int notDetectedBefore = notDetectedLines();
        lfolder2.value = std::string(c.lfolder2);
        afolder0.value = std::string(c.afolder0);
        try {
            lf_detectSimulator();
            // Reached only when nothing was thrown, which is right only for a row without an
            // expected error.
            EXPECT_EQ(c.error, nullptr);
        } catch (const UserErrorException& e) {
            // Stops here when no error was expected, because the next line must not compare with a
            // null text.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(SIM_INSTALL_PATH.getValue(), c.installPath);
        EXPECT_EQ(ALL_INSTALL_PATH.getValue(), c.installPath);
        if (*c.installPath) {
            EXPECT_EQ(valueInFile("SIM_INSTALL_PATH"), c.installPath) << "saved";
            EXPECT_EQ(allInstallPathShown(), c.installPath);
        } else {
            // No entry in the file at all, which is different from an entry with an empty value.
            EXPECT_EQ(valueInFile("SIM_INSTALL_PATH"), std::nullopt) << "nothing saved";
        }
        // Searching from position 0 only makes this a test for the beginning of the text, so it
        // applies to error 151 and not to 153.
        if (c.error && std::string(c.error).rfind("151", 0) == 0) {
            EXPECT_EQ(allInstallPathShown(), "") << "the edit box is emptied for the user to type";
        }
        if (c.logLine) {
            EXPECT_TRUE(logHas(c.logLine));
        }
        EXPECT_EQ(notDetectedLines() - notDetectedBefore, c.notDetectedShown ? 1 : 0);
        EXPECT_EQ(FakeShell::instance().infoText() == "P3D not detected?", c.notDetectedShown);
    }
}

#endif

TEST_F(InstallDetection, TheMajorVersionComesFromThePathElseFromP3dVersion)
{
    struct Case {
        const char* path;
        std::int32_t p3dVersion;
        const char* version;  // nullptr: error 77
    };
    // The parameter contradicts the path in the first rows, to show that the path wins:
    // "/sims/P3DV5" with 6 gives "5", in either letter case. It is used only when the path names
    // no version, and 4 is then refused.
    const Case cases[] = {
        {R"(C:\Program Files\Lockheed Martin\Prepar3D v5)", 6, "5"},
        {"/sims/P3DV5", 6, "5"},
        {"/sims/Prepar3D v6", 5, "6"},
        {"/sims/P3DV6", 5, "6"},
        {"/sims/v6 then v5", 5, "5"},  // v5 is looked for first
        {"/sims/simulator", 6, "6"},
        {"", 5, "5"},
        {"/sims/simulator", 4, nullptr},
    };
    for (const Case& c : cases) {
        SIM_INSTALL_PATH.value = std::string(c.path);
        P3D_VERSION.value = c.p3dVersion;
        if (c.version) {
            EXPECT_EQ(gf_getP3dVersion(), c.version) << c.path;
        } else {
            try {
                gf_getP3dVersion();
                // Reached only if the call returned normally, which would be a missing error.
                ADD_FAILURE() << c.path;
            } catch (const UserErrorException& e) {
                EXPECT_STREQ(e.what(), "77: P3D install path does not contain v5 or v6? Use hidden parameter P3D_VERSION, set it at 5 or 6");
            }
        }
    }
}

TEST_F(InstallDetection, TheStockSceneryFolderFollowsTheInstallPath)
{
    const fs::path install = m_appData / "P3D v5";
    // Only this folder is created, so the second half of the test has a path whose scenery folder
    // does not exist.
    fs::create_directories(install / "Scenery");
    SIM_INSTALL_PATH.value = install.string();
    lf_setStockSceneryFolder();
    EXPECT_EQ(g_stockSceneryFolder, install / "Scenery");
    EXPECT_EQ(FakeShell::instance().infoText(), "");

    const fs::path missing = m_appData / "P3D v6";
    SIM_INSTALL_PATH.value = missing.string();
    lf_setStockSceneryFolder();
    // The folder is set even though it does not exist. The user gets a message, not an error that
    // stops the program.
    EXPECT_EQ(g_stockSceneryFolder, missing / "Scenery");
    const std::string shown = "Stock airports path does not exist: " + (missing / "Scenery").string();
    EXPECT_EQ(FakeShell::instance().infoText(), shown);
    EXPECT_TRUE(logHas(shown));

    // Without an install path there is no stock folder, not a relative "Scenery".
    SIM_INSTALL_PATH.value = std::string();
    lf_setStockSceneryFolder();
    EXPECT_TRUE(g_stockSceneryFolder.empty());
}

TEST_F(InstallDetection, AddOnFoldersInsideTheStockSceneryAreRefusedByWholeComponents)
{
    SIM_INSTALL_PATH.value = std::string("/sims/P3D v5");
    // Derives the stock folder from the path just set. Without this call the checks would work
    // with an older folder.
    lf_setStockSceneryFolder();
    struct Case {
        const char* value;
        bool refused;
    };
    // Repeated, trailing and backward slashes make no difference, but a folder whose name merely
    // begins with "Scenery" is a different one. The install folder itself is allowed too, as it
    // lies above the stock scenery.
    const Case cases[] = {
        {"/sims/P3D v5/Scenery", true},
        {"/sims/P3D v5/Scenery/", true},
        {"/sims/P3D v5/Scenery/World/scenery", true},
        {R"(\sims\P3D v5\Scenery\0101)", true},
        {"/sims//P3D v5/Scenery", true},
        {"/sims/P3D v5/Scenery2", false},
        {"/sims/P3D v5/Scenery World", false},
        {"/sims/p3d v5/scenery", false},  // compared as written
        {"/sims/P3D v5", false},
        {"/addons/sims/P3D v5/Scenery", false},
    };
    for (const Case& c : cases) {
        // Clears the folders of the previous row, so the accepted list can contain only the two
        // set below.
        for (StringParameter* folder : g_airportFolders) folder->value = std::string();
        // An acceptable folder ahead of the tested one shows that the error names the parameter at
        // fault, afolder3, and not simply the first.
        afolder1.value = std::string("/addons/first");
        afolder3.value = std::string(c.value);
        std::vector<std::string> accepted;
        if (c.refused) {
            try {
                lf_collectAddonFolders(g_airportFolders, accepted);
                ADD_FAILURE() << c.value;
            } catch (const UserErrorException& e) {
                EXPECT_STREQ(e.what(), "42: parameter afolder3 points to stock airports instead of add-on airports!") << c.value;
            }
        } else {
            lf_collectAddonFolders(g_airportFolders, accepted);
            EXPECT_EQ(accepted, (std::vector<std::string>{"/addons/first", c.value}));
        }
    }

    // Without an install path nothing is refused: "Scenery" is not a stock folder.
    SIM_INSTALL_PATH.value = std::string();
    lf_setStockSceneryFolder();
    afolder3.value = std::string("Scenery");
    afolder4.value = std::string("/addons/Scenery2");
    std::vector<std::string> accepted;
    lf_collectAddonFolders(g_airportFolders, accepted);
    // The first folder is still set from the last row of the loop. The result follows the order of
    // the parameters and leaves out the empty ones.
    EXPECT_EQ(accepted, (std::vector<std::string>{"/addons/first", "Scenery", "/addons/Scenery2"}));
    EXPECT_FALSE(gf_isInStockScenery("Scenery"));
}

// Needs no fixture, since the function works on its two arguments alone. Slash and backslash count
// as the same separator, the root contains every absolute path, an empty folder contains nothing,
// and a parent is not inside its own subfolder.
TEST(InsideFolder, ComparesWholeLeadingComponents)
{
    EXPECT_TRUE(gf_isInsideFolder("C:\\P3D\\Scenery", "C:/P3D/Scenery/0000"));
    EXPECT_TRUE(gf_isInsideFolder("/", "/anything"));
    EXPECT_FALSE(gf_isInsideFolder("C:\\P3D\\Scenery", "C:\\P3D\\Scenery2"));
    EXPECT_FALSE(gf_isInsideFolder("", "/anything"));
    EXPECT_FALSE(gf_isInsideFolder("/a/b", "/a"));
}

}  // namespace
}  // namespace vrx::testing
