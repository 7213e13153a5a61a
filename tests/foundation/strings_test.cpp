// Splitting, trimming, comparing and number texts.
#include <list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

using Fields = std::vector<std::string>;

TEST(Strings, TrimRemovesBlanksTabsAndLineEndsAtBothEnds)
{
    // A vertical tab is not trimmed, and neither is a zero byte. The zero-byte text needs its
    // explicit length of 2, because a plain literal would end at the zero.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \t x y\r\n", "x y"}, {"\t\t", ""},     {"", ""},         {"abc", "abc"},
        {"\n\ra b\t", "a b"},   {" a\tb ", "a\tb"}, {"\va\v", "\va\v"}, {std::string("\0a", 2), std::string("\0a", 2)},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(gf_trim(text), trimmed) << "[" << text << "]";
    }
}

TEST(Strings, SplittingReadsFieldByFieldAndTrimsEach)
{
    struct Case {
        std::string text;
        Fields fields;
    };
    // A separator closes a field, and what follows the last separator counts only if it is not
    // empty before trimming. So "a,," gives "a" and "", "," gives one empty field, and two blanks
    // give one empty field while an empty text gives none.
    const std::vector<Case> cases = {
        {"", {}},
        {",", {""}},
        {" , a", {"", "a"}},
        {"a, b,,c ,", {"a", "b", "", "c"}},
        {",a", {"", "a"}},
        {"a,,", {"a", ""}},
        {"  ", {""}},
        {"x", {"x"}},
        {" a b , c\t", {"a b", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_splitComma(c.text), c.fields) << "[" << c.text << "]";
        // The same table serves the other splitter once its commas are swapped for semicolons.
        std::string semicolons = c.text;
        for (char& ch : semicolons) {
            if (ch == ',') ch = ';';
        }
        EXPECT_EQ(gf_splitSemicolon(semicolons), c.fields) << "[" << semicolons << "]";
        // The other separator is plain text.
        if (c.text.find(',') != std::string::npos) {
            EXPECT_EQ(gf_splitSemicolon(c.text).size(), 1u);
        }
    }
}

TEST(Strings, SortedUniqueAndCompactLists)
{
    EXPECT_THAT(gf_splitCommaSortedUnique("b,a, b"), ::testing::ElementsAre("a", "b"));
    // Fields are trimmed before duplicates are dropped, so "b" and " b" become one. The order is
    // by byte value: the empty field first, then upper case before lower case.
    EXPECT_THAT(gf_splitCommaSortedUnique("B,a,b,,a"), ::testing::ElementsAre("", "B", "a", "b"));
    EXPECT_THAT(gf_splitCommaSortedUnique(""), ::testing::IsEmpty());

    struct Case {
        std::string text;
        std::string compact;
    };
    // The result matches splitting and joining again with bare commas: an empty field in the
    // middle stays, but "a ," loses its final comma.
    const std::vector<Case> cases = {
        {"a, b ,c", "a,b,c"}, {"a,b,c", "a,b,c"}, {"   ", ""},     {"a,,b", "a,,b"},
        {"a, ,b", "a,,b"},    {"a ,", "a"},       {"\tx\r\n", "x"}, {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        gf_compactCommaList(text);
        EXPECT_EQ(text, c.compact) << "[" << c.text << "]";
    }
}

TEST(Strings, SplitAtTheFirstColon)
{
    struct Case {
        std::string text;
        std::string before;
        // What the output holds before the call, so that a cleared output can be told from an
        // untouched one.
        std::string afterWas;
        std::string after;
    };
    // With no colon, or nothing behind the only one, the output is cleared. With a second colon it
    // is not written at all, so a caller that reuses the variable still sees its earlier value.
    const std::vector<Case> cases = {
        {"DLH123:X", "DLH123", "", "X"},
        {"DLH123", "DLH123", "old", ""},
        {"A:", "A", "old", ""},
        {"A:B:C", "A", "old", "old"},  // after is left as it was
        {"A:B:C", "A", "", ""},
        {":B", "", "", "B"},
        {"", "", "old", ""},
    };
    for (const Case& c : cases) {
        std::string after = c.afterWas;
        EXPECT_EQ(gf_splitAtColon(c.text, after), c.before) << c.text;
        EXPECT_EQ(after, c.after) << c.text;
    }
}

TEST(Strings, ExtractPath)
{
    // Both marks must be present and are matched with their case. The first pair counts, and the
    // text between them is not trimmed, so " a b " keeps its blanks.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  <Path>SimObjects\\Airplanes</Path>", "SimObjects\\Airplanes"},
        {"<Path> a b </Path> <Path>x</Path>", " a b "},
        {"<Path>no end", ""},
        {"no start</Path>", ""},
        {"</Path>x<Path>tail", "tail"},  // the end mark before the start: to the end of the text
        {"<Path></Path>", ""},
        {"", ""},
        {"<path>lower</path>", ""},
    };
    for (const auto& [text, path] : cases) {
        EXPECT_EQ(gf_extractPath(text), path) << text;
    }
}

TEST(Strings, PathPartsSplitAtEitherSeparator)
{
    // Empty parts from leading, doubled or trailing separators are dropped, so a path made only of
    // separators has no parts.
    const std::vector<std::pair<std::string, Fields>> cases = {
        {"C:\\Users\\Lukas/Scenery\\X", {"C:", "Users", "Lukas", "Scenery", "X"}},
        {"/tmp//a\\\\b/", {"tmp", "a", "b"}},
        {"name", {"name"}},
        {"\\/", {}},
        {"", {}},
    };
    for (const auto& [path, names] : cases) {
        const std::vector<std::string_view> parts = gf_pathParts(path);
        // The parts are views, so they are copied into strings to compare with the expected
        // fields.
        EXPECT_EQ(Fields(parts.begin(), parts.end()), names) << path;
    }
}

TEST(Strings, ActiveTrueLineSetsTheFlagAndNeverClearsIt)
{
    // Both words are looked for anywhere in the line and in any order, which is why
    // "Inactive=untrue" and "trueActive" count. Each word matches only in lower case, upper case
    // or with a capital first letter, so "aCtive" and "tRue" do not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ACTIVE=TRUE", true},        {"Active=true", true},       {"active = True", true},
        {"Active=false", false},      {"Required=true", false},    {"aCtive=true", false},
        {"Active=tRue", false},       {"Inactive=untrue", true},   {"PATH=D:\\Addons", false},
        {"", false},                  {"trueActive", true},        {"ACTIVE", false},
    };
    for (const auto& [line, active] : cases) {
        bool flag = false;
        gf_isActiveTrueLine(line, flag);
        EXPECT_EQ(flag, active) << line;
        // Starting from true shows that a line without the words leaves the flag alone. A caller
        // that scans several lines has to clear it once beforehand.
        bool set = true;
        gf_isActiveTrueLine(line, set);
        EXPECT_TRUE(set) << line;
    }
}

