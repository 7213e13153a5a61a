// The start-up sequence against the fakes of the liveries and airports services and a loopback
// download server: first run, restart, update, failed database download, liveries, install path,
// RealTraffic detection, airports scan and the way out when the user closes the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "foundation/foundation.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "support/loopback_http_server.h"
#include "support/parameters_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;

// Calls the start-up function directly in a scratch folder and judges it by what it leaves behind:
// settings file, log, status texts, exit requests, server requests and the calls recorded by the
// fakes. SetUp builds a world in which start-up can get through. A test then changes part of it,
// such as the registry, the parameters or a fake's result, and calls run(). The main phase is
// replaced by a counter, so 1 means start-up reached its end and 0 that it stopped earlier. The
// program's globals outlive a test, which is why TearDown and nextCase() put state back.
std::atomic<int> g_mainPhaseRuns{0};
// Returns at once, so run() comes back as soon as start-up has finished instead of staying in the
// main phase.
void lf_countMainPhase() { ++g_mainPhaseRuns; }

// The fixture moves the working folder and sets environment variables. Both belong to the whole
// process, so two of these tests must not run at the same time in one process.
class StartUp : public ParametersFixture {
protected:
    // Start-up works with relative paths such as output/info and airports/my_ORBX, so the scratch
    // folder has to be the working folder before anything of the program runs.
    void SetUp() override
    {
        // The folder is named after suite and test, for example
        // startup/StartUp.RealTrafficIsDetectedByItsJar, so two tests do not meet in one folder.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Has to be read before the working folder changes, because TearDown returns to it.
        m_home = fs::current_path();
        m_work = m_home / "startup" / (std::string(info->test_suite_name()) + "." + info->name());
        // A run that was aborted before TearDown leaves its files here, and checks that a file
        // does not exist would then fail. A missing folder is no error for remove_all.
        fs::remove_all(m_work);
        // Start-up takes this folder as the sign that it runs from its own program folder, and
        // without it stops with error 41.
        fs::create_directories(m_work / "docs");
        fs::create_directories(m_work / "input");
        fs::current_path(m_work);
        ParametersFixture::SetUp();
        fake::resetLiveries();
        fake::resetAirports();
        g_mainPhaseRuns = 0;
        seam::setMainPhaseRunner(&lf_countMainPhase);

        // Must be set before registry(true), which writes this path into the registry file.
        m_install = m_appData / "Lockheed Martin" / "Prepar3D v5";
        // The Scenery folder below the install path is what g_stockSceneryFolder is expected to
        // name after start-up.
        fs::create_directories(m_install / "Scenery");
        registry(true);
        ::setenv("TARNWICK_DOWNLOAD_BASE", server.baseUrl().c_str(), 1);
        // This version leads to no update, so start-up goes on. The update test replaces the reply
        // with 10.9.0.
        server.set("/release/version_P3D.json", {200, "10.8.2", HttpReply::Mode::Whole, 0});
        // The saved livery list of an earlier scan.
        fs::create_directories("output");
        // Without this file start-up scans the liveries even when SCAN_LIVERIES is false, and the
        // tests that switch the scan off would see one.
        writeFileBytes(g_liveriesScannedFile, "<liveries/>");
    }

    // Undoes SetUp in an order that matters: the variables go before the versions are read again,
    // and the scratch folder is left before it is deleted.
    void TearDown() override
    {
        ::unsetenv("TARNWICK_DOWNLOAD_BASE");
        ::unsetenv("TARNWICK_REGISTRY");
        // Runs after TARNWICK_REGISTRY is unset, so the versions no longer come from this test's
        // registry.json.
        gf_readInstalledVersions();
        seam::setMainPhaseRunner(nullptr);
        fake::resetLiveries();
        fake::resetAirports();
        // Start-up sets this flag once the database is read, and the restart test sets both flags
        // by hand. Left standing, they would carry over into the next test of the same process.
        g_dbaseRead = false;
        g_isRestart = false;
        ParametersFixture::TearDown();
        // The process must not stand in the folder that is removed next: some systems refuse the
        // removal, and others leave it with a working folder that no longer exists.
        fs::current_path(m_home);
        fs::remove_all(m_work);
    }

