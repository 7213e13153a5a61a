/*
 * Checks that sameNameIgnoringCase takes two names as the same when they have equal length and
 * differ at most in the case of ASCII letters.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vrx::platform {
namespace {

TEST(Names, CompareWithoutRegardToAsciiCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"SOFTWARE\\Lockheed Martin", "software\\LOCKHEED martin", true},
        {"SimObjects", "simobjects", true},
        {"", "", true},
        {"Airplanes", "Airplane", false},  // lengths differ
        {"Scenery2", "Scenery", false},
        {"a[", "A{", false},               // '[' and '{' are no case pair
        {"\xC3\x84rger", "\xC3\xA4rger", false},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        // Swapping puts Airplane before Airplanes, which a comparison that stopped at the end of
        // its first name would accept.
        EXPECT_EQ(sameNameIgnoringCase(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace vrx::platform
