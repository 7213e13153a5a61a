// Livery matching of one aircraft (the AircraftData members matchLivery, matchLiveryAtStand and their
// tries live with the record in traffic/records.h), the choice among candidates and the summary.
// Thread of the traffic tick only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vrx {

struct AircraftData;

// The step at which a title was found.
enum class LiveryMatchStep : std::int32_t {
    byRegcode = 1,
    byAirlineType = 2,
    byAirlineSimilarType = 3,
    byGenericAirline = 4,
    byTypeOnly = 5,
    bySimilarTypeOnly = 6,
};

// Live matches per step (index step - 1) since the process started; only matchLivery adds.
extern std::array<std::int32_t, 6> g_matchStepCounts;

// Sets the aircraft's title to a candidate that is not special (at most five draws, then the
// non-special ones), or to empty when every candidate is special.
void gf_chooseLivery(AircraftData& aircraft, const std::vector<std::string_view>& candidates);
// The matches per step and the liveries the simulator could not create, to Log.txt. Call it from the
// thread of the traffic tick or after the traffic tick has stopped.
void gf_logLiveryMatchingSummary();

}  // namespace vrx
