// Counting, listing and emptying folders; the data folder names.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fndb_test_util.h"
#include "foundation/foundation.h"
#include "platform/platform.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;
using testing::LogCapture;
using testing::ScratchFolder;
using testing::writeBytes;

// Runs the folder helpers on real files. Each test that touches files builds its own
// ScratchFolder, which starts empty under a name taken from the running test and is removed when
// the test ends. Results are compared with fixed expectations or with what std::filesystem reports
// for the same folder, including its listing order. The data folder tests read global paths
// instead, and one of them changes an environment variable, so it has to put the variable back and
// derive the globals again before it ends.
TEST(Folders, CountFilesCountsRegularFilesOneLevelDown)
{
    ScratchFolder scratch;
    // A missing folder counts as 0, while a path that is a file throws, as the last check shows.
    EXPECT_EQ(gf_countFiles(scratch / "missing"), 0);
    EXPECT_EQ(gf_countFiles(scratch.path()), 0);
    writeBytes(scratch / "a.txt", "a");
    writeBytes(scratch / "b.xml", "");
    fs::create_directory(scratch / "sub");
    writeBytes(scratch / "sub" / "deeper.txt", "not counted");
    // The empty b.xml counts as much as a.txt does; sub and the file inside it do not, which gives
    // 2.
    EXPECT_EQ(gf_countFiles(scratch.path()), 2);
    fs::create_symlink(scratch / "a.txt", scratch / "link_to_file");
    fs::create_symlink(scratch / "sub", scratch / "link_to_folder");
    fs::create_symlink(scratch / "gone", scratch / "dangling");
    // Links are judged by their target: link_to_file raises the count to 3, while the links to a
    // folder and to nothing add none.
    EXPECT_EQ(gf_countFiles(scratch.path()), 3);
    // A path that is a file cannot be iterated.
    EXPECT_THROW(gf_countFiles(scratch / "a.txt"), fs::filesystem_error);
}

TEST(Folders, ListIcaoXmlFilesTakesFourCharacterStems)
{
    ScratchFolder scratch;
    // Unlike gf_countFiles, which returns 0, the listing throws for a missing folder.
    EXPECT_THROW(gf_listIcaoXmlFiles(scratch / "missing"), fs::filesystem_error);
    // The extension matches in either case, but it must be the last one and the stem must have
    // four characters. LFPG.xml.bak therefore fails on .bak. The name ".xml" has no extension for
    // std::filesystem: all four characters are its stem, so it is rejected too.
    for (const char* name : {"EGLL.xml", "KJFK.XML", "eddf.Xml", "abc.xml", "LONG1.xml", "LFPG.xml.bak", "YSSY.txt",
                             "RJTT", ".xml", "OMDB.xmlx"}) {
        writeBytes(scratch / name, "<x/>");
    }
    // A folder is left out even when its name fits, but a link to a regular file is taken, so ZBAA
    // is absent below and EHAM present.
    fs::create_directory(scratch / "ZBAA.xml");
    fs::create_symlink(scratch / "EGLL.xml", scratch / "EHAM.xml");
    const std::vector<std::string> names = gf_listIcaoXmlFiles(scratch.path());
    EXPECT_THAT(names, UnorderedElementsAre("EGLL", "KJFK", "eddf", "EHAM"));
    // In the order the directory lists them.
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        const std::string stem = entry.path().stem().string();
        // Filtering by stem alone is enough because no rejected entry shares its stem with an
        // accepted one.
        if (std::find(names.begin(), names.end(), stem) != names.end()) listed.push_back(stem);
    }
    EXPECT_THAT(names, ElementsAreArray(listed));
    EXPECT_GE(names.capacity(), 512u);
}

TEST(Folders, EmptyFolderRemovesFilesAndEmptySubFolders)
{
    ScratchFolder scratch;
    const auto folder = scratch / "my_ORBX";
    fs::create_directory(folder);
    writeBytes(folder / "EGLL.txt", "link");
    writeBytes(folder / "EGLL.xml", "<x/>");
    fs::create_directory(folder / "empty");
    // The target does not exist, so a check that follows links would not see this entry; the
    // folder ends up empty only if the link itself is removed.
    fs::create_symlink(scratch / "elsewhere", folder / "dangling");
    writeBytes(scratch / "kept.txt", "outside");
    gf_emptyFolder(folder);
    // Only the contents go; the folder itself stays.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::exists(scratch / "kept.txt"));
    // Nothing happens to a missing folder or to a file.
    EXPECT_NO_THROW(gf_emptyFolder(scratch / "missing"));
    EXPECT_NO_THROW(gf_emptyFolder(scratch / "kept.txt"));
    EXPECT_TRUE(fs::exists(scratch / "kept.txt"));
}

