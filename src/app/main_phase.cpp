#include "app/main_phase.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "airports/airports.h"
#include "app/destination.h"
#include "app/exit.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {

namespace {

using namespace std::chrono_literals;

// The wait for the first traffic: at most 150 pauses of 100 ms.
constexpr int kFirstTrafficSteps = 150;

std::atomic<std::uint16_t> l_weatherPort{49004};
std::atomic<std::uint16_t> l_trafficPort{49005};

std::mutex l_simClientMutex;
std::jthread l_simClientThread;

bool lf_exitFlagsSet()
{
    return g_exitRequested.load() || g_userClosed.load();
}

bool lf_userPositionUnset()
{
    return gf_inNoPositionBox(g_userAircraftCopy.lat, g_userAircraftCopy.lon);
}

void lf_copyUserPositionToReader()
{
    g_trafficReader.userPosition.set(LatLon{g_userAircraftCopy.lat, g_userAircraftCopy.lon});
}

void lf_applySavedDestination()
{
    const std::string code = DESTINATION.getValue();
    if (code.empty()) {
        return;
    }
    if (const std::optional<Airport> airport = gf_findAirport(code)) {
        gf_setDestination(code, LatLon{airport->lat, airport->lon});
    }
}

void lf_startReaders()
{
    std::thread(lf_weatherReaderThread, l_weatherPort.load()).detach();
    gf_sleepFor(2s);
    std::thread(lf_trafficReaderThread, l_trafficPort.load()).detach();
}

// Up to about 15 seconds for the traffic reader's first line; false when an exit cut the wait short.
bool lf_waitForFirstTraffic()
{
    for (int step = 0; step < kFirstTrafficSteps; ++step) {
        if (lf_exitFlagsSet()) {
            return false;
        }
        if (static_cast<std::int64_t>(g_trafficReader.rtDataTime.load()) != 0) {
            return true;
        }
        gf_sleepFor(100ms);
    }
    if (static_cast<std::int64_t>(g_trafficReader.rtDataTime.load()) == 0) {
        gf_logLine("No traffic in this region?");
    }
    return !lf_exitFlagsSet();
}

void lf_mainPhase()
{
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->setAlwaysOnTop(ALWAYS_ON_TOP.value.load());
    }
    gf_initSimConnectQueues(P3D_VERSION.value.load());
    gf_reserveTrafficContainers();
    gf_createFlightPlanFolder();

    g_rtLampOn = false;
    g_simConnected = false;
    gf_requestRepaint(WindowBand::Information);

    gf_readParkAirports();
    g_rereadButton.enable(true);
    lf_applySavedDestination();

    gf_startSimClientThread();
    if (!gf_waitForFlight()) {
        return;
    }

    if (g_rtOnThisPc.load() && !AEROWINX.value.load()) {
        gf_startRtServer(PORT_NUMBER.getValue());
    } else {
        g_rtLampOn = true;
        gf_requestRepaint(WindowBand::Information);
    }
    if (AUTO_RANGE.value.load()) {
        gf_autoRange();
        LATERAL_RANGE.enable(false);
    }
    if (lf_exitFlagsSet()) {
        return;
    }

    g_rtNotStarted = false;
    gf_requestRepaint(WindowBand::Information);
    if (AEROWINX.value.load()) {
        g_rtProfessional = false;
    } else {
        gf_waitForRealTraffic();
        if (g_rtProfessional.load()) {
            gf_sendSimTime(g_simUtcTime.load());
        }
    }
    if (lf_exitFlagsSet()) {
        return;
    }

    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = false;
    }
    lf_startReaders();
    gf_sendUserPosition();
    lf_copyUserPositionToReader();
    if (g_readerError.load()) {
        gf_showError("Reader error");
        gf_requestExit(ExitState::SYSTEM_ERROR, 0);
    }
    if (!lf_waitForFirstTraffic()) {
        return;
    }
    g_currentSlot = gf_weekSlotNow();
    gf_checkParkAirport(true);
    mainLoop();
}

}  // namespace

void lf_runMainPhase()
{
    const TrafficOwnerScope owner;
    try {
        lf_mainPhase();
    } catch (const std::exception& e) {
        // The fault ends the run: shown as the error it is, not as an info text.
        gf_showError(e.what());
        if (g_rtConnected.load()) {
            gf_closeRtServer();
            g_rtLampOn = false;
            gf_requestRepaint(WindowBand::Information);
        }
        gf_requestExit(ExitState::SYSTEM_ERROR, 0);
    }
}

bool gf_waitForFlight()
{
    while (!g_flightRunning.load()) {
        gf_sleepFor(100ms);
        if (lf_exitFlagsSet()) {
            break;
        }
    }
    if (lf_exitFlagsSet()) {
        return false;
    }

    ScResult asked;
    {
        std::lock_guard lock(g_simConnectMutex);
        asked = SimConnect_RequestDataOnSimObject(g_simConnect.load(), REQUEST_USER_ON_GROUND,
                                                  DEFINITION_USER_ON_GROUND, ScObjectIdUser, ScPeriod::Second);
    }
    if (scFailed(asked)) {
        gf_logWarning("SimConnect request ac gnd/air fails");
        gf_simConnectRequestFailed();
    }

    while (!lf_exitFlagsSet()) {
        if (g_userPositionKnown.load() && !lf_userPositionUnset()) {
            break;
        }
        g_userAircraftCopy = gf_requestUserPosition();
        gf_sleepFor(500ms);
    }
    if (lf_exitFlagsSet()) {
        return false;
    }

    gf_requestUserTitleAndModel();
    while (lf_userPositionUnset() && !lf_exitFlagsSet()) {
        g_userAircraftCopy = gf_requestUserPosition();
        gf_sleepFor(200ms);
    }
    return !lf_exitFlagsSet();
}

void gf_startSimClientThread()
{
    std::jthread started(SimClient);
    std::lock_guard lock(l_simClientMutex);
    // The move stops and joins a thread still held.
    l_simClientThread = std::move(started);
}

void gf_requestSimClientStop()
{
    std::lock_guard lock(l_simClientMutex);
    if (l_simClientThread.joinable()) {
        l_simClientThread.request_stop();
    }
}

void gf_joinSimClientThread()
{
    std::jthread held;
    {
        std::lock_guard lock(l_simClientMutex);
        held = std::move(l_simClientThread);
    }
    if (held.joinable()) {
        held.request_stop();
        held.join();
    }
}

bool gf_simClientThreadRunning()
{
    std::lock_guard lock(l_simClientMutex);
    return l_simClientThread.joinable();
}

namespace seam {
void setReaderPorts(std::uint16_t weatherPort, std::uint16_t trafficPort)
{
    l_weatherPort = weatherPort;
    l_trafficPort = trafficPort;
}
}  // namespace seam

}  // namespace vrx
