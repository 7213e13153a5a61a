/*
 * Keeps the values the main window shows and turns a request for a band into an invalidated
 * rectangle. The atomics are independent of each other, so a reader can meet a new value beside an
 * old one. The edition text has its own mutex, because a string cannot be swapped atomically. The
 * reset stores all its start values first and requests the repaints last, so that those repaints
 * find the new values.
 */
#include "app/window.h"

#include <mutex>

#include "app/main_window.h"

namespace vrx {

namespace {
// LAMP_OFF of the readers' lamp states.
constexpr auto kLampOff = static_cast<LampState>(3);

// Atomic because the observer can be set while another thread is inside gf_requestRepaint.
std::atomic<seam::RepaintObserver> l_repaintObserver{nullptr};

std::mutex l_editionMutex;
std::string l_editionText;
}  // namespace

std::atomic<LampState> g_weatherLamp{kLampOff};
std::atomic<LampState> g_trafficLamp{kLampOff};
std::atomic<bool> g_rtLampOn{false};
std::atomic<int> g_qnh{0};
std::atomic<bool> g_simConnected{false};
std::atomic<bool> g_flightRunningShown{false};
std::atomic<bool> g_userModelKnown{true};
SharedText g_simulatorText;
SharedText g_userAircraftTitle;
SharedText g_userStand;
std::atomic<int> g_liveCount{0};
std::atomic<std::int64_t> g_liveryCounter{-1};
std::atomic<int> g_simaddonCount{0};
std::atomic<int> g_thirdpartyCount{0};
std::atomic<bool> g_simaddonFilesDone{true};
std::atomic<bool> g_rtNotStarted{true};
std::atomic<int> g_parkedLiveCount{0};
std::atomic<int> g_parkedStaticCount{0};
std::atomic<float> g_shownLiveAverageFit{-1.0F};
std::atomic<float> g_shownStaticAverageFit{-1.0F};
SharedText g_shownAirportName;
SharedText g_shownPublisher;
SharedText g_shownQualityText;
std::atomic<bool> g_shownApfLoaded{false};
std::atomic<bool> g_shownHandmade{false};
std::atomic<bool> g_softParkingMark{false};
std::atomic<bool> g_shownReservedStandFound{false};
std::atomic<std::int32_t> g_shownStandCount{0};
std::atomic<int> g_shownLearnedUpdates{0};
std::atomic<int> g_shownMaxPark{0};
std::atomic<int> g_shownParkPercent{0};
std::atomic<bool> g_apfParamsChanged{false};
std::atomic<int> g_minutesToRenewal{0};

void gf_setEditionText(std::string text)
{
    std::lock_guard lock(l_editionMutex);
    l_editionText = std::move(text);
}

// Returns a copy made under the lock, so the caller's text stays valid when another thread sets a
// new one.
std::string gf_editionText()
{
    std::lock_guard lock(l_editionMutex);
    return l_editionText;
}

// Edges are left, top, right, bottom. Each band starts where the one above ends (Information ends
// at 112, Controls starts at 112), so changing one height moves every band below it.
platform::Rect gf_windowBandRect(WindowBand band)
{
    switch (band) {
    case WindowBand::Header:
        return {0, 0, 880, 28};
    case WindowBand::Information:
        return {0, 28, 880, 112};
    case WindowBand::Controls:
        return {0, 112, 880, 392};
    case WindowBand::Airport:
        return {0, 392, 880, 448};
    case WindowBand::Status:
        return {0, 448, 880, 476};
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

void gf_requestRepaint(WindowBand band)
{
    // Loaded once into a local: the pointer tested is the pointer called, even if the observer is
    // cleared in between.
    if (const seam::RepaintObserver observer = l_repaintObserver.load()) {
        observer(band);
    }
    // The observer has been told by now, so a request is seen even without a window.
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->invalidate(gf_windowBandRect(band), true);
    }
}

void gf_resetWindowValues()
{
    for (SharedText* text : {&g_simulatorText, &g_userStand, &g_userAircraftTitle, &g_shownAirportName, &g_shownPublisher,
                             &g_shownQualityText}) {
        *text = std::string();
    }
    gf_setEditionText({});
    g_shownLiveAverageFit = -1.0F;
    g_shownStaticAverageFit = -1.0F;
    g_rtNotStarted = true;
    g_userModelKnown = true;
    g_rtLampOn = false;
    g_simConnected = false;
    g_flightRunningShown = false;
    g_qnh = 0;
    g_liveCount = 0;
    g_parkedLiveCount = 0;
    g_parkedStaticCount = 0;
    g_shownApfLoaded = false;
    g_shownHandmade = false;
    g_softParkingMark = false;
    g_shownReservedStandFound = false;
    g_shownStandCount = 0;
    g_shownLearnedUpdates = 0;
    g_shownMaxPark = 0;
    g_shownParkPercent = 0;
    g_weatherLamp = kLampOff;
    g_trafficLamp = kLampOff;
    // Header and Status are left out, as nothing reset above is shown there.
    for (WindowBand band : {WindowBand::Information, WindowBand::Controls, WindowBand::Airport}) {
        gf_requestRepaint(band);
    }
}

namespace seam {
void setRepaintObserver(RepaintObserver observer)
{
    l_repaintObserver = observer;
}
}  // namespace seam

}  // namespace vrx
