// The throttle that keeps at most one scan task per hardware thread running.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrx {

// Hardware threads of the processor: the limit of scan tasks running at once.
extern std::atomic<std::int32_t> g_hardwareThreads;
// Scan tasks running now; the code that starts a task adds 1, the task calls gf_taskFinished.
extern std::atomic<std::int32_t> g_runningTasks;

// Sets g_hardwareThreads from the processor (at least 1) and g_runningTasks to 0.
void gf_initTaskThrottle();
// Returns when fewer tasks run than g_hardwareThreads (a limit below 1 counts as 1), testing again
// after sleeps of 10 microseconds.
void gf_waitForFreeThread();
// One scan task fewer.
void gf_taskFinished();

}  // namespace vrx
