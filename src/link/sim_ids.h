// SimConnect numbers of the program (requests, data definitions, events, group) and the data blocks
// that cross the link between the traffic core and the SimConnect thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrx {

// Request numbers passed to the SimConnect calls.
enum SimRequestId : std::uint32_t {
  REQUEST_AI_IN_RANGE = 101,
  REQUEST_AI_STATIC_CG = 102,
  REQUEST_AI_RELEASE = 103,
  REQUEST_AI_CREATE = 104,
  REQUEST_AI_REMOVE = 105,
  REQUEST_USER_TITLE = 106,
  REQUEST_USER_ATC_MODEL = 107,
  REQUEST_USER_ON_GROUND = 108,
  REQUEST_USER_POSITION = 109,
  REQUEST_AI_FLIGHT_PLAN = 110,
};

// Data definition numbers.
enum SimDefinitionId : std::uint32_t {
  DEFINITION_AI_CONTROLS = 401,
  DEFINITION_AI_POSITION = 402,
  DEFINITION_USER_POSITION = 403,
  DEFINITION_AI_IN_RANGE = 404,
  DEFINITION_AI_STATIC_CG = 405,
  DEFINITION_AI_LIGHTS = 406,
  DEFINITION_USER_TITLE = 407,
  DEFINITION_USER_ATC_MODEL = 408,
  DEFINITION_USER_ON_GROUND = 409,
};

// System events 201-206, client events 207-223.
enum SimEventId : std::uint32_t {
  EVENT_SIM = 201,
  EVENT_OBJECT_ADDED = 202,
  EVENT_OBJECT_REMOVED = 203,
  EVENT_FRAME = 204,
  EVENT_POSITION_CHANGED = 205,
  EVENT_FLIGHT_LOADED = 206,
  EVENT_BEACON_LIGHTS_SET = 207,
  EVENT_NAV_LIGHTS_SET = 208,
  EVENT_TAXI_LIGHTS_SET = 209,
  EVENT_STROBES_SET = 210,
  EVENT_LANDING_LIGHTS_SET = 211,
  EVENT_CABIN_LIGHTS_SET = 212,
  EVENT_LOGO_LIGHTS_SET = 213,
  EVENT_ALL_LIGHTS_TOGGLE = 214,
  EVENT_FREEZE_LATITUDE_LONGITUDE_SET = 215,
  EVENT_FREEZE_ALTITUDE_SET = 216,
  EVENT_FREEZE_ATTITUDE_SET = 217,
  EVENT_FLAPS_SET = 218,
  EVENT_SPOILERS_SET = 219,
  EVENT_GEAR_SET = 220,
  EVENT_ENGINE_AUTO_START = 221,
  EVENT_ENGINE_AUTO_SHUTDOWN = 222,
  EVENT_THROTTLE_SET = 223,
};

// The one notification group: every client event but EVENT_ENGINE_AUTO_START.
enum SimGroupId : std::uint32_t {
  GROUP_AI_EVENTS = 301,
};

// The simulator's name of a system or client event; empty for a number outside 201-223.
std::string_view gf_simEventName(std::uint32_t eventId);

// Reply block of DEFINITION_USER_POSITION.
struct UserAircraftState {
  double lat = 0;                // degrees
  double lon = 0;                // degrees
  double pitch = 0;              // radians
  double bank = 0;               // radians
  double heading = 0;            // radians, true
  double altitude = 0;           // feet
  double heightAboveGround = 0;  // feet
  double groundSpeed = 0;        // knots
  std::int64_t zuluTime = 0;     // seconds of the day
  std::int64_t zuluDayOfYear = 0;
  std::int64_t zuluYear = 0;
  std::int64_t lightStates = 0;  // mask
};
static_assert(sizeof(UserAircraftState) == 96);
static_assert(offsetof(UserAircraftState, groundSpeed) == 56);
static_assert(offsetof(UserAircraftState, zuluTime) == 64);
static_assert(offsetof(UserAircraftState, lightStates) == 88);

// One AI object's state for one frame. The first 64 bytes are the block of DEFINITION_AI_POSITION;
// objectId is not sent.
struct AiPositionUpdate {
  double lat = 0;            // degrees
  double lon = 0;            // degrees
  double pitch = 0;          // radians
  double bank = 0;           // radians
  double heading = 0;        // radians, true
  double altitude = 0;       // feet
  double verticalSpeed = 0;  // feet per second
  double trueAirspeed = 0;   // knots
  std::uint32_t objectId = 0;
};
inline constexpr std::size_t AI_POSITION_BLOCK_SIZE = 64;
static_assert(offsetof(AiPositionUpdate, trueAirspeed) == 56);
static_assert(offsetof(AiPositionUpdate, objectId) == AI_POSITION_BLOCK_SIZE);
static_assert(sizeof(AiPositionUpdate) == 72);

