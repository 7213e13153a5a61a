// The livery scan reports: removed at a scan's start, written byte for byte with their summary
// lines, and the no-match list in Log.txt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan_fixture.h"
#include "traffic/traffic.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ScanReports : public ScanFixture {
protected:
    // g_noMatchSet is not among the collections ScanFixture empties by name, and a test here turns
    // LOG off, so both are put back. The whole output folder goes as well, because a report left
    // behind would spoil the checks that a file does not exist. ScanFixture::SetUp makes the info
    // folder again for the next test.
    void TearDown() override
    {
        g_noMatchSet.clear();
        LOG.value = true;
        fs::remove_all(g_outputFolder);
        ScanFixture::TearDown();
    }
    // Each line followed by CR LF, as the files are on Windows.
    static std::string crlf(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }
    // The nine paths are copied at the first call and kept for the rest of the process, so the
    // report paths must not change between tests. The conversions file is left out because
    // lf_deleteScanReports is expected to keep it.
    static const std::vector<fs::path>& oldReports()
    {
        static const std::vector<fs::path> files = {
            g_noFltsimReportFile,         g_skippedOnPriorityReportFile, g_liveriesScannedFile,
            g_inlineRegcodesReportFile,   g_invalidAirlineCodesReportFile, g_invalidAircraftCodesReportFile,
            g_fixesReportFile,            g_invalidCfgFilesReportFile,   g_incompleteSectionsReportFile};
        return files;
    }
    static void makeOldReports()
    {
        // ScanFixture::SetUp makes only the info and input folders, so the errors folder has to be
        // made before files can go into it.
        fs::create_directories(g_outputErrorsFolder);
        for (const fs::path& file : oldReports()) writeFileBytes(file, "old\r\n");
        // This text differs from that of the other files, so a test can tell that the file was
        // neither removed nor rewritten.
        writeFileBytes(g_airlineModelConversionsFile, "earlier conversions\r\n");
    }
};

// Runs the two halves of a scan with nothing found in between. The deletion has to take the nine
// files and the emptied errors folder, and the writing may then add log lines but no report files.
TEST_F(ScanReports, AScanWithoutFindings)
{
    makeOldReports();
    lf_deleteScanReports();
    for (const fs::path& file : oldReports()) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(g_outputErrorsFolder));
    EXPECT_EQ(readFileBytes(g_airlineModelConversionsFile), "earlier conversions\r\n");  // only a scan with corrections replaces it
    lf_writeScanReports();
    // Both headings appear even with nothing to list: "No errors" stands in place of "Errors:",
    // and "Information:" has no lines after it.
    EXPECT_THAT(logLines(), ElementsAre("", "No errors", "", "Information:"));
    EXPECT_FALSE(fs::exists(g_outputErrorsFolder));
    EXPECT_FALSE(fs::exists(g_noFltsimReportFile));
    EXPECT_FALSE(fs::exists(g_skippedOnPriorityReportFile));
}

