// Take-off: the start of the take-off run, the controls of every ground leg with the rotation gate,
// the rotation and the staged climb-out, and the hand-over to Airborne.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/motion.h"
#include "traffic/records.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

// A relaxed load is enough for the tick number itself; it puts no order on other data shared
// between threads.
std::int32_t lf_now() { return g_trafficTick.load(std::memory_order_relaxed); }

constexpr double kRotationGateKnots = 43.0;
// A point climbing at this rate or less counts as level in groundLegControls.
constexpr double kLevelClimbFpm = 256.0;
constexpr double kHandOverHeightFeet = 800.0;
constexpr std::uint32_t kSpoilersRetracted = 0;
constexpr std::uint32_t kSpoilersDeployed = 16383;
constexpr AiLights kTakeOffLights{1, 1, 1, 1, 1, 1, 0};

}  // namespace

// Runs once per departure when called from startRotation, which tests departing first. A towed
// aircraft is only logged; the run still starts.
void LiveAircraft::startTakeOffRun()
{
    if (towed) {
        gf_logWarning("towed aircraft takes-off?");
    }
    departing = true;
    setThrottle(0);
    if (category != AircraftCategory::Rotorcraft) {
        gf_queueSpoilers(objectId, kSpoilersRetracted);
    }
    setFlaps(1);
    approach = false;
    landed = false;
    climbConfigured = false;
    gf_queueAiLights(objectId, kTakeOffLights);
    // The windows widen from their default of 1000; groundLegControls does not shrink them while
    // departing is set.
    earlyWindow = 3000;
    lateWindow = 5000;
    if (!airline.empty()) {
        gf_learnSoftOption(*this, true);
    }
}

// The queue must hold at least one point, as the range starts behind the first. With no later
// point the answer is true.
bool LiveAircraft::laterPointsAirborne() const
{
    return std::all_of(points.begin() + 1, points.end(), [](const TrackPoint& p) { return p.airborne; });
}

// The threshold depends on the category: 140 knots for Large, but 0 for Rotorcraft. One slower
// later point is enough to make the answer false.
bool LiveAircraft::laterPointsAtTakeOffSpeed() const
{
    const double needed = g_takeOffGroundSpeedTable.at(category);
    return std::all_of(points.begin() + 1, points.end(),
                       [&](const TrackPoint& p) { return gf_takeOffKnots(p) >= needed; });
}

// Needs two queued points, the leg's start and its end. Throttle, attitude and speed are set
// first; the rotation gate comes last, so that startRotation has the final word on pitch rate,
// bank and phase.
void LiveAircraft::groundLegControls()
{
    const std::int32_t now = lf_now();
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    const std::int32_t n = std::max(g_minLegTicks, gf_tickAfter(next.dueTick, -static_cast<std::int64_t>(now)));
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    // A feed may give no ground speed on the roll: the positions' speed stands in for it.
    const double fromKnots = gf_takeOffKnots(from);
    const double nextKnots = gf_takeOffKnots(next);

    if (phase == FlightPhase::Airborne || phase == FlightPhase::AtStand) {
        changePhase(FlightPhase::Taxi);
    } else if (!departing) {
        if (rollOut) {
            rollOutStep();
        } else {
            setThrottle(rotorcraft ? 4 : 0);
        }
    } else if (rotorcraft) {
        setThrottle(4);
    } else if (fromKnots >= 25.0 || nextKnots >= 30.0) {
        // Either end of the leg can raise the throttle, and the highest step is tested first. With
        // 22 knots now and 26 at the next point, this test fails and the next one gives throttle
        // 2.
        setThrottle(4);
    } else if (fromKnots >= 20.0 || nextKnots >= 25.0) {
        setThrottle(2);
    } else if (fromKnots >= 15.0 || nextKnots >= 20.0) {
        setThrottle(1);
    } else {
        setThrottle(0);
    }

    if (!rollOut && !departing) {
        shrinkWindows();
    }
    // During a landing stage or the take-off the attitude belongs to those steps; levelling it
    // here would undo their pitch.
    if (landingStage == 0 && phase != FlightPhase::TakeOff) {
        pitch = staticPitch;
        bank = 0.0;
        pitchRate = 0.0;
        bankRate = 0.0;
    }
    if (hasCurve()) {
        // n steps of this size add up to 1, the whole curve, by the time the next point is due.
        curveStep = 1.0 / n;
    }
    speed = phase == FlightPhase::PushBack ? -next.groundSpeed : next.groundSpeed;

    // Excluding the TakeOff phase keeps a rotation already under way from being restarted on the
    // next leg.
    if (departing && phase != FlightPhase::TakeOff && fromKnots >= kRotationGateKnots) {
        const bool someLevel = std::any_of(points.begin() + 1, points.end(),
                                           [](const TrackPoint& p) { return p.verticalSpeed <= kLevelClimbFpm; });
        if (someLevel) {
            // With a level point ahead, climb rates alone do not prove a take-off, so all later
            // points must be both fast enough and airborne.
            if (laterPointsAtTakeOffSpeed() && laterPointsAirborne()) {
                altitudeRate = maxClimbRate;
                startRotation();
            }
        } else {
            // With 300 ft to gain in 600 ticks the rate is 0.5 ft per tick. The floor of 0.1 ft
            // keeps it positive when the next point is not above the aircraft.
            altitudeRate = laterPointsAirborne() ? std::max(next.altitude - altitude, 0.1) / n : maxClimbRate;
            startRotation();
        }
    }
}

