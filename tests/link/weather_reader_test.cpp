// The weather reader: every form of "QNH", the inches-of-mercury conversion, the limits, the
// publication rule with the weather lamp, and datagrams that cannot be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/feed_support.h"
#include "support/fake_shell.h"

namespace vrx {
namespace {

// Each test hands datagram text straight to processDatagram() and then looks at four results: the
// published g_qnhHpa and g_qnh, the reader's lastQnh, and the log lines. These globals outlive a
// test, so SetUp() puts back the ones whose old values could change the next result.
class WeatherReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetFeedFakes();
        testing::openFreshLog();
        g_qnhHpa = 1013;
        // The reader compares a new value with lastQnh, so a known start decides whether the first
        // datagram of a test counts as a change.
        reader.lastQnh = 1013;
    }

    // Keeps the text in a fixture member until the next call, so it stays valid however
    // reader.datagram refers to it.
    void handle(const std::string& text) {
        stored = text;
        reader.datagram = stored;
        reader.processDatagram();
    }

    WeatherReader reader;
    std::string stored;
};

TEST_F(WeatherReaderTest, EveryFormOfQnh) {
    struct Case {
        std::string datagram;
        std::optional<int> published;  // none: the QNH in use is not touched
        std::vector<std::string> log;
    };
    // Numbers above 1080 are taken as hundredths of inches of mercury: 2992 x 0.33864 is 1013.2,
    // so 1013 is published, and 3100 gives 1050. The result must then be at least 930, so 2700
    // (914) and 1081 (366) are refused. Halves round up, as 1012.5 gives 1013. Text follows
    // std::stoi, which skips leading blanks and stops at the first other character. Unreadable
    // text falls back to 1013. So do true and non-empty arrays or objects, whereas null and empty
    // ones publish nothing.
    const std::vector<Case> cases{
        {R"({"QNH":1000})", 1000, {}},
        {R"({"ICAO":"EGLL","QNH":1013.5,"METAR":"EGLL 212020Z Q1013"})", 1014, {}},
        {R"({"QNH":1012.5})", 1013, {}},
        {R"({"QNH":1002.4999})", 1002, {}},
        {R"({"QNH":" 998xy"})", 998, {}},
        {R"({"QNH":"+1001"})", 1001, {}},
        {R"({"QNH":"hPa"})", 1013, {"===> QNH string invalid arg: stoi"}},
        {R"({"QNH":""})", 1013, {"===> QNH string invalid arg: stoi"}},
        {R"({"QNH":"99999999999"})", 1013, {"===> QNH string out of range: stoi"}},
        {R"({"QNH":2992})", 1013, {}},
        {R"({"QNH":3100})", 1050, {}},
        {R"({"QNH":"2992"})", 1013, {}},
        {R"({"QNH":2992.4})", 1013, {}},
        {R"({"QNH":930})", 930, {}},
        {R"({"QNH":1080})", 1080, {}},
        {R"({"QNH":2700})", std::nullopt, {R"(? Strange QNH 914 found in {"QNH":2700})"}},
        {R"({"QNH":925})", std::nullopt, {R"(? Strange QNH 925 found in {"QNH":925})"}},
        {R"({"QNH":1081})", std::nullopt, {R"(? Strange QNH 366 found in {"QNH":1081})"}},
        {R"({"QNH":-5})", std::nullopt, {R"(? Strange QNH -5 found in {"QNH":-5})"}},
        {R"({"QNH":null})", std::nullopt, {R"(no QNH {"QNH":null})"}},
        {R"({"QNH":[]})", std::nullopt, {R"(no QNH {"QNH":[]})"}},
        {R"({"QNH":{}})", std::nullopt, {R"(no QNH {"QNH":{}})"}},
        {R"({"ICAO":"EGLL"})", std::nullopt, {R"(no QNH {"ICAO":"EGLL"})"}},
        {R"({"QNH":true})", 1013, {R"(no QNH {"QNH":true})"}},
        {R"({"QNH":[1000]})", 1013, {R"(no QNH {"QNH":[1000]})"}},
        {R"({"QNH":{"hPa":1000}})", 1013, {R"(no QNH {"QNH":{"hPa":1000}})"}},
    };
    for (const Case& c : cases) {
        testing::openFreshLog();
        g_qnhHpa = 500;  // a value no datagram gives, to see whether one was published
        g_qnh = 0;
        // No case gives 1, so the rule against publishing the same value twice cannot hide a
        // result here.
        reader.lastQnh = 1;
        handle(c.datagram);
        if (c.published) {
            EXPECT_EQ(g_qnhHpa, *c.published) << c.datagram;
            EXPECT_EQ(g_qnh, *c.published) << c.datagram;
            EXPECT_EQ(reader.lastQnh, *c.published) << c.datagram;
        } else {
            EXPECT_EQ(g_qnhHpa, 500) << c.datagram;
            EXPECT_EQ(g_qnh, 0) << c.datagram;
            EXPECT_EQ(reader.lastQnh, 1) << c.datagram;
        }
        // The whole log is compared, so an empty list in the table demands silence.
        EXPECT_EQ(testing::logLines(), c.log) << c.datagram;
    }
}

