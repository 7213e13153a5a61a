// The version record: reading from a text or JSON, its text form and its order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

// std::string can repeat a single character by itself, but not a piece such as "1.".
std::string lf_repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct Case {
    const char* name;
    std::string text;
    Version version;
};

// A text needs three digit runs with one character between them, and that character may itself be
// a digit: "12345" splits into 1, 2 as separator, 3, 4 as separator, 5. If the text does not fit
// as a whole or a number is too large, all three stay 0. JSON is read as major, minor, patch and
// stops at the first bad field, keeping what came before: without minor, a major of 10 stays and
// patch is 0 although it is given.
TEST(VersionRecord, ReadFromTextOrJson)
{
    const std::vector<Case> cases = {
        {"three numbers", "10.8.2", {10, 8, 2}},
        {"any separator", "10-8-2", {10, 8, 2}},
        {"letters as separators", "1a2b3", {1, 2, 3}},
        {"five digits", "12345", {1, 3, 5}},
        {"leading zeros", "010.008.002", {10, 8, 2}},
        {"trailing line feed", "10.8.2\n", {0, 0, 0}},
        {"two numbers", "10.8", {0, 0, 0}},
        {"empty", "", {0, 0, 0}},
        {"number too large", "99999999999.1.2", {0, 0, 0}},
        {"JSON", R"({"major": 10, "minor": 9, "patch": 1})", {10, 9, 1}},
        {"JSON in another order", R"({"patch": 1, "major": 10, "minor": 9, "x": "y"})", {10, 9, 1}},
        {"JSON fraction truncated", R"({"major": 10.9, "minor": 2, "patch": 3})", {10, 2, 3}},
        {"JSON without minor", R"({"major": 10, "patch": 1})", {10, 0, 0}},
        {"JSON minor as text", R"({"major": 10, "minor": "9", "patch": 1})", {10, 0, 0}},
        {"JSON major too large", R"({"major": 1e20, "minor": 1, "patch": 1})", {0, 0, 0}},
        {"JSON integer too large", R"({"major": 7, "minor": 4294967296, "patch": 1})", {7, 0, 0}},
        {"JSON array", "[10, 8, 2]", {0, 0, 0}},
        {"JSON syntax error", R"({"major": 10,)", {0, 0, 0}},
        {"JSON number alone", "10", {0, 0, 0}},
        // Long texts (a hand-edited settings file, a bad download) are read without deep recursion.
        {"a million digits", std::string(1000000, '1'), {0, 0, 0}},
        {"long leading zeros", std::string(200000, '0') + "7.8.9", {7, 8, 9}},
        {"long run of dotted ones", lf_repeat("1.", 200000), {0, 0, 0}},
        {"long digits behind a carriage return", "1.2\r" + std::string(200000, '3'), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The trace shows the short name and not the text, which can be a million characters long.
        SCOPED_TRACE(c.name);
        const Version version(c.text);
        EXPECT_EQ(version.major, c.version.major);
        EXPECT_EQ(version.minor, c.version.minor);
        EXPECT_EQ(version.patch, c.version.patch);
    }
}

TEST(VersionRecord, TextFormAndOwnVersion)
{
    EXPECT_EQ(Version("10.8.2").toString(), "10.8.2");
    EXPECT_EQ(Version("010.008.002").toString(), "10.8.2");
    EXPECT_EQ(Version(1, 20, 300).asText(), "1.20.300");
    EXPECT_EQ(Version().toString(), "0.0.0");
    EXPECT_TRUE(Version().isEmpty());
    // Unreadable text leaves the same all-zero record as the default constructor, so isEmpty also
    // tells that nothing could be read.
    EXPECT_TRUE(Version("nonsense").isEmpty());
    EXPECT_FALSE(Version(0, 0, 1).isEmpty());
    // The program's own version is spelled out here, so this line has to change together with
    // g_programVersion.
    EXPECT_EQ(g_programVersion.toString(), "10.8.2");
    EXPECT_EQ(g_programVersion, Version(g_programVersion.toString()));
}

TEST(VersionRecord, ComparedFieldByField)
{
    const Version v("10.8.2");
    EXPECT_LT(v, Version("10.9.0"));
    EXPECT_GT(v, Version("10.8.1"));
    // The major number decides first: 9 is below 10, whatever minor and patch say.
    EXPECT_GT(v, Version("9.99.99"));
    EXPECT_LT(v, Version("11.0.0"));
    EXPECT_EQ(v, Version(10, 8, 2));
    EXPECT_NE(v, Version(10, 8, 3));
    EXPECT_GT(Version(0, 0, 1), Version());
    // Numbers compare as numbers, not as texts.
    EXPECT_LT(Version("10.8.9"), Version("10.8.10"));
}

}  // namespace
}  // namespace vrx