    // The registry holds Prepar3D v5 at m_install, or nothing.
    void registry(bool v5)
    {
        const fs::path file = m_appData / "registry.json";
        // In the raw string both backslashes of a pair reach the file, where JSON reads them as
        // one, giving SOFTWARE\Lockheed Martin\Prepar3D v5 as the key.
        writeFileBytes(file, v5 ? R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Lockheed Martin\\Prepar3D v5": {"SetupPath": ")"
                                      + m_install.string() + R"("}}})"
                                : std::string("{}"));
        ::setenv("TARNWICK_REGISTRY", file.c_str(), 1);
        // Follows the setenv, so that the versions are read from the file just written. A test can
        // therefore change the registry in the middle by calling registry() again.
        gf_readInstalledVersions();
    }

    // A parameters.xml of the current version with these settings ("key", "value").
    void parameters(const std::vector<std::pair<std::string, std::string>>& settings)
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<parameters>\n  <parameter name=\"PROGRAM_VERSION\" value=\"" +
                          g_programVersion.toString() + "\" />\n";
        // Keys and values go into the XML as they are, so they must not hold reserved characters
        // such as an ampersand or a double quote. A setting that is not listed is absent from the
        // file.
        for (const auto& [key, value] : settings) {
            xml += "  <parameter name=\"" + key + "\" value=\"" + value + "\" />\n";
        }
        xml += "</parameters>\n";
        writeParameters(xml);
    }

    // A fresh shell and default settings for the next case of a table.
    void nextCase()
    {
        // Files in the scratch folder, the registry and the records of the liveries and airports
        // fakes stay as they are. A caller that counts the calls of a fake has to reset that fake
        // itself.
        gf_resetSettings();
        FakeShell::instance().reset();
        // Set after the shell's reset, so that the counter is in place whatever that reset
        // touches.
        seam::setMainPhaseRunner(&lf_countMainPhase);
        g_mainPhaseRuns = 0;
    }

    // The thread function runs on the test's own thread, so its results are complete when it
    // returns and no test has to wait.
    void run()
    {
        lf_startUpTRWK();
        // Checked after every run, so the ways out by an error or a closing user have to count the
        // worker out just as the full run does.
        EXPECT_EQ(g_workerCount.load(), 0) << "the thread counted itself out";
    }

    std::string error() const { return FakeShell::instance().errorText(); }
    std::vector<ExitRequest> exits() const { return FakeShell::instance().exitRequests(); }
    // A control the shell does not know counts as disabled, so a false result alone does not prove
    // that the control exists.
    bool enabled(std::uint16_t id) const
    {
        const auto control = FakeShell::instance().control(id);
        return control && control->enabled;
    }
    // The status texts shown, in order.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> texts;
        for (const StatusEvent& event : FakeShell::instance().statusEvents()) texts.push_back(event.text);
        return texts;
    }
    // Compares whole texts, not parts: a status with one more word does not match.
    bool wasShown(const std::string& text) const
    {
        const std::vector<std::string> texts = shown();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // As a member it is constructed before SetUp asks for its base URL, and each test gets a new
    // one with an empty request list.
    LoopbackHttpServer server;
    fs::path m_home;
    fs::path m_work;
    fs::path m_install;
};

