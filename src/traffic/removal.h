// Removal of aircraft, ghosts and static twins.
#pragma once

#include <cstdint>
#include <string>

#include "traffic/records.h"

namespace vrx {

// A callsign that ends in "_": the ghost of the same callsign without it.
bool gf_isGhostCallsign(const std::string& callsign);
// The text without its last character; the empty text stays empty.
std::string gf_withoutLastCharacter(const std::string& text);

// The one way an aircraft, live or static, leaves the traffic.
void gf_removeAircraft(AircraftRecord& aircraft);
// Withdraws the queued live creation requests with this callsign and erases their aircraft;
// false when none was queued.
bool gf_cancelLiveCreation(const std::string& callsign);
// Removal of the live aircraft with this hexid: one in the simulator is removed, one whose creation
// is still queued is withdrawn, one whose creation is on its way goes once it is created.
void gf_removeLiveAircraft(std::uint32_t hexid);
// Removal of every live aircraft (exit, RealTraffic link lost, park airport left).
void gf_removeAllLive();
// Removal of every static aircraft.
void gf_removeAllStatic();
// Once the traffic core has stopped (the exit): the objects of creation results nobody will handle
// any more, and of countdowns that will not end, are queued for removal.
void gf_removeUnhandledCreations();
// Removes the live ghost callsign + "_" and remembers it.
void gf_removeGhostOf(const std::string& callsign);
// True when a live aircraft not Removing has the ghost callsign without its last character.
bool gf_ghostHasLiveTwin(const std::string& ghostCallsign);
// Static aircraft standing for the live aircraft (context: the live aircraft, its callsign without
// the last character, its onGround).
bool gf_isStaticTwinOfNewLive(const LiveAircraft& live, const std::string& shortCallsign, bool liveOnGround,
                              const AircraftRecord& staticAircraft);
// Removes the static aircraft carrying the live aircraft's callsign + "*" or its registration.
void gf_removeStaticTwinOfLive(const LiveAircraft& live);

}  // namespace vrx
