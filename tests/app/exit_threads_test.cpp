// Exit requests from many threads, the exit handler's own thread, a worker that never ends, a request
// during the restart countdown, and the handler meeting a running main loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "run_fixture.h"
#include "traffic/core_fixture.h"

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;

// Runs exit requests through gf_requestExit with real handler threads, to check what a
// single-threaded run cannot: competing requests, a worker that stays, a request made by a status
// observer during a countdown, and a main loop that must stop first. The test thread plays the
// main window, pumping it until the handler's message arrives. g_workerCount tells when the
// handler threads are done, and the tests wait for it before reading final state. Three of the
// tests use a manual clock, while the one with the main loop runs in real time.
constexpr std::int64_t kStart100ns = 1710331200LL * 10'000'000LL;

class ExitThreads : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        seam::setExitRunner(nullptr);  // the real request and handler
    }

    void TearDown() override
    {
        // Has to come first: a handler that is still running could call the observer or use state
        // that the base class is about to take down.
        waitForHandlers();
        seam::setStatusObserver(nullptr);
        RunFixture::TearDown();
    }

    // Pumps the main window until the handler posts its message; the messages handled so far.
    std::vector<std::uint32_t> waitForPost(std::uint32_t message, std::chrono::milliseconds timeout = 20s)
    {
        platform::HeadlessWindow& window = FakeShell::instance().window();
        // Returns at the timeout as well, without failing the test, so a caller that cares
        // compares the returned list.
        window.pumpUntil(message, timeout, {});
        std::vector<std::uint32_t> messages;
        for (const platform::WindowMessage& m : window.handledMessages()) {
            messages.push_back(m.message);
        }
        return messages;
    }

    // Until every handler thread has counted itself out.
    static void waitForHandlers()
    {
        // Bounded at 10 seconds, so a handler that hangs does not hang the whole test program. The
        // outcome is not reported here.
        waitFor([] { return g_workerCount.load() == 0; }, 10s);
    }

    // Each handler run writes one such line, so the number of lines is the number of handlers that
    // ran.
    int exitingLines() const
    {
        int count = 0;
        for (const std::string& line : logLines()) {
            count += line.starts_with("Exiting: ") ? 1 : 0;
        }
        return count;
    }
};

// Set once every asker has asked; until then the handler's sleeps wait, so no handler can finish
// and clear the request while an asker has still to ask.
std::atomic<bool> s_askersDone{false};

// Stands in for the program's sleep. The wait uses a real sleep and leaves the manual clock alone;
// only afterwards does the clock move on by the requested duration.
void lf_sleepAfterAskers(std::chrono::nanoseconds duration)
{
    while (!s_askersDone.load()) {
        std::this_thread::sleep_for(1ms);
    }
    seam::advanceManualClock(duration);
}

TEST_F(ExitThreads, EightThreadsAskAtOnceAndExactlyOneHandlerRuns)
{
    seam::useManualClock(kStart100ns);
    // The flag is shared by the whole program, so it is put back in case the test runs more than
    // once.
    s_askersDone = false;
    seam::setSleep(&lf_sleepAfterAskers);
    // No restart state is among them, so whichever request wins, the handler ends with the same
    // message.
    const ExitState states[] = {ExitState::SIM_WAS_CLOSED, ExitState::USER_CLOSED_SIM, ExitState::SYSTEM_ERROR,
                                ExitState::SIM_WAS_CLOSED, ExitState::USER_CLOSED_SIM, ExitState::SYSTEM_ERROR,
                                ExitState::SIM_WAS_CLOSED, ExitState::USER_CLOSED_SIM};
    std::mutex gate;
    std::condition_variable opened;
    bool go = false;
    std::vector<std::thread> askers;
    for (const ExitState state : states) {
        // The state is captured by value because the loop variable changes before the thread reads
        // it. The gate is captured by reference and outlives the threads, which are joined below.
        askers.emplace_back([&, state] {
            std::unique_lock lock(gate);
            opened.wait(lock, [&] { return go; });
            // Released before the request, or the threads would ask one after the other instead of
            // at the same time.
            lock.unlock();
            gf_requestExit(state, 0);
        });
    }
    {
        std::lock_guard lock(gate);
        go = true;
    }
    opened.notify_all();
    for (std::thread& asker : askers) {
        asker.join();
    }
    // Set only after every asker has been joined. Earlier, a handler could finish and clear the
    // request, and a late asker would rightly start a second one.
    s_askersDone = true;

    EXPECT_EQ(waitForPost(platform::WM_APP_END), (std::vector<std::uint32_t>{platform::WM_APP_END}));
    waitForHandlers();
    EXPECT_EQ(exitingLines(), 1) << "one handler for eight requests";
    // The seven refused requests must not have overwritten the state, so it still matches the line
    // in the log.
    const ExitState winner = g_exitState.load();
    EXPECT_TRUE(logHas("Exiting: " + gf_exitStateText(winner))) << "the first request's state is the one handled";
    EXPECT_EQ(logHas("User closed Tarnwick_P3D"), winner == ExitState::USER_CLOSED_SIM);

    // The askers' flag is still true, so the sleeps of this second handler do not block.
    gf_requestExit(ExitState::SIM_WAS_CLOSED, 0);
    waitForPost(platform::WM_APP_END, 50ms);
    waitForHandlers();
    EXPECT_EQ(exitingLines(), 2) << "after the handler cleared the flag a new request starts a new handler";
}

