// Simulator results: binding new objects, heights, removed objects and the light countdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "traffic/records.h"

namespace vrx {

// Results posted by the SimConnect thread and not yet handled; g_simResultMutex.
extern std::vector<SimResult> g_simResults;
// New objects in their light countdown; g_simResultMutex.
extern std::vector<SimResult> g_lightsTogglePending;

// Appends a copy under g_simResultMutex (SimConnect thread).
void gf_postSimResult(const SimResult& result);
// Handles and empties g_simResults, then advances the countdowns.
void gf_processSimResults();
void gf_handleSimResult(const SimResult& result);
// Advances one countdown entry by one pass.
void gf_allLightsToggle(bool& finished, SimResult& entry);
// True for the static aircraft the entry belongs to (then InSim, object id, parked shutdown).
bool gf_staticInSim(SimResult& entry, AircraftRecord& staticAircraft);
// Drops or resets the record of a removed object.
void gf_objectRemoved(std::int32_t objectId);

// "sid==0?" for stand 0, "unknown" when no stand has the number, else the stand's id.
std::string gf_standLabel(const AircraftRecord& aircraft);
std::string gf_standLabel(std::int32_t standNumber);
// Position of the first stand with that number; 0, 0 when no stand has it.
LatLon gf_standPosition(std::int32_t standNumber);

}  // namespace vrx
