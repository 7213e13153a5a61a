// Admission and first placement of new live flights.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "airports/airports.h"
#include "traffic/records.h"

namespace vrx {

// noMatchKey texts of flights for which no livery was found.
extern std::set<std::string> g_noMatchSet;

// The admission checks of one aircraft in state New, then its first placement.
void lf_admitNewAircraft(LiveAircraft& aircraft);
// Removes the farthest aircraft in the simulator when it is farther than distanceNm (+0.1 NM);
// true when none is.
bool gf_removeFarthestLive(double distanceNm);
// Frees the stand and its colliding neighbours from static aircraft.
void gf_clearStaticForStand(const LiveAircraft& aircraft, const Stand& stand);

}  // namespace vrx