TEST_F(StartUp, AFirstRunWithoutParametersXmlScansEverythingAndReachesTheMainPhase)
{
    // Without a parameters file the built-in defaults decide, and those have both scans switched
    // on.
    fs::remove(parametersFile());
    // The missing list would force a scan on its own. Here the scan is on already, so the text
    // about the missing file must not appear.
    fs::remove(g_liveriesScannedFile);
    run();
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(exits().empty());
    EXPECT_EQ(g_mainPhaseRuns.load(), 1);

    // SetUp made only docs, input and output, so these folders must come from start-up itself.
    for (const char* folder : {"output/info", "output/errors", "airports/learned/stock", "airports/learned/simaddon",
                               "airports/learned/thirdparty", "airports/my_ORBX", "airports/my_thirdparty",
                               "input/my_regcodes"}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    EXPECT_EQ(server.requests().size(), 1u) << "the version file only";
    EXPECT_EQ(fake::liveries().readDbaseCalls, 1);
    EXPECT_TRUE(g_dbaseRead);
    EXPECT_EQ(fake::airports().readAirportsCalls, 1);

    // The defaults scan both, automatically; both settings are off afterwards, in the file too.
    ASSERT_EQ(fake::liveries().scanLiveriesCalls.size(), 1u);
    const auto& scan = fake::liveries().scanLiveriesCalls[0];
    EXPECT_TRUE(scan.scan);
    EXPECT_TRUE(scan.automatic);
    // An automatic scan gets no folder list; the lfolder parameters are passed in a manual one.
    EXPECT_TRUE(scan.folders.empty());
    ASSERT_EQ(fake::airports().scanAddonAirportsCalls.size(), 1u);
    EXPECT_TRUE(fake::airports().scanAddonAirportsCalls[0].first);
    EXPECT_EQ(valueInFile("SCAN_LIVERIES"), "false");
    EXPECT_EQ(valueInFile("SCAN_AIRPORTS"), "false");
    // The check boxes have to follow when start-up itself switches a setting off, not only after a
    // click.
    EXPECT_FALSE(FakeShell::instance().control(SCAN_LIVERIES.controlId)->checked);
    EXPECT_FALSE(FakeShell::instance().control(SCAN_AIRPORTS.controlId)->checked);

    EXPECT_EQ(valueInFile("PROGRAM_INSTALL_PATH"), m_work.string());
    EXPECT_EQ(valueInFile("SIM_INSTALL_PATH"), m_install.string()) << "taken from the registry";
    EXPECT_EQ(g_stockSceneryFolder, m_install / "Scenery");
    EXPECT_TRUE(logHas("P3Dv5detected"));
    EXPECT_TRUE(logHas("RealTraffic not detected at this PC"));
    EXPECT_FALSE(g_rtOnThisPc.load());
    EXPECT_TRUE(logContains("++++++++++++++++++++++++ liveries scan automatic starts ++++"));
    EXPECT_TRUE(logContains("airports scan automatic starts"));
    EXPECT_TRUE(wasShown("Scanning for liveries ..."));
    EXPECT_TRUE(wasShown("Scanning for addon airports ..."));
    EXPECT_FALSE(wasShown("File " + g_liveriesScannedFile.string() + " is gone, rescan liveries"))
        << "SCAN_LIVERIES was on already";

    // The controls of both groups.
    for (const GuiControl* on : std::initializer_list<const GuiControl*>{
             &CUSTOM_MAX_PARK, &AUTO_RANGE, &MAX_LIVE, &AUTO_RANGE_ABOVE_HEIGHT, &SCAN_LIVERIES, &MATCHING_DEPTH,
             &COLLISION_USER_GND, &ALL_INSTALL_PATH, &WEEK}) {
        EXPECT_TRUE(enabled(on->controlId)) << on->controlId;
    }
    for (const GuiControl* off : std::initializer_list<const GuiControl*>{
             &LEARN_SOFT, &LATERAL_RANGE, &g_unblockButton, &parking_percentage, &MAX_FIT_FL, &DESTINATION,
             &g_flushStaticButton}) {
        EXPECT_FALSE(enabled(off->controlId)) << off->controlId;
    }
    // Value and display differ on purpose here: 30 is kept while the disabled edit shows an empty
    // text.
    EXPECT_EQ(parking_percentage.value.load(), 30);
    EXPECT_EQ(FakeShell::instance().control(parking_percentage.controlId)->text, "");
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value.load(), 24.0F);
    EXPECT_EQ(FakeShell::instance().control(ALL_INSTALL_PATH.controlId)->text, m_install.string());
}

TEST_F(StartUp, ARestartSkipsTheUpdateCheckAndTheDatabase)
{
    // The saved install path is needed because the registry is emptied next; without it start-up
    // would stop with error 151.
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}, {"SIM_INSTALL_PATH", m_install.string()}});
    // With an empty registry, a lookup would leave its trace in the log. The missing log line thus
    // shows that the saved path was enough.
    registry(false);
    g_isRestart = true;
    // Together with g_isRestart this describes a program that has already read its database, so
    // neither a server request nor a database call may follow.
    g_dbaseRead = true;
    run();
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(fake::liveries().readDbaseCalls, 0);
    EXPECT_EQ(g_mainPhaseRuns.load(), 1);
    // The saved list is read, not scanned.
    ASSERT_EQ(fake::liveries().scanLiveriesCalls.size(), 1u);
    // The scan function is called in both situations. Its scan flag decides between searching the
    // folders and reading the saved list.
    EXPECT_FALSE(fake::liveries().scanLiveriesCalls[0].scan);
    EXPECT_TRUE(logContains("++++++++++++++++++++++++ liveries scan starts ++++"));
    EXPECT_TRUE(fake::airports().scanAddonAirportsCalls.empty());
    EXPECT_FALSE(logHas("P3D not detected?")) << "a saved install path reads no registry";
}