TEST_F(ScanReports, EveryReportByteForByte)
{
    // The findings are given out of text order, here FOO before BAR, so that the file shows
    // whether its report was sorted.
    g_invalidAirlineCodes = {"FOO          in /ai/b/aircraft.cfg [fltsim.1]", "BAR          in /ai/a/aircraft.cfg [fltsim.0]"};
    g_invalidAircraftCodes = {"Concorde         in /ai/c/aircraft.cfg"};
    // Counting down puts f9 and g9 first. The fixes have to stay in that order in their file,
    // while the cfg messages have to come out from g0 to g9. With one digit, text order and number
    // order are the same.
    for (int i = 9; i >= 0; --i) {
        g_codeFixes.push_back("Model fix: B737-800 found in /ai/f" + std::to_string(i) + "/aircraft.cfg changed into B738");
        g_invalidCfgFiles.push_back("/ai/g" + std::to_string(i) + "/aircraft.cfg contains a [fltsim.] section without a number");
    }
    g_incompleteSections = {"/ai/z [fltsim.0] misses title", "/ai/y [fltsim.2] empty atc_parking_codes="};
    g_noFltsimFiles = {"/ai/texture/aircraft.cfg", "/ai/effects/aircraft.cfg"};
    // The title is padded to 80 columns: "Boeing 737-800 Eurowings" has 24 characters, so 56
    // blanks follow before the separating one.
    g_airlineModelConversions = {fmt::format("{:80} {} airl {} => {}", "Boeing 737-800 Eurowings", "D-ABCD", "EWG", "DLH"),
                                 fmt::format("{:80} {} cargo {} => {}", "Boeing 747-400F Lufthansa Cargo", "D-ABYA", "false", "true")};
    g_skippedOnPriority = {"DLH B738 \"Boeing 737-800 Lufthansa 2\"", "AAL B738 \"Boeing 737-800 American\""};
    // Copies taken before the call, because the writer sorts some collections in place. Comparing
    // the files with the globals afterwards would hide a change of order.
    const std::vector<std::string> fixes = g_codeFixes;
    const std::vector<std::string> conversions = g_airlineModelConversions;

    lf_writeScanReports();

    EXPECT_EQ(readFileBytes(g_invalidAirlineCodesReportFile),
              crlf({"BAR          in /ai/a/aircraft.cfg [fltsim.0]", "FOO          in /ai/b/aircraft.cfg [fltsim.1]"}));
    EXPECT_EQ(readFileBytes(g_invalidAircraftCodesReportFile), crlf({"Concorde         in /ai/c/aircraft.cfg"}));
    EXPECT_EQ(readFileBytes(g_fixesReportFile), crlf(fixes));  // as collected
    std::vector<std::string> cfgSorted;
    for (int i = 0; i < 10; ++i) cfgSorted.push_back("/ai/g" + std::to_string(i) + "/aircraft.cfg contains a [fltsim.] section without a number");
    EXPECT_EQ(readFileBytes(g_invalidCfgFilesReportFile), crlf(cfgSorted));
    EXPECT_EQ(readFileBytes(g_incompleteSectionsReportFile),
              crlf({"/ai/y [fltsim.2] empty atc_parking_codes=", "/ai/z [fltsim.0] misses title"}));
    EXPECT_EQ(readFileBytes(g_noFltsimReportFile), crlf({"/ai/effects/aircraft.cfg", "/ai/texture/aircraft.cfg"}));
    EXPECT_EQ(readFileBytes(g_airlineModelConversionsFile), crlf(conversions));
    EXPECT_EQ(readFileBytes(g_skippedOnPriorityReportFile),
              crlf({"AAL B738 \"Boeing 737-800 American\"", "DLH B738 \"Boeing 737-800 Lufthansa 2\""}));
    // The whole log is compared, so the order of the blocks, the blank lines between them and the
    // file names are all fixed here. The count picks the word: 2 gives "codes" and 1 gives "code".
    // A changed message or report name has to be changed in this list too.
    EXPECT_THAT(logLines(),
                ElementsAre("", "Errors:", "2 invalid airline codes, see output\\errors\\InvalidAirlineCodes.txt",
                            "1 invalid model code, see output\\errors\\InvalidAircraftCodes.txt",
                            "10 code fixes, see output\\errors\\Fixes.txt",
                            "10 invalid aircraft.cfg files, see output\\errors\\InvalidAircraftCfgFiles.txt",
                            "2 incomplete [fltsim.x] sections, see output\\errors\\IncompleFltsimSections.txt", "",
                            "Information:", "2 empty aircraft.cfg files, see output\\info\\AircraftCfgWithNoFltsimSection.txt",
                            "2 liveries updated with real live data from dbase, see output\\info\\AirlineModelConversions.txt",
                            "2 liveries skipped on priority, see output\\info\\LiveriesSkippedOnPriority.txt"));
    // The collections stay for the driver to empty; the list collections are sorted in place.
    EXPECT_EQ(g_invalidAirlineCodes.front(), "BAR          in /ai/a/aircraft.cfg [fltsim.0]");
    // The fixes are the exception to the sorting, so the collection must still equal the copy
    // taken before the call.
    EXPECT_EQ(g_codeFixes, fixes);
}

