// The PSX-protocol texts: the user position line and the reading of RealTraffic's version reply.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/feed_support.h"
#include "support/fake_shell.h"

namespace vrx {
namespace {

// Compares the text sent for a user position with exact expected lines, and checks what a
// RealTraffic version reply leaves behind in the professional flag, the edition text, the status
// line and the log. The position test only formats values, while the reply tests work on shared
// global state. That state is therefore set to known values first, chosen so that a call that does
// nothing would fail.
UserAircraftState lf_user(double pitch, double bank, double heading, double altitude, double groundSpeed, double lat,
                          double lon) {
    UserAircraftState user;
    user.pitch = pitch;
    user.bank = bank;
    user.heading = heading;
    user.altitude = altitude;
    user.groundSpeed = groundSpeed;
    user.lat = lat;
    user.lon = lon;
    return user;
}

TEST(UserPositionLine, FieldsInTheirForms) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        UserAircraftState user;
        std::string line;
    };
    // Pitch and bank are scaled by 100000 and rounded, so 0.0523 gives 5230 and 0.123455 gives
    // 12346, with halves going away from zero. Altitude is scaled by 1000 and rounded; ground
    // speed is scaled alike but keeps its fraction, as in 123.4567. Latitude and longitude turn
    // from degrees into radians, 51.47 becoming 0.898321, while heading passes unconverted. A tiny
    // negative pitch prints 0, without a minus sign. NaN and infinity become zero, and a huge
    // altitude stops at the largest 64-bit integer.
    const std::vector<Case> cases{
        {lf_user(0.0523, -0.1, 1.5, 9000.4, 250.5, 51.47, -0.4543),
         "Qs121=5230;-10000;1.500000;9000400;250500;0.898321;-0.007929\r\n"},
        {lf_user(-0.000001, 0.000004, 0, 0, 0.1234567, 0, 0), "Qs121=0;0;0.000000;0;123.4567;0.000000;0.000000\r\n"},
        {lf_user(0.123455, -0.123455, 6.283185, -50.0004, 2.5, -33.9, 151.2),
         "Qs121=12346;-12346;6.283185;-50000;2500;-0.591667;2.638938\r\n"},
        // Values the simulator should never give still make a line of numbers.
        {lf_user(nan, inf, nan, 1e300, inf, nan, -inf),
         "Qs121=0;0;0.000000;9223372036854775807;0;0.000000;0.000000\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(gf_userPositionLine(c.user), c.line);
}

class RtVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetFeedFakes();
        testing::openFreshLog();
        // A marker text, so that a test can tell an edition left alone from one written again.
        gf_setEditionText("unchanged");
        g_rtProfessional = false;
    }
};

TEST_F(RtVersionTest, EditionAndVersionOfAReply) {
    struct Case {
        std::string reply;
        bool professional;
        std::string edition;
    };
    // A missing or null level counts as professional, as does 2 or 2.0; the other numbers here,
    // even ones too large for an int, give standard. A missing or null version shows as "?"
    // without spoiling the reply.
    const std::vector<Case> cases{
        {R"({"version":"9.0.123","level":2})", true, "RT prof edition: 9.0.123"},
        {R"({"version":"9.0.123","level":1})", false, "RT stnd edition: 9.0.123"},
        {R"({"version":"8.1","level":null})", true, "RT prof edition: 8.1"},
        {R"({"version":null,"level":1})", false, "RT stnd edition: ?"},
        {R"({"level":2})", true, "RT prof edition: ?"},
        {R"({"version":"10.0"})", true, "RT prof edition: 10.0"},
        {R"({"version":"10.0","level":2.0})", true, "RT prof edition: 10.0"},
        {R"({"version":"10.0","level":0})", false, "RT stnd edition: 10.0"},
        {R"({"version":"10.0","level":-2})", false, "RT stnd edition: 10.0"},
        {R"({"version":"10.0","level":1e300})", false, "RT stnd edition: 10.0"},
        {R"({"version":"10.0","level":18446744073709551615})", false, "RT stnd edition: 10.0"},
        {"{\"version\":\"9\",\"level\":1}\r\n", false, "RT stnd edition: 9"},
    };
    for (const Case& c : cases) {
        // Starts from the opposite of the expected flag, so a reply that fails to set it is
        // caught.
        g_rtProfessional = !c.professional;
        lf_processRtVersion(c.reply);
        EXPECT_EQ(g_rtProfessional, c.professional) << c.reply;
        EXPECT_EQ(gf_editionText(), c.edition) << c.reply;
    }
    // The fake is not reset inside the loop, so this covers all the replies above.
    EXPECT_TRUE(testing::FakeShell::instance().statusEvents().empty());
}

TEST_F(RtVersionTest, EmptyOrUnreadableReplyCountsAsNoReply) {
    // Null is accepted in a field, but a wrong type is not: a numeric version or a string or
    // boolean level makes the whole reply unreadable, even when the other field is good.
    const std::vector<std::string> cases{
        "",
        "RealTraffic 9",
        R"({"version":"9.0)",
        R"([{"version":"9.0","level":2}])",
        R"({"version":9,"level":2})",
        R"({"version":"9","level":"2"})",
        R"({"version":"9","level":true})",
        "\"9.0.1\"",
    };
    for (const std::string& reply : cases) {
        // SetUp runs once per test, not per case, so the state is put back here for each reply.
        testing::FakeShell::instance().reset();
        testing::openFreshLog();
        gf_setEditionText("unchanged");
        // Set to true so that the check below proves the flag is actively cleared.
        g_rtProfessional = true;
        lf_processRtVersion(reply);
        EXPECT_FALSE(g_rtProfessional) << reply;
        EXPECT_EQ(gf_editionText(), "unchanged") << reply;
        using Event = testing::StatusEvent;
        EXPECT_EQ(testing::FakeShell::instance().statusEvents(),
                  (std::vector<Event>{{Event::Kind::Info, "No RealTraffic version received?", true}}))
            << reply;
        std::vector<std::string> expectedLog;
        // An empty reply has nothing to quote and logs only the status text; an unreadable one is
        // quoted first, and the order of the two lines is checked.
        if (!reply.empty()) expectedLog.push_back("RealTraffic version reply not readable: " + reply);
        expectedLog.push_back("No RealTraffic version received?");  // the status text is logged too
        EXPECT_EQ(testing::logLines(), expectedLog) << reply;
    }
}

}  // namespace
}  // namespace vrx
