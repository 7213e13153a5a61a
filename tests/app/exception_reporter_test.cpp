// The central exception reporter: what each kind of exception shows and whether the run ends.
#include "shell_fixture.h"

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

namespace vrx::testing {
namespace {

class ExceptionReporter : public ShellTest {};

TEST_F(ExceptionReporter, MapsEachExceptionToItsErrorTextAndExit)
{
    // Each case throws from inside its function, so the exception keeps its real type until the
    // handler in the loop catches it.
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string errorText;
        bool endsRun;
    };
    // User errors and format errors appear without the reporter's name and leave the run going.
    // The other standard exceptions get the name in front and end it. A thrown int has no text to
    // show and does not end the run.
    const Case cases[] = {
        {"user error", [] { throw UserErrorException(user_err::wrongFolder, "Tarnwick_P3D", "Tarnwick_P3D"); },
         "41: Tarnwick_P3D must be run from the Tarnwick_P3D folder!", false},
        {"user error 99", [] { throw UserErrorException(99, "New version 2.0.0 available."); },
         "New version 2.0.0 available.", false},
        {"format error", [] { throw fmt::format_error("invalid format string"); },
         "std::format error: invalid format string", false},
        {"allocation failure", [] { throw std::bad_alloc(); }, "mainLoop: std::bad_alloc", true},
        {"out of range", [] { throw std::out_of_range("vector::at"); }, "mainLoop: vector::at", true},
        {"system error", [] { throw SysErrorException(sys_err::fileWrite, "Log.txt"); },
         "mainLoop: sys error 40: Failed to write file Log.txt", true},
        {"runtime error", [] { throw std::runtime_error("stand file broken"); }, "mainLoop: stand file broken", true},
        {"other standard exception", [] { throw std::logic_error("no stands"); }, "mainLoop: no stands", true},
        {"no standard exception", [] { throw 42; }, "Unknown exception", false},
    };
    recordExits();
    for (const Case& c : cases) {
        // Clears the text of the previous case, which could otherwise be mistaken for this one's.
        gf_resetStatusLine();
        // The recorded exits add up over the loop, so each case is measured against the count
        // before it.
        const std::size_t exitsBefore = recordedExits().size();
        try {
            c.raise();
        } catch (...) {
            // Takes only a name, so it has to be called inside the handler, where the exception is
            // still the current one.
            lf_reportException("mainLoop");
        }
        EXPECT_EQ(gf_statusSnapshot().errorText, c.errorText) << c.what;
        EXPECT_EQ(countLines(logLines(), "Error " + c.errorText), 1) << c.what;
        const std::vector<RecordedExit> exits = recordedExits();
        if (c.endsRun) {
            // Stops the test if nothing was recorded, before the last element is read.
            ASSERT_EQ(exits.size(), exitsBefore + 1) << c.what;
            EXPECT_EQ(exits.back(), (RecordedExit{ExitState::SYSTEM_ERROR, 0})) << c.what;
        } else {
            EXPECT_EQ(exits.size(), exitsBefore) << c.what;
        }
    }
}

TEST_F(ExceptionReporter, NamesTheReportingThreadAndDoesNothingWithoutAnException)
{
    recordExits();
    for (const char* name : {"lf_startUpTRWK", "FinalExit"}) {
        try {
            throw SysErrorException(sys_err::fileWrite, "parameters.xml");
        } catch (...) {
            lf_reportException(name);
        }
        EXPECT_EQ(gf_statusSnapshot().errorText,
                  std::string(name) + ": sys error 40: Failed to write file parameters.xml");
    }
    gf_resetStatusLine();
    // Called outside any handler there is no current exception, so the line stays empty and the
    // count stays at the two exits from the loop.
    lf_reportException("mainLoop");
    EXPECT_EQ(gf_statusSnapshot().errorText, "");
    EXPECT_EQ(recordedExits().size(), 2U);
}

}  // namespace
}  // namespace vrx::testing
