/*
 * Checks the log file, the rotation of backups and the banner text by comparing exact contents.
 * LogTest begins each test with a closed log, no log files left over and a fixed clock, so the
 * dated header and closing line are known in advance. RotateTest builds small sets of files in a
 * folder of its own and compares them after the rotation. The log tests share fixed file names in
 * the working folder, so they must not run side by side in the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/foundation.h"

namespace fs = std::filesystem;

namespace vrx {
namespace {

// Binary mode keeps each CR LF as it is in the file, which the line-end checks need. A file that
// cannot be opened reads as empty text, so absence has to be tested separately.
std::string lf_readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The parent folder must exist already: the stream does not create it and its failure is not
// reported here.
void lf_writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::int64_t lf_fixedTime()
{
    return 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
}

std::int64_t lf_earlyTime()
{
    return 1699000000;  // Fri Nov 03 08:26:40 2023 UTC, a one-digit day
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A log still open from before has to be closed before its file is removed.
        gf_closeLog();
        for (const char* name : {"Log.txt", "Log0.txt", "Log00.txt"}) {
            fs::remove(name);
        }
        seam::setPcTime(&lf_fixedTime);
    }
    void TearDown() override
    {
        // The log is closed before the clock is reset, so even a log that a failed test left open
        // ends with the test's own time.
        gf_closeLog();
        seam::resetAll();
    }
};

TEST_F(LogTest, WritesEveryLineKindWithCrLf)
{
    gf_openLog();
    EXPECT_TRUE(gf_logIsOpen());
    gf_logLine("plain");
    gf_logString(std::string("MAX_LIVE=-1"));
    gf_logWarning("x");
    gf_logIndented("x");
    // A line feed inside the text also becomes CR LF, so this one starts with an empty line.
    gf_logLine("\nsection");
    gf_logLine("two\nlines");
    // A CR LF that is already there must not turn into CR CR LF.
    gf_logLine("kept\r\nend");
    gf_logLine("");
    // Changing the clock between opening and closing shows that the closing line takes its own
    // time instead of repeating the header's.
    seam::setPcTime(&lf_earlyTime);
    gf_closeLog();
    EXPECT_FALSE(gf_logIsOpen());

    const std::string expected =
        "Tue Nov 14 22:13:20 2023 (utc) Tarnwick_P3D version 10.8.2 for Prepar3D v5/v6\r\n"
        "plain\r\n"
        "MAX_LIVE=-1\r\n"
        "===> x\r\n"
        "          x\r\n"
        "\r\n"
        "section\r\n"
        "two\r\n"
        "lines\r\n"
        "kept\r\n"
        "end\r\n"
        "\r\n"
        "Fri Nov 03 08:26:40 2023\r\n";
    EXPECT_EQ(lf_readFile("Log.txt"), expected);
}

TEST_F(LogTest, NothingIsWrittenWhileClosed)
{
    gf_logLine("before open");
    gf_logWarning("before open");
    gf_closeLog();  // closing a closed log does nothing either
    // Neither writing nor closing creates the file; only opening does.
    EXPECT_FALSE(fs::exists("Log.txt"));

    gf_openLog();
    gf_logLine("inside");
    gf_closeLog();
    // Taken after closing, so it includes the closing line; the calls below must not change it.
    const std::string closedContent = lf_readFile("Log.txt");
    gf_logLine("after close");
    gf_logIndented("after close");
    gf_logString("after close");
    gf_closeLog();
    EXPECT_EQ(lf_readFile("Log.txt"), closedContent);
    EXPECT_EQ(closedContent.find("after close"), std::string::npos);
}

TEST_F(LogTest, ThreeStartsKeepTwoOlderLogs)
{
    gf_openLog();
    gf_logLine("run 1");
    gf_closeLog();
    EXPECT_TRUE(fs::exists("Log.txt"));
    EXPECT_FALSE(fs::exists("Log0.txt"));
    EXPECT_FALSE(fs::exists("Log00.txt"));

    // Each start moves Log to Log0 and Log0 to Log00, so after the third, run 3 is in Log, run 2
    // in Log0 and run 1 in Log00.
    for (const char* run : {"run 2", "run 3"}) {
        gf_openLog();
        gf_logLine(run);
        gf_closeLog();
    }
    EXPECT_NE(lf_readFile("Log.txt").find("run 3"), std::string::npos);
    EXPECT_NE(lf_readFile("Log0.txt").find("run 2"), std::string::npos);
    EXPECT_NE(lf_readFile("Log00.txt").find("run 1"), std::string::npos);
    EXPECT_EQ(lf_readFile("Log.txt").find("run 2"), std::string::npos);  // opened empty
}

TEST_F(LogTest, OpenFailureRaisesSysError40AndLeavesTheLogClosed)
{
    // Log.txt is a link into a folder that does not exist: nothing to rotate, and the open fails.
    std::error_code linkError;
    fs::create_symlink("missing_folder/Log.txt", "Log.txt", linkError);
    // Making symbolic links can need extra rights on some systems, so the test is skipped there
    // instead of failing.
    if (linkError) GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
    try {
        gf_openLog();
        FAIL() << "no exception";
    } catch (const SysErrorException& e) {
        EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
    }
    EXPECT_FALSE(gf_logIsOpen());
    gf_logLine("dropped");  // no crash, nothing written
    // This removes the link itself and does not need its target.
    fs::remove("Log.txt");
}

class RotateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = "rotate";  // relative: only the dots of the names below count
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path m_root;
};

TEST_F(RotateTest, CopiesBeforeTheLastDot)
{
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> before;  // file -> content
        std::string file;
        std::vector<std::pair<std::string, std::string>> after;   // expected file -> content ("" absent)
    };
    // The third row fixes the order of the copies: 0 goes to 00 before the file goes to 0, so
    // contents 3, 2, 1 become 3, 3, 2. The other way round, all three would hold 3.
    const std::vector<Case> cases = {
        {"no dot: nothing", {{"README", "r"}}, "README", {{"README", "r"}, {"README0", ""}, {"README00", ""}}},
        {"first copy", {{"input/AIG-regcodes.xml", "new"}}, "input/AIG-regcodes.xml",
         {{"input/AIG-regcodes.xml", "new"}, {"input/AIG-regcodes0.xml", "new"}, {"input/AIG-regcodes00.xml", ""}}},
        {"both copies, old 00 overwritten",
         {{"a.txt", "3"}, {"a0.txt", "2"}, {"a00.txt", "1"}}, "a.txt",
         {{"a.txt", "3"}, {"a0.txt", "3"}, {"a00.txt", "2"}}},
        {"missing file still moves 0 to 00", {{"b0.txt", "2"}}, "b.txt", {{"b0.txt", "2"}, {"b00.txt", "2"}}},
        {"dot in a folder name counts", {{"dir.d/file", "f"}, {"dir0.d/keep", "k"}}, "dir.d/file",
         {{"dir.d/file", "f"}, {"dir0.d/file", "f"}, {"dir00.d/file", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Files from the previous case would otherwise be found by the checks for absence.
        fs::remove_all(m_root);
        for (const auto& [name, content] : c.before) {
            fs::create_directories((m_root / name).parent_path());
            lf_writeFile(m_root / name, content);
        }
        // In the last case the last dot is in the folder name, so the copy goes to dir0.d/file;
        // the file keep is there to make that folder exist beforehand.
        gf_rotateBackups(m_root / c.file);
        for (const auto& [name, content] : c.after) {
            if (content.empty()) {
                EXPECT_FALSE(fs::exists(m_root / name)) << name;
            } else {
                EXPECT_EQ(lf_readFile(m_root / name), content) << name;
            }
        }
    }
}

TEST_F(RotateTest, FailedCopyRaisesTheFileSystemError)
{
    lf_writeFile(m_root / "c.txt", "3");
    lf_writeFile(m_root / "c0.txt", "2");
    fs::create_directories(m_root / "c00.txt");  // a folder where the copy should go
    EXPECT_THROW(gf_rotateBackups(m_root / "c.txt"), fs::filesystem_error);
    // The source is intact after the failure.
    EXPECT_EQ(lf_readFile(m_root / "c.txt"), "3");
}

TEST(Banner, Table)
{
    struct Case {
        int count;
        int extra;
        bool leading;
        bool trailing;
        const char* title;
        std::string expected;
    };
    const std::string stars34(34, '*');
    // Count and extra are added and an odd sum is raised by one: 3 + 4 gives 8 stars. With a
    // title, the rows fit n/2 - 1 stars on each side, so 70 gives 34 and 6 gives 2; a sum that
    // does not exceed the title length plus 2 leaves the title alone. The two flags add a line
    // feed before and after.
    const Case cases[] = {
        {70, 0, false, false, "parameters", stars34 + " parameters " + stars34},
        {70, 10, false, true, "", std::string(80, '*') + "\n"},
        {70, 0, true, false, "parameters", "\n" + stars34 + " parameters " + stars34},
        {69, 0, false, false, "", std::string(70, '*')},  // odd sum made even
        {3, 4, false, false, "", std::string(8, '*')},    // one odd, one even
        {3, 3, false, false, "", std::string(6, '*')},    // both odd: even already
        {6, 0, false, false, "abc", "** abc **"},         // n = 6 > 3 + 2
        {4, 0, false, false, "abc", "abc"},               // too short for stars: the title alone
        {5, 0, false, false, "abc", "** abc **"},         // 5 becomes 6
        {0, 0, true, true, "", "\n\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gf_banner(c.count, c.extra, c.leading, c.trailing, c.title), c.expected)
            << c.count << "+" << c.extra << " '" << c.title << "'";
    }
}

}  // namespace
}  // namespace vrx
