// Values the main window shows that other subsystems set, and repaint requests of its bands.
// Producers store a value, then request a repaint of the band where it is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/settings.h"
#include "platform/window.h"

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
// The rectangle of a band in client coordinates.
platform::Rect gf_windowBandRect(WindowBand band);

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
extern std::atomic<std::int64_t> g_liveryCount;   // -1 before the first livery scan or read
extern std::atomic<int> g_simaddonCount;          // add-on airports with stand files, two kinds
extern std::atomic<int> g_thirdpartyCount;
extern std::atomic<bool> g_simaddonComplete;      // no simaddon airport still needs off-line learning
extern std::atomic<bool> g_rtNotStarted;          // the RealTraffic link was not started in this run
// RealTraffic's edition as shown.
void gf_setEditionText(std::string text);
std::string gf_editionText();

// Park airport area.
extern std::atomic<int> g_parkedLiveCount;
extern std::atomic<int> g_parkedStaticCount;
extern std::atomic<float> g_liveAverageFit;  // -1 hides it
extern std::atomic<float> g_staticAverageFit;  // -1 hides it
extern SharedText g_airportName;
extern SharedText g_airportPublisher;
extern SharedText g_qualityText;
extern std::atomic<bool> g_standsLoaded;
extern std::atomic<bool> g_handmadeShown;
extern std::atomic<bool> g_softParkingUsed;
extern std::atomic<bool> g_reservedStandFound;
extern std::atomic<int> g_standCount;
extern std::atomic<int> g_updateCount;
extern std::atomic<int> g_maxParkPercent;
extern std::atomic<int> g_minutesToRenewal;  // minutes to the next static parking renewal
inline constexpr int g_parkingRowY = 399;

// Static parked aircraft of a calculation are still being created.
extern std::atomic<bool> g_staticParkingBusy;

// Every value above back to its start value, except the livery and add-on airport counts and the
// minutes to the next renewal (the reset before a restart). The status texts are the status line's.
void gf_resetWindowValues();
// Recounts the aircraft counters; repaints a band only when its numbers changed. Thread of the
// traffic tick.
void gf_refreshWindowCounters();

namespace seam {
// Tests of other subsystems: told of every repaint request. nullptr: nobody is told.
using RepaintObserver = void (*)(WindowBand band);
void setRepaintObserver(RepaintObserver observer);
}  // namespace seam

}  // namespace vrx