TEST_F(StartUp, ANewerVersionEndsTheStartUpWithItsInstaller)
{
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}});
    // The reply has the version on its first line and a checksum on the second. The checksum is
    // that of the installer inside the archive, not of the archive, hence the same text as in
    // addFile below.
    server.set("/release/version_P3D.json", {200, "10.9.0\nsha256: " + gf_sha256Hex("MZ installer"), HttpReply::Mode::Whole, 0});
    {
        // The inner block ends the writer's life before the archive is read back for the server's
        // reply.
        ZipWriter writer("setup.zip");
        ASSERT_TRUE(writer.addFile("setup.exe", "MZ installer"));
        ASSERT_TRUE(writer.commit());
    }
    // The version is part of the file name, so this path has to agree with the 10.9.0 in the
    // version reply.
    server.set("/release/setup_Tarnwick_P3D_d_v10.9.0.zip", {200, readFileBytes("setup.zip"), HttpReply::Mode::Whole, 0});
    run();
    // The archive's setup.exe is unpacked under another name, and the message gives its full path
    // because the user has to start it by hand.
    EXPECT_EQ(error(), "New version 10.9.0 available. Exit here, and run as administrator:   \"" +
                           (m_work / "install_new_version.exe").string() + "\"");
    EXPECT_TRUE(exits().empty()) << "a user error leaves the window open";
    EXPECT_EQ(readFileBytes("install_new_version.exe"), "MZ installer");
    // The update check comes before the database, so a start-up that ends here has read nothing
    // yet.
    EXPECT_EQ(fake::liveries().readDbaseCalls, 0);
    EXPECT_EQ(g_mainPhaseRuns.load(), 0);
}

TEST_F(StartUp, AFailedDatabaseDownloadEndsTheRunWithASystemError)
{
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}});
    // Makes the fake fetch the file from the loopback server, where no reply is set for it, so the
    // download fails.
    fake::liveries().readDbaseDownloads = true;  // the server has no dbase.zip
    run();
    EXPECT_EQ(error(), "lf_startUpTRWK: sys error 23: data base could not be read from on-line?");
    // Unlike the user errors in the other tests, a system error asks the shell to exit, with a
    // delay of 0.
    EXPECT_EQ(exits(), (std::vector<ExitRequest>{{ExitState::SYSTEM_ERROR, 0}}));
    EXPECT_FALSE(g_dbaseRead) << "read again at the next start-up";
    EXPECT_TRUE(logHas("===> downloading dbase failed?"));
    // The failed download must leave no file behind that a later start could take for the
    // database.
    EXPECT_FALSE(fs::exists("dbase.zip"));
    EXPECT_EQ(g_mainPhaseRuns.load(), 0);
    EXPECT_TRUE(fake::liveries().scanLiveriesCalls.empty());
}

