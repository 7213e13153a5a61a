// Values the main window shows that other subsystems set, and repaint requests of its bands.
// Producers store a value, then request a repaint of the band where it is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/settings.h"

namespace vrx {

// Defined with the RealTraffic readers (link): 1 receiving, 2 stale, 3 off.
enum LampState : std::int32_t;

// Bands of the main window's client area.
enum class WindowBand {
    Information,  // (0, 28)-(880, 112): counters, lamps, edition, QNH
    Controls,     // (0, 112)-(880, 392): the controls and their labels
    Airport,      // (0, 392)-(880, 448): the park airport area
    Status,       // (0, 448)-(880, 476): the status line
};

// Asks the window thread to repaint a band with its background erased. Callable from any thread.
void gf_requestRepaint(WindowBand band);

// Information band.
extern std::atomic<LampState> g_weatherLamp;
extern std::atomic<LampState> g_trafficLamp;
extern std::atomic<bool> g_rtLampOn;
extern std::atomic<int> g_qnh;  // 0 until the weather gives one
extern std::atomic<bool> g_simConnected;
extern std::atomic<bool> g_flightRunningShown;
extern std::atomic<bool> g_userModelKnown;
extern SharedText g_simulatorText;
extern SharedText g_userAircraftTitle;
extern SharedText g_userStand;
extern std::atomic<int> g_liveCount;
// RealTraffic's edition as shown.
void gf_setEditionText(std::string text);
std::string gf_editionText();

// Park airport area.
extern std::atomic<int> g_parkedLiveCount;
extern std::atomic<int> g_parkedStaticCount;
extern std::atomic<float> g_liveAverageFit;  // -1 hides it

// Static parked aircraft of a calculation are still being created.
extern std::atomic<bool> g_staticParkingBusy;

}  // namespace vrx
