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

// Bands of the main window's client area. Information is the information area (g_infoAreaRect of the
// other subsystems), Airport the park airport area (g_airportAreaRect): a value shown there is
// followed by gf_requestRepaint of its band.
enum class WindowBand {
    Header,       // (0, 0)-(880, 28): version, program name, copyright line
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
extern std::atomic<std::int64_t> g_liveryCounter;  // "# liveries: ..." while 0 or less
extern std::atomic<int> g_simaddonCount;          // add-on airports with stand files, two kinds
extern std::atomic<int> g_thirdpartyCount;
extern std::atomic<bool> g_simaddonFilesDone;     // every simaddon stand file is done or in TBLO (green count)
extern std::atomic<bool> g_rtNotStarted;          // the RealTraffic link was not started in this run
// RealTraffic's edition as shown.
void gf_setEditionText(std::string text);
std::string gf_editionText();

// Park airport area (WindowBand::Airport). The park airport code, IATA code and reserved stand are the
// airports' own values.
extern std::atomic<int> g_parkedLiveCount;
extern std::atomic<int> g_parkedStaticCount;
extern std::atomic<float> g_shownLiveAverageFit;    // beside the parked live count; -1 hides it
extern std::atomic<float> g_shownStaticAverageFit;  // beside the parked static count; -1 hides it
extern std::atomic<bool> g_shownApfLoaded;          // the stand file was read: lime label, line shown
extern SharedText g_shownAirportName;               // " {}, {}{}, wk={}": name, publisher, " (h)", week
extern SharedText g_shownPublisher;
extern std::atomic<bool> g_shownHandmade;           // " (h)" after the publisher
extern SharedText g_shownQualityText;               // "qf: {}"
extern std::atomic<std::int32_t> g_shownStandCount;   // "# stands: {:3}"
extern std::atomic<bool> g_shownReservedStandFound;   // "reserved stand: {}" lime, else red
extern std::atomic<int> g_shownLearnedUpdates;        // "# updates: {:4}"
extern std::atomic<int> g_shownMaxPark;               // "max park: {:3} (={} %)"; 0: "no max park live"
extern std::atomic<int> g_shownParkPercent;
extern std::atomic<bool> g_softParkingMark;           // "*S*": the last static search used soft positions
extern std::atomic<int> g_minutesToRenewal;  // minutes to the next static parking renewal
inline constexpr int g_parkingRowY = 399;

// A parking setting that the learned stand file carries was changed in the window while the park
// airport's stand file is loaded; cleared when the learned file is saved or the park airport reset.
extern std::atomic<bool> g_apfParamsChanged;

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