TEST_F(StartUp, NoLiveriesStopsWithTheUserErrorOfItsScan)
{
    // An empty error means that the main phase is expected to run. SCAN_LIVERIES goes off only
    // after a scan that found something: "manual finds none" reaches the main phase but keeps the
    // setting at true, so the next start scans again.
    struct Case {
        const char* name;
        const char* automatic;
        const char* lfolder;
        bool found;
        const char* error;  // "" none
        const char* scanSetting;
    };
    const Case cases[] = {
        {"automatic finds none", "true", "", false,
         "43: Automatic scan has not found any liveries, switch off automatic and set lfolder parameter(-s), Manual 5.1",
         "true"},
        {"manual without folders", "false", "", true,
         "48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)", "true"},
        {"manual finds none", "false", "/liveries/one", false, "", "true"},
        {"manual finds some", "false", "/liveries/one", true, "", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        // Clears the recorded calls too; otherwise the second case with a folder would count two
        // scans instead of one.
        fake::resetLiveries();
        // The folder sits in lfolder4 with no other lfolder given. The list passed on still has
        // just one entry, so empty places are left out.
        parameters({{"SCAN_LIVERIES", "true"}, {"LIG_AUTOMATIC", c.automatic}, {"SCAN_AIRPORTS", "false"},
                    {"lfolder4", c.lfolder}, {"SIM_INSTALL_PATH", m_install.string()}});
        fake::liveries().scanLiveriesResult = c.found;
        run();
        EXPECT_EQ(error(), c.error);
        // The first character is the terminator for an empty text, so cases without an error
        // expect 1 run and those with one expect 0.
        EXPECT_EQ(g_mainPhaseRuns.load(), *c.error ? 0 : 1);
        EXPECT_EQ(valueInFile("SCAN_LIVERIES"), c.scanSetting);
        EXPECT_TRUE(exits().empty());
        if (*c.lfolder) {
            ASSERT_EQ(fake::liveries().scanLiveriesCalls.size(), 1u);
            EXPECT_EQ(fake::liveries().scanLiveriesCalls[0].folders, std::vector<std::string>{c.lfolder});
        }
    }
}

TEST_F(StartUp, AMissingLiveryListIsScannedAgain)
{
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}, {"SIM_INSTALL_PATH", m_install.string()},
                {"LIG_AUTOMATIC", "false"}, {"LIG_PRIORITIZE", "true"}, {"lfolder0", "/liveries"}});
    // SCAN_LIVERIES is false in the settings, so the missing file is the only reason for the scan
    // that follows.
    fs::remove(g_liveriesScannedFile);
    run();
    const std::string gone = "File " + g_liveriesScannedFile.string() + " is gone, rescan liveries";
    EXPECT_TRUE(wasShown(gone));
    EXPECT_TRUE(logHas(gone));
    EXPECT_TRUE(wasShown("Scanning prioritized for liveries ..."));
    ASSERT_EQ(fake::liveries().scanLiveriesCalls.size(), 1u);
    EXPECT_TRUE(fake::liveries().scanLiveriesCalls[0].scan);
    EXPECT_TRUE(fake::liveries().scanLiveriesCalls[0].prioritize);
    EXPECT_EQ(valueInFile("SCAN_LIVERIES"), "false") << "off again after the successful scan";
}

TEST_F(StartUp, NoSimulatorInstalledStopsUnlessAFolderIsSet)
{
    // Replaces the registry of SetUp, and the parameters name no install path either, so start-up
    // has no source left for one.
    registry(false);
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}});
    run();
    EXPECT_EQ(error(), "151: No P3D install path detected, type full Install Path above, and press Enter");
    EXPECT_TRUE(logHas("P3D not detected?"));
    EXPECT_EQ(g_mainPhaseRuns.load(), 0);
    EXPECT_EQ(fake::airports().readAirportsCalls, 0);
    EXPECT_TRUE(exits().empty());

    // The registry is still empty. Only lfolder2 is new, so it alone makes the difference between
    // stopping and going on.
    nextCase();
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}, {"lfolder2", "/liveries"}});
    run();
    EXPECT_EQ(error(), "");
    EXPECT_EQ(g_mainPhaseRuns.load(), 1) << "goes on without an install path";
    // Without an install path there is no stock scenery to point to, so the folder must be empty
    // and not a path made from an empty base.
    EXPECT_TRUE(g_stockSceneryFolder.empty());
}

TEST_F(StartUp, RealTrafficIsDetectedByItsJar)
{
    parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}, {"SIM_INSTALL_PATH", m_install.string()}});
    fs::create_directories(m_appData / "InsideSystems");
    // Three bytes are enough, which shows that the file's presence counts and not its content.
    writeFileBytes(m_appData / "InsideSystems" / "RealTraffic.jar", "jar");
    run();
    EXPECT_TRUE(g_rtOnThisPc.load());
    EXPECT_TRUE(logHas("RealTraffic detected at this PC"));
}