TEST(Strings, ComparisonsWithUpperCaseAndStar)
{
    struct Case {
        const char* expected;
        const char* text;
        bool equal;
    };
    // The first text is given in upper case and only the second is folded. Folding covers ASCII
    // letters only, so the UTF-8 bytes of a small accented e do not equal those of the capital,
    // and the lengths must match too.
    const std::vector<Case> cases = {
        {".XML", ".xml", true},   {".XML", ".Xml", true},   {".XML", ".xmlx", false}, {".XML", ".xm", false},
        {".TXT", ".txt", true},   {".TXT", ".XML", false},  {"", "", true},           {".XML", ".\xC3\xA9ml", false},
        {"A1_", "a1_", true},     {"\xC3\x89", "\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_upperEquals(c.expected, c.text), c.equal) << c.expected << " " << c.text;
    }
    // The second text must be the first plus exactly one star. The star is no wildcard, so the
    // plain name and a name with two stars both fail.
    EXPECT_TRUE(gf_equalsWithStar("Boeing 737", "Boeing 737*"));
    EXPECT_FALSE(gf_equalsWithStar("Boeing 737", "Boeing 737"));
    EXPECT_FALSE(gf_equalsWithStar("Boeing 737", "Boeing 737**"));
    EXPECT_FALSE(gf_equalsWithStar("Boeing 737", "Boeing 738*"));
    EXPECT_TRUE(gf_equalsWithStar("", "*"));
    EXPECT_FALSE(gf_equalsWithStar("", ""));
}

TEST(Strings, NumberTextsAndPlurals)
{
    // Whole numbers are shown without a decimal point, others with one rounded decimal: 23.76
    // becomes "23.8". The choice is made before rounding, so 0.04 gives "0.0" and not "0".
    const std::vector<std::pair<float, std::string>> cases = {
        {24.0f, "24"}, {0.5f, "0.5"}, {0.0f, "0"}, {-3.0f, "-3"}, {23.76f, "23.8"}, {0.04f, "0.0"}, {1.94f, "1.9"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(gf_numberText(value), text) << value;
    }
    // Only a count of 1 drops the suffix; zero takes the plural.
    EXPECT_EQ(gf_plural(0), "s");
    EXPECT_EQ(gf_plural(1), "");
    EXPECT_EQ(gf_plural(2), "s");
    EXPECT_EQ(g_pluralSuffix, "s");
    EXPECT_EQ(g_trimSet, " \t\n\r");
}

}  // namespace
}  // namespace vrx
