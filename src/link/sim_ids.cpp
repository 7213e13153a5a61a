/*
 * Turns event numbers and a fixed-width reply field into text without copying. Event names point
 * into a constant table, while an ATC id points into the caller's block and is valid only as long
 * as that block.
 */
#include "link/sim_ids.h"

#include <array>
#include <cstring>

namespace vrx {

namespace {

// Must stay in SimEventId order without gaps, as the index is the number minus 201: 218 gives 17,
// "FLAPS_SET".
constexpr std::array<std::string_view, 23> kEventNames = {
    "Sim",
    "ObjectAdded",
    "ObjectRemoved",
    "Frame",
    "PositionChanged",
    "FlightLoaded",
    "BEACON_LIGHTS_SET",
    "NAV_LIGHTS_SET",
    "TAXI_LIGHTS_SET",
    "STROBES_SET",
    "LANDING_LIGHTS_SET",
    "CABIN_LIGHTS_SET",
    "LOGO_LIGHTS_SET",
    "ALL_LIGHTS_TOGGLE",
    "FREEZE_LATITUDE_LONGITUDE_SET",
    "FREEZE_ALTITUDE_SET",
    "FREEZE_ATTITUDE_SET",
    "FLAPS_SET",
    "SPOILERS_SET",
    "GEAR_SET",
    "ENGINE_AUTO_START",
    "ENGINE_AUTO_SHUTDOWN",
    "THROTTLE_SET",
};

}  // namespace

std::string_view gf_simEventName(std::uint32_t eventId) {
  if (eventId < EVENT_SIM || eventId > EVENT_THROTTLE_SET) return {};
  return kEventNames[eventId - EVENT_SIM];
}

std::string_view gf_atcIdOf(const AiInRangeBlock& block) {
  const void* nul = std::memchr(block.atcId, '\0', sizeof block.atcId);
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - block.atcId)
                            : sizeof block.atcId;
  return {block.atcId, n};
}

}  // namespace vrx
