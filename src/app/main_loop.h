// The main loop: the 10 ms cycle with the traffic tick and the schedule of slower jobs counted in
// simulator seconds.
#pragma once

#include <atomic>
#include <chrono>

namespace vrx {

// Simulator seconds taken by the main loop since it started; back to 0 after one day.
extern std::atomic<int> g_tickCount;
// The loop has seen that no flight runs (and logged it).
extern std::atomic<bool> g_flightNotRunning;
// The no-flight cycle does its once-per-second work every this many cycles.
inline constexpr int g_noFlightCycles = 100;
// Cycles left until the once-per-second work of the no-flight cycle.
extern std::atomic<int> g_noFlightCountdown;
// Work asked for by the window, taken by the loop.
extern std::atomic<bool> g_parkingRenewalRequested;
extern std::atomic<bool> g_rereadRequested;
extern std::atomic<bool> g_flushStaticRequested;
extern std::atomic<bool> g_blockCallsignChanged;
extern std::atomic<bool> g_clearNoMatchRequested;
// Work of the window's handlers that touches the traffic lists or the park airports, handed to the loop
// (gf_runWindowRequests): the nav lights of parked aircraft (-1: none asked; else the new value), the
// live maximum, the automatic radius and a typed destination.
extern std::atomic<int> g_navLightsRequested;
extern std::atomic<bool> g_applyMaxLiveRequested;
extern std::atomic<bool> g_autoRangeRequested;
extern std::atomic<bool> g_destinationRequested;
// The first of the two renewal steps has run.
extern std::atomic<bool> g_parkingRenewalStarted;

// Runs the window's requests above; the loop calls it every cycle, flight or not. Start-up thread.
void gf_runWindowRequests();

// Runs until an exit is requested or the user closed the program; reports its own exceptions.
void mainLoop();

// A thread that may touch the traffic lists (the main phase and the main loop) holds one for as long.
class TrafficOwnerScope {
public:
    TrafficOwnerScope();
    ~TrafficOwnerScope();
    TrafficOwnerScope(const TrafficOwnerScope&) = delete;
    TrafficOwnerScope& operator=(const TrafficOwnerScope&) = delete;
};
// Waits, sleeping through the clock seam, until no thread holds a TrafficOwnerScope; true when none
// does before the time is up.
bool gf_waitForTrafficOwners(std::chrono::milliseconds timeout);

// The loop state back to its start (the reset before a restart).
void gf_resetMainLoopState();

}  // namespace vrx
