// The scan task throttle with tasks on their own threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

using namespace std::chrono_literals;

TEST(TaskThrottle, NoMoreTasksRunThanTheLimit)
{
    for (const int limit : {1, 2, 3}) {
        SCOPED_TRACE(limit);
        g_hardwareThreads = limit;
        // The limit and the count are globals shared by all tests here, so each test sets both
        // before it starts.
        g_runningTasks = 0;
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        std::atomic<int> done{0};
        const int taskCount = 24;
        for (int i = 0; i < taskCount; ++i) {
            gf_waitForFreeThread();
            // The starter counts the task before its thread exists. If the thread did this itself,
            // the next wait could still see a free place and start too many.
            ++g_runningTasks;
            std::thread([&] {
                const int now = ++running;
                int seen = mostAtOnce.load();
                // Raises the maximum without a lock. A failed exchange reloads seen, and the loop
                // ends once another thread has stored a value at least as high.
                while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(1ms);
                --running;
                ++done;
                // This comes last because it frees the place: running has already dropped, so a
                // successor cannot push it above the limit. The thread is detached and must not
                // touch the captured locals after this call.
                gf_taskFinished();
            }).detach();
        }
        while (g_runningTasks.load() > 0) std::this_thread::sleep_for(1ms);
        while (done.load() < taskCount) std::this_thread::sleep_for(1ms);
        EXPECT_LE(mostAtOnce.load(), limit);
        EXPECT_GE(mostAtOnce.load(), 1);
        EXPECT_EQ(g_runningTasks.load(), 0);
    }
}

TEST(TaskThrottle, AZeroThreadCountStillLetsOneTaskRun)
{
    g_hardwareThreads = 0;
    g_runningTasks = 0;
    // The wait runs on its own thread so that a hang shows up as a failed check after 10 seconds.
    auto waited = std::async(std::launch::async, [] { gf_waitForFreeThread(); });
    const bool returned = waited.wait_for(10s) == std::future_status::ready;
    g_hardwareThreads = 1;  // lets a stuck wait end, so the test can finish
    waited.wait();
    EXPECT_TRUE(returned);

    // With one task running and a count of 0 the wait lasts until that task ends.
    g_hardwareThreads = 0;
    g_runningTasks = 1;
    auto blocked = std::async(std::launch::async, [] { gf_waitForFreeThread(); });
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    gf_taskFinished();
    EXPECT_EQ(blocked.wait_for(10s), std::future_status::ready);
    g_hardwareThreads = 1;
    blocked.wait();
}

TEST(TaskThrottle, InitTakesTheProcessorsThreadCount)
{
    g_hardwareThreads = 0;
    g_runningTasks = 5;
    gf_initTaskThrottle();
    // The library may report 0 when the thread count is unknown, hence the lower bound of 1.
    EXPECT_EQ(g_hardwareThreads.load(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(g_runningTasks.load(), 0);
}

}  // namespace
}  // namespace vrx
