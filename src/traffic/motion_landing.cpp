// Landing: the report filter of the approach and the roll-out, the four final approach stages with
// the flare, the touchdown on the simulator's ground report, the settling of pitch and bank, the
// roll-out with spoilers and reverse thrust, vacating the runway and an abandoned landing.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/motion.h"
#include "traffic/records.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

std::int32_t lf_now() { return g_trafficTick.load(std::memory_order_relaxed); }

constexpr double kFlarePitch = -4.0 * g_degToRad;
constexpr double kApproachStageHeight = 400.0;
constexpr double kRollOutEndDegrees = 15.0;
constexpr double kRollOutSlowKnots = 90.0;
constexpr std::uint32_t kSpoilersRetracted = 0;
constexpr std::uint32_t kSpoilersDeployed = 16383;
constexpr AiLights kVacatedLights{1, 1, 0, 1, 0, 1, 1};
constexpr AiLights kGoAroundLights{1, 1, 1, 1, 1, 1, 0};

// One final approach stage: height above the touchdown height at which it begins, its sink rate and
// the vertical speed given to the point being flown to.
struct ApproachStage {
    double height;
    double altitudeRate;
    double verticalSpeed;
};
// Indexed by landingStage: entry n holds the values that take the aircraft from stage n to n + 1.
// The heights must therefore stay in descending order.
constexpr ApproachStage kStages[4] = {{30.0, -0.1, -601.0}, {20.0, -0.075, -450.0}, {10.0, -0.05, -300.0},
                                      {3.0, -0.025, -150.0}};

// Absolute angle in degrees, from 0 to 180. Wrapping before taking the absolute value makes
// bearing 350 against heading 10 come out as 20, not 340.
double lf_bearingOff(const LatLon& from, const LatLon& to, double heading)
{
    return std::abs(gf_wrapPi(gf_initialBearing(from, to) - heading)) * g_radToDeg;
}

}  // namespace

// Returns false when the report is to be dropped. An accepted report may first replace the front
// point or remove queued points that it contradicts, so the caller must not rely on the queue
// being unchanged. The point's stationary flag and speed are adjusted in place.
bool LiveAircraft::filterApproachPoint(TrackPoint& point)
{
    const std::int32_t now = lf_now();
    if (gf_samePosition(point, points.back())) {
        return false;
    }
    if (points.size() == 1) {
        const double off = lf_bearingOff(points.front(), point, heading);
        // On approach a point more than abeam is simply refused. In the roll-out the limit is 150
        // degrees, and even then the point is refused only while the track is being extrapolated.
        if (approach) {
            if (off >= 90.0) {
                return false;
            }
        } else if (off >= 150.0) {
            if (extrapolationCount > 0) {
                return false;
            }
            // The point lies behind: the aircraft goes on from where it is.
            TrackPoint here = points.front();
            here.lat = lat;
            here.lon = lon;
            here.dueTick = gf_tickAfter(now, 1);
            points.front() = here;
        }
    } else {
        // Seen from the last queued point, the new one lies backwards, so the queue has run ahead
        // of the aircraft. At most two queued points are dropped, and the front point always
        // remains. The report is kept even if the angle is still large afterwards.
        if (lf_bearingOff(points.back(), point, heading) >= 90.0) {
            points.pop_back();
            if (points.size() > 1 && lf_bearingOff(points.back(), point, heading) >= 90.0) {
                points.pop_back();
            }
        }
    }
    if (extrapolationCount > 0) {
        extrapolationCount = 0;
        resetWindows();
    }
    const TrackPoint& last = points.back();
    // Tested again because the removals above may have exposed a different last point, one that
    // the report does coincide with.
    point.stationary = gf_samePosition(point, last);
    // A landing aircraft does not speed up: after a point at 120 knots, a report of 126 is taken
    // as 120. At 40 knots or less, reported increases are left alone, as in taxiing.
    if (!point.stationary && point.groundSpeed > last.groundSpeed && point.groundSpeed > 40.0) {
        point.groundSpeed = last.groundSpeed;
    }
    return true;
}

// Advances by at most one stage per call. With a staticCgHeight of 10, the stages begin at heights
// 40, 30, 20 and 13.
void LiveAircraft::approachStages()
{
    if (!(heightAboveGround <= kApproachStageHeight && approach && !onGround)) {
        return;
    }
    if (landingStage == 0) {
        if (!groundElevation && !g_parkAirportIcao.empty()) {
            groundElevation = g_parkAirportElevation;
        }
        heightAboveElevation = groundElevation ? altitude - *groundElevation : heightAboveGround;
        // The lower of the two heights decides, so ground that rises or falls before the runway
        // cannot delay the flare when either measure says it is due.
        if (std::min(heightAboveElevation, heightAboveGround) <= staticCgHeight + kStages[0].height) {
            // Spreads the remaining pitch change over flareTicks steps; the lower bound of 1
            // avoids a division by zero.
            pitchRate = (kFlarePitch - pitch) / std::max(1, flareTicks);
            altitudeRate = kStages[0].altitudeRate;
            points.front().verticalSpeed = kStages[0].verticalSpeed;
            landingStage = 1;
            g_fastRangeRequest = true;
        }
        return;
    }
    if (landingStage >= 4) {
        return;
    }
    const ApproachStage& next = kStages[landingStage];
    if (heightAboveGround <= staticCgHeight + next.height) {
        groundElevation.reset();
        altitudeRate = next.altitudeRate;
        points.front().verticalSpeed = next.verticalSpeed;
        ++landingStage;
        if (landingStage == 3) {
            setThrottle(0);
        }
    }
}

