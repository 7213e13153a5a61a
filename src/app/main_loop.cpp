#include "app/main_loop.h"

#include <mutex>
#include <string>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/exception_reporter.h"
#include "app/exit.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"
#include "link/link.h"
#include "platform/platform.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

namespace {

using namespace std::chrono_literals;

constexpr auto kCycle = 10ms;
constexpr int kNoFlightCycles = g_noFlightCycles;
constexpr int kSecondsPerDay = 86400;

bool lf_exitFlagsSet()
{
    return g_exitRequested.load() || g_userClosed.load();
}

void lf_setAcceptTraffic(bool accept)
{
    std::lock_guard lock(g_trafficQueueMutex);
    g_acceptTraffic = accept;
}

void lf_rereadJob()
{
    if (!g_rereadRequested.load() || g_staticParkingBusy.load()) {
        return;
    }
    std::string text;
    if (gf_rereadParkAirports(true, text)) {
        gf_showStatus(text, true);
    }
    g_rereadButton.enable(true);
    DESTINATION.enable(true);
    g_rereadRequested.exchange(false);
}

// One entry of the twin-check list a second. An entry whose aircraft is gone is dropped, so that it
// does not hold back the entries behind it.
void lf_twinCheck()
{
    if (g_twinCheckHexids.empty()) {
        return;
    }
    const std::uint32_t hexid = g_twinCheckHexids.front();
    g_twinCheckHexids.pop_front();
    for (LiveAircraft& live : g_liveAircraft) {
        if (live.hexid != hexid) {
            continue;
        }
        if (!live.coupledSearched) {
            lf_searchForCoupledCsAroundThisTime(g_currentSlot.load(), live);
            live.coupledSearched = true;
        }
        if (!live.callsign.empty()) {
            const std::string shortCallsign = live.callsign.substr(0, live.callsign.size() - 1);
            for (AircraftRecord& parked : g_staticAircraft) {
                if (gf_isStaticTwinOfNewLive(live, shortCallsign, live.onGround, parked)) {
                    gf_removeAircraft(parked);
                    break;
                }
            }
        }
        return;
    }
}

void lf_flushStaticJob()
{
    if (!g_flushStaticRequested.load()) {
        return;
    }
    gf_removeAllStatic();
    g_flushStaticRequested.exchange(false);
    if (!INITIAL_LOAD_ONLY.value.load()) {
        INITIAL_LOAD_ONLY.value = true;
        INITIAL_LOAD_ONLY.refresh();
    }
}

void lf_userCollisionJob()
{
    if (g_userOnGround.load()) {
        if (COLLISION_USER_GND.value.load()) {
            gf_avoidUserGroundCollision();
        }
        return;
    }
    if (COLLISION_USER_AIR.value.load()) {
        for (LiveAircraft& live : g_liveAircraft) {
            if (gf_avoidUserAirCollision(live)) {
                break;
            }
        }
    }
}

void lf_blockedCallsignJob()
{
    if (!g_blockCallsignChanged.load()) {
        return;
    }
    const std::string blocked = BLOCK_CALLSIGN.getValue();
    if (!blocked.empty()) {
        for (LiveAircraft& live : g_liveAircraft) {
            if (live.callsign == blocked && live.state == AircraftState::InSim) {
                gf_removeAircraft(live);
                break;
            }
        }
    }
    g_blockCallsignChanged.exchange(false);
}

void lf_perSecondJobs()
{
    if (g_flightNotRunning.exchange(false)) {
        gf_logLine(fmt::format("{} Flight resumed", gf_utcClockText()));
        gf_setAcceptTraffic(true);
    }
    gf_advanceStatusClock();
    gf_refreshWindowCounters();
    g_currentSlot = gf_weekSlotNow();
    ++g_tickCount;
    lf_twinCheck();
    lf_flushStaticJob();
    lf_userCollisionJob();
    if (COLLISION_LIVE_PARKED_GND.value.load() && !g_staticAircraft.empty() && !g_liveAircraft.empty()) {
        gf_checkLiveParkedCollisions();
    }
    lf_blockedCallsignJob();
    gf_applyParkAirportRequests();
}

void lf_renewalStep()
{
    if (!g_parkingRenewalStarted.load()) {
        g_parkingRenewalStarted = true;
        gf_disableParkingControls();
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficReader.seenCallsigns.clear();
        g_trafficReader.collectCallsigns = true;
        return;
    }
    g_parkingRenewalStarted = false;
    gf_clearErrorAndStatus();
    if (!g_parkAirportIcao.empty() && !g_stands.empty()) {
        gf_adjustStaticParking();
    }
    g_parkingRenewalRequested.exchange(false);
}

void lf_halfMinuteJobs(int n)
{
    if (g_clearNoMatchRequested.load()) {
        g_noMatchSet.clear();
        g_clearNoMatchRequested.exchange(false);
    }
    if (AUTO_RANGE.value.load()) {
        gf_autoRange();
    }
    if (g_readerError.load()) {
        gf_showError("1001: RT error");
        gf_requestExit(ExitState::SYSTEM_ERROR, 0);
    }
    if (n % 60 == 0) {
        g_minutesToRenewal = 20 - ((n / 60) % 20);
        gf_requestRepaint(WindowBand::Controls);
    }
    if (n % 1200 == 0) {
        gf_logNoMatchFound();
        if (g_parkAirportLoaded.load() && !INITIAL_LOAD_ONLY.value.load() && !g_parkingRenewalRequested.load()) {
            g_parkingRenewalRequested = true;
        }
    }
    if (n % kSecondsPerDay == 0) {
        g_tickCount = 0;
        gf_logLiveryMatchingSummary();
        g_hexidLiveryCache.clear();
    }
}

void lf_fifteenSecondJobs(int n)
{
    const UserAircraftState user = g_userAircraftCopy;
    g_trafficReader.userPosition.set(LatLon{user.lat, user.lon});
    if (g_rtProfessional.load()) {
        gf_sendSimTime(g_simUtcTime.load());
    }
    if (!g_reservedStand.empty()) {
        gf_freeReservedStand();
    }
    lf_rereadJob();
    if (g_parkingRenewalRequested.load()) {
        lf_renewalStep();
    }
    if (g_trafficLamp.load() == LAMP_STALE || g_weatherLamp.load() == LAMP_STALE) {
        gf_updateReaderLamps();
    }
    if (n % 30 == 0) {
        lf_halfMinuteJobs(n);
    }
}

void lf_otherSecondJobs(int n)
{
    if (n % 16 == 0 && !g_parkingRenewalStarted.load()) {
        gf_checkParkAirport(false);
    }
    if (n % 59 == 0) {
        gf_updateReaderLamps();
    }
    if (n % 61 == 0 && !g_staticAircraft.empty()) {
        for (LiveAircraft& live : g_liveAircraft) {
            gf_removeStaticTwinOfLive(live);
        }
    }
}

void lf_noFlightCycle()
{
    if (!g_flightNotRunning.load()) {
        lf_setAcceptTraffic(false);
        g_flightNotRunning = true;
        g_noFlightCountdown = kNoFlightCycles;
        {
            std::lock_guard lock(g_simConnectMutex);
            g_aiPositionBuffers.fill().clear();
            g_aiPositionBuffers.send().clear();
        }
        gf_logLine(fmt::format("{} Flight not running", gf_utcClockText()));
    }
    gf_processSimResults();
    if (--g_noFlightCountdown <= 0) {
        lf_rereadJob();
        gf_applyParkAirportRequests();
        gf_sendUserPosition();
        g_noFlightCountdown = kNoFlightCycles;
        gf_refreshWindowCounters();
        g_currentSlot = gf_weekSlotNow();
    }
}

void lf_mainLoopCycle()
{
    gf_runWindowRequests();
    if (!g_flightRunning.load()) {
        lf_noFlightCycle();
        return;
    }
    gf_trafficTick();
    bool tick = true;
    if (!g_simSecondTick.compare_exchange_strong(tick, false)) {
        return;
    }
    lf_perSecondJobs();
    const int n = g_tickCount.load();
    if (n % 15 == 0) {
        lf_fifteenSecondJobs(n);
    } else {
        lf_otherSecondJobs(n);
    }
}

void lf_runLoop()
{
    gf_updateReaderLamps();
    g_tickCount = 0;
    auto due = gf_steadyNow() + kCycle;
    g_currentSlot = gf_weekSlotNow();
    lf_setAcceptTraffic(true);
    // The 1 ms timer resolution that the 10 ms cycle needs, for as long as the loop runs.
    const platform::TimerResolution timerResolution(1);
    while (true) {
        lf_mainLoopCycle();
        if ((due - gf_steadyNow()) / 1ms > 0) {
            gf_sleepUntil(due);
        }
        // A second of the simulator re-anchors the 10 ms grid; without one, cycles that fell behind
        // are caught up back to back.
        if (g_simSecondTick.load()) {
            due = gf_steadyNow() + kCycle;
        } else {
            due += kCycle;
        }
        // Tested every cycle, so that the loop also ends when no simulator seconds arrive any more.
        if (lf_exitFlagsSet()) {
            break;
        }
    }
}

}  // namespace

void mainLoop()
{
    const TrafficOwnerScope owner;
    try {
        lf_runLoop();
    } catch (...) {
        lf_reportException("mainLoop");
    }
}

}  // namespace vrx
