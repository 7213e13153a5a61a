#include "foundation/tasks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/clock.h"

namespace vrx {

std::atomic<std::int32_t> g_hardwareThreads{1};
std::atomic<std::int32_t> g_runningTasks{0};

void gf_initTaskThrottle()
{
    g_hardwareThreads = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    g_runningTasks = 0;
}

void gf_waitForFreeThread()
{
    // hardware_concurrency may report 0; with a limit of 0 no task could ever start.
    while (g_runningTasks.load() >= std::max<std::int32_t>(1, g_hardwareThreads.load())) {
        gf_sleepUntil(gf_steadyNow() + std::chrono::microseconds(10));
    }
}

void gf_taskFinished() { g_runningTasks.fetch_sub(1); }

}  // namespace vrx