TEST_F(ExitThreads, AWorkerThatNeverEndsHoldsTheHandlerForAboutSixSeconds)
{
    seam::useManualClock(kStart100ns);
    std::mutex gate;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> workerRunning{false};
    std::thread worker([&] {
        // Counts this thread as a worker for as long as the lambda runs.
        const WorkerScope counted;
        workerRunning = true;
        std::unique_lock lock(gate);
        released.wait(lock, [&] { return release; });
    });
    // The flag is set after the thread has counted itself. Without this wait the handler might
    // look before that and find no worker to wait for.
    while (!workerRunning.load()) {
        std::this_thread::yield();
    }

    const std::int64_t start = seam::manualClock100ns();
    gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
    EXPECT_EQ(waitForPost(platform::WM_APP_END), (std::vector<std::uint32_t>{platform::WM_APP_END}))
        << "the handler ends although the worker still runs";
    const auto waited = std::chrono::milliseconds((seam::manualClock100ns() - start) / 10'000);
    EXPECT_GE(waited, 6100ms) << "61 pauses of 100 ms for the worker";
    // The upper limit is 8100 ms of simulated time, which leaves 2000 ms for the handler's other
    // pauses.
    EXPECT_LT(waited, 6100ms + 2000ms) << "and nothing longer than the handler's own pauses";
    {
        std::lock_guard lock(gate);
        // Changed under the mutex that the worker's condition is checked with, so the wake-up
        // cannot be lost and the join returns.
        release = true;
    }
    released.notify_all();
    worker.join();
}

std::atomic<int> g_countdownRequests{0};

// Called with the status texts as they are shown. In a countdown from 30 this text is the third,
// so the request arrives when the restart is already under way.
void lf_closeDuringCountdown(seam::StatusKind, std::string_view text, bool)
{
    if (text == "Restarting after 28 seconds") {
        ++g_countdownRequests;
        gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
    }
}

TEST_F(ExitThreads, ARequestDuringTheRestartCountdownEndsTheRunInsteadOfRestartingIt)
{
    seam::useManualClock(kStart100ns);
    g_countdownRequests = 0;
    // In place before the request, since the handler thread may start its countdown at once.
    seam::setStatusObserver(&lf_closeDuringCountdown);
    gf_requestExit(ExitState::RESTART, 30);

    EXPECT_EQ(waitForPost(platform::WM_APP_END), (std::vector<std::uint32_t>{platform::WM_APP_END}));
    waitForHandlers();
    EXPECT_EQ(g_countdownRequests.load(), 1);
    // Both lines are expected: the request in the countdown is not refused as a duplicate but gets
    // a handler of its own.
    EXPECT_TRUE(logHas("Exiting: RESTART"));
    EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
    EXPECT_EQ(valueInFile("DESTINATION"), "") << "the run ended, so its end-of-run settings were written";
    // The first wait stops at the end message. Once all handlers are done, one more pump brings in
    // anything posted later, so a stray start-up message would be seen.
    FakeShell::instance().window().pumpOnce({});
    for (const platform::WindowMessage& m : FakeShell::instance().window().handledMessages()) {
        EXPECT_NE(m.message, platform::WM_APP_START_UP) << "the interrupted restart posts nothing";
    }
}

TEST_F(ExitThreads, TheHandlerTakesTheTrafficListsOnlyOnceTheMainLoopHasStopped)
{
    fake::setParkAirport("EHAM", LatLon{52.31, 4.76}, -11.0);
    coretest::setUser(52.3, 4.7, 0, true);
    // Gives the aircraft 20001 to 20005 with the object ids 501 to 505, each 0.01 degrees of
    // latitude north of the one before.
    for (std::uint32_t i = 0; i < 5; ++i) {
        coretest::addLive(20001 + i, coretest::identity(fmt::format("DLH{}", i + 1)),
                          coretest::point(52.3 + 0.01 * i, 4.7, 3000, 200, true, 0), AircraftState::InSim, 501 + i);
    }
    g_flightRunning = true;
    std::thread startUp([] { mainLoop(); });
    // Gives the main loop time to be running, so the exit request meets it at work and not before
    // its start.
    std::this_thread::sleep_for(300ms);

    gf_requestExit(ExitState::SIM_WAS_CLOSED, 0);
    EXPECT_EQ(waitForPost(platform::WM_APP_END), (std::vector<std::uint32_t>{platform::WM_APP_END}));
    // Returns only if the exit request has made the main loop end, so this join is a check as
    // well.
    startUp.join();
    std::vector<std::uint32_t> removed;
    {
        std::lock_guard lock(g_simConnectMutex);
        removed = g_aiRemovals;
    }
    // Sorted because this test is about completeness: each of the five objects removed once, in
    // whatever order.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::uint32_t>{501, 502, 503, 504, 505}));
    EXPECT_EQ(fake::airports().leaveParkAirportCalls, 1);
}

}  // namespace
}  // namespace vrx::testing
