/*
 * Checks the XML helpers that read typed attributes, append parameters, save documents and handle
 * the meta block. The attribute tests mostly build a one-element document with lf_element and run
 * several readers on the same text, so that their differences stand side by side. The append test
 * changes a tree, saves it to a string and parses it again to see what survives. The file tests
 * use a fixture for the data folder and the log lines, and the meta tests also read the g_meta
 * globals, which gf_checkMeta fills.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/foundation.h"
#include "support/parameters_fixture.h"

namespace vrx {
namespace {

using testing::ParametersFixture;

// <e a="..."/> with the text, or <e/> without the attribute.
pugi::xml_document lf_element(const char* text)
{
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("e");
    // A null text and an empty one are different cases: null gives no attribute at all, "" gives
    // a="".
    if (text != nullptr) {
        element.append_attribute("a").set_value(text);
    }
    // Nodes are mere handles into the document, so a caller has to keep the returned document
    // alive for as long as it uses the element.
    return document;
}

// The three readers judge a text separately. The texts that are true as bool start with 1, t, T or
// Y, so "1e999" is true while its double is 0. The int reader does not go through the double:
// "-2.5E2" is -250 as double but -2 as int, because it stops at the point. It also takes
// hexadecimal, where the double reader stops at the x, and it holds at the ends of the 32-bit
// range instead of wrapping.
TEST(XmlAttributes, ReadersTable)
{
    struct Case {
        const char* text;  // nullptr: no attribute
        bool asBool;
        double asDouble;
        std::int32_t asInt;
    };
    // A fraction too small for a double, written without an exponent, underflows to 0 as in strtod.
    const std::string tinyFraction = "0." + std::string(400, '0') + "1";
    // The 5 stands at decimal place 331, so the value is 5e-331 * 1e5 = 5e-326, still below the
    // smallest double of about 4.9e-324. The table keeps pointers into these two strings, which
    // must therefore outlive it.
    const std::string tinyWithPositiveExponent = "-0." + std::string(330, '0') + "5e5";
    const Case cases[] = {
        {"Yes", true, 0.0, 0},
        {"true", true, 0.0, 0},
        {"T", true, 0.0, 0},
        {"1", true, 1.0, 1},
        {"false", false, 0.0, 0},
        {"0", false, 0.0, 0},
        {"no", false, 0.0, 0},
        {"", false, 0.0, 0},
        {" 42abc", false, 42.0, 42},
        {"-0x10", false, -0.0, -16},
        {"0X1f", false, 0.0, 31},
        {"abc", false, 0.0, 0},
        {"51.5e0x", false, 51.5, 51},
        {"\t-2.5E2 ", false, -250.0, -2},
        {"+7.25", false, 7.25, 7},
        {".5", false, 0.5, 0},
        {"+-1", false, 0.0, 0},
        {"99999999999", false, 99999999999.0, 2147483647},
        {"-99999999999", false, -99999999999.0, -2147483647 - 1},
        {"1e999", true, 0.0, 1},  // beyond the double range: no number
        {"1e-999", true, 0.0, 1},
        {tinyFraction.c_str(), false, 0.0, 0},
        {tinyWithPositiveExponent.c_str(), false, -0.0, 0},
        {"0x1p3", false, 0.0, 1},
        {nullptr, false, 0.0, 0},
    };
    for (const auto& c : cases) {
        // A null pointer cannot be streamed as text, so the case without an attribute gets a label
        // of its own.
        SCOPED_TRACE(c.text == nullptr ? "(missing)" : c.text);
        const pugi::xml_document document = lf_element(c.text);
        const pugi::xml_node element = document.child("e");
        EXPECT_EQ(gf_attrBool(element, "a"), c.asBool);
        // The comparison is by value, and -0.0 equals 0.0, so the sign of a zero in the table does
        // not matter.
        EXPECT_EQ(gf_attrDouble(element, "a"), c.asDouble);
        EXPECT_EQ(gf_attrInt(element, "a"), c.asInt);
        EXPECT_EQ(gf_attrText(element, "a"), c.text == nullptr ? "" : c.text);
    }
    // An empty element handle gives the neutral values.
    EXPECT_EQ(gf_attrText(pugi::xml_node(), "a"), "");
    EXPECT_FALSE(gf_attrBool(pugi::xml_node(), "a"));
    EXPECT_EQ(gf_attrDouble(pugi::xml_node(), "a"), 0.0);
    EXPECT_EQ(gf_attrInt(pugi::xml_node(), "a"), 0);
}

// gf_attrFiniteDouble gives an empty optional for a text that starts as NaN or infinity or exceeds
// the double range. The start of the text decides: "nano" counts as NaN, while "x nan" starts with
// no number and is an ordinary 0. gf_attrDouble gives 0 for both, so the optional is needed to
// tell a bad number from a real 0.
TEST(XmlAttributes, NonFiniteNumbersAreNoNumbers)
{
    struct Case {
        const char* text;
        bool finite;
        double value;  // of a finite text
    };
    const Case cases[] = {
        {"nan", false, 0.0},        {"NaN", false, 0.0},     {"-nan", false, 0.0},
        {" nan(1)", false, 0.0},    {"inf", false, 0.0},     {"-Infinity", false, 0.0},
        {"INF5", false, 0.0},       {"1e999", false, 0.0},   {"-1e400", false, 0.0},
        {"52.25", true, 52.25},     {"1e308", true, 1e308},  {"nano", false, 0.0},
        {"x nan", true, 0.0},       {"0", true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const pugi::xml_document document = lf_element(c.text);
        const std::optional<double> read = gf_attrFiniteDouble(document.child("e"), "a");
        EXPECT_EQ(read.has_value(), c.finite);
        // An empty optional must not be dereferenced, so the value is compared just where there is
        // one.
        if (read) {
            EXPECT_EQ(*read, c.value);
        }
        // The plain reader never hands out a non-finite number.
        const double plain = gf_attrDouble(document.child("e"), "a");
        EXPECT_TRUE(std::isfinite(plain));
        EXPECT_EQ(plain, c.finite ? c.value : 0.0);
    }
    // A missing attribute is 0, not an invalid number.
    EXPECT_EQ(gf_attrFiniteDouble(lf_element(nullptr).child("e"), "a"), std::optional<double>(0.0));
}

TEST(XmlAttributes, FirstAttributeOfTheNameCounts)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<e a='1'/>"));
    pugi::xml_node element = document.child("e");
    // XML forbids two attributes of the same name, but pugixml does not check for it when
    // appending, so a tree can hold both.
    element.append_attribute("a").set_value("2");  // a second attribute of the same name
    EXPECT_EQ(gf_attrText(element, "a"), "1");
    EXPECT_EQ(gf_attrInt(element, "a"), 1);
}

TEST(XmlAttributes, DoublesIgnoreTheProcessLocale)
{
    // A locale whose decimal point is a comma, built for this test only.
    const std::filesystem::path locales = std::filesystem::current_path() / "locales";
    std::filesystem::create_directories(locales);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // A result other than 0 means that localedef is missing or failed. The test is then skipped,
    // since it would have no comma locale to run under.
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "localedef cannot build de_DE here";
    }
    ::setenv("LOCPATH", locales.string().c_str(), 1);
    // LOCPATH tells glibc where to look for locales, so it has to be set before this call. A null
    // result leaves the locale as it was, and just the variable has to be removed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "the de_DE locale cannot be selected";
    }
    // Proves that the comma locale is in force. Without this the check below could pass under the
    // "C" locale and show nothing.
    ASSERT_EQ(std::strtod("51.5", nullptr), 51.0);  // the C library now stops at the '.'
    const pugi::xml_document document = lf_element("51.5");
    const double value = gf_attrDouble(document.child("e"), "a");
    // The locale belongs to the whole process, so it is set back before the result is checked.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(value, 51.5);
}

TEST(XmlPaths, ParameterXPath)
{
    EXPECT_EQ(gf_parameterXPath("MAX_LIVE"), "/parameters/parameter[@name='MAX_LIVE']");
    EXPECT_EQ(gf_parameterXPath(""), "/parameters/parameter[@name='']");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<parameters><parameter name='A' value='1'/><parameter name='MAX_LIVE' "
                                     "value='2'/></parameters><other><parameter name='MAX_LIVE' value='3'/></other>"));
    // The path starts at the root, so the parameter of the same name under "other" is not found,
    // and the name test leaves out "A". One node with value 2 remains.
    const pugi::xpath_node_set found = document.select_nodes(gf_parameterXPath("MAX_LIVE").c_str());
    ASSERT_EQ(found.size(), 1U);
    EXPECT_STREQ(found.first().node().attribute("value").value(), "2");
}

TEST(XmlAppend, ParametersGoToDocumentsAndElementsOnly)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("parameters");
    // A text node cannot have children. It serves below as a parent that is not empty and still
    // has to be refused, next to the empty handle.
    pugi::xml_node text = root.append_child(pugi::node_pcdata);
    text.set_value("words");

    EXPECT_TRUE(gf_appendBoolParameter(root, "B", false));
    EXPECT_TRUE(gf_appendIntParameter(root, "I", -12));
    EXPECT_TRUE(gf_appendStringParameter(root, "S", "a \"quoted\" <text> & more"));
    EXPECT_FALSE(gf_appendIntParameter(pugi::xml_node(), "X", 1));
    EXPECT_FALSE(gf_appendStringParameter(text, "X", "y"));

    std::vector<std::string> written;
    for (const pugi::xml_node element : root.children("parameter")) {
        // The place of the attributes is checked too: name comes first, then value. The asserts
        // stop the test before a misplaced attribute is used.
        ASSERT_STREQ(element.first_attribute().name(), "name");
        ASSERT_STREQ(element.first_attribute().next_attribute().name(), "value");
        written.push_back(fmt::format("{}={}", element.attribute("name").value(), element.attribute("value").value()));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"B=false", "I=-12", "S=a \"quoted\" <text> & more"}));
    EXPECT_TRUE(gf_appendBoolParameter(document, "TOP", true));  // a document takes it as a top-level element
    EXPECT_STREQ(document.last_child().attribute("value").value(), "true");

    // What an outside text holds stays text: it cannot add elements to the document.
    pugi::xml_document reloaded;
    std::ostringstream saved;
    // Saving turns the quotes, the < and the & of the string value into entities, and loading
    // turns them back. Unescaped, "<text>" would damage the saved document.
    document.save(saved);
    ASSERT_TRUE(reloaded.load_string(saved.str().c_str()));
    EXPECT_EQ(reloaded.select_nodes("/parameters/parameter").size(), 3U);
    EXPECT_EQ(gf_attrText(reloaded.select_node("/parameters/parameter[@name='S']").node(), "value"),
              "a \"quoted\" <text> & more");
}

// Gives the tests that touch files or the log the fixture's data folder and log lines.
class XmlFileTest : public ParametersFixture {};

TEST_F(XmlFileTest, SaveXmlLogsTheOutcome)
{
    pugi::xml_document document;
    gf_appendIntParameter(document.append_child("parameters"), "A", 1);
    const std::filesystem::path good = m_appData / "out.xml";
    // The declaration, the tab indent and the blank before "/>" are pugixml's default output
    // format, so this text also fixes the format in which gf_saveXml writes.
    const std::string expected =
        "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"A\" value=\"1\" />\n</parameters>\n";
    EXPECT_TRUE(gf_saveXml(document, good));
    EXPECT_EQ(testing::readFileBytes(good), expected);
    EXPECT_EQ(logLines().back(), fmt::format("\"{}\" saved", good.string()));

    const std::filesystem::path bad = m_appData / "no_such_folder" / "out.xml";
    // A missing folder makes the save fail with a log line. It is not created, as the check on the
    // parent path shows.
    EXPECT_FALSE(gf_saveXml(document, bad));
    EXPECT_EQ(logLines().back(), fmt::format("could not save to \"{}\"", bad.string()));
    EXPECT_FALSE(std::filesystem::exists(bad.parent_path()));

    // A save over an existing file replaces it whole.
    testing::writeFileBytes(good, std::string(5000, 'x'));
    // The old content of 5000 bytes is far longer than the new one, so a save that wrote over the
    // start without cutting the file would leave x characters behind.
    EXPECT_TRUE(gf_saveXml(document, good));
    EXPECT_EQ(testing::readFileBytes(good), expected);
}

// Writes the block and reads it back: gf_writeMeta puts a top-level meta element with four info
// entries into the document, and gf_checkMeta copies author, version and date from there into the
// g_meta globals. Since meta is written before the content, it is the first child.
TEST_F(XmlFileTest, MetaBlockIsWrittenAndChecked)
{
    pugi::xml_document document;
    ASSERT_TRUE(gf_writeMeta(document));
    document.append_child("parkpositions");
    const pugi::xml_node meta = document.first_child();
    ASSERT_STREQ(meta.name(), "meta");
    std::vector<std::string> names;
    for (const pugi::xml_node info : meta.children()) {
        EXPECT_STREQ(info.name(), "info");
        names.emplace_back(info.attribute("name").value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"author", "version", "date", "copyright"}));
    EXPECT_EQ(gf_attrText(meta.find_child_by_attribute("info", "name", "author"), "value"), "Tarnwick_P3D");
    EXPECT_EQ(gf_attrText(meta.find_child_by_attribute("info", "name", "version"), "value"), "10.8.2");
    EXPECT_EQ(gf_attrText(meta.find_child_by_attribute("info", "name", "date"), "value"), gf_dateText());
    EXPECT_EQ(gf_attrText(meta.find_child_by_attribute("info", "name", "copyright"), "value"),
              g_metaCopyright.getValue());
    EXPECT_FALSE(g_metaCopyright.getValue().empty());
    // An empty handle offers no place to append to, so the write must report failure.
    EXPECT_FALSE(gf_writeMeta(pugi::xml_node()));

    EXPECT_TRUE(gf_checkMeta(document));
    EXPECT_EQ(g_metaAuthor.getValue(), "Tarnwick_P3D");
    EXPECT_EQ(g_metaVersion.getValue(), "10.8.2");
    EXPECT_EQ(g_metaDate.getValue(), gf_dateText());
}

TEST_F(XmlFileTest, MetaCheckStopsAtTheFirstMissingInfo)
{
    struct Case {
        const char* label;
        const char* xml;
        bool accepted;
        const char* author;
        const char* date;
        const char* version;  // "(kept)": not read
    };
    const Case cases[] = {
        {"all present", "<meta><info name='author' value='A'/><info name='date' value='D'/>"
                        "<info name='version' value='V'/></meta>", true, "A", "D", "V"},
        {"empty values pass", "<meta><info name='author' value=''/><info name='date'/>"
                              "<info name='version' value=''/></meta>", true, "", "", ""},
        {"no date: version not read", "<meta><info name='author' value='A'/><info name='version' value='V'/></meta>",
         false, "A", "", "(kept)"},
        {"no meta", "<parkpositions/>", false, "", "(kept)", "(kept)"},
        {"meta inside another element", "<x><meta><info name='author' value='A'/></meta></x>", false, "", "(kept)",
         "(kept)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The globals keep their values from one case to the next, so a marker is set first;
        // "(kept)" afterwards proves that the check never reached that value.
        g_metaAuthor.value = std::string("(kept)");
        g_metaDate.value = std::string("(kept)");
        g_metaVersion.value = std::string("(kept)");
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml));
        // The log grows over all the cases, so what counts is the number of lines added by this
        // one.
        const std::size_t linesBefore = logLines().size();
        EXPECT_EQ(gf_checkMeta(document), c.accepted);
        EXPECT_EQ(g_metaAuthor.getValue(), c.author);
        EXPECT_EQ(g_metaDate.getValue(), c.date);
        EXPECT_EQ(g_metaVersion.getValue(), c.version);
        const std::vector<std::string> lines = logLines();
        if (c.accepted) {
            EXPECT_EQ(lines.size(), linesBefore);
        } else {
            // This has to be an assert: back() on an empty vector is undefined, so the test must
            // not go on if the line is absent.
            ASSERT_EQ(lines.size(), linesBefore + 1);
            EXPECT_EQ(lines.back(), "===> meta data incorrect?");
        }
    }
}

}  // namespace
}  // namespace vrx
