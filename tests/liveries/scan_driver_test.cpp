// The livery scan driver: the folder list and its priorities, the database applied, the skip on
// priority, nothing found, an exit during the scan, and a whole scan to the saved list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <pugixml.hpp>

#include "app/app.h"
#include "scan_fixture.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for scans over folders made under root(). It resets the registration database and the
// exit request, which are global: a request left on would end the scan of a later test.
// liveryFolder() writes aircraft to be scanned, while livery() makes a record directly for tests
// that need no files.
class ScanDriver : public ScanFixture {
protected:
    void SetUp() override
    {
        ScanFixture::SetUp();
        // No download reaches a server: the registration list is not found.
        ::setenv("TARNWICK_DOWNLOAD_BASE", ("file://" + (root() / "server").string() + "/").c_str(), 1);
        g_dbase.clear();
    }
    void TearDown() override
    {
        ::unsetenv("TARNWICK_DOWNLOAD_BASE");
        g_exitRequested = false;
        g_dbase.clear();
        ScanFixture::TearDown();
    }
    // A livery folder with one aircraft per entry of `liveries` (airline, type), each with a unique title.
    fs::path liveryFolder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& liveries)
    {
        // The counter is part of the title and of the aircraft's folder name, so equal pairs still
        // get different titles. liveryFolder("a", {{"DLH", "B738"}, {"KLM", "E190"}}) gives "a
        // B738 DLH 0" and "a E190 KLM 1"; later tests compare these texts, so a change of the
        // format has to be made there too.
        const fs::path folder = root() / name;
        int n = 0;
        for (const auto& [airline, type] : liveries) {
            AircraftSpec spec;
            spec.atcModel = type;
            FltsimSpec section;
            section.title = fmt::format("{} {} {} {}", name, type, airline, n);
            section.parkingCodes = airline;
            section.sim = type;
            spec.sections = {section};
            writeAircraft(folder / ("aircraft" + std::to_string(n++)), spec);
        }
        // Needed for an empty list, where no aircraft was written that would have made the folder;
        // otherwise it changes nothing.
        fs::create_directories(folder);
        return folder;
    }
    // The priority comes before the registration here, unlike in the member order used where a
    // LiveryData is initialized with braces.
    static LiveryData livery(const std::string& airline, const std::string& type, const std::string& title,
                             std::int32_t priority, const std::string& atcId = "", bool cargo = false)
    {
        LiveryData record;
        record.airline = airline;
        record.type = type;
        record.title = title;
        record.atc_id = atcId;
        record.priority = priority;
        record.cargo = cargo;
        return record;
    }
};

TEST_F(ScanDriver, FolderListEntriesAndTheirCountLines)
{
    const fs::path valid = liveryFolder("valid", {{"DLH", "B738"}, {"BAW", "A320"}});
    const fs::path file = root() / "a_file.txt";
    writeFileBytes(file, "x");
    const fs::path empty = liveryFolder("empty", {});
    const fs::path one = liveryFolder("one", {{"KLM", "E190"}});
    FolderScanCounters counters;
    // The empty name is passed over without a log line, while the missing path and the plain file
    // are logged. None of these three uses up a priority, so the valid folder gets 1, the empty
    // one 2 and the last one 3.
    for (const std::string& folder : {std::string(), (root() / "missing").string(), file.string(), valid.string(),
                                     empty.string(), one.string()}) {
        gf_scanLiveryFolder(counters, folder);
    }
    EXPECT_EQ(counters.priority, 3);
    EXPECT_EQ(counters.totalFound, 3);
    EXPECT_EQ(counters.listSizeBefore, 3);
    ASSERT_EQ(g_liveries.size(), 3u);
    EXPECT_EQ(g_liveries[0].priority, 1);
    EXPECT_EQ(g_liveries[1].priority, 1);
    EXPECT_EQ(g_liveries[2].priority, 3);  // the empty folder was scanned and numbered 2
    EXPECT_THAT(logLines(), ElementsAre((root() / "missing").string() + " does not exist, skipped!",
                                        file.string() + " is not a folder name, skipped!",
                                        "2 liveries found in " + valid.string(), "0 liveries found in " + empty.string(),
                                        "1 liverie found in " + one.string()));

    // Closing and opening the log starts it afresh, so the check below sees the lines of a single
    // call.
    gf_closeLog();
    gf_openLog();
    g_liveries.clear();
    FolderScanCounters fresh;
    // With nothing found so far the text is "No liveries found"; after earlier finds, the same
    // folder gave "0 liveries found".
    gf_scanLiveryFolder(fresh, empty.string());
    EXPECT_THAT(logLines(), ElementsAre("No liveries found in " + empty.string()));
}

