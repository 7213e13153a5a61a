// The airports scan driver: folders walked, one task per airport file, the scan log, the copies of
// generated stand files into TBLO, files cut short, and an exit during the scan.
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An archived stock file on the download server, suitable for offline learning or not.
void serveStockFile(const fs::path& server, const std::string& icao, bool suitable)
{
    // The flag changes Qf_real alone, to 40 or -1; the other two parameters are the same in both
    // kinds of file.
    testing::writeText(server / "P3D" / "archive" / "stock" / (icao + ".xml"),
                       fmt::format("<?xml version=\"1.0\"?>\n<parameters>\n"
                                   "\t<parameter name=\"Qf_real\" value=\"{}\" />\n"
                                   "\t<parameter name=\"Qf_soft\" value=\"-1\" />\n"
                                   "\t<parameter name=\"WEEK\" value=\"{}\" />\n</parameters>\n",
                                   suitable ? 40 : -1, 12));
}

// Gives each test its own download server, a folder reached through a file URL, and a fixed thread
// count of 2. Both are process-wide, so they are undone after the test.
class AirportsScan : public testing::ScanFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the download address set below is the one in force during
        // the test.
        ScanFixture::SetUp();
        m_server = root() / "server";
        fs::create_directories(m_server);
        setenv("TARNWICK_DOWNLOAD_BASE", ("file://" + m_server.string() + "/").c_str(), 1);
        m_threads = g_hardwareThreads;
        g_hardwareThreads = 2;
    }
    // Undoes the changes in reverse order, the base fixture last.
    void TearDown() override
    {
        g_hardwareThreads = m_threads;
        unsetenv("TARNWICK_DOWNLOAD_BASE");
        ScanFixture::TearDown();
    }
    fs::path m_server;
    // The thread count found at set-up, kept to be put back.
    std::int32_t m_threads = 1;
};

TEST_F(AirportsScan, AnEmptyFolderListWritesAnEmptyLogAndStillRunsTheTbloSteps)
{
    // Leftovers of an earlier scan: the log has to be overwritten with an empty one and the TBLO
    // folder has to disappear, even though there is no folder to scan.
    testing::writeText(g_airportsScanLogFile, "old\r\n");
    fs::create_directories(gf_tbloPath() / "old");
    EXPECT_FALSE(gf_scanAddonAirports(false, {}));
    EXPECT_TRUE(fs::exists(g_airportsScanLogFile));
    EXPECT_EQ(testing::readText(g_airportsScanLogFile), "");
    EXPECT_TRUE(logHas(g_airportsScanLogFile.string() + " written"));
    EXPECT_FALSE(fs::exists(gf_tbloPath()));
    EXPECT_EQ(g_tbloCount, 0);
    EXPECT_TRUE(g_simaddonFilesDone);
    // With no stand files in either add-on folder there is nothing to report as done.
    EXPECT_FALSE(logContains("All your"));
    EXPECT_FALSE(logHas("Airports scan successful"));
    // The result is what earlier scans of the process produced.
    g_scanProducedOutput = true;
    EXPECT_TRUE(gf_scanAddonAirports(false, {}));
    EXPECT_TRUE(logHas("Airports scan successful"));
}

TEST_F(AirportsScan, TheTbloFolderIsUnderTheProgramsFolder)
{
    // Without an install path the working folder is the base; once PROGRAM_INSTALL_PATH is set, it
    // takes over.
    EXPECT_EQ(gf_tbloPath(), fs::current_path() / "TBLO");
    PROGRAM_INSTALL_PATH.value = (root() / "program").string();
    EXPECT_EQ(gf_tbloPath(), root() / "program" / "TBLO");
    // The setting is global, so it is emptied again.
    PROGRAM_INSTALL_PATH.value = "";
}