// One queued client event for an AI object.
struct AiClientEvent {
  std::uint32_t objectId = 0;
  SimEventId eventId = EVENT_NAV_LIGHTS_SET;
  std::uint32_t data = 0;
};
static_assert(sizeof(AiClientEvent) == 12);
static_assert(offsetof(AiClientEvent, eventId) == 4 && offsetof(AiClientEvent, data) == 8);

// The light states the traffic core hands over: 1 on, 0 off.
struct AiLights {
  std::uint32_t nav = 0;
  std::uint32_t beacon = 0;
  std::uint32_t landing = 0;
  std::uint32_t taxi = 0;
  std::uint32_t strobes = 0;
  std::uint32_t logo = 0;
  std::uint32_t cabin = 0;
};
static_assert(sizeof(AiLights) == 28);

// The simulator's initial-position block of a new AI object.
struct AiInitPosition {
  double lat = 0;       // degrees
  double lon = 0;       // degrees
  double altitude = 0;  // feet
  double pitch = 0;     // degrees
  double bank = 0;      // degrees
  double heading = 0;   // degrees
  std::uint32_t onGround = 0;
  std::uint32_t airspeed = 0;  // knots
};
static_assert(sizeof(AiInitPosition) == 56);
static_assert(offsetof(AiInitPosition, onGround) == 48 && offsetof(AiInitPosition, airspeed) == 52);

// One AI aircraft to create. liveryTitle points into the livery tables, which outlive every request.
struct AiCreateRequest {
  AiInitPosition position;
  std::string callsign;          // tail number of the new object, also its ATC id
  std::string_view liveryTitle;  // container title
  std::uint32_t hexid = 0;       // above 10000: live flight; 10000 or less: static aircraft
};
static_assert(offsetof(AiCreateRequest, position) == 0);

// The hexid at or below which an aircraft is a static one.
inline constexpr std::uint32_t STATIC_HEXID_LIMIT = 10000;

// A creation sent to the simulator and not yet matched to its object.
struct PendingCreation {
  std::uint32_t sendId = 0;  // packet number of the sent creation; 0 when it could not be read
  std::uint32_t hexid = 0;
  std::string callsign;
};

enum SimResultKind : std::int32_t {
  AI_CREATED_LIVE = 0,
  AI_CREATED_STATIC = 1,
  OBJECT_REMOVED = 2,
  GROUND_INFO = 3,
  STATIC_CG = 4,
  CREATE_FAILED = 6,
};

// What the SimConnect thread reports to the traffic core.
struct SimResult {
  std::int32_t objectId = 0;
  std::int32_t value = 0;
  std::int32_t counter = 0;  // 0 when posted; the traffic core's light countdown
  SimResultKind kind = AI_CREATED_LIVE;
  double d1 = 0;
  double d2 = 0;
};
static_assert(sizeof(SimResult) == 32);
static_assert(offsetof(SimResult, kind) == 12 && offsetof(SimResult, d1) == 16 &&
              offsetof(SimResult, d2) == 24);

// Reply block of DEFINITION_AI_IN_RANGE. atcId has no terminating NUL when it is 32 characters long.
struct AiInRangeBlock {
  double heightAboveGround = 0;  // feet
  double groundAltitude = 0;     // feet
  std::int64_t onGround = 0;
  char atcId[32] = {};
};
static_assert(sizeof(AiInRangeBlock) == 56);
static_assert(offsetof(AiInRangeBlock, atcId) == 24);

// The ATC id of a range reply: at most 32 characters, up to the first NUL.
std::string_view gf_atcIdOf(const AiInRangeBlock& block);

// Reply block of DEFINITION_AI_STATIC_CG.
struct AiStaticCgBlock {
  double staticCgHeight = 0;  // feet
  double staticPitch = 0;     // radians
};
static_assert(sizeof(AiStaticCgBlock) == 16);

// Block of DEFINITION_AI_CONTROLS, set on an AI object.
struct AiControlsBlock {
  double spoilersHandle = 0;  // percent
  double throttle1 = 0;       // percent
  double throttle2 = 0;       // percent
};
static_assert(sizeof(AiControlsBlock) == 24);

// Reply block of DEFINITION_USER_ON_GROUND and of DEFINITION_AI_LIGHTS.
using SimInt64Block = std::int64_t;

// Reply block of DEFINITION_USER_ATC_MODEL: a 32-character field, NUL-terminated when shorter.
struct UserAtcModelBlock {
  char model[32] = {};
};
static_assert(sizeof(UserAtcModelBlock) == 32);

}  // namespace vrx
