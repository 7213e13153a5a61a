/*
 * Chooses the traffic radius from the user's height and distance to the first park airport, or
 * takes a given one, and cuts the live aircraft down to the set maximum. Both ways of setting the
 * radius go through one helper, which keeps the nautical-mile and metre values in step.
 */
#include "traffic/range.h"

#include <cmath>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/admission.h"
#include "traffic/tick.h"

namespace vrx {

std::atomic<double> g_trafficRadiusNm{40.0};
std::atomic<std::int32_t> g_trafficRadiusMetres{74080};
std::atomic<bool> g_autoRangeTenNm{false};

namespace {

void lf_setRadius(std::int32_t nauticalMiles)
{
    g_trafficRadiusNm = static_cast<double>(nauticalMiles);
    g_trafficRadiusMetres = nauticalMiles * 1852;
}

}  // namespace

void gf_autoRange()
{
    const UserAircraftState& user = g_userAircraftCopy;
    std::int32_t radius = 40;
    if (g_userOnGround.load()) {
        radius = 10;
    } else if (user.altitude > AUTO_RANGE_ABOVE_HEIGHT.value) {
        // The higher threshold must be tested first, or the lower one would catch these heights
        // too.
        radius = 100;
    } else if (user.altitude > AIRPORT_HEIGHT.value) {
        radius = 40;
    } else {
        const double d = g_parkAirports.empty()
                             ? 10000.0
                             : gf_distanceNm(LatLon{user.lat, user.lon},
                                             LatLon{g_parkAirports.front().lat, g_parkAirports.front().lon});
        if (d <= 7.0) {
            radius = 10;
        } else if (d < 37.0) {
            // A distance of 20.4 NM gives 20 + 3 = 23. The result runs from 10 just above 7 NM to
            // 40 just below 37 NM, so it meets both neighbouring cases without a jump.
            radius = static_cast<std::int32_t>(std::round(d)) + 3;
        } else {
            radius = 40;
        }
    }
    lf_setRadius(radius);
    // Only the displayed setting is clamped; the radius in use keeps the chosen value.
    const std::int32_t shown = LATERAL_RANGE.clamp(radius);
    if (LATERAL_RANGE.value.exchange(shown) != shown) {
        LATERAL_RANGE.showValue();
    }
    g_autoRangeTenNm = AUTO_RANGE.value && radius == 10;
}

void gf_setTrafficRadius(std::int32_t nauticalMiles)
{
    lf_setRadius(nauticalMiles);
    LATERAL_RANGE.setClamped(nauticalMiles);
}

void gf_applyMaxLive()
{
    const std::int32_t maxLive = MAX_LIVE.value;
    // -1 means no limit.
    if (maxLive == -1) {
        return;
    }
    int inSim = 0;
    for (const auto& a : g_liveAircraft) {
        inSim += a.state == AircraftState::InSim ? 1 : 0;
    }
    // The excess is fixed before the first removal: 53 in the simulator with a maximum of 50 gives
    // three calls.
    for (int k = inSim - maxLive; k > 0; --k) {
        gf_removeFarthestLive(-1.0);
    }
}

}  // namespace vrx