TEST_F(AirportsScan, GeneratedFilesThatNeedOfflineLearningAreCopiedToTblo)
{
    struct File {
        fs::path folder;
        std::string icao;
        bool suitable;
        bool linked;
    };
    // Covers the four combinations of suitable and linked over the two folders. Four entries are
    // suitable, EGKK, EGLL, EDDF and LFPG, which gives the expected g_tbloCount of 4.
    const std::vector<File> files = {
        {g_myOrbxFolder, "EGKK", true, false},       {g_myOrbxFolder, "EGLL", true, true},
        {g_myOrbxFolder, "EGCC", false, false},      {g_myThirdpartyFolder, "EHAM", false, false},
        {g_myThirdpartyFolder, "EDDF", true, true},  {g_myThirdpartyFolder, "LFPG", true, false},
        {g_myThirdpartyFolder, "KJFK", false, true},
    };
    for (const File& f : files) {
        testing::writeText(f.folder / (f.icao + ".xml"), "<parkpositions />");
        // A text file of the same name beside the XML file is what makes the airport a linked one.
        if (f.linked) testing::writeText(f.folder / (f.icao + ".txt"), "archive/x.xml\r\n");
        serveStockFile(m_server, f.icao, f.suitable);
    }
    // False despite the four copies: no add-on folder was scanned, and copying to TBLO does not
    // count as output of the scan.
    EXPECT_FALSE(gf_scanAddonAirports(false, {}));
    const fs::path tblo = gf_tbloPath();
    for (const File& f : files) {
        EXPECT_EQ(fs::exists(tblo / (f.icao + ".xml")), f.suitable) << f.icao;
        // A copied file that is also linked leaves its add-on folder; the link stays.
        EXPECT_EQ(fs::exists(f.folder / (f.icao + ".xml")), !(f.suitable && f.linked)) << f.icao;
        EXPECT_EQ(fs::exists(f.folder / (f.icao + ".txt")), f.linked) << f.icao;
        if (f.suitable) {
            EXPECT_TRUE(logHas(fmt::format("{} copied to {}", f.icao, (tblo / (f.icao + ".xml")).string())));
        }
    }
    EXPECT_EQ(g_tbloCount, 4);
    EXPECT_TRUE(g_simaddonFilesDone);  // EGCC needs no learning, the other two were copied
    // The expected line ends in a backslash and the letter n as two characters, not in a line
    // break.
    const std::string zip = fmt::format("===> zip folder \"{}\", and mail to \"{}\" please!\\n", tblo.string(),
                                        g_supportMailAddress);
    const auto lines = logLines();
    // Two lines, matching the two add-on folders that both had files copied.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), zip), 2);
    EXPECT_FALSE(logContains("All your"));
}

TEST_F(AirportsScan, NothingToLearnRemovesTbloAndSaysSo)
{
    testing::writeText(g_myOrbxFolder / "EGKK.xml", "<parkpositions />");
    testing::writeText(g_myOrbxFolder / "EGLL.xml", "<parkpositions />");
    for (const std::string icao : {"EHAM", "EDDF", "LFPG"}) {
        testing::writeText(g_myThirdpartyFolder / (icao + ".xml"), "<parkpositions />");
        serveStockFile(m_server, icao, false);
    }
    // Only the ORBX airports are suitable in the first pass, so the third party message and the
    // zip request appear together.
    serveStockFile(m_server, "EGKK", true);
    serveStockFile(m_server, "EGLL", true);
    gf_scanAddonAirports(false, {});
    EXPECT_EQ(g_tbloCount, 2);
    EXPECT_TRUE(fs::exists(gf_tbloPath() / "EGKK.xml"));
    EXPECT_TRUE(logHas("All your third party airports are done, no off line learning needed."));
    EXPECT_TRUE(logContains("zip folder"));

    // The second pass finds both ORBX files again, because unlinked files stay in their folder
    // when copied. Now neither is suitable: EGKK has no archived file any more and that of EGLL is
    // overwritten.
    resetScanState();
    fs::remove(m_server / "P3D" / "archive" / "stock" / "EGKK.xml");  // no archived file: not suitable
    serveStockFile(m_server, "EGLL", false);
    gf_scanAddonAirports(false, {});
    EXPECT_EQ(g_tbloCount, 0);
    // The copies of the first pass must not survive a scan that finds nothing to learn.
    EXPECT_FALSE(fs::exists(gf_tbloPath()));
    EXPECT_TRUE(logHas("All your ORBX airports are done, no off line learning needed."));
    EXPECT_TRUE(logHas("===> EGKK Not suitable for offline learning"));
}

TEST_F(AirportsScan, FoldersAreWalkedWithOneTaskPerAirportFile)
{
    const fs::path addons = root() / "Addon Scenery";
    // The tree holds one plain case, one file under a statics folder that is to be left out, and
    // one file with an upper case extension that holds two airports.
    bgl::writeFile(addons / "EDDM" / "scenery" / "AP_EDDM.bgl", {testing::airportWith("EDDM", 3)});
    bgl::writeFile(addons / "EDDM" / "scenery" / "statics" / "AP_EDDX.bgl", {testing::airportWith("EDDX", 3)});
    bgl::writeFile(addons / "EDDN" / "AP_EDDN.BGL", {testing::airportWith("EDDN", 2), testing::airportWith("EDDP", 1)});
    testing::writeText(addons / "EDDN" / "readme.txt", "not scenery");
    std::vector<std::string> started;
    // The observer captures nothing, so it reaches the local vector through this static pointer.
    static std::vector<std::string>* s_started = nullptr;
    s_started = &started;
    seam::setScanTaskObserver([](const fs::path& path) { s_started->push_back(path.filename().string()); });
    EXPECT_TRUE(gf_scanAddonAirports(false, {addons.string(), (root() / "missing").string()}));
    // Two tasks for three airports, as EDDN and EDDP share a file. The order is left open because
    // a directory walk does not guarantee one.
    EXPECT_THAT(started, ::testing::UnorderedElementsAre("AP_EDDM.bgl", "AP_EDDN.BGL"));
    // Zero right after the call shows that the scan returns only when its tasks have ended.
    EXPECT_EQ(g_runningTasks, 0);
    for (const std::string icao : {"EDDM", "EDDN", "EDDP"}) EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / (icao + ".xml"))) << icao;
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "EDDX.xml"));
    const auto log = testing::fileLines(g_airportsScanLogFile);
    EXPECT_EQ(log.front(), "Scanning for addon airports in " + addons.string());
    EXPECT_THAT(log, Contains("Generated EDDP.xml: 1 position"));
    EXPECT_THAT(scanLog(), IsEmpty());  // emptied once written
    EXPECT_TRUE(logHas((root() / "missing").string() + " does not exist, skipped!"));
    EXPECT_TRUE(logHas("Airports scan successful"));
}