// With a count of one, the expected word is the plural without its final s, hence "liverie" here.
// The log text is matched as it stands.
TEST_F(ScanReports, SingularSummaries)
{
    g_invalidAirlineCodes = {"FOO          in /ai/aircraft.cfg [fltsim.0]"};
    g_skippedOnPriority = {"DLH B738 \"Boeing 737-800 Lufthansa\""};
    lf_writeScanReports();
    EXPECT_TRUE(logHas("1 invalid airline code, see output\\errors\\InvalidAirlineCodes.txt"));
    EXPECT_TRUE(logHas("1 liverie skipped on priority, see output\\info\\LiveriesSkippedOnPriority.txt"));
    EXPECT_FALSE(fs::exists(g_fixesReportFile));
}

// A file the program did not write keeps the errors folder from being empty. The old reports still
// have to go, with one log line about the problem, and the next write has to work in the folder
// that stayed without touching the user's file.
TEST_F(ScanReports, AForeignFileInTheErrorsFolder)
{
    makeOldReports();
    writeFileBytes(g_outputErrorsFolder / "mine.txt", "user notes");
    lf_deleteScanReports();
    for (const fs::path& file : oldReports()) EXPECT_FALSE(fs::exists(file)) << file;
    // The rest of the line varies, so only its start is matched, and the count shows that one
    // problem is logged once and not for each report.
    EXPECT_EQ(logStartingWith("problems with removing previous files: ").size(), 1u);
    g_incompleteSections = {"/ai [fltsim.0] misses title"};
    lf_writeScanReports();
    EXPECT_EQ(readFileBytes(g_incompleteSectionsReportFile), crlf({"/ai [fltsim.0] misses title"}));
    EXPECT_EQ(readFileBytes(g_outputErrorsFolder / "mine.txt"), "user notes");
}

TEST_F(ScanReports, AFailedWriteIsReportedOnce)
{
    fs::remove_all(g_outputFolder);  // output\errors cannot be made below a missing output
    g_invalidAirlineCodes = {"FOO          in /ai/aircraft.cfg [fltsim.0]"};
    // A finding for the information part, which comes after the errors part. That its heading is
    // missing from the log shows that the first failure ends the writing.
    g_noFltsimFiles = {"/ai/aircraft.cfg"};
    lf_writeScanReports();
    const auto warnings = logStartingWith("===> writing the livery scan reports failed: ");
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(logHas("Information:"));  // the reports after the failure are not written
}

TEST_F(ScanReports, NoMatchList)
{
    // Given with DLH first, but expected in the log with BAW first.
    g_noMatchSet = {"DLH B738 D-ABCD", "BAW A320 G-EUUA"};
    gf_logNoMatchFound();
    EXPECT_THAT(logLines(), ElementsAre("", "No match found for: ", "BAW A320 G-EUUA", "DLH B738 D-ABCD", ""));
    // Logging the list does not empty it. Both entries are still there for the call with LOG off
    // below.
    EXPECT_EQ(g_noMatchSet.size(), 2u);

    // Closing and opening the log starts it empty, so the last check sees only what the two calls
    // below write.
    gf_closeLog();
    gf_openLog();
    // The two ways to get no output are tried one after the other: entries with LOG off, then LOG
    // on without entries. Neither may write even the heading.
    LOG.value = false;
    gf_logNoMatchFound();
    LOG.value = true;
    g_noMatchSet.clear();
    gf_logNoMatchFound();
    EXPECT_THAT(logLines(), IsEmpty());
}

}  // namespace
}  // namespace vrx::testing
