// The motion model's shared constants and helpers: tick arithmetic that never overflows, unit
// conversions, and the client events the model queues itself. The model's operations are members of
// LiveAircraft (records.h), defined in motion_points.cpp, motion_ground.cpp, motion_takeoff.cpp,
// motion_landing.cpp and motion_air.cpp.
#pragma once

#include <cstdint>

#include "foundation/geodesy.h"
#include "link/sim_ids.h"

namespace vrx {

struct Stand;
struct TrackPoint;

// 100 ticks a second: a speed of v knots covers v / 360000 NM per tick.
inline constexpr double g_ticksPerHour = 360000.0;
inline constexpr double g_metresPerNm = 1852.0;
inline constexpr double g_feetPerNm = 6076.11549;

// Upper bound of any tick count the model computes (about 11.5 days; a parked point lies a week ahead).
inline constexpr std::int32_t g_maxModelTicks = 100'000'000;
// The shortest leg.
inline constexpr std::int32_t g_minLegTicks = 25;

// A tick count computed in double as an integer: rounded, NaN and negatives 0, at most g_maxModelTicks.
std::int32_t gf_tickCount(double ticks);
// base + delta as a due tick, saturated to the int32 range.
std::int32_t gf_tickAfter(std::int64_t base, std::int64_t delta);

// Metres as nautical miles.
constexpr double gf_metresToNm(double metres) { return metres / g_metresPerNm; }

// An angle wrapped into (-pi, pi].
double gf_wrapPi(double angle);
// A heading kept in [0, 2 pi]: one turn added below 0, one taken off above 2 pi.
double gf_wrapTwoPi(double heading);

// Length of a curve in nautical miles.
double gf_curveLengthNm(const BezierCurve& curve);
// Metres the curve covers per unit of its parameter at t (the length of its derivative).
double gf_curvePaceMetres(const BezierCurve& curve, double t);
// The sharpest bend of a curve, radians of heading per metre along it.
double gf_curveSharpestBend(const BezierCurve& curve);

// Ticks to cover a distance at a speed in knots (a speed at or below 0 gives the upper bound).
std::int32_t gf_ticksToCover(double distanceNm, double knots);

// True when the two positions are exactly equal.
inline bool gf_samePosition(const LatLon& a, const LatLon& b) { return a.lat == b.lat && a.lon == b.lon; }

// Feeds may hold a speed on the ground that the positions deny (the last airborne speed on every
// ground report, a tow at hundreds of knots): where the reported speed and the speed the positions
// show disagree by far (the larger is more than twice the smaller plus 30 kt), the positions' one;
// otherwise, or when the positions' speed is unknown, the reported one.
double gf_trustedGroundSpeed(const TrackPoint& point);
// The speed a report shows for the take-off decision: 0 for a stationary point; the reported ground
// speed, or the positions' speed when the feed gives none.
double gf_takeOffKnots(const TrackPoint& point);
// True unless the positions are known to show less than `knots`.
bool gf_positionsShow(const TrackPoint& point, double knots);

// The first stand of the park airport with that number; nullptr for 0 or an unknown number.
Stand* gf_standByNumber(std::int32_t number);

// EVENT_SPOILERS_SET (0..16383) and EVENT_ENGINE_AUTO_START for an AI object, queued for the next frame.
void gf_queueSpoilers(std::uint32_t objectId, std::uint32_t value);
void gf_queueEngineStart(std::uint32_t objectId);
// Sets the DEFINITION_AI_CONTROLS block (spoiler handle, throttle levers 1 and 2, percent) on the object
// under g_simConnectMutex; never for an object id at or below the user's.
void gf_setAiControls(std::uint32_t objectId, const AiControlsBlock& block);

}  // namespace vrx