TEST_F(AirportsScan, ATruncatedFileAmongGoodOnesEndsOnlyItsOwnTask)
{
    const fs::path addons = root() / "addons";
    for (int i = 0; i < 6; ++i) {
        bgl::writeFile(addons / fmt::format("AP_{}.bgl", i), {testing::airportWith(fmt::format("EDD{}", static_cast<char>('A' + i)), 4)});
    }
    // LOWS is the second airport of the file, so cutting the last 30 bytes damages it and leaves
    // LOWW complete.
    const std::string bytes = bgl::fileBytes({testing::airportWith("LOWW", 4), testing::airportWith("LOWS", 4)});
    testing::writeText(addons / "AP_cut.bgl", bytes.substr(0, bytes.size() - 30));
    EXPECT_TRUE(gf_scanAddonAirports(false, {addons.string()}));
    EXPECT_EQ(g_runningTasks, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / fmt::format("EDD{}.xml", static_cast<char>('A' + i))));
    }
    EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / "LOWW.xml"));  // decoded before the cut
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "LOWS.xml"));
    // Exactly one abort line is expected: the damaged file is reported once and the six good ones
    // not at all.
    int aborts = 0;
    for (const auto& line : testing::fileLines(g_airportsScanLogFile)) aborts += line.starts_with("===>  airports search");
    EXPECT_EQ(aborts, 1);
    EXPECT_TRUE(logHas("===> Exception in lf_toParkingPositions: " + (addons / "AP_cut.bgl").string()));
}

TEST_F(AirportsScan, AnExitDuringTheWalkStartsNoFurtherTaskAndAwaitsTheStartedOnes)
{
    const fs::path addons = root() / "addons";
    for (int i = 0; i < 8; ++i) bgl::writeFile(addons / fmt::format("AP_{}.bgl", i), {testing::airportWith(fmt::format("LIR{}", static_cast<char>('A' + i)), 30)});
    static int s_started = 0;
    // A static keeps its value if the test is repeated in the same process, so it is set back
    // here.
    s_started = 0;
    // The exit is requested from within the third start, so that task counts as started and still
    // has to finish.
    seam::setScanTaskObserver([](const fs::path&) {
        if (++s_started == 3) g_exitRequested = true;
    });
    // The same folder is given twice, which would make 16 starts; stopping at 3 shows that the
    // second folder is not begun either.
    gf_scanAddonAirports(false, {addons.string(), addons.string()});
    EXPECT_EQ(s_started, 3);
    EXPECT_EQ(g_runningTasks, 0);
    EXPECT_EQ(gf_countFiles(g_myThirdpartyFolder), 3);  // every started task finished its file
    const auto log = testing::fileLines(g_airportsScanLogFile);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Generated"); }), 3);
}

TEST_F(AirportsScan, AFolderThatCannotBeWalkedIsReported)
{
    // Called directly because gf_scanAddonAirports skips a folder that does not exist before
    // walking it.
    lf_scanFolderForAirports((root() / "gone").string());
    // An assertion that ends the test, since the next check reads the second entry. Only the start
    // of that entry is compared, as the reason after it is not fixed here.
    ASSERT_EQ(scanLog().size(), 2u);
    EXPECT_TRUE(scanLog()[1].starts_with("===>  airports search in folder " + (root() / "gone").string()
                                         + " aborted because of iterator problem: "));
}

TEST_F(AirportsScan, AScanLogThatCannotBeWrittenIsWarned)
{
    // A folder with something in it at the log's own path can be neither removed like a file nor
    // opened for writing, so both steps fail and each leaves its warning.
    fs::create_directories(g_airportsScanLogFile / "in the way");
    gf_scanAddonAirports(false, {});
    EXPECT_TRUE(logHas("problems with removing previous files (maybe still open?)"));
    EXPECT_TRUE(logHas("===> " + g_airportsScanLogFile.string() + " could not be written"));
    EXPECT_FALSE(logHas(g_airportsScanLogFile.string() + " written"));
}

}  // namespace
}  // namespace vrx
