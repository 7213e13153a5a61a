// Exit and restart requests of the application shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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

// The display text of a state ("?" for a code outside the table).
const std::string& gf_exitStateText(ExitState state);

// The one way to stop or restart the program; the first request wins. Callable from any thread.
void gf_requestExit(ExitState state, int delaySeconds);

// An exit or restart is under way.
extern std::atomic<bool> g_exitRequested;
// The user closed the program.
extern std::atomic<bool> g_userClosed;
// The worker threads running (start-up, SimConnect, readers, exit handler count themselves).
extern std::atomic<int> g_workerCount;
// The state of the request under way; NOT_YET_SET again after a restart's reset.
extern std::atomic<ExitState> g_exitState;
// The run that follows is an internal restart (RESTART or RESTART_IPP).
extern std::atomic<bool> g_isRestart;

// Counts the calling thread in g_workerCount for the object's lifetime.
class WorkerScope {
public:
    WorkerScope() { ++g_workerCount; }
    ~WorkerScope() { --g_workerCount; }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;
};

// The exit handler's thread body: stops the run, then restarts it (WM_APP+1) or ends the program (WM_APP+2).
void FinalExit(int delaySeconds);

namespace seam {
// Tests of other subsystems: every gf_requestExit call runs this instead, on the requesting thread, and
// nothing else happens (no state stored, no exit handler). nullptr: the real request.
using ExitRunner = void (*)(ExitState state, int delaySeconds);
void setExitRunner(ExitRunner runner);
ExitRunner exitRunner();
}  // namespace seam

}  // namespace vrx