TEST_F(WeatherReaderTest, ValuesFarOutsideTheRangesAreStrangeNotUndefined) {
    // Converting a double that does not fit into an int is undefined in C++, so the range has to
    // be tested before the conversion. 3.5e38 lies just above the largest float, and the three
    // integers are the limits of the unsigned and signed 64-bit types.
    const std::vector<std::string> cases{R"({"QNH":1e300})", R"({"QNH":-1e300})", R"({"QNH":3.5e38})",
                                         R"({"QNH":18446744073709551615})", R"({"QNH":-9223372036854775808})",
                                         R"({"QNH":9223372036854775807})"};
    for (const std::string& datagram : cases) {
        testing::openFreshLog();
        g_qnhHpa = 500;
        handle(datagram);
        EXPECT_EQ(g_qnhHpa, 500) << datagram;
        auto lines = testing::logLines();
        ASSERT_EQ(lines.size(), 1u) << datagram;
        // Only the two ends of the line are checked, which leaves open the number shown for such a
        // value.
        EXPECT_TRUE(lines[0].starts_with("? Strange QNH ")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(" found in " + datagram)) << lines[0];
    }
}

TEST_F(WeatherReaderTest, UnreadableDatagramsAreLoggedWithTheLibrarysText) {
    struct Case {
        std::string datagram;
        std::string error;  // the start of the library's exception text
    };
    // Error 101 is a syntax error; the byte FF belongs here because it is not valid UTF-8. Error
    // 304 comes from valid JSON that is not an object, such as [1013], where a key cannot be
    // looked up.
    const std::vector<Case> cases{
        {"QNH=1013", "[json.exception.parse_error.101]"},
        {R"({"QNH":1013)", "[json.exception.parse_error.101]"},
        {"", "[json.exception.parse_error.101]"},
        {"[1013]", "[json.exception.type_error.304]"},
        {"1013", "[json.exception.type_error.304]"},
        {"\"QNH\"", "[json.exception.type_error.304]"},
        {"{\"QNH\":\"\xff\"}", "[json.exception.parse_error.101]"},
    };
    for (const Case& c : cases) {
        testing::openFreshLog();
        g_qnhHpa = 500;
        handle(c.datagram);
        EXPECT_EQ(g_qnhHpa, 500) << c.datagram;
        auto lines = testing::logLines();
        // Stops the test here if the count is wrong, since lines[0] would not exist in an empty
        // log.
        ASSERT_EQ(lines.size(), 1u) << c.datagram;
        EXPECT_TRUE(lines[0].starts_with("Exception " + c.error)) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(", in " + c.datagram)) << lines[0];
    }
}

TEST_F(WeatherReaderTest, SameValueIsPublishedOnceExcept1013) {
    auto& shell = testing::FakeShell::instance();
    struct Step {
        const char* datagram;
        LampState lampBefore;
        bool published;
        LampState lampAfter;
    };
    // The steps build on each other through lastQnh. The second 1000 is dropped and leaves the
    // lamp stale, while the second 1013 is published again. Publishing turns a stale lamp to
    // receiving but does not switch on a lamp that is off.
    const std::vector<Step> steps{
        {R"({"QNH":1000})", LAMP_STALE, true, LAMP_RECEIVING},
        {R"({"QNH":1000})", LAMP_STALE, false, LAMP_STALE},
        {R"({"QNH":1001})", LAMP_OFF, true, LAMP_OFF},
        {R"({"QNH":1013})", LAMP_STALE, true, LAMP_RECEIVING},
        {R"({"QNH":1013})", LAMP_STALE, true, LAMP_RECEIVING},
        {R"({"QNH":2700})", LAMP_STALE, false, LAMP_STALE},
    };
    for (const Step& s : steps) {
        g_weatherLamp = s.lampBefore;
        // No step publishes 0, so any other value afterwards shows that this step published.
        g_qnh = 0;
        // The fake shell keeps a running total, so the step is judged by the difference.
        int repaints = shell.repaintCount(WindowBand::Information);
        handle(s.datagram);
        EXPECT_EQ(g_qnh != 0, s.published) << s.datagram;
        EXPECT_EQ(shell.repaintCount(WindowBand::Information) - repaints, s.published ? 1 : 0) << s.datagram;
        EXPECT_EQ(g_weatherLamp.load(), s.lampAfter) << s.datagram;
    }
    // The refused 2700 of the last step has left the earlier 1013 in use.
    EXPECT_EQ(g_qnhHpa, 1013);
}

TEST_F(WeatherReaderTest, StopLogLine) {
    reader.onStopped();
    EXPECT_EQ(testing::logLines(), std::vector<std::string>{"QNH Reader has stopped"});
}

}  // namespace
}  // namespace vrx
