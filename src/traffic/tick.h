// The traffic tick and the containers of the traffic core.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "traffic/records.h"

namespace vrx {

// Every live aircraft, appended at creation; touched by the traffic tick's thread only.
extern std::vector<LiveAircraft> g_liveAircraft;
// The static parked aircraft.
extern std::vector<AircraftRecord> g_staticAircraft;

// Records from the traffic reader, oldest first; every access holds g_trafficQueueMutex.
extern std::deque<TrafficRecord> g_trafficQueue;
// Guards g_trafficQueue, g_acceptTraffic and the traffic reader's seen callsigns with their flag.
extern std::mutex g_trafficQueueMutex;
// The traffic reader queues records only while this is set (under g_trafficQueueMutex).
extern bool g_acceptTraffic;

// Hexids of live aircraft placed for creation; the tick takes the last one first.
extern std::vector<std::uint32_t> g_requestedHexids;
// Creation requests waiting to be handed to the simulator link, oldest first.
extern std::deque<AiCreateRequest> g_liveCreationQueue;
extern std::deque<AiCreateRequest> g_staticCreationQueue;
// Object ids to be removed, oldest first.
extern std::deque<std::uint32_t> g_removalQueue;
// Callsigns (ending in "_") of removed ghosts.
extern std::vector<std::string> g_removedGhosts;
// Hexids of live aircraft whose static twins are looked for once a second.
extern std::deque<std::uint32_t> g_twinCheckHexids;

// The tick counter: incremented at the end of every tick; TrackPoint due ticks are in its units.
// Read by the traffic reader when it stamps a new point.
extern std::atomic<std::int32_t> g_trafficTick;
// Makes the range request five times as frequent (set during a flare).
extern bool g_fastRangeRequest;

// Ticks a record may wait for the simulator's answer to its creation, re-creation or removal
// before it is dropped (30 s).
inline constexpr std::int32_t g_simWaitTimeoutTicks = 3000;

// One tick of an aircraft in the simulator at tick n: the due point consumed, the step, and its
// position update appended to fill.
void gf_moveLiveAircraft(LiveAircraft& aircraft, std::int32_t n, std::vector<AiPositionUpdate>& fill);

// Clears the occupied flag of the stand the aircraft holds (not of one in Removing, which gave it
// back already).
void gf_releaseStand(AircraftRecord& aircraft);

// The user position of the core's copy of the user aircraft (g_userAircraftCopy).
LatLon gf_userPosition();

// One tick of 10 ms.
void gf_trafficTick();
// Asks the simulator for the AI aircraft in range: their replies bind the new objects to their
// creations (the traffic tick does it every cycle; the exit once more after the tick has stopped).
void gf_requestAiInRange();
// Reserves the room of the containers (contents survive).
void gf_reserveTrafficContainers();
// Empties the traffic state before a restart or exit.
void gf_clearTrafficState();
// The whole traffic core back to its state at program start (tests): the cleared traffic state,
// the tick counter, the failed liveries, the parked list and the radius from LATERAL_RANGE.
void gf_resetTrafficCore();

}  // namespace vrx
