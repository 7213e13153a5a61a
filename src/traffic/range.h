// The traffic radius around the user aircraft and the maximum number of live aircraft.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrx {

// The traffic radius; read by the traffic reader's range filter as well.
extern std::atomic<double> g_trafficRadiusNm;
extern std::atomic<std::int32_t> g_trafficRadiusMetres;
// AUTO_RANGE is on and the automatic radius is 10 NM.
extern std::atomic<bool> g_autoRangeTenNm;

// Chooses the radius from the user's situation (only while AUTO_RANGE is on).
void gf_autoRange();
// Sets the radius to the given value (LATERAL_RANGE takes it within its limits).
void gf_setTrafficRadius(std::int32_t nauticalMiles);
// Removes the farthest live aircraft above MAX_LIVE.
void gf_applyMaxLive();

}  // namespace vrx
