// Collision avoidance with the user aircraft, live-versus-parked checks and the parked limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "airports/airports.h"
#include "traffic/records.h"

namespace vrx {

// Filled by gf_enforceMaxParkTime, sorted by minutes parked, fewest first; its caller empties it.
extern std::vector<LiveParked> g_liveParked;

// The user is airborne: removes the aircraft when it is in the user's way; true then.
bool gf_avoidUserAirCollision(LiveAircraft& aircraft);
// The user is on the ground: removes one live or static aircraft touching the user's wings.
void gf_avoidUserGroundCollision();
// Live taxiing aircraft against static parked aircraft (per-second job).
void gf_checkLiveParkedCollisions();

// Stand conflicts at the first placement of a new aircraft on a stand; true ends the walk.
bool gf_checkStandOwner(bool& allowed, std::int32_t wantedStand, const std::string& newCallsign, LiveAircraft& other);
bool gf_checkAdjacentAtPlacement(std::int32_t neighbourStand, const LiveAircraft& newAircraft, const Stand& wanted,
                                 bool& allowed, LiveAircraft& other);
// Stand choice at the end of a taxi: the aircraft on the stand, and colliding neighbours.
bool gf_removeStandOccupant(std::int32_t standNumber, LiveAircraft& other);
void gf_clearAdjacentOnArrival(std::int32_t neighbourStand, const LiveAircraft& arriving, const Stand& taken,
                               LiveAircraft& other);

// Removes the aircraft on the user's reserved stand (static first); at most one per call.
void gf_freeReservedStand();
// Keeps the parked count within g_maxParkLive; newcomers 0 or 1.
void gf_enforceMaxPark(int newcomers);
// Removes live aircraft parked too long, lists the others in g_liveParked.
void gf_enforceMaxParkTime();
// Removes the count live aircraft parked longest.
void gf_removeLongestParkedLive(int count);
// Number of parked live aircraft in the simulator; with update, also their average fit.
int gf_updateLiveAverageFit(bool update);
// Forgets the user position of the last static check (program start).
void gf_resetCollisionState();

}  // namespace vrx
