// The motion model's skeleton: the point queue of a live aircraft, how reports are filtered and
// appended, when points fall due and how each leg begins, the timing windows, holding and dead
// reckoning when the reports stop, the per-tick step and the phase changes.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/ai_events.h"
#include "traffic/motion.h"
#include "traffic/range.h"
#include "traffic/records.h"
#include "traffic/removal.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

std::int32_t lf_now() { return g_trafficTick.load(std::memory_order_relaxed); }

// 0.00015 degrees: closer than this in both latitude and longitude is no movement on the ground. Feed
// positions are decimal, so a difference that is 0.00015 in decimal counts as a movement although its
// binary value may fall a few ulps short.
constexpr double kSamePlaceDegrees = 0.00015 - 1e-12;
// A stop kept when the aircraft resumes more than 22 m from it after at least 15 s.
constexpr double kStopResumeNm = 0.011879;
constexpr std::int32_t kStopKeepTicks = 1500;
// More than this many queued points removes the aircraft at the next report.
constexpr std::size_t kMaxQueuedPoints = 200;
// Ground speed at which a report starts the take-off run.
constexpr double kTakeOffRunKnots = 43.0;
// Reports that resume after dead reckoning in the air must lie within this angle of the heading.
constexpr double kResumeAngleDegrees = 100.0;
constexpr std::int32_t kHoldPointTicks = 300;
constexpr std::int32_t kTicksPerMinute = 6000;
constexpr std::int32_t kParkedPointTicks = 604800 * 100;

