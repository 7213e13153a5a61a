// The window's handlers run on the window thread, but the traffic lists, the user aircraft's copy and
// the park airports list belong to the start-up thread: such work is asked for by a flag and run here,
// by the main loop.
#include <cstdint>

#include "app/destination.h"
#include "app/main_loop.h"
#include "foundation/settings_catalogue.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {

namespace {

// One nav-lights event with the value for every static aircraft in the simulator, then for every
// live aircraft in the simulator that is parked at a stand.
void lf_queueParkedNavLights(std::uint32_t value)
{
    for (const AircraftRecord& parked : g_staticAircraft) {
        if (parked.state == AircraftState::InSim) {
            gf_queueNavLights(parked.objectId, value);
        }
    }
    for (const LiveAircraft& live : g_liveAircraft) {
        if (live.state == AircraftState::InSim && live.phase == FlightPhase::AtStand) {
            gf_queueNavLights(live.objectId, value);
        }
    }
}

}  // namespace

void gf_runWindowRequests()
{
    if (const int navLights = g_navLightsRequested.exchange(-1); navLights >= 0) {
        lf_queueParkedNavLights(static_cast<std::uint32_t>(navLights));
    }
    if (g_applyMaxLiveRequested.exchange(false)) {
        gf_applyMaxLive();
    }
    // Switched off again before the loop came here: the manual radius is already back.
    if (g_autoRangeRequested.exchange(false) && AUTO_RANGE.value.load()) {
        gf_autoRange();
    }
    gf_takeDestinationRequest();
}

}  // namespace vrx