TEST(Folders, EmptyFolderStopsWithUserErrorFiveAtANonEmptySubFolder)
{
    ScratchFolder scratch;
    const auto folder = scratch / "my_thirdparty";
    fs::create_directory(folder);
    // Directory order is unspecified, so a dozen files give the listing a chance to put entries on
    // both sides of the full folder.
    for (int i = 0; i < 12; ++i) writeBytes(folder / fmt::format("f{}.txt", i), "x");
    fs::create_directory(folder / "full");
    writeBytes(folder / "full" / "inside.txt", "x");
    std::vector<fs::path> order;
    // The order has to be recorded before the call, since the entries removed first can no longer
    // be listed afterwards.
    for (const auto& entry : fs::directory_iterator(folder)) order.push_back(entry.path());
    const auto blocker = std::find(order.begin(), order.end(), folder / "full");
    ASSERT_NE(blocker, order.end());
    try {
        gf_emptyFolder(folder);
        FAIL() << "no exception";
    } catch (const UserErrorException& error) {
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with the code 5.
        EXPECT_EQ(std::string(error.what()).rfind("5: ", 0), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find("full"), std::string::npos) << error.what();
    }
    for (auto it = order.begin(); it != order.end(); ++it) {
        // Removal stops at the blocker. If full is at index 4 of the 13 entries, 0 to 3 are gone
        // and 4 to 12 remain.
        EXPECT_EQ(fs::exists(*it), it >= blocker) << *it;
    }
    EXPECT_TRUE(fs::exists(folder / "full" / "inside.txt"));
}

TEST(Folders, DataFolderNames)
{
    struct Case {
        fs::path name;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {g_docsFolder, "docs"},
        {g_inputFolder, "input"},
        {g_myRegcodesFolder, fs::path("input") / "my_regcodes"},
        {g_outputInfoFolder, fs::path("output") / "info"},
        {g_outputErrorsFolder, fs::path("output") / "errors"},
        {g_liveriesScannedFile, fs::path("output") / "LiveriesScanned.xml"},
        {g_learnedStockFolder, fs::path("airports") / "learned" / "stock"},
        {g_learnedSimaddonFolder, fs::path("airports") / "learned" / "simaddon"},
        {g_learnedThirdpartyFolder, fs::path("airports") / "learned" / "thirdparty"},
        {g_myOrbxFolder, fs::path("airports") / "my_ORBX"},
        {g_myThirdpartyFolder, fs::path("airports") / "my_thirdparty"},
        {g_parkAirportsFile, fs::path("airports") / "my_park_airports.txt"},
        {g_airportListName, "airports_p3d.xml"},
        {g_tbloFolder, "TBLO"},
        {g_airportsScanLogFile, fs::path("output") / "info" / "AirportsScanLog.txt"},
        {g_incompleteSectionsReportFile, fs::path("output") / "errors" / "IncompleFltsimSections.txt"},
        {g_noFltsimReportFile, fs::path("output") / "info" / "AircraftCfgWithNoFltsimSection.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, c.expected);
        // Joining a base folder with an absolute path drops the base, so these names have to be
        // relative.
        EXPECT_TRUE(c.name.is_relative());
    }
}

TEST(Folders, SettingsFileFollowsTheApplicationDataFolder)
{
    const char* saved = std::getenv("TARNWICK_APPDATA");
    // The text is copied because setenv may invalidate the pointer. The pointer is afterwards used
    // only to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    setenv("TARNWICK_APPDATA", "/home/u/AppData/Roaming", 1);
    gf_resetDataFolders();
    // EXPECT records a failure and goes on, so the restoring code below is still reached.
    EXPECT_EQ(g_dataFolder, fs::path("/home/u/AppData/Roaming/Tarnwick_P3D"));
    EXPECT_EQ(g_parametersPath,
              platform::utf8FromPath(fs::path("/home/u/AppData/Roaming") / "Tarnwick_P3D" / "parameters.xml"));
    if (saved) {
        setenv("TARNWICK_APPDATA", savedValue.c_str(), 1);
    } else {
        unsetenv("TARNWICK_APPDATA");
    }
    // The globals keep the test's folder until they are derived again, which must come after the
    // variable is restored.
    gf_resetDataFolders();
    EXPECT_EQ(g_dataFolder, platform::appDataFolder() / "Tarnwick_P3D");
}

TEST(Folders, CopyFileOverReplacesTheTargetOrLeavesItAsItWas)
{
    ScratchFolder scratch;
    writeBytes(scratch / "from.txt", "new text");
    struct Case {
        const char* what;
        bool targetThere;
        bool sourceThere;
        bool copied;
    };
    const std::vector<Case> cases{
        {"no target yet", false, true, true},
        {"a target to replace", true, true, true},
        {"no source", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path to = scratch / "to.txt";
        fs::remove(to);
        // The old text is longer than the new, so a copy that overwrote without truncating would
        // leave a visible tail.
        if (c.targetThere) writeBytes(to, "old text, longer than the new one");
        const fs::path from = c.sourceThere ? scratch / "from.txt" : scratch / "missing.txt";
        std::error_code error;
        gf_copyFileOver(from, to, error);
        EXPECT_EQ(!error, c.copied) << error.message();
        if (c.copied) {
            EXPECT_EQ(testing::readBytes(to), "new text");
        } else {
            EXPECT_EQ(testing::readBytes(to), "old text, longer than the new one");
            // The overload without an error code reports the same failure by throwing.
            EXPECT_THROW(gf_copyFileOver(from, to), fs::filesystem_error);
        }
        // Nothing is left beside it.
        EXPECT_EQ(gf_countFiles(scratch.path()), c.targetThere || c.copied ? 2 : 1);
    }
}

}  // namespace
}  // namespace vrx
