#include "app/window.h"

#include <mutex>

#include "app/main_window.h"

namespace vrx {

namespace {
// LAMP_OFF of the readers' lamp states.
constexpr auto kLampOff = static_cast<LampState>(3);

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
std::atomic<std::int64_t> g_liveryCount{-1};
std::atomic<int> g_simaddonCount{0};
std::atomic<int> g_thirdpartyCount{0};
std::atomic<bool> g_simaddonComplete{true};
std::atomic<bool> g_rtNotStarted{true};
std::atomic<int> g_parkedLiveCount{0};
std::atomic<int> g_parkedStaticCount{0};
std::atomic<float> g_liveAverageFit{-1.0F};
std::atomic<float> g_staticAverageFit{-1.0F};
SharedText g_airportName;
SharedText g_airportPublisher;
SharedText g_qualityText;
std::atomic<bool> g_standsLoaded{false};
std::atomic<bool> g_handmadeShown{false};
std::atomic<bool> g_softParkingUsed{false};
std::atomic<bool> g_reservedStandFound{false};
std::atomic<int> g_standCount{0};
std::atomic<int> g_updateCount{0};
std::atomic<int> g_maxParkPercent{0};
std::atomic<int> g_minutesToRenewal{0};

void gf_setEditionText(std::string text)
{
    std::lock_guard lock(l_editionMutex);
    l_editionText = std::move(text);
}

std::string gf_editionText()
{
    std::lock_guard lock(l_editionMutex);
    return l_editionText;
}

platform::Rect gf_windowBandRect(WindowBand band)
{
    switch (band) {
    case WindowBand::Information:
        return {0, 28, 880, 112};
    case WindowBand::Controls:
        return {0, 112, 880, 392};
    case WindowBand::Airport:
        return {0, 392, 880, 448};
    case WindowBand::Status:
        return {0, 448, 880, 476};
    }
    return {};
}

void gf_requestRepaint(WindowBand band)
{
    if (const seam::RepaintObserver observer = l_repaintObserver.load()) {
        observer(band);
    }
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->invalidate(gf_windowBandRect(band), true);
    }
}

void gf_resetWindowValues()
{
    for (SharedText* text : {&g_simulatorText, &g_userStand, &g_userAircraftTitle, &g_airportName, &g_airportPublisher,
                             &g_qualityText}) {
        *text = std::string();
    }
    gf_setEditionText({});
    g_liveAverageFit = -1.0F;
    g_staticAverageFit = -1.0F;
    g_rtNotStarted = true;
    g_userModelKnown = true;
    g_rtLampOn = false;
    g_simConnected = false;
    g_flightRunningShown = false;
    g_qnh = 0;
    g_liveCount = 0;
    g_parkedLiveCount = 0;
    g_parkedStaticCount = 0;
    g_standsLoaded = false;
    g_handmadeShown = false;
    g_softParkingUsed = false;
    g_reservedStandFound = false;
    g_standCount = 0;
    g_updateCount = 0;
    g_maxParkPercent = 0;
    g_weatherLamp = kLampOff;
    g_trafficLamp = kLampOff;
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
