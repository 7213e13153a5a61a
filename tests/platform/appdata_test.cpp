// Where the application-data and common-data folders are found.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/scoped_environment.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

using Environment = test::ScopedEnvironment;

#ifndef _WIN32
// The first two variables give the folder as they stand, while HOME is only the place it hangs
// under: /home/u becomes /home/u/.local/share. In the first two variables an empty text counts as
// not set, so the search goes on to the next one. With nothing set the result is an empty path,
// not an error.
TEST(AppData, FirstSetVariableWins)
{
    struct Case {
        std::optional<std::string> appData;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"/a/roaming", "/x/data", "/home/u", "/a/roaming"},
        {std::nullopt, "/x/data", "/home/u", "/x/data"},
        {"", "/x/data", "/home/u", "/x/data"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share"},
        {std::nullopt, "", "/home/u", "/home/u/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt, fs::path()},
    };
    for (const Case& c : cases) {
        // Every row sets or clears the three variables itself, so neither the HOME of the machine
        // nor the row before can decide the result.
        Environment environment;
        environment.set("TARNWICK_APPDATA", c.appData);
        environment.set("XDG_DATA_HOME", c.xdg);
        environment.set("HOME", c.home);
        EXPECT_EQ(platform::appDataFolder(), c.expected);
    }
}

// Without a variable of its own the common root is ProgramData below the application-data folder.
// With one, its value is the whole root and no ProgramData is added.
TEST(AppData, CommonDataRootAndWindowsPaths)
{
    Environment environment;
    environment.set("TARNWICK_APPDATA", "/a/roaming");
    environment.set("TARNWICK_COMMON_DATA", std::nullopt);
    EXPECT_EQ(platform::commonDataFolder(), fs::path("/a/roaming/ProgramData"));
    environment.set("TARNWICK_COMMON_DATA", "/srv/common");
    EXPECT_EQ(platform::commonDataFolder(), fs::path("/srv/common"));

    // The prefix C:\ProgramData is matched without regard to case and must end where a path
    // element ends, so ProgramDataX keeps its drive and gets only new separators. Paths compare
    // element by element: relative\a\\b has to give the elements relative, a and b, whatever the
    // doubled separator becomes.
    const std::vector<std::pair<std::string, fs::path>> cases = {
        {"C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg",
         "/srv/common/Lockheed Martin/Prepar3D v5/simobjects.cfg"},
        {"c:\\programdata\\Lockheed Martin\\Prepar3D v6\\scenery.cfg", "/srv/common/Lockheed Martin/Prepar3D v6/scenery.cfg"},
        {"C:\\ProgramData", "/srv/common"},
        {"C:\\ProgramDataX\\a", "C:/ProgramDataX/a"},
        {"relative\\a\\\\b", "relative/a/b"},
        {"\\root\\x", "/root/x"},
        {"", fs::path()},
    };
    for (const auto& [text, path] : cases) {
        EXPECT_EQ(platform::commonDataPath(text), path) << text;
    }
}
#endif

#ifdef _WIN32
// The real folders differ by user and machine, so their properties are checked instead of fixed
// texts. The absolute check comes first because a relative path would be looked up from the
// working directory.
TEST(AppData, KnownFoldersUnlessOverridden)
{
    Environment environment;
    environment.set("TARNWICK_APPDATA", std::nullopt);
    environment.set("TARNWICK_COMMON_DATA", std::nullopt);
    const fs::path appData = platform::appDataFolder();
    ASSERT_TRUE(appData.is_absolute()) << appData.string();
    EXPECT_TRUE(fs::is_directory(appData)) << appData.string();
    EXPECT_EQ(appData.filename(), fs::path(L"Roaming")) << appData.string();
    const fs::path common = platform::commonDataFolder();
    ASSERT_TRUE(common.is_absolute()) << common.string();
    EXPECT_TRUE(fs::is_directory(common)) << common.string();
    EXPECT_NE(common, appData);

    // Windows path texts are paths of their own; only the common-data root is mapped.
    EXPECT_EQ(platform::commonDataPath("C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg"),
              common / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg");
    EXPECT_EQ(platform::commonDataPath("D:\\P3D v6\\Scenery").native(), std::wstring(L"D:\\P3D v6\\Scenery"));

    // Both folders were already asked for above, so these values show up only if the variables are
    // read again on later calls.
    environment.set("TARNWICK_APPDATA", "C:\\portable\\data");
    environment.set("TARNWICK_COMMON_DATA", "C:\\portable\\common");
    EXPECT_EQ(platform::appDataFolder().native(), std::wstring(L"C:\\portable\\data"));
    EXPECT_EQ(platform::commonDataFolder().native(), std::wstring(L"C:\\portable\\common"));
}
#endif

// A user folder whose name is not ASCII: the folder found, the files written and read in it and
// the names listed from the disk are the same letters on every system.
TEST(AppData, NonAsciiUserFolderRoundTrip)
{
    struct Case {
        std::string utf8;
        std::u32string letters;
    };
    // The letters need two, three and four bytes in UTF-8, and U+1F600 also needs a surrogate pair
    // in UTF-16. The first name has six letters but seven bytes.
    const std::vector<Case> cases = {
        {"J\u00fcrgen", U"J\u00fcrgen"},
        {"\u0141ukasz", U"\u0141ukasz"},
        {"Jos\u00e9 \u00d1\u00fa\u00f1ez", U"Jos\u00e9 \u00d1\u00fa\u00f1ez"},
        {"\u65e5\u672c\U0001F600", U"\u65e5\u672c\U0001F600"},
    };
    // The process id keeps parallel runs apart. Leftovers must go first, since the listing at the
    // end counts every entry in this folder.
    const fs::path base = fs::temp_directory_path() / fmt::format("tarnwick_names_{}", platform::processId());
    fs::remove_all(base);
    for (const Case& c : cases) {
        // The UTF-8 literal holds exactly the code points of the case.
        const std::u8string reference = fs::path(c.letters).u8string();
        // A compiler with another narrow character set would put other bytes into c.utf8. The test
        // stops here then, before the platform functions are blamed for it.
        ASSERT_EQ(std::string(reference.begin(), reference.end()), c.utf8);

        const fs::path user = base / platform::pathFromUtf8(c.utf8);
        EXPECT_EQ(user.filename(), fs::path(c.letters)) << c.utf8;
        EXPECT_EQ(platform::utf8FromPath(user.filename()), c.utf8);
        const std::string roamingText = platform::utf8FromPath(user / "AppData" / "Roaming");
        fs::create_directories(platform::pathFromUtf8(roamingText));

        Environment environment;
        environment.set("TARNWICK_APPDATA", roamingText);
        const fs::path roaming = platform::appDataFolder();
        EXPECT_EQ(platform::utf8FromPath(roaming), roamingText);
        ASSERT_TRUE(fs::is_directory(roaming)) << c.utf8;

        const fs::path file = roaming / "Tarnwick_P3D.txt";
        fs::path temp = file;
        // Appending with += adds no separator, which gives Tarnwick_P3D.txt.tmp in the same folder
        // as its target.
        temp += ".tmp";
        // The target must exist beforehand so that the replacement has something to overwrite;
        // reading "old" back would show that it did not.
        ASSERT_TRUE(platform::writeFileToDisk(file, "old")) << c.utf8;
        ASSERT_TRUE(platform::writeFileToDisk(temp, c.utf8)) << c.utf8;
        ASSERT_TRUE(platform::replaceFile(temp, file)) << c.utf8;
        EXPECT_FALSE(fs::exists(temp));
        std::ifstream in(platform::pathFromUtf8(platform::utf8FromPath(file)), std::ios::binary);
        std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read, c.utf8);

        std::FILE* stream = platform::openFile(file, "rb");
        // Closing a null stream is undefined, so the test must stop here on failure.
        ASSERT_NE(stream, nullptr) << c.utf8;
        std::fclose(stream);
    }
    // What the disk holds: one folder per case, under the same name.
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(base)) {
        listed.push_back(platform::utf8FromPath(entry.path().filename()));
    }
    // Directory iteration has no fixed order, so both lists are sorted before they are compared.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.utf8);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    fs::remove_all(base);
}

}  // namespace
}  // namespace vrx