void LiveAircraft::startRotation()
{
    // At least one tick, as the pitch change is divided by it. From level to -6 degrees in 200
    // ticks gives -0.03 degrees per tick.
    const std::int32_t ticks = std::max(1, rotationTicks);
    rotationCounter = ticks;
    pitchRate = (rotationPitch - pitch) / ticks;
    bank = 0.0;
    bankRate = 0.0;
    if (!departing) {
        startTakeOffRun();
    }
    changePhase(FlightPhase::TakeOff);
    if (LOG.value.load()) {
        const bool fromHere = !origin.empty() && !destination.empty() && origin == g_parkAirportIata;
        gf_logIndented(fmt::format("{:8} took-off{} {}", callsign, fromHere ? " to " + destination : std::string(),
                                   gf_clockText()));
    }
    clearCurve();
    headingRate = 0.0;
    if (rollOut) {  // a touch-and-go
        rollOut = false;
        approach = false;
        landed = false;
        // Must follow startTakeOffRun, which sets throttle 0.
        setThrottle(4);
        if (category != AircraftCategory::Rotorcraft) {
            gf_queueSpoilers(objectId, kSpoilersDeployed);
        }
        setFlaps(1);
    }
}

void LiveAircraft::takeOffStep()
{
    // Stopping at the lowest value avoids signed overflow, which is undefined in C++.
    if (rotationCounter > std::numeric_limits<std::int32_t>::min()) {
        --rotationCounter;
    }
    const std::int32_t c = rotationCounter;
    if (c >= 1) {
        // The aircraft counts as off the ground from the first rotation tick, though its altitude
        // is held until the counter falls below 0.
        onGround = false;
        if (pitch > rotationPitch) {
            pitch += pitchRate;
        }
        return;
    }
    bank += bankRate;
    if (pitch > climbPitch) {
        pitch += (climbPitch - rotationPitch) / std::max(1, climbPitchTicks);
    }
    if (c == 0) {
        // the first climbing tick keeps the altitude
    } else if (c >= -99) {
        altitude += altitudeRate / 10.0;
    } else if (c >= -199) {
        altitude += altitudeRate / 5.0;
    } else if (c >= -299) {
        altitude += altitudeRate / 2.0;
    } else {
        // The counter passes -300 once, so the gear command is sent a single time.
        if (c == -300) {
            setGear(0);
        }
        altitude += altitudeRate;
    }
    // Below the hand-over height the climb simply goes on at the full rate. The counter returns to
    // 1, its initial value, once the phase is Airborne.
    if (c < -300 && pitch <= climbPitch) {
        pitchRate = 0.0;
        if (heightAboveGround >= kHandOverHeightFeet) {
            setThrottle(category == AircraftCategory::Rotorcraft ? 4 : 3);
            changePhase(FlightPhase::Airborne);
            rotationCounter = 1;
        }
    }
}

}  // namespace vrx