TEST_F(ScanDriver, TheTenthAndLaterFoldersShareTheLastPriority)
{
    FolderScanCounters counters;
    // Folders 0 to 9 get the priorities 1 to 10, and folders 10 and 11 stay at 10. Liveries from
    // these last three do not outrank one another, so the skip on priority does not choose between
    // them.
    for (int i = 0; i < 12; ++i) {
        gf_scanLiveryFolder(counters, liveryFolder(fmt::format("f{:02}", i), {{"DLH", "B738"}}).string());
    }
    std::vector<std::int32_t> priorities;
    for (const LiveryData& record : g_liveries) priorities.push_back(record.priority);
    EXPECT_THAT(priorities, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10));
}

TEST_F(ScanDriver, SkipOnPriorityKeepsThePreferredFolderOfEachAirlineAndType)
{
    // For AAL B738 the best priority is 1, so the two with 2 go. The AAL A320 also has 2 but no
    // rival of its type, and the two DLH B738 share 10: a tie drops neither. What remains keeps
    // its order.
    g_liveries = {livery("AAL", "B738", "American 1", 1), livery("AAL", "B738", "American 2", 2),
                  livery("AAL", "A320", "American A320", 2), livery("AAL", "B738", "American 3", 2),
                  livery("DLH", "B738", "Lufthansa 10a", 10), livery("DLH", "B738", "Lufthansa 10b", 10)};
    EXPECT_EQ(lf_skipLiveriesOnPriority(), 2);
    EXPECT_EQ(titles(g_liveries), (std::vector<std::string>{"American 1", "American A320", "Lufthansa 10a", "Lufthansa 10b"}));
    EXPECT_THAT(lines(g_skippedOnPriority), ElementsAre("AAL B738 \"American 2\"", "AAL B738 \"American 3\""));
}