bool lf_extrapolatingCategory(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
        return true;
    case AircraftCategory::Light:
        return LIGHT_AIRCRAFT.value.load();
    case AircraftCategory::Rotorcraft:
        return HELICOPTERS.value.load();
    case AircraftCategory::HighPerf:
        return HIGH_PERF_AIRCRAFT.value.load();
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of motion.h

std::int32_t gf_tickCount(double ticks)
{
    if (!(ticks > 0.0)) {
        return 0;  // NaN, zero and negatives
    }
    if (ticks >= static_cast<double>(g_maxModelTicks)) {
        return g_maxModelTicks;
    }
    return static_cast<std::int32_t>(std::lround(ticks));
}

std::int32_t gf_tickAfter(std::int64_t base, std::int64_t delta)
{
    const std::int64_t sum = base + delta;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

double gf_wrapPi(double angle)
{
    if (!std::isfinite(angle)) {
        return 0.0;
    }
    double a = std::fmod(angle, g_twoPi);
    if (a > g_pi) {
        a -= g_twoPi;
    } else if (a <= -g_pi) {
        a += g_twoPi;
    }
    return a;
}

double gf_wrapTwoPi(double heading)
{
    if (heading < 0.0) {
        heading += g_twoPi;
    } else if (heading > g_twoPi) {
        heading -= g_twoPi;
    }
    return heading;
}

double gf_curveLengthNm(const BezierCurve& curve)
{
    // The quadratic curve from the origin through the control point's pull to the end, in metres.
    constexpr int kSegments = 16;
    double length = 0.0;
    double north = 0.0;
    double east = 0.0;
    for (int i = 1; i <= kSegments; ++i) {
        const double t = static_cast<double>(i) / kSegments;
        const double n = 2.0 * (1.0 - t) * t * curve.controlNorth + t * t * curve.endNorth;
        const double e = 2.0 * (1.0 - t) * t * curve.controlEast + t * t * curve.endEast;
        length += std::hypot(n - north, e - east);
        north = n;
        east = e;
    }
    return std::isfinite(length) ? length / g_metresPerNm : 0.0;
}

double gf_curvePaceMetres(const BezierCurve& curve, double t)
{
    const double north = 2.0 * (curve.controlNorth + t * (curve.endNorth - 2.0 * curve.controlNorth));
    const double east = 2.0 * (curve.controlEast + t * (curve.endEast - 2.0 * curve.controlEast));
    const double pace = std::hypot(north, east);
    return std::isfinite(pace) ? pace : 0.0;
}

double gf_curveSharpestBend(const BezierCurve& curve)
{
    // The derivative P1 + t (P2 - 2 P1) (times 2) changes linearly; the second derivative is constant,
    // so the bend is sharpest where the derivative is shortest.
    const double dn = curve.endNorth - 2.0 * curve.controlNorth;
    const double de = curve.endEast - 2.0 * curve.controlEast;
    const double dd = dn * dn + de * de;
    const double t = dd > 0.0 ? std::clamp(-(curve.controlNorth * dn + curve.controlEast * de) / dd, 0.0, 1.0) : 0.0;
    const double pace = gf_curvePaceMetres(curve, t);
    const double cross = 4.0 * std::abs(curve.controlNorth * de - curve.controlEast * dn);
    const double bend = pace > 1e-6 ? cross / (pace * pace * pace) : 0.0;
    return std::isfinite(bend) ? bend : 0.0;
}

std::int32_t gf_ticksToCover(double distanceNm, double knots)
{
    if (!(knots > 0.0)) {
        return distanceNm > 0.0 ? g_maxModelTicks : 0;
    }
    return gf_tickCount(distanceNm * g_ticksPerHour / knots);
}

double gf_trustedGroundSpeed(const TrackPoint& point)
{
    constexpr double kFactor = 2.0;
    constexpr double kMarginKnots = 30.0;
    const double reported = point.groundSpeed;
    const double implied = point.impliedSpeed;
    if (!(implied >= 0.0)) {
        return reported;
    }
    const bool far = std::max(reported, implied) > kFactor * std::min(reported, implied) + kMarginKnots;
    return far ? implied : reported;
}

double gf_takeOffKnots(const TrackPoint& point)
{
    if (point.stationary) {
        return 0.0;
    }
    return point.groundSpeed > 0.0 ? point.groundSpeed : std::max(0.0, point.impliedSpeed);
}

bool gf_positionsShow(const TrackPoint& point, double knots)
{
    return !(point.impliedSpeed >= 0.0) || point.impliedSpeed >= knots;
}

void gf_queueSpoilers(std::uint32_t objectId, std::uint32_t value)
{
    gf_queueAiEvent(objectId, EVENT_SPOILERS_SET, value);
}

void gf_queueEngineStart(std::uint32_t objectId) { gf_queueAiEvent(objectId, EVENT_ENGINE_AUTO_START, 0); }

void gf_setAiControls(std::uint32_t objectId, const AiControlsBlock& block)
{
    if (objectId <= g_userObjectId.load()) {
        return;
    }
    const std::lock_guard lock(g_simConnectMutex);
    const ScHandle handle = g_simConnect.load();
    if (!handle) {
        return;  // no simulator connected
    }
    if (scFailed(SimConnect_SetDataOnSimObject(handle, DEFINITION_AI_CONTROLS, objectId, ScDataSetDefault, 0,
                                               sizeof(block), &block))) {
        gf_logWarning("SimConnect set AI controls fails");
    }
}

// ---------------------------------------------------------------------------------------------
// Small members shared by the motion files

void LiveAircraft::changePhase(FlightPhase next)
{
    if (phase != next) {
        previousPhase = phase;
        phase = next;
    }
}

void LiveAircraft::keepDueOrder(std::size_t from)
{
    for (std::size_t i = std::max<std::size_t>(from, 1); i < points.size(); ++i) {
        if (points[i].dueTick <= points[i - 1].dueTick) {
            points[i].dueTick = gf_tickAfter(points[i - 1].dueTick, 1);
        }
    }
}

void LiveAircraft::setLegSteps()
{
    if (points.size() < 2) {
        latStep = 0.0;
        lonStep = 0.0;
        return;
    }
    TrackPoint& next = points[1];
    const std::int32_t now = lf_now();
    const std::int32_t n = std::max(g_minLegTicks, gf_tickAfter(next.dueTick, -static_cast<std::int64_t>(now)));
    // The leg really lasts the n ticks its steps are made for, so that the aircraft reaches the point.
    if (next.dueTick < gf_tickAfter(now, n)) {
        next.dueTick = gf_tickAfter(now, n);
        keepDueOrder(2);
    }
    latStep = (next.lat - lat) / n;
    lonStep = (next.lon - lon) / n;
}

void LiveAircraft::resetWindows()
{
    earlyWindow = 3000;
    lateWindow = departing ? 5000 : 3000;
}

void LiveAircraft::shrinkWindows()
{
    earlyWindow = std::max(1000, earlyWindow - 100);
    lateWindow = std::max(1000, lateWindow - 100);
}

bool LiveAircraft::hasCurve() const { return !std::isnan(curve.controlEast) && !std::isnan(curve.controlNorth); }

void LiveAircraft::clearCurve()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    curve.tStart = nan;
    curve.tEnd = nan;
    curve.controlEast = nan;
    curve.controlNorth = nan;
    curveT = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Reports

void LiveAircraft::addTrackPoint(TrackPoint& point)
{
    const std::int32_t now = lf_now();
    point.reportedDue = point.dueTick;
    if (points.size() > kMaxQueuedPoints) {
        gf_removeAircraft(*this);
        return;
    }
    if (holding && !points.empty() &&
        gf_distanceNm(points.front(), point) * g_metresPerNm > HOLDING_THRESHOLD_METERS.value.load()) {
        holding = false;
        holdStartTick = 0;
        gf_removeAircraft(*this);
        return;
    }

    switch (phase) {
    case FlightPhase::Unplaced:
        if (filterGroundPoint(point)) {
            point.dueTick = std::max(point.dueTick, gf_tickAfter(points.back().dueTick, 1));
            points.push_back(point);
        }
        return;
    case FlightPhase::ToStand:
    case FlightPhase::AtStand:
        if (state == AircraftState::New || state == AircraftState::CreationRequested) {
            return;
        }
        if (!checkStandPoint(point)) {
            return;
        }
        break;
    case FlightPhase::PushBack:
        pushBackSideReport(point);
        return;
    case FlightPhase::AfterPushBack:
        if (!afterPushBackReport(point)) {
            return;
        }
        break;
    default:
        if (!approach && !rollOut) {
            if (!filterGroundPoint(point)) {
                return;
            }
            if (extrapolationCount > 0) {
                const double bearing = gf_initialBearing(points.back(), point);
                if (!onGround && std::abs(gf_wrapPi(bearing - heading)) >= kResumeAngleDegrees * g_degToRad) {
                    return;
                }
                extrapolationCount = 0;
                resetWindows();
                // The dead-reckoned point flown to becomes where the aircraft is, so that the leg to
                // the report is timed from there.
                points.front().lat = lat;
                points.front().lon = lon;
                points.front().dueTick = gf_tickAfter(now, 1);
                keepDueOrder(1);
                holding = false;
                holdStartTick = 0;
            }
        } else if (!filterApproachPoint(point)) {
            return;
        }
        break;
    }

    // A stop on the ground: all-stationary queues shrink to the front point; a short stop before a
    // moving report is pruned.
    if (!point.airborne && points.back().stationary) {
        if (point.stationary) {
            const bool allStationary =
                std::all_of(points.begin(), points.end(), [](const TrackPoint& p) { return p.stationary; });
            if (allStationary) {
                points.resize(1);
            }
        } else {
            const std::size_t size = points.size();
            for (std::size_t i = 3; i <= 7 && i <= size; ++i) {
                const std::size_t index = size + 1 - i;  // i - 2 places before the last point
                const TrackPoint& p = points[index];
                if (p.stationary) {
                    continue;
                }
                const bool longStop =
                    static_cast<std::int64_t>(points.back().dueTick) - p.dueTick >= kStopKeepTicks;
                if (!(longStop && gf_distanceNm(point, p) > kStopResumeNm)) {
                    points.resize(index + 1);
                }
                break;
            }
        }
    }

    point.dueTick = std::max(point.dueTick, gf_tickAfter(points.back().dueTick, 1));

    if (!departing && onGround && state == AircraftState::InSim) {
        if (!rollOut) {
            // Feeds hold speeds on the ground (the roll's after a landing, the last airborne one on
            // every ground report, a tow's hundreds of knots) and may give none on the roll: a run
            // starts only where the positions show the speed too, and a towed aircraft never takes off.
            const TrackPoint& last = points.back();
            const bool atSpeed = gf_takeOffKnots(point) >= kTakeOffRunKnots && gf_takeOffKnots(last) >= kTakeOffRunKnots &&
                                 gf_positionsShow(point, kTakeOffRunKnots) && gf_positionsShow(last, kTakeOffRunKnots);
            if (phase == FlightPhase::Taxi && !towed && (point.airborne || atSpeed)) {
                startTakeOffRun();
            }
        } else if (points.back().airborne && point.airborne) {
            abandonLanding();
        }
    }

    points.push_back(point);

    if (points.size() == 2 && points[0].stationary && points[1].stationary) {
        points[0].dueTick = gf_tickAfter(now, 1);
        points[0].groundSpeed = points[1].groundSpeed;
        keepDueOrder(1);
    }
}

bool LiveAircraft::filterGroundPoint(TrackPoint& point)
{
    const TrackPoint& last = points.back();
    point.stationary = gf_samePosition(point, last);
    if (category == AircraftCategory::Rotorcraft) {
        return true;
    }
    const auto contradicts = [&](double departingKnots) {
        return point.airborne || (state == AircraftState::InSim && !onGround) ||
               (departing && point.groundSpeed > 0.0 && last.groundSpeed >= departingKnots);
    };
    if (point.stationary) {
        if (contradicts(30.0)) {
            return false;
        }
        if (point.groundSpeed > 0.0) {
            point.groundSpeed = 0.0;
        }
        return true;
    }
    if (std::abs(point.lat - last.lat) < kSamePlaceDegrees && std::abs(point.lon - last.lon) < kSamePlaceDegrees) {
        if (contradicts(50.0)) {
            return false;
        }
        const std::int32_t reportedDue = point.reportedDue;
        point = last;
        point.reportedDue = reportedDue;
        point.groundSpeed = 0.0;
        point.stationary = true;
        return true;
    }
    return !(point.groundSpeed == 0.0 && last.groundSpeed >= 50.0 && (departing || point.airborne));
}

// ---------------------------------------------------------------------------------------------
// Due points and legs

void LiveAircraft::advance()
{
    for (;;) {
        while (points.size() > 1 && !onGround && points[1].stationary &&
               category != AircraftCategory::Rotorcraft) {
            points.erase(points.begin() + 1);
        }
        if (points.size() > 1) {
            break;
        }
        if (!extendTrack()) {
            if (phase != FlightPhase::AtStand) {
                gf_learnSoftOption(*this, phase != FlightPhase::Airborne);
            }
            gf_removeAircraft(*this);
            return;
        }
    }
    beginNextLeg();
}

void LiveAircraft::beginNextLeg()
{
    clearCurve();
    {
        TrackPoint& next = points[1];
        if (!next.stationary && gf_samePosition(next, points[0])) {
            next.stationary = true;
        }
        if (!next.stationary) {
            targetHeading = gf_initialBearing(points[0], next);
        }
    }
    if (onGround) {
        beginGroundLeg();
    } else {
        timeAirLeg();
    }
    // The handlers may have replaced the next point.
    if (points[1].stationary) {
        latStep = 0.0;
        lonStep = 0.0;
        if (!rollOut && !departing) {
            shrinkWindows();
        }
    } else {
        setLegSteps();
        if (onGround) {
            groundLegControls();
        } else {
            beginAirLeg();
        }
    }
    points.pop_front();
}

namespace {

// The speed that covers the leg in the interval of its due ticks, at least 1 kt.
double lf_intervalKnots(const TrackPoint& from, const TrackPoint& next)
{
    const std::int64_t interval =
        std::max<std::int64_t>(g_minLegTicks, static_cast<std::int64_t>(next.dueTick) - from.dueTick);
    const double knots = gf_distanceNm(from, next) * g_ticksPerHour / static_cast<double>(interval);
    return std::max(1.0, knots);
}

}  // namespace

double LiveAircraft::legSpeed() const
{
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    if (from.groundSpeed == 0.0 && next.groundSpeed == 0.0) {
        return lf_intervalKnots(from, next);
    }
    return (from.groundSpeed + next.groundSpeed) / 2.0;
}

double LiveAircraft::groundLegSpeed() const
{
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    const double fromKnots = gf_trustedGroundSpeed(from);
    const double nextKnots = gf_trustedGroundSpeed(next);
    if (fromKnots == 0.0 && nextKnots == 0.0) {
        return lf_intervalKnots(from, next);
    }
    return (fromKnots + nextKnots) / 2.0;
}

std::int64_t LiveAircraft::latestDue(const TrackPoint& point) const
{
    const std::int64_t base = point.reportedDue > 0 ? point.reportedDue : point.dueTick;
    return base + lateWindow;
}

namespace {

// Gives the next point the due tick t, kept within its timing windows unless the aircraft is dead
// reckoning, and never before now; the points behind it stay after it.
void lf_setNextDue(LiveAircraft& a, std::int64_t t, std::int32_t now)
{
    TrackPoint& next = a.points[1];
    if (a.extrapolationCount <= 0) {
        // The late window counts from the report's own due tick: a point pushed back behind a late
        // one must not carry that delay on, leg after leg.
        const std::int64_t latest = a.latestDue(next);
        if (t > latest) {
            t = latest;
        } else {
            t = std::min(latest, std::max<std::int64_t>(t, static_cast<std::int64_t>(next.dueTick) - a.earlyWindow));
        }
    }
    next.dueTick = gf_tickAfter(std::max<std::int64_t>(t, now), 0);
    a.keepDueOrder(2);
}

}  // namespace

void LiveAircraft::retimeNextPoint(int ticks)
{
    const std::int32_t now = lf_now();
    lf_setNextDue(*this, static_cast<std::int64_t>(now) + ticks, now);
}

void LiveAircraft::retimeStationaryPoint()
{
    const std::int32_t now = lf_now();
    const TrackPoint& from = points[0];
    const std::int64_t interval =
        std::max<std::int64_t>(g_minLegTicks, static_cast<std::int64_t>(points[1].dueTick) - from.dueTick);
    lf_setNextDue(*this,
                  std::max<std::int64_t>(static_cast<std::int64_t>(now) + g_minLegTicks, from.dueTick + interval), now);
}

double LiveAircraft::turnAfterNextPoint() const
{
    if (points.size() < 3) {
        return 0.0;
    }
    return gf_wrapPi(gf_initialBearing(points[1], points[2]) - heading);
}

// ---------------------------------------------------------------------------------------------
// When the reports stop

bool LiveAircraft::extendTrack()
{
    const std::int32_t now = lf_now();
    if (phase == FlightPhase::ToStand) {
        arriveAtStand();
    } else if ((phase == FlightPhase::Taxi && !departing && !rollOut) || phase == FlightPhase::AfterPushBack) {
        for (const LiveAircraft& other : g_liveAircraft) {
            if (&other == this || !other.onGround || other.phase != FlightPhase::Taxi ||
                other.state != AircraftState::InSim || other.objectId == objectId) {
                continue;
            }
            if (gf_distanceNm(position(), other.position()) <= (halfWingspan + other.halfWingspan) * 1.2) {
                holding = false;
                holdStartTick = 0;
                return false;
            }
        }
        if (holding) {
            const std::int64_t minutes = (static_cast<std::int64_t>(now) - holdStartTick) / kTicksPerMinute;
            if (minutes > MAX_HOLDING_MINUTES.value.load()) {
                return false;
            }
        } else {
            holdStartTick = now;
        }
        holding = true;
        extrapolationCount = 1;
        TrackPoint hold = points.front();
        hold.reportedDue = 0;
        hold.groundSpeed = 0.0;
        hold.stationary = true;
        hold.dueTick = gf_tickAfter(hold.dueTick, kHoldPointTicks);
        points.push_back(hold);
        return true;
    }

    int count = 0;
    if (extrapolationCount < 0) {
        return false;
    }
    if (extrapolationCount == 0) {
        if (!lf_extrapolatingCategory(category)) {
            return false;
        }
        if (onGround) {
            count = phase == FlightPhase::AtStand ? 1 : 10;
        } else {
            if (g_autoRangeTenNm.load()) {
                return false;
            }
            const LatLon user{g_userAircraftCopy.lat, g_userAircraftCopy.lon};
            if (!gf_inNoPositionBox(user.lat, user.lon) &&
                gf_distanceNm(position(), user) >= g_trafficRadiusNm.load() - 0.5) {
                return false;
            }
            count = 8;
        }
    } else if (extrapolationCount == 1) {
        extrapolationCount = -1;
        return false;
    } else {
        count = extrapolationCount - 1;
    }
    addExtrapolatedPoint(count);
    return true;
}

void LiveAircraft::addExtrapolatedPoint(int count)
{
    extrapolationCount = count;
    const TrackPoint& from = points.front();
    TrackPoint made = from;
    made.reportedDue = 0;
    const bool atStand = phase == FlightPhase::AtStand;
    const int seconds = onGround ? 3 : 8;

    bool standing = from.stationary || atStand;
    double s = 0.0;
    if (!standing) {
        // On the ground the positions' speed stands where the feed holds a speed they deny.
        const double g = onGround ? gf_trustedGroundSpeed(from) : from.groundSpeed;
        if (!onGround) {
            s = approach ? (count < 4 ? g : std::max(1.0, 0.9 * g)) : std::max(1.0, 0.95 * g);
        } else if (rollOut) {
            s = g >= 140 ? 100 : g >= 100 ? 80 : g >= 80 ? 60 : g >= 60 ? 30 : 20;
            made.verticalSpeed = 0.0;
        } else if (departing) {
            if (g <= 30) {
                s = 40;
            } else if (g <= 60) {
                s = 80;
            } else if (g <= 100) {
                s = 110;
            } else if (g <= 140) {
                s = 150;
                made.verticalSpeed = 600;
            } else if (g <= 160) {
                s = 170;
                made.verticalSpeed = 1200;
            } else {
                s = 180;
                made.verticalSpeed = 2400;
            }
        } else {
            standing = true;  // taxiing aircraft wait where they are
        }
    }
    if (standing) {
        made.stationary = true;
        made.groundSpeed = 0.0;
    } else {
        made.groundSpeed = s;
    }

    if (!standing && s > 0.0) {
        const double distanceFeet = s * seconds / 3600.0 * g_feetPerNm;
        const LatLon p = gf_destinationPoint(from, heading, distanceFeet);
        made.lat = p.lat;
        made.lon = p.lon;
        made.stationary = gf_samePosition(made, from);
        if (approach && landingStage == 0) {
            const double lower = from.altitude - seconds * 10.005;
            made.verticalSpeed = -667;
            made.altitude = std::max(0.0, lower);
            made.airborne = lower > 0.0;
        } else if (!approach && phase == FlightPhase::TakeOff) {
            // A ground report carries altitude 0: the climb goes on from where the aircraft is.
            const double base = from.airborne ? from.altitude : std::max(from.altitude, altitude);
            made.verticalSpeed = 1500;
            made.altitude = base + seconds * 25.0;
            made.airborne = made.altitude > 0.0;
        }
    }

    made.dueTick = gf_tickAfter(from.dueTick, atStand ? kParkedPointTicks : 100 * seconds);
    if (atStand) {
        // The aircraft still stands there: only the report flag goes; the stand stays occupied.
        arrivalPending = false;
    }
    points.push_back(made);
}

// ---------------------------------------------------------------------------------------------
// The per-tick step

void LiveAircraft::groundTurn(double target)
{
    const double h = heading * g_radToDeg;
    const double g = target * g_radToDeg;
    if (std::abs(h - g) <= 0.5) {
        return;
    }
    bool increase = false;
    if (h > 180.0) {
        increase = !(h - 180.0 < g && g < h);
    } else {
        increase = h < g && g < h + 180.0;
    }
    // Never past the target, so that a fast turn cannot swing around it.
    const double remaining = std::abs(gf_wrapPi(target - heading));
    const double change = std::min(turnRate, remaining);
    heading = gf_wrapTwoPi(increase ? heading + change : heading - change);
}

void LiveAircraft::step()
{
    const bool groundPhase =
        phase == FlightPhase::PushBack || phase == FlightPhase::AfterPushBack || phase == FlightPhase::Taxi;
    if (!hasCurve()) {
        if ((groundPhase && turnPending) || phase == FlightPhase::ToStand) {
            groundTurn(targetHeading);
        } else if (!groundPhase) {
            heading = gf_wrapTwoPi(heading + headingRate);
        }
        if (phase != FlightPhase::AfterPushBack) {
            lat += latStep;
            lon += lonStep;
        }
    } else {
        // Even steps along the curve: a step of the parameter covers more ground near a far control
        // point, so the parameter moves by the share of the length one tick is to cover.
        const double pace = gf_curvePaceMetres(curve, curveT);
        const double dt = pace > 1e-6 ? curveStep * curveMetres / pace : curveStep;
        curveT = std::min(curveT + dt, 0.999999);
        LatLon p;
        double curveHeading = 0.0;
        if (gf_pointOnCurve(curve, curveT, p, curveHeading)) {
            lat = p.lat;
            lon = p.lon;
            groundTurn(phase == FlightPhase::PushBack ? gf_wrapTwoPi(curveHeading + g_pi) : curveHeading);
        } else {
            gf_logLine(fmt::format("{} error in curve at index: {:.2F}", callsign, curveT));
        }
    }

    if (phase == FlightPhase::TakeOff) {
        takeOffStep();
    } else {
        approachStages();
        integrateAttitude();
    }

    if (lon > 180.0) {
        lon -= 360.0;
    } else if (lon < -180.0) {
        lon += 360.0;
    }
}

bool LiveAircraft::userNearTrack() const
{
    const TrackPoint& front = points.front();
    const LatLon user{g_userAircraftCopy.lat, g_userAircraftCopy.lon};
    const double d = gf_distanceNm(user, front);
    if (d > 6.0 || std::abs(front.altitude - g_userAircraftCopy.altitude) >= 3000.0) {
        return false;
    }
    const double a = targetHeading - gf_initialBearing(user, front);
    return d * std::abs(std::sin(a)) * g_feetPerNm <= 4000.0;
}

}  // namespace vrx