TEST_F(StartUp, TheAirportsScanEmptiesItsFoldersAndChecksTheStockScenery)
{
    // A case with an error must stop before the scan and keep SCAN_AIRPORTS at true. A case
    // without one switches it off, even when the scan finds nothing.
    struct Case {
        const char* name;
        const char* automatic;
        std::string afolder;
        bool found;
        const char* error;
    };
    // The stock case names Scenery/World, a folder below the stock scenery, so the check has to
    // cover subfolders and not just an equal path.
    const Case cases[] = {
        {"manual", "false", "/addons/airports", true, ""},
        {"manual finds none", "false", "/addons/airports", false, ""},
        {"no folder", "false", "", true, "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1"},
        {"stock folder", "false", (m_install / "Scenery" / "World").string(), true,
         "42: parameter afolder0 points to stock airports instead of add-on airports!"},
        {"automatic", "true", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        fake::resetAirports();
        parameters({{"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "true"}, {"AFG_AUTOMATIC", c.automatic},
                    {"afolder0", c.afolder}, {"SIM_INSTALL_PATH", m_install.string()}});
        fs::create_directories("airports/my_ORBX");
        // A leftover of an earlier scan. If it survived, my_ORBX would hold two files and the
        // count of 1 below would fail.
        writeFileBytes("airports/my_ORBX/OLD1.txt", "old");
        fake::airports().scanAddonAirportsResult = c.found;
        // The hook runs inside the fake's call, the one moment at which the folder is already
        // emptied and not yet filled. After run() that order could no longer be seen.
        fake::airports().onShellCall = [](const std::string& call) {
            if (call != "gf_scanAddonAirports") return;
            EXPECT_FALSE(fs::exists("airports/my_ORBX/OLD1.txt")) << "emptied before the scan";
            // One file here and two in my_thirdparty give the counts 1 and 2 checked below, so
            // start-up must count after the scan.
            writeFileBytes("airports/my_ORBX/EGLL.txt", "link");
            writeFileBytes("airports/my_thirdparty/KJFK.txt", "link");
            writeFileBytes("airports/my_thirdparty/KBOS.txt", "link");
        };
        run();
        EXPECT_EQ(error(), c.error);
        if (*c.error) {
            EXPECT_EQ(valueInFile("SCAN_AIRPORTS"), "true");
            EXPECT_TRUE(fake::airports().scanAddonAirportsCalls.empty());
            continue;
        }
        EXPECT_EQ(valueInFile("SCAN_AIRPORTS"), "false") << "off after every scan";
        // Compares two truth values, so the warning has to appear when nothing was found and has
        // to be missing otherwise.
        EXPECT_EQ(wasShown("Warning: Scan has not found any add-on airports"), !c.found);
        EXPECT_EQ(g_simaddonCount.load(), 1);
        EXPECT_EQ(g_thirdpartyCount.load(), 2);
        EXPECT_EQ(g_mainPhaseRuns.load(), 1);
    }
}

TEST_F(StartUp, ClosingDuringTheLiveriesScanEndsWithoutTheMainPhase)
{
    parameters({{"SCAN_LIVERIES", "true"}, {"SCAN_AIRPORTS", "true"}, {"SIM_INSTALL_PATH", m_install.string()}});
    // Sets the flag while the scan is running, as a user closing the window in the middle of it
    // would.
    fake::liveries().onStartUpCall = [](const std::string& call) {
        if (call == "gf_scanLiveries") g_userClosed = true;
    };
    run();
    EXPECT_EQ(g_mainPhaseRuns.load(), 0);
    // SCAN_AIRPORTS is on, so this scan would have followed had start-up not looked at the flag
    // after the liveries.
    EXPECT_TRUE(fake::airports().scanAddonAirportsCalls.empty());
    EXPECT_TRUE(exits().empty()) << "the exit already under way ends the program";
}

TEST_F(StartUp, WithoutTheDocsFolderNothingElseRuns)
{
    fs::remove_all("docs");
    run();
    EXPECT_EQ(error(), "41: Tarnwick_P3D must be run from the Tarnwick_P3D folder!");
    EXPECT_TRUE(exits().empty());
    // The folder check comes before start-up creates its own folders, so a start in the wrong
    // place leaves no output there.
    EXPECT_FALSE(fs::exists("output/info"));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vrx::testing