// The skip compared with every livery before it, as a reference for the one-pass form.
std::vector<std::string> lf_referenceSkip(std::vector<LiveryData>& list)
{
    std::vector<std::string> skipped;
    // The index moves on when the livery stays; after erase() the next livery already stands at
    // the same index.
    for (std::size_t i = 0; i < list.size();) {
        bool drop = false;
        // The whole remaining list is searched, the livery itself included, which the strict <
        // lets pass. Erasing on the way does not change later results: the livery with the lowest
        // priority number of its airline and type is never dropped, so it is still there for each
        // later comparison.
        for (const LiveryData& other : list) {
            if (other.airline == list[i].airline && other.type == list[i].type && other.priority < list[i].priority) drop = true;
        }
        if (drop) {
            skipped.push_back(gf_airlineTypeText(list[i]) + " \"" + list[i].title + "\"");
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return skipped;
}

TEST_F(ScanDriver, SkipOnPriorityGivesWhatComparingEveryPairGives)
{
    // The fixed seed gives the same numbers on each run. Up to 39 liveries spread over nine pairs
    // of airline and type and four priorities, so rivals and ties are frequent; an empty list can
    // occur too.
    std::mt19937 random(12);
    for (int round = 0; round < 50; ++round) {
        std::vector<LiveryData> list;
        const int size = static_cast<int>(random() % 40);
        for (int i = 0; i < size; ++i) {
            list.push_back(livery(sampleAirlines()[random() % 3], sampleTypes()[random() % 3], "t" + std::to_string(i),
                                  static_cast<std::int32_t>(random() % 4)));
        }
        std::vector<LiveryData> expected = list;
        const std::vector<std::string> expectedSkipped = lf_referenceSkip(expected);
        g_liveries = list;
        g_skippedOnPriority.clear();
        EXPECT_EQ(lf_skipLiveriesOnPriority(), static_cast<std::int64_t>(expectedSkipped.size()));
        EXPECT_EQ(titles(g_liveries), titles(expected));
        EXPECT_EQ(lines(g_skippedOnPriority), expectedSkipped);
    }
}

TEST_F(ScanDriver, TheDatabaseCorrectsLiveriesByRegistration)
{
    // A registration is matched with or without its hyphen: livery DABCD finds D-ABCD. A filled
    // third text wins over the first, so the BAW livery with D-ABCD becomes DLH and not EWG. For
    // D-AIBL the third is empty and the first is used: DLH becomes EWG.
    g_dbase["D-ABCD"] = {"EWG", "A20N", "DLH", true};
    g_dbase["D-AIBL"] = {"EWG", "", "", false};
    g_dbase["DAIBM"] = {"", "", "", true};  // nothing but the cargo role
    struct Case {
        LiveryData before;
        LiveryData after;
        std::vector<std::string> lines;
    };
    const std::string t = "Airbus A320neo Lufthansa";
    // Each change gives one line, cargo before model, with the title padded to 80 columns. A
    // livery without a registration, or with one the database does not have, stays as it is and
    // gives no line.
    const std::vector<Case> cases = {
        {livery("DLH", "A320", t, 1, "DABCD"), livery("DLH", "A20N", t, 1, "DABCD", true),
         {fmt::format("{:80} DABCD cargo false => true", t), fmt::format("{:80} DABCD model A320 => A20N", t)}},
        {livery("BAW", "A20N", t, 1, "D-ABCD", true), livery("DLH", "A20N", t, 1, "D-ABCD", true),
         {fmt::format("{:80} D-ABCD airl BAW => DLH", t)}},
        {livery("DLH", "A320", t, 1, "D-AIBL"), livery("EWG", "A320", t, 1, "D-AIBL"),
         {fmt::format("{:80} D-AIBL airl DLH => EWG", t)}},
        // Empty fields of the record change nothing: the livery keeps its airline and type.
        {livery("DLH", "A320", t, 1, "DAIBM"), livery("DLH", "A320", t, 1, "DAIBM", true),
         {fmt::format("{:80} DAIBM cargo false => true", t)}},
        {livery("DLH", "A320", t, 1, ""), livery("DLH", "A320", t, 1, ""), {}},
        {livery("DLH", "A320", t, 1, "N12345"), livery("DLH", "A320", t, 1, "N12345"), {}},
    };
    for (const Case& c : cases) {
        g_airlineModelConversions.clear();
        LiveryData record = c.before;
        lf_applyDbaseToLivery(record);
        EXPECT_TRUE(record == c.after && record.priority == c.after.priority) << c.before.atc_id;
        EXPECT_EQ(g_airlineModelConversions, c.lines) << c.before.atc_id;
    }
}

TEST_F(ScanDriver, NothingFoundIsError53)
{
    // An old saved list, which must be gone afterwards although the scan has no new one to put in
    // its place. With true as first argument, gf_scanLiveries scans without falling back on this
    // file.
    writeFileBytes(g_liveriesScannedFile, "<liveries/>");
    std::vector<std::string> folders = {liveryFolder("empty", {}).string()};
    g_liveryCounter = 7;
    g_invalidAircraftCodes = {"left from before"};
    try {
        gf_scanLiveries(true, false, false, folders);
        ADD_FAILURE() << "no exception";
    } catch (const UserErrorException& error) {
        EXPECT_STREQ(error.what(), "53: no liveries found");
    }
    EXPECT_EQ(g_liveryCounter.load(), 0);
    EXPECT_GE(FakeShell::instance().repaintCount(WindowBand::Information), 1);
    EXPECT_FALSE(fs::exists(g_liveriesScannedFile));
    EXPECT_THAT(lines(g_invalidAircraftCodes), IsEmpty());
    // The missing AIG file is a warning and does not stop the scan, which goes on to error 53.
    EXPECT_TRUE(logHas("===> reading input\\AIG-regcodes.xml failed?"));
}

TEST_F(ScanDriver, AnExitDuringTheScanEndsItWithoutReports)
{
    std::vector<std::string> folders = {liveryFolder("a", {{"DLH", "B738"}}).string(), liveryFolder("b", {{"FOO", "B738"}}).string()};
    // Set before the call, so the scan meets the request from the start. The result is still true:
    // an exit is no error, but nothing is saved, and the log does not claim "No errors" for a scan
    // that was not finished.
    g_exitRequested = true;
    EXPECT_TRUE(gf_scanLiveries(true, false, false, folders));
    EXPECT_THAT(lines(g_invalidAirlineCodes), IsEmpty());
    EXPECT_THAT(g_liveryTitles, IsEmpty());
    EXPECT_FALSE(fs::exists(g_liveriesScannedFile));
    EXPECT_FALSE(fs::exists(g_invalidAirlineCodesReportFile));
    EXPECT_FALSE(logHas("No errors"));
}

TEST_F(ScanDriver, AWholeScanToTheSavedList)
{
    // Folder 1: DLH B738 and AAL B738 (registered N123AA); folder 2: another AAL B738, a DLH A320 and
    // the title of folder 1's DLH B738 again.
    const fs::path first = liveryFolder("first", {});
    const fs::path second = liveryFolder("second", {});
    const auto aircraft = [](const fs::path& folder, const std::string& type, const std::string& title,
                             const std::string& codes, const std::string& atcId) {
        AircraftSpec spec;
        spec.atcModel = type;
        FltsimSpec section;
        section.title = title;
        section.parkingCodes = codes;
        section.atcId = atcId;
        section.sim = type;
        spec.sections = {section};
        writeAircraft(folder / title, spec);
    };
    aircraft(first, "B738", "Boeing 737-800 Lufthansa", "DLH", "");
    aircraft(first, "B738", "Boeing 737-800 American", "AAL", "N123AA");
    aircraft(second, "B738", "Boeing 737-800 American 2", "AAL", "");
    aircraft(second, "A320", "Airbus A320 Lufthansa", "DLH, DLH", "");
    // This aircraft lies one level deeper than the others, so the scan has to go down into
    // subfolders to meet it. Its title is already taken by folder 1, so it is reported as
    // incomplete and not added.
    aircraft(second / "again", "B738", "Boeing 737-800 Lufthansa", "DLH", "");
    g_dbase["N123AA"] = {"AAL", "B738", "", true};

    std::vector<std::string> folders = {first.string(), second.string()};
    EXPECT_TRUE(gf_scanLiveries(true, false, true, folders));
    // After the scan the result is in the file; the global list, the title registry and the
    // collected report lines are empty again.
    EXPECT_THAT(g_liveries, IsEmpty());
    EXPECT_THAT(g_liveryTitles, IsEmpty());
    EXPECT_THAT(lines(g_incompleteSections), IsEmpty());

    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file(g_liveriesScannedFile.c_str()));
    std::vector<std::string> entries;
    for (const pugi::xml_node liv : saved.child("liveries").children("liv")) {
        entries.push_back(fmt::format("{} {} {} {} {}", liv.attribute("airl").value(), liv.attribute("type").value(),
                                      liv.attribute("atcid").value(), liv.attribute("title").value(),
                                      liv.attribute("cargo").as_bool()));
    }
    // Five aircraft less the repeated title and the AAL B738 of folder 2 leave three, ordered by
    // airline and then by type. A double blank stands for an empty atcid, and the parking codes
    // "DLH, DLH" give one livery.
    EXPECT_THAT(entries, ElementsAre("AAL B738 N123AA Boeing 737-800 American true",
                                     "DLH A320  Airbus A320 Lufthansa false", "DLH B738  Boeing 737-800 Lufthansa false"));
    const std::string again = (second / "again" / "Boeing 737-800 Lufthansa").string();
    EXPECT_EQ(readFileBytes(g_incompleteSectionsReportFile),
              again + " [fltsim.0] title \"Boeing 737-800 Lufthansa\" already exists\r\n");
    EXPECT_EQ(readFileBytes(g_skippedOnPriorityReportFile), "AAL B738 \"Boeing 737-800 American 2\"\r\n");
    EXPECT_EQ(readFileBytes(g_airlineModelConversionsFile),
              fmt::format("{:80} N123AA cargo false => true\r\n", "Boeing 737-800 American"));
    // The total of 4 is counted before the skip on priority. The literals are wrapped in
    // std::string because the loop's braced list needs one element type.
    for (const std::string& line :
         {"2 liveries found in " + first.string(), "2 liveries found in " + second.string(), std::string("4 in total"),
          std::string("Errors:"), std::string("1 incomplete [fltsim.x] sections, see output\\errors\\IncompleFltsimSections.txt"),
          std::string("1 liverie skipped on priority, see output\\info\\LiveriesSkippedOnPriority.txt")}) {
        EXPECT_TRUE(logHas(line)) << line;
    }
}

// The titles of the saved list, in its order.
std::vector<std::string> lf_savedTitles()
{
    pugi::xml_document saved;
    std::vector<std::string> titles;
    // A file that cannot be loaded gives an empty list, which then fails the caller's comparison
    // with the expected titles.
    if (!saved.load_file(g_liveriesScannedFile.c_str())) return titles;
    for (const pugi::xml_node liv : saved.child("liveries").children("liv")) titles.emplace_back(liv.attribute("title").value());
    return titles;
}

// A root folder whose status cannot be queried is warned and skipped; the folders after it are
// scanned, and what an earlier scan left in the registry and the reports does not count.
TEST_F(ScanDriver, AFolderThatCannotBeReadIsSkippedAndEveryScanStartsEmpty)
{
    const fs::path a = liveryFolder("a", {{"DLH", "B738"}});
    const fs::path loop = root() / "loop";
    // A relative target is resolved from the folder of the link, so the link leads to itself and a
    // status query fails.
    fs::create_symlink("loop", loop);
    const fs::path b = liveryFolder("b", {{"BAW", "A320"}});
    // What a scan that failed part-way leaves behind.
    g_liveryTitles = {"a B738 DLH 0", "b A320 BAW 0"};
    g_incompleteSections = {"left by a failed scan"};
    g_liveries.push_back(livery("EWG", "A319", "left in the list", 1));

    std::vector<std::string> folders = {a.string(), loop.string(), b.string()};
    EXPECT_TRUE(gf_scanLiveries(true, false, false, folders));
    // BAW sorts before DLH, so b comes first although it was scanned last. The EWG livery put into
    // the list above must not appear.
    EXPECT_THAT(lf_savedTitles(), ElementsAre("b A320 BAW 0", "a B738 DLH 0"));
    EXPECT_EQ(logStartingWith("===> " + loop.string() + " cannot be read, skipped: ").size(), 1u);
    EXPECT_TRUE(logHas("1 liverie found in " + b.string()));
    EXPECT_TRUE(logHas("2 in total"));
    EXPECT_FALSE(fs::exists(g_incompleteSectionsReportFile));
}

// A scan that ends with an exception leaves the registry, the reports and the list empty, so the
// scan of the restart that follows finds every livery again.
TEST_F(ScanDriver, AScanThatFailsLeavesNothingForTheNext)
{
    gf_clearLiveryTables();
    const fs::path a = root() / "a";
    const auto aircraft = [&](const std::string& title, const std::string& atcId) {
        AircraftSpec spec;
        spec.atcModel = "B738";
        FltsimSpec section;
        section.title = title;
        section.parkingCodes = "DLH";
        section.atcId = atcId;
        section.sim = "B738";
        spec.sections = {section};
        writeAircraft(a / title, spec);
    };
    aircraft("DLH one", "D-ABCD");
    aircraft("DLH two", "D-ABCD");  // a clash of the in-line registrations: its report needs output/errors
    fs::remove_all(g_outputErrorsFolder);
    fs::create_symlink("errors", g_outputErrorsFolder);  // a link to itself: the folder cannot be made
    std::vector<std::string> folders = {a.string()};
    // The exception comes from making the report folder, when the aircraft have already been read,
    // so the tables have to be emptied on this way out as well.
    EXPECT_THROW(gf_scanLiveries(true, false, false, folders), fs::filesystem_error);
    EXPECT_THAT(g_liveryTitles, IsEmpty());
    EXPECT_THAT(g_liveries, IsEmpty());
    EXPECT_THAT(lines(g_incompleteSections), IsEmpty());
    EXPECT_THAT(g_dontUseTitles, IsEmpty());

    fs::remove(g_outputErrorsFolder);
    EXPECT_TRUE(gf_scanLiveries(true, false, false, folders));
    // Both are saved: a clash of registrations is reported but drops no livery.
    EXPECT_THAT(lf_savedTitles(), ElementsAre("DLH one", "DLH two"));
    EXPECT_TRUE(logHas("1 in-line regcode clashes, see \"" + g_inlineRegcodesReportFile.string() + "\""));
    gf_clearLiveryTables();
}

// A saved list cut short is scanned again over the configured folders, as a missing one is.
TEST_F(ScanDriver, ASavedListCutShortIsScannedAgain)
{
    gf_clearLiveryTables();
    const fs::path a = liveryFolder("a", {{"DLH", "B738"}, {"KLM", "E190"}});
    writeFileBytes(g_liveriesScannedFile, "<?xml version=\"1.0\"?><liveries><liv airl=\"DLH\" type=\"B738\" ti");
    // Handed over empty, so the folders are taken from g_liveryFolders; the call also fills it
    // with the folders it used, which is checked below.
    std::vector<std::string> none;
    // With all configured folders blank there is nothing to scan, which is error 48. Getting that
    // error shows that the damaged file led to a new scan.
    for (StringParameter* folder : g_liveryFolders) folder->value = "";
    try {
        gf_scanLiveries(false, false, false, none);
        ADD_FAILURE() << "no exception";
    } catch (const UserErrorException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("48: ", 0), 0u) << error.what();  // no folder to scan
    }
    EXPECT_TRUE(logContains("File " + g_liveriesScannedFile.string() + " cannot be read ("));

    // One filled entry is enough: the blank ones are passed over and do not reach the folder list.
    g_liveryFolders[3]->value = a.string();
    EXPECT_TRUE(gf_scanLiveries(false, false, false, none));
    g_liveryFolders[3]->value = "";
    EXPECT_THAT(none, ElementsAre(a.string()));
    EXPECT_THAT(lf_savedTitles(), ElementsAre("a B738 DLH 0", "a E190 KLM 1"));
    EXPECT_TRUE(logHas("2 liveries found in " + a.string()));
    EXPECT_FALSE(gf_findLiveryTitle("a E190 KLM 1").empty());  // the tables are built
    gf_clearLiveryTables();
}

}  // namespace
}  // namespace vrx::testing