// Everything tied to a landing is done only if an approach or a flare was under way. Other ground
// contacts just set the ground state at the end, and a take-off or an aircraft being removed is
// ignored entirely.
void LiveAircraft::touchdown()
{
    if (state == AircraftState::Removing || phase == FlightPhase::TakeOff) {
        return;
    }
    if (landingStage != 0 || approach) {
        settling = true;
        rollOut = true;
        g_fastRangeRequest = false;
        // Kept as the reference against which rollOutStep measures the turn off the runway.
        runwayHeading = heading;
        approach = false;
        landed = true;
        if (LOG.value.load()) {
            const bool toHere = !origin.empty() && !destination.empty() && destination == g_parkAirportIata;
            gf_logIndented(fmt::format("{:8} landed{} {}", callsign, toHere ? " from " + origin : std::string(),
                                       gf_clockText()));
        }
        if (category != AircraftCategory::Rotorcraft) {
            gf_queueSpoilers(objectId, kSpoilersDeployed);
        }
        if (category != AircraftCategory::Light) {
            const double levers = fsltlTitle ? -100.0 : 100.0;
            gf_setAiControls(objectId, AiControlsBlock{100.0, levers, levers});
        }
        std::int32_t slots = onGroundSlots;
        if (slots <= 0) {
            gf_logLine(fmt::format("{} ! onGround slots {:.1F}", callsign, static_cast<double>(slots)));
            slots = 1;  // settle at once
        }
        // Both rates are sized to reach their targets in the same number of settleStep calls: a
        // bank of 0.06 over 3 slots changes by -0.02 per call.
        bankRate = -bank / slots;
        pitchRate = (staticPitch - pitch) / slots;
        g_twinCheckHexids.push_back(hexid);
    }
    onGround = true;
    altitudeRate = 0.0;
    rotationCounter = 1;
}

// One step of the rates set by touchdown. The sign of pitchRate tells from which side the static
// pitch is approached, and so which comparison marks its end.
void LiveAircraft::settleStep()
{
    const auto finish = [this] {
        pitch = staticPitch;
        pitchRate = 0.0;
        bank = 0.0;
        bankRate = 0.0;
        settling = false;
        landingStage = 0;
    };
    pitch += pitchRate;
    if (pitchRate > 0.0) {
        if (pitch > staticPitch) {
            finish();
        }
    } else if (pitch <= staticPitch) {
        // Touched down at (or nose-down of) the static pitch: the pitch is there; the bank finishes.
        pitch = staticPitch;
        pitchRate = 0.0;
        // Looks one step ahead: bankRate is opposite in sign to bank, so finishing as soon as the
        // next step would reach or cross zero keeps the bank from swinging to the other side.
        if (bankRate == 0.0 || (bankRate > 0.0 ? bank + bankRate >= 0.0 : bank + bankRate <= 0.0)) {
            finish();
        }
    }
    bank += bankRate;
}

void LiveAircraft::rollOutStep()
{
    const TrackPoint& reached = points.front();
    const double off = std::abs(gf_wrapPi(heading - runwayHeading)) * g_radToDeg;
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    const bool light = category == AircraftCategory::Light;
    // A heading 15 degrees or more off the landing heading counts as vacating and ends the
    // roll-out at whatever speed. It is tested first, so a fast turn-off also stows spoilers and
    // reversers.
    if (off >= kRollOutEndDegrees) {
        setFlaps(0);
        rollOut = false;
        runwayHeading = 0.0;
        setThrottle(rotorcraft ? 4 : 0);
        if (!rotorcraft) {
            gf_queueSpoilers(objectId, kSpoilersRetracted);
        }
        if (!light) {
            gf_setAiControls(objectId, AiControlsBlock{0.0, 0.0, 0.0});
        }
        // Below the slow speed the braking aids are stowed, but rollOut stays set, so later calls
        // still watch for the turn off the runway.
        gf_queueAiLights(objectId, kVacatedLights);
    } else if (reached.groundSpeed <= kRollOutSlowKnots) {
        if (!rotorcraft) {
            gf_queueSpoilers(objectId, kSpoilersRetracted);
        }
        if (!light) {
            gf_setAiControls(objectId, AiControlsBlock{0.0, 0.0, 0.0});
        }
        setFlaps(1);
    }
}

void LiveAircraft::abandonLanding()
{
    phase = FlightPhase::Taxi;  // set directly: the previous phase is kept
    departing = true;
    setThrottle(3);
    if (category != AircraftCategory::Rotorcraft) {
        gf_queueSpoilers(objectId, kSpoilersDeployed);
    }
    setFlaps(1);
    approach = false;
    // Cleared so that leaveStand does not later judge this aircraft as a landed one when it looks
    // for towing.
    landed = false;
    climbConfigured = false;
    gf_queueAiLights(objectId, kGoAroundLights);
    earlyWindow = 3000;
    lateWindow = 5000;
}

}  // namespace vrx
