// The status line: info texts, the latched error, the 25-second timeout and the busy state.
#include "shell_fixture.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace vrx::testing {
namespace {

// Checks the rules of the one line that info texts and errors share: an error hides info texts
// until it is cleared, and an info text times out. The tests call the gf_ functions and read the
// outcome from gf_statusSnapshot(), the log and the number of repaints per band. The status clock
// is advanced by hand, so 25 seconds pass without waiting. The state is global, which is why a
// test that needs a clock of 0 calls gf_resetStatusLine() first. Repaints must be requested after
// g_statusMutex is released.
const platform::Rect kStatusBand{0, 448, 880, 476};
// Ends at 392, above the status band's start at 448, so a repaint of one band cannot be taken for
// one of the other.
const platform::Rect kControlBand{0, 112, 880, 392};

class StatusLine : public ShellTest {};

TEST_F(StatusLine, InfoTextsAreShownAndLoggedOnlyWhenAsked)
{
    struct Case {
        const char* text;
        bool log;
        bool logged;
    };
    const Case cases[] = {
        {"Waiting for RealTraffic to connect to Tarnwick_P3D ...", true, true},
        {"Restarting after 3 seconds", false, false},
        {"", true, false},  // clears the line, writes nothing
    };
    for (const Case& c : cases) {
        // Taken anew for each case and compared as a difference, because earlier calls have
        // already repainted the band.
        const int repaintsBefore = repaintsOf(kStatusBand);
        gf_showStatus(c.text, c.log);
        EXPECT_EQ(gf_statusSnapshot().infoText, c.text);
        EXPECT_EQ(countLines(logLines(), c.text), c.logged ? 1 : 0) << c.text;
        EXPECT_EQ(repaintsOf(kStatusBand), repaintsBefore + 1) << "every call repaints the status line: " << c.text;
    }
    // Depends on the order of the table: the empty text is the last case.
    EXPECT_EQ(gf_statusSnapshot().infoSetAt, 0) << "an empty line runs no timeout";
}

TEST_F(StatusLine, ALatchedErrorHidesLaterInfoTextsAndEveryErrorIsLogged)
{
    gf_showStatus("RealTraffic detected at this PC", true);
    gf_showError("1001: RT error");
    StatusSnapshot shown = gf_statusSnapshot();
    EXPECT_EQ(shown.errorText, "1001: RT error");
    EXPECT_EQ(shown.infoText, "") << "the error replaces the info text";
    EXPECT_EQ(shown.infoSetAt, 0);

    // Taken after the error is shown, so that its own repaint does not count.
    const int repaintsBefore = repaintsOf(kStatusBand);
    gf_showStatus("Prepare for a restart ...", true);
    // Clears info texts only. The latched error stays until gf_clearErrorAndStatus() or a newer
    // error.
    gf_clearStatus();
    EXPECT_EQ(gf_statusSnapshot().errorText, "1001: RT error");
    EXPECT_EQ(gf_statusSnapshot().infoText, "");
    EXPECT_EQ(countLines(logLines(), "Prepare for a restart ..."), 0) << "dropped, also from the log";
    EXPECT_EQ(repaintsOf(kStatusBand), repaintsBefore) << "nothing changed, nothing to repaint";

    gf_showError("Reader error");
    EXPECT_EQ(gf_statusSnapshot().errorText, "Reader error") << "a second error replaces the first";
    // The log keeps both errors although the line shows just the latest, each with "Error " put
    // before its text.
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(countLines(lines, "Error 1001: RT error"), 1);
    EXPECT_EQ(countLines(lines, "Error Reader error"), 1);
    EXPECT_EQ(countLines(lines, "RealTraffic detected at this PC"), 1);

    gf_clearErrorAndStatus();
    EXPECT_EQ(gf_statusSnapshot().errorText, "");
    gf_showStatus("New destination: EHAM", true);
    EXPECT_EQ(gf_statusSnapshot().infoText, "New destination: EHAM") << "info texts show again once cleared";
}

TEST_F(StatusLine, AnInfoTextDisappears25StatusSecondsAfterItWasSet)
{
    struct Case {
        int clockAtSet;
        int setAt;
        int clearedAtClock;
    };
    // A set time of 0 means that no timeout runs, so a text set at clock 0 is recorded as 1 and
    // disappears at 1 + 25 = 26. Set at clock 10 it keeps 10 and disappears at 35.
    const Case cases[] = {{0, 1, 26}, {10, 10, 35}};
    for (const Case& c : cases) {
        gf_resetStatusLine();
        for (int i = 0; i < c.clockAtSet; ++i) {
            gf_advanceStatusClock();
        }
        gf_showStatus("Scanning for addon airports ...", false);
        EXPECT_EQ(gf_statusSnapshot().infoSetAt, c.setAt);
        // Stops one step short, at 25 or 34, so that the next step alone decides whether the limit
        // is exact.
        while (gf_statusSnapshot().statusClock < c.clearedAtClock - 1) {
            gf_advanceStatusClock();
        }
        EXPECT_EQ(gf_statusSnapshot().infoText, "Scanning for addon airports ...") << "still shown one second before";
        gf_advanceStatusClock();
        EXPECT_EQ(gf_statusSnapshot().statusClock, c.clearedAtClock);
        EXPECT_EQ(gf_statusSnapshot().infoText, "") << "set at clock " << c.clockAtSet;
        EXPECT_EQ(gf_statusSnapshot().infoSetAt, 0);
    }

    gf_showError("1001: RT error");
    // 60 steps are well past the 25 that would remove an info text.
    for (int i = 0; i < 60; ++i) {
        gf_advanceStatusClock();
    }
    EXPECT_EQ(gf_statusSnapshot().errorText, "1001: RT error") << "an error never times out";

    gf_resetStatusLine();
    // The clock goes back to 0 as well, which the cases above rely on when they count from the
    // start.
    const StatusSnapshot reset = gf_statusSnapshot();
    EXPECT_EQ(std::make_tuple(reset.infoText, reset.errorText, reset.statusClock, reset.infoSetAt),
              std::make_tuple(std::string(), std::string(), 0, 0));
}

TEST_F(StatusLine, TheBusyStateDisablesAndEnablesTheNineParkingControlsTogether)
{
    const std::array<std::uint16_t, 9> parkingControls{32848, 32850, 32852, 32851, 32865, 32855, 32854, 32858, 32838};
    for (const std::uint16_t id : parkingControls) {
        // The last value creates the control enabled, so the change to disabled can be seen.
        ControlCreation creation{ControlKind::Edit, nullptr, nullptr, id, "", 0, 0, 10, 10, true};
        ASSERT_NE(gf_createControl(creation), nullptr);
    }
    ControlCreation other{ControlKind::CheckBox, nullptr, nullptr, 32779, "", 0, 0, 12, 12, true};  // LOG
    gf_createControl(other);
    gf_showStatus("Calculating static parking ...", false);

    gf_disableParkingControls();
    // The second call must do no harm, and the single enable further down must still end the busy
    // state: the calls are not counted against each other.
    gf_disableParkingControls();
    EXPECT_TRUE(g_staticParkingBusy.load());
    for (const std::uint16_t id : parkingControls) {
        EXPECT_FALSE(window.window()->control(id)->enabled) << id;
    }
    EXPECT_TRUE(window.window()->control(32779)->enabled) << "other controls are left alone";
    EXPECT_EQ(gf_statusSnapshot().infoText, "") << "entering the busy state clears the status line";
    EXPECT_GE(repaintsOf(kControlBand), 1);

    // A value other than 19 makes it visible that leaving the busy state starts the countdown to
    // the renewal again.
    g_minutesToRenewal = 3;
    gf_enableParkingControls();
    EXPECT_FALSE(g_staticParkingBusy.load());
    EXPECT_EQ(g_minutesToRenewal.load(), 19);
    for (const std::uint16_t id : parkingControls) {
        EXPECT_TRUE(window.window()->control(id)->enabled) << id;
    }
}

// The window's paint takes the toolkit's lock and then the status mutex; a status call that asked for
// its repaint while holding the status mutex could deadlock against it. Every repaint request of the
// status line must find the status mutex free (tried from another thread: the asking thread may not).
std::atomic<int> l_repaintsWithMutexHeld{0};
// Guards against an empty success: if the observer were never called, the count of held mutexes
// would be 0 as well.
std::atomic<int> l_repaintsSeen{0};

void lf_checkStatusMutexFree(WindowBand band)
{
    // The rule concerns the status line, so requests for other bands are not counted.
    if (band != WindowBand::Status) {
        return;
    }
    ++l_repaintsSeen;
    bool free = false;
    // The join comes before the result is read, so a plain bool is enough. The helper unlocks at
    // once what it locked, or the next status call would block forever.
    std::thread([&free] {
        free = g_statusMutex.try_lock();
        if (free) {
            g_statusMutex.unlock();
        }
    }).join();
    if (!free) {
        ++l_repaintsWithMutexHeld;
    }
}

TEST_F(StatusLine, RepaintsAreRequestedAfterTheStatusMutexIsReleased)
{
    l_repaintsWithMutexHeld = 0;
    l_repaintsSeen = 0;
    seam::setRepaintObserver(&lf_checkStatusMutexFree);
    // The order gives each call something to change: a text is shown before it is cleared, and an
    // error before it is cleared.
    const std::function<void()> calls[] = {
        [] { gf_showStatus("Scanning for liveries ...", true); },
        [] { gf_clearStatus(); },
        [] { gf_showError("1001: RT error"); },
        [] { gf_clearErrorAndStatus(); },
        [] {
            gf_showStatus("old text", false);
            // 30 steps exceed the 25 of the timeout, so the repaint comes from the clock and not
            // from a call that sets or clears the text.
            for (int i = 0; i < 30; ++i) {
                gf_advanceStatusClock();  // the timeout clears it
            }
        },
        [] { gf_resetStatusLine(); },
    };
    for (const auto& call : calls) {
        call();
    }
    // Removed before the checks, so that later repaints no longer reach this function.
    seam::setRepaintObserver(nullptr);
    // Six entries with at least one repaint each; fewer would mean that one of them changed the
    // line without asking for a repaint.
    EXPECT_GE(l_repaintsSeen.load(), 6);
    EXPECT_EQ(l_repaintsWithMutexHeld.load(), 0);
}

}  // namespace
}  // namespace vrx::testing
