#include "app/exit.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/exception_reporter.h"
#include "app/install.h"
#include "app/main_loop.h"
#include "app/main_phase.h"
#include "app/main_window.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProgramName = "Tarnwick_P3D";
// The handler waits this long for the start-up thread to leave the main loop before it touches the
// traffic lists.
constexpr auto kTrafficOwnerWait = 6s;
// The wait for the other workers: at most 61 pauses of 100 ms.
constexpr int kWorkerWaitSteps = 61;
constexpr auto kWorkerWaitStep = 100ms;

bool lf_exitFlagsSet()
{
    return g_exitRequested.load() || g_userClosed.load();
}

// Every object id waiting in the traffic core's removal queue goes to the simulator's removal list,
// one at a time, in queue order.
void lf_moveRemovalsToSimulator()
{
    while (!g_removalQueue.empty()) {
        const auto objectId = static_cast<std::uint32_t>(g_removalQueue.front());
        g_removalQueue.pop_front();
        std::lock_guard lock(g_simConnectMutex);
        g_aiRemovals.push_back(objectId);
    }
}

// The connection is closed rather than dropped, so that the simulator takes the run's AI objects
// away with it. Only after the SimConnect thread has ended.
void lf_closeSimConnection()
{
    const ScHandle handle = g_simConnect.exchange(ScHandle{});
    if (handle) {
        std::lock_guard lock(g_simConnectMutex);
        SimConnect_Close(handle);
    }
}

// The run-time state back to a fresh start; nothing else runs meanwhile.
void lf_resetForRestart(ExitState state, bool trafficListsFree)
{
    gf_resetStatusLine();
    gf_resetReaders();
    if (state == ExitState::RESTART) {
        for (GuiBoolParameter* scan : {&SCAN_LIVERIES, &SCAN_AIRPORTS}) {
            scan->value = false;
            scan->save();
            scan->refresh();
        }
    }
    g_simSecondTick = false;
    g_readerError = false;
    g_userClosed = false;
    g_exitRequested = false;
    g_userAircraftCopy = UserAircraftState{};
    g_rtProfessional = false;
    gf_resetMainLoopState();
    g_rtNotConnectedYet = true;

    LATERAL_RANGE.value = LATERAL_RANGE.clamp(LATERAL_RANGE.value.load());
    gf_setTrafficRadius(LATERAL_RANGE.value.load());

    // The simulator link's state: version, user aircraft data, queues, failure count, object id.
    gf_resetSimConnectState();

    if (trafficListsFree) {
        gf_clearTrafficState();
    }
    gf_resetWindowValues();
    g_stockSceneryFolder.clear();
    g_exitState = ExitState::NOT_YET_SET;
}

// The countdown before a restart; false when an exit request cut it short.
bool lf_restartCountdown(int seconds)
{
    if (seconds <= 0) {
        return true;
    }
    gf_logLine(fmt::format("Restarting after {} seconds\n\n\n\n\n", seconds));
    for (int i = 0; i < seconds; ++i) {
        if (lf_exitFlagsSet()) {
            return false;
        }
        const int left = seconds - i;
        gf_showStatus(fmt::format("Restarting after {} second{}", left, left == 1 ? "" : "s"), false);
        gf_sleepFor(1s);
    }
    return !lf_exitFlagsSet();
}

void lf_finalExit(int delaySeconds)
{
    const ExitState state = g_exitState.load();
    gf_logLine(fmt::format("Exiting: {}", gf_exitStateText(state)));
    if (state == ExitState::RESTART) {
        gf_showStatus("Prepare for a restart ...", true);
    }

    g_weatherReader.stopReader();
    g_trafficReader.stopReader();
    gf_sleepFor(500ms);

    // The traffic lists belong to the start-up thread while it runs the main phase and the main loop,
    // which see the exit flags at their next cycle. A thread waiting for RealTraffic to connect is
    // woken by closing the server; with RealTraffic connected it is closed below, after the removals.
    if (!g_rtConnected.load()) {
        gf_closeRtServer();
    }
    const bool trafficListsFree = gf_waitForTrafficOwners(kTrafficOwnerWait);
    if (trafficListsFree) {
        gf_removeAllLive();
        gf_removeAllStatic();
        lf_moveRemovalsToSimulator();
        // Creations the simulator answers meanwhile reach no traffic core any more: they go as well.
        // Objects it created but the stopped tick has not bound to their creations yet are bound by
        // one more request for the aircraft in range.
        if (g_simConnected.load() && !g_simConnectError.load()) {
            gf_requestAiInRange();
        }
        for (int step = 0; step < 10; ++step) {
            gf_sleepFor(100ms);
            gf_removeUnhandledCreations();
            lf_moveRemovalsToSimulator();
        }
    } else {
        gf_logWarning("The main loop has not stopped, its AI aircraft are left to the simulator connection");
        gf_sleepFor(1s);
    }
    gf_closeRtServer();

    if (state == ExitState::SYSTEM_ERROR) {
        gf_sleepFor(5s);
    } else if (state == ExitState::USER_CLOSED_SIM) {
        gf_logLine(fmt::format("User closed {}", kProgramName));
        g_userClosed = true;
    }
    gf_requestSimClientStop();

    if (trafficListsFree) {
        g_hexidLiveryCache.clear();
    }
    gf_removeFlightPlanFolder();

    const bool restart = state == ExitState::RESTART || state == ExitState::RESTART_IPP;
    g_isRestart = restart;
    if (!restart) {
        DESTINATION.set(std::string());
        BLOCK_CALLSIGN.set(std::string());
        if (trafficListsFree) {
            gf_logLiveryMatchingSummary();
            gf_logNoMatchFound();
        }
    }
    if (trafficListsFree && gf_parkAirportSnapshot().set) {
        gf_leaveParkAirport();
    }

    for (int step = 0; step < kWorkerWaitSteps && g_workerCount.load() > 1; ++step) {
        gf_sleepFor(kWorkerWaitStep);
    }
    gf_joinSimClientThread();
    lf_closeSimConnection();

    if (restart) {
        lf_resetForRestart(state, trafficListsFree);
        if (!lf_restartCountdown(delaySeconds)) {
            // A new request started its own handler during the countdown; that one ends the run or
            // restarts it.
            return;
        }
    } else if (trafficListsFree) {
        g_removedGhosts.clear();
    }
    g_exitRequested = false;
    gf_postToMainWindow(restart ? platform::WM_APP_START_UP : platform::WM_APP_END);
}

}  // namespace

void gf_requestExit(ExitState state, int delaySeconds)
{
    if (const seam::ExitRunner runner = seam::exitRunner()) {
        runner(state, delaySeconds);
        return;
    }
    bool expected = false;
    if (!g_exitRequested.compare_exchange_strong(expected, true)) {
        return;
    }
    g_exitState = state;
    try {
        std::thread(FinalExit, delaySeconds).detach();
    } catch (...) {
        // No handler runs, so later requests must be able to start one.
        g_exitState = ExitState::NOT_YET_SET;
        g_exitRequested = false;
        throw;
    }
}

void FinalExit(int delaySeconds)
{
    const WorkerScope worker;
    try {
        lf_finalExit(delaySeconds);
    } catch (...) {
        lf_reportException("FinalExit");
        // The request stays under way, so no other handler can end the program: this one does, and
        // the process tells it failed.
        g_exitState = ExitState::SYSTEM_ERROR;
        gf_postToMainWindow(platform::WM_APP_END);
    }
}


}  // namespace vrx
