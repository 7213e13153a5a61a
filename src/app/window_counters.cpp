/*
 * Takes fresh counts of live and parked aircraft and stores them before requesting a repaint, so
 * that the repaint finds the new numbers.
 */
#include "app/window.h"

#include <algorithm>

#include "airports/airports.h"
#include "traffic/traffic.h"

namespace vrx {

void gf_refreshWindowCounters()
{
    const int parkedLive = gf_updateLiveAverageFit(true);
    // Aircraft in phase AtStand are left out of the live count.
    const auto live = std::count_if(g_liveAircraft.begin(), g_liveAircraft.end(), [](const LiveAircraft& aircraft) {
        return aircraft.state == AircraftState::InSim && aircraft.phase != FlightPhase::AtStand;
    });
    if (live != g_liveCount.load()) {
        g_liveCount = static_cast<int>(live);
        gf_requestRepaint(WindowBand::Information);
    }
    const int parkedStatic = gf_updateStaticAverageFit(true);
    // Both counts are in the same band, so a change of either repaints it once.
    if (parkedStatic != g_parkedStaticCount.load() || parkedLive != g_parkedLiveCount.load()) {
        g_parkedStaticCount = parkedStatic;
        g_parkedLiveCount = parkedLive;
        gf_requestRepaint(WindowBand::Airport);
    }
}

}  // namespace vrx
