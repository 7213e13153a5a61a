// AI control events: flaps, gear, throttles, engines and lights of AI objects.
#pragma once

#include <array>
#include <cstdint>

#include "traffic/records.h"

namespace vrx {

// Index -> EVENT_FLAPS_SET and EVENT_THROTTLE_SET values (index 5 of the throttle: none sent).
inline constexpr std::array<std::int32_t, 5> g_flapsValues{0, 3072, 10240, 16383, 0};
inline constexpr std::array<std::int32_t, 5> g_throttleValues{0, 4914, 8191, 11468, 16383};

// Appends one client event for the object under g_simConnectMutex.
void gf_queueAiEvent(std::uint32_t objectId, SimEventId eventId, std::uint32_t data);
// State InSim and the settings of a new live object.
void gf_liveInSim(LiveAircraft& aircraft);

}  // namespace vrx
