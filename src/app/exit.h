// Exit and restart requests of the application shell.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrx {

// Why the program stops or restarts; shown as "NOT_YET_SET", "SIM WAS CLOSED", "RESTART",
// "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR".
enum class ExitState : std::int32_t {
    NOT_YET_SET = 0,
    SIM_WAS_CLOSED = 1,
    RESTART = 2,
    RESTART_IPP = 3,
    USER_CLOSED_SIM = 4,
    SYSTEM_ERROR = 5,
};

// The one way to stop or restart the program; the first request wins. Callable from any thread.
void gf_requestExit(ExitState state, int delaySeconds);

// An exit or restart is under way.
extern std::atomic<bool> g_exitRequested;
// The user closed the program.
extern std::atomic<bool> g_userClosed;
// The worker threads running (start-up, SimConnect, readers, exit handler count themselves).
extern std::atomic<int> g_workerCount;

}  // namespace vrx
