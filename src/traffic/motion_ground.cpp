// Ground movement: taxi legs with curves at corners and smoothed speed changes, the turn toward the
// next point, the stop that leads into a stand, arrival at the stand, leaving it forward or backward,
// and the detection of towed aircraft.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/collision.h"
#include "traffic/motion.h"
#include "traffic/records.h"
#include "traffic/removal.h"
#include "traffic/sim_results.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

std::int32_t lf_now() { return g_trafficTick.load(std::memory_order_relaxed); }

constexpr double kArrivalNm = gf_metresToNm(2.0);
constexpr double kStandLimitNm = gf_metresToNm(85.0);
constexpr double kTaxiedInStandLimitNm = gf_metresToNm(170.0);
constexpr double kParkedLostNm = gf_metresToNm(200.0);
constexpr double kLeaveStepNm = gf_metresToNm(3.0);
constexpr double kStopNearEndNm = gf_metresToNm(35.0);
constexpr double kLongLegNm = gf_metresToNm(50.0);
constexpr double kSpeedChangeLegNm = gf_metresToNm(100.0);
constexpr double kGentleTurnDegrees = 3.0;
constexpr double kSharpTurnDegrees = 45.0;
constexpr double kCurveLimitDegrees = 160.0;
// The most a curve's sharpest bend may ask of the largest turn rate at a taxi speed.
constexpr double kCurveRateFactor = 3.0;
constexpr double kCurveTaxiKnots = 10.0;

constexpr AiLights kLeavingStandLights{1, 1, 0, 1, 0, 1, 0};

// Ticks since the parked point was made below which a landed aircraft that moves is being towed.
std::int64_t lf_towedLimitTicks(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Heavy:
        return 360000;
    case AircraftCategory::Large:
        return 150000;
    case AircraftCategory::Buzjets:
        return 90000;
    default:
        return 0;
    }
}

// Records the half hour at which the hexid's stand option was learned.
void lf_recordParkedTime(std::uint32_t hexid, WeekSlot slot)
{
    for (ParkedTime& entry : g_parkedTimes) {
        if (entry.hexid == hexid) {
            entry.hh = slot.halfHour;
            return;
        }
    }
    g_parkedTimes.push_back(ParkedTime{hexid, slot.halfHour});
}

TrackPoint lf_standTaxiPoint(LatLon position, double knots, std::int32_t due)
{
    TrackPoint p;
    p.lat = position.lat;
    p.lon = position.lon;
    p.groundSpeed = knots;
    p.dueTick = due;
    return p;
}

}  // namespace

Stand* gf_standByNumber(std::int32_t number)
{
    if (number == 0) {
        return nullptr;
    }
    const auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    return it == g_stands.end() ? nullptr : &*it;
}

// ---------------------------------------------------------------------------------------------
// Legs on the ground

void LiveAircraft::beginGroundLeg()
{
    switch (phase) {
    case FlightPhase::PushBack:
        --pushBackStage;
        if (pushBackStage == 1) {
            if (!pushBackSideKnown) {
                if (points.size() > 2) {
                    points.pop_back();  // straight back
                }
            } else if (points.size() > 2) {
                if (pushBackToPositive) {
                    points.pop_back();
                    points.push_back(pushBackAlternative);
                    keepDueOrder(points.size() - 1);
                }
                makeCurve();
                curveTurn = 90.0;
            }
        } else if (pushBackStage <= 0) {
            targetHeading = heading;
            gf_queueEngineStart(objectId);
            setThrottle(0);
            setFlaps(1);
            changePhase(FlightPhase::AfterPushBack);
            pushBackStage = 1;
            afterPushBackDistance = 900.0;
            extrapolationCount = 0;
            leavingStand = false;
            timeGroundLeg();
            return;
        }
        break;
    case FlightPhase::AfterPushBack:
        timeGroundLeg();
        return;
    case FlightPhase::AtStand:
        resetWindows();
        if (leavingStand) {
            const LatLon stand{standLat, standLon};
            const double offDegrees =
                std::round(gf_wrapPi(gf_initialBearing(stand, points.back()) - standHeading) * g_radToDeg);
            if (std::abs(offDegrees) < 90.0) {
                pullOut();
            } else {
                pushBack();
            }
        }
        timeGroundLeg();
        return;
    default:
        if (!points[1].stationary) {
            // The corner between the two legs themselves: measured against the present heading, a
            // corner that doubles back by a few metres of position noise passes as a moderate turn.
            const double turn = points.size() >= 3 && !points[2].stationary
                                    ? std::abs(gf_wrapPi(gf_initialBearing(points[1], points[2]) -
                                                         gf_initialBearing(points[0], points[1]))) *
                                          g_radToDeg
                                    : 0.0;
            if (turn > kGentleTurnDegrees) {
                const TrackPoint& from = points[0];
                const TrackPoint& next = points[1];
                const std::int64_t interval =
                    std::max<std::int64_t>(g_minLegTicks, static_cast<std::int64_t>(next.dueTick) - from.dueTick);
                if (turn > kSharpTurnDegrees && gf_distanceNm(from, next) > kLongLegNm && from.groundSpeed <= 43.0 &&
                    interval >= 600) {
                    insertMidpoint();
                } else if (turn <= kCurveLimitDegrees && !gf_samePosition(from, points[2]) && makeFlyableCurve()) {
                    curveTurn = turn;
                } else {
                    smoothSpeedChange();
                }
            } else if (points.size() >= 3) {
                smoothSpeedChange();
            } else if (extrapolationCount <= 0) {
                smoothSpeedChange();
            }
            if (!hasCurve()) {
                headingOffset = std::abs(gf_wrapPi(targetHeading - heading)) * g_radToDeg;
                turnPending = headingOffset > kGentleTurnDegrees;
            } else {
                turnPending = false;
            }
        }
        break;
    }

    // The stop at the end of the reported track that leads into a stand.
    if (points.back().stationary && phase == FlightPhase::Taxi && g_parkAirportLoaded.load() &&
        (towed || (previousPhase != FlightPhase::AtStand && previousPhase != FlightPhase::PushBack &&
                   previousPhase != FlightPhase::AfterPushBack))) {
        bool taken = false;
        if (extrapolationCount > 0) {
            taken = goToStand(landed);
        } else if (points[1].groundSpeed <= 5.0 && gf_distanceNm(position(), points.back()) <= kStopNearEndNm) {
            taken = goToStand(false);
        }
        if (taken && points.size() >= 2) {
            // The stand points replace the queued track, and with it a curve made for its corner.
            clearCurve();
            headingOffset = std::abs(gf_wrapPi(targetHeading - heading)) * g_radToDeg;
            turnPending = headingOffset > kGentleTurnDegrees;
        }
    }
    timeGroundLeg();
}

void LiveAircraft::timeGroundLeg()
{
    if (points[1].stationary) {
        retimeStationaryPoint();
        return;
    }
    turnRate = maxTurnRate;
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    const double d = gf_distanceNm(from, next);
    const double knots = groundLegSpeed();
    std::int32_t n = std::max(g_minLegTicks, gf_ticksToCover(d, knots));

    if (hasCurve() || turnPending) {
        const double a = turnPending ? headingOffset : curveTurn;
        const double k = std::max(1.0, std::round(a / turnRate / 100.0));
        if (a != 0.0 && d > 0.0 && std::isfinite(k)) {
            const double r = n / k;
            if (a > kSharpTurnDegrees) {
                turnRate *= std::min(r, std::min(a, 90.0) / 30.0);
                if (a >= 90.0) {
                    earlyWindow = std::max(earlyWindow, 2000);
                    lateWindow = std::max(lateWindow, 2000);
                }
            } else if (r >= 1.2) {
                const double r2 = std::min({r, 10.0 * r / a, r * (30.0 / g_metresPerNm) / d});
                turnRate /= r2;
            } else {
                turnRate /= r;
            }
        }
    }

    // The leg into the stand lasts long enough to turn onto the stand heading at the usual rate.
    if (turnPending && phase == FlightPhase::ToStand && next.lat == standLat && next.lon == standLon) {
        const double turn = headingOffset * g_degToRad;
        if (maxTurnRate > 0.0) {
            n = std::max(n, gf_tickCount(std::ceil(turn / maxTurnRate)));
        }
        turnRate = std::max(turnRate, turn / n);
    }
    // No ground turn is faster than the category's largest turn rate, however the leg is timed: the
    // raises above fit the turn to the leg, and a short leg or a noisy corner would ask for turns no
    // aircraft makes.
    turnRate = std::min(turnRate, maxTurnRate);
    retimeNextPoint(n);
    // Along a curve the aircraft keeps to the leg's speed: a curve through a noisy corner point is
    // longer than the leg, and its timing window must not make the aircraft race along it. The curve
    // also lasts long enough for the heading to follow its sharpest bend at the largest turn rate,
    // but never past the late window (the heading then trails the curve a little).
    if (hasCurve()) {
        std::int64_t earliest = static_cast<std::int64_t>(lf_now()) + curveTicks(knots);
        if (extrapolationCount <= 0) {
            earliest = std::min(earliest, latestDue(points[1]));
        }
        if (points[1].dueTick < earliest) {
            points[1].dueTick = gf_tickAfter(earliest, 0);
            keepDueOrder(2);
        }
    }
}

std::int32_t LiveAircraft::curveTicks(double knots) const
{
    const double lengthNm = curveMetres / g_metresPerNm;
    std::int32_t ticks = gf_ticksToCover(lengthNm, knots);
    if (maxTurnRate > 0.0) {
        // At an even pace of length / ticks the heading turns fastest at the sharpest bend.
        const double bendTicks = gf_curveSharpestBend(curve) * curveMetres / maxTurnRate;
        ticks = std::max(ticks, gf_tickCount(std::ceil(bendTicks)));
    }
    return std::max(g_minLegTicks, ticks);
}

bool LiveAircraft::makeFlyableCurve()
{
    const TrackPoint corner = points[1];
    const double exitKnots = points[2].groundSpeed;
    makeCurve();
    // A corner too sharp to fly as a curve at taxi speed is a straight corner: at 10 kt its sharpest
    // bend would need more than three times the largest turn rate (the most the corner timing ever
    // allowed), a radius under 14 m for a Large aircraft. A corner that doubles back by a few metres
    // of position noise makes such a cusp.
    constexpr double kTaxiMetresPerTick = kCurveTaxiKnots / g_ticksPerHour * g_metresPerNm;
    if (gf_curveSharpestBend(curve) * kTaxiMetresPerTick <= kCurveRateFactor * maxTurnRate) {
        return true;
    }
    clearCurve();
    points[1].groundSpeed = exitKnots;
    points.insert(points.begin() + 1, corner);
    return false;
}

void LiveAircraft::makeCurve()
{
    const TrackPoint& from = points[0];
    const TrackPoint& corner = points[1];
    TrackPoint& end = points[2];
    if (end.groundSpeed == 0.0) {
        end.groundSpeed = (from.groundSpeed + corner.groundSpeed) / 2.0;
    }
    const double eastScale = g_metresPerDegreeLat * std::cos(lat * g_degToRad);
    curve.originLat = lat;
    curve.originLon = lon;
    curve.tStart = 0.0;
    curve.tEnd = 1.0;
    curve.controlNorth = (corner.lat - lat) * g_metresPerDegreeLat;
    curve.controlEast = (corner.lon - lon) * eastScale;
    curve.endNorth = (end.lat - lat) * g_metresPerDegreeLat;
    curve.endEast = (end.lon - lon) * eastScale;
    curveMetres = gf_curveLengthNm(curve) * g_metresPerNm;
    curveT = 0.0;
    points.erase(points.begin() + 1);
}

void LiveAircraft::insertMidpoint()
{
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    TrackPoint mid = from;
    mid.lat = (from.lat + next.lat) / 2.0;
    mid.lon = (from.lon + next.lon) / 2.0;
    mid.groundSpeed = (from.groundSpeed + next.groundSpeed) / 2.0;
    const double altitudeMean = (from.altitude + next.altitude) / 2.0;
    mid.altitude = std::max(0.0, altitudeMean);
    mid.airborne = altitudeMean > 0.0;
    mid.dueTick = static_cast<std::int32_t>((static_cast<std::int64_t>(from.dueTick) + next.dueTick) / 2);
    mid.reportedDue = next.reportedDue;  // reached no later than the point it leads to
    mid.stationary = false;
    points.insert(points.begin() + 1, mid);
    keepDueOrder(1);
}

void LiveAircraft::smoothSpeedChange()
{
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    if ((from.groundSpeed > 0.0 || next.groundSpeed > 0.0) && std::abs(from.groundSpeed - next.groundSpeed) > 5.0 &&
        gf_distanceNm(from, next) >= kSpeedChangeLegNm) {
        insertMidpoint();
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving the stand

void LiveAircraft::pullOut()
{
    const std::int32_t now = lf_now();
    leavingStand = false;
    extrapolationCount = 0;
    const LatLon ahead =
        gf_destinationPoint(LatLon{standLat, standLon}, standHeading, 2.0 * halfWingspan * g_feetPerNm);
    points.front().groundSpeed = standTaxiSpeed;
    points.resize(1);
    const std::int32_t t = gf_ticksToCover(gf_distanceNm(position(), ahead), standTaxiSpeed);
    points.push_back(lf_standTaxiPoint(ahead, standTaxiSpeed, gf_tickAfter(now, t)));
    keepDueOrder(1);
    changePhase(FlightPhase::Taxi);
    targetHeading = heading;
    gf_queueAiLights(objectId, kLeavingStandLights);
    gf_queueEngineStart(objectId);
    setThrottle(0);
    setFlaps(1);
    if (LOG.value.load()) {
        gf_logLine(fmt::format("{:8}: {:8} pull out {}", gf_standLabel(*this), callsign, gf_clockText()));
    }
}

void LiveAircraft::pushBack()
{
    const std::int32_t now = lf_now();
    extrapolationCount = 0;
    const Stand* stand = gf_standByNumber(standNumber);
    if (stand == nullptr) {
        return;
    }
    const double back = gf_wrapTwoPi(standHeading + g_pi);
    const LatLon p1 = gf_destinationPoint(position(), back, 2.5 * stand->radius * g_feetPerNm);
    points.front().groundSpeed = standTaxiSpeed;
    targetHeading = heading;
    // Tail first and straight until the curve of the second leg: no turn toward the leg's bearing.
    turnPending = false;
    const std::int32_t t1 = gf_ticksToCover(gf_distanceNm(position(), p1), standTaxiSpeed);
    points.resize(1);
    points.push_back(lf_standTaxiPoint(p1, standTaxiSpeed, gf_tickAfter(now, t1)));
    keepDueOrder(1);
    insertMidpoint();

    const LatLon mid = points[1];
    const LatLon p2 = gf_destinationPoint(p1, back + g_pi / 2.0, halfWingspan * g_feetPerNm);
    const LatLon p3 = gf_destinationPoint(p1, back - g_pi / 2.0, halfWingspan * g_feetPerNm);
    const std::int32_t t2 = gf_ticksToCover(gf_distanceNm(mid, p2), standTaxiSpeed);
    const std::int32_t due = gf_tickAfter(gf_tickAfter(now, t1 / 2), t2);
    pushBackAlternative = lf_standTaxiPoint(p2, standTaxiSpeed, due);
    points.push_back(lf_standTaxiPoint(p3, standTaxiSpeed, due));
    keepDueOrder(1);

    gf_queueAiLights(objectId, kLeavingStandLights);
    changePhase(FlightPhase::PushBack);
    pushBackStage = 2;
    if (LOG.value.load()) {
        gf_logLine(fmt::format("{:8}: {:8} push back {}", gf_standLabel(*this), callsign, gf_clockText()));
    }
}

void LiveAircraft::pushBackSideReport(const TrackPoint& point)
{
    if (pushBackStage != 2 || pushBackSideKnown || STRAIGHT_PBS_ONLY.value.load()) {
        return;
    }
    double reported = 0.0;
    if (point.hasHeading) {
        reported = point.heading;
    } else if (point.track != 0.0) {
        reported = point.track * g_degToRad;
    } else {
        return;  // no direction: the side stays open
    }
    pushBackToPositive = gf_wrapPi(reported - heading) > 0.0;
    pushBackSideKnown = true;
}

bool LiveAircraft::afterPushBackReport(TrackPoint& point)
{
    const std::int32_t now = lf_now();
    const double d = gf_distanceNm(position(), point);
    if ((d > 2.75 * halfWingspan && d > afterPushBackDistance) || d > 6.0 * halfWingspan) {
        point.stationary = false;
        if (extrapolationCount > 0) {
            points.front().dueTick = gf_tickAfter(now, 1);
            keepDueOrder(1);
            extrapolationCount = 0;
            resetWindows();
        }
        pushBackSideKnown = false;
        pushBackStage = 0;
        changePhase(FlightPhase::Taxi);
        holding = false;
        holdStartTick = 0;
        return true;
    }
    if (!holding) {
        holdStartTick = now;
    }
    holding = true;
    afterPushBackDistance = d;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reports near the stand

bool LiveAircraft::checkStandPoint(TrackPoint& point)
{
    arrivalPending = true;
    const double d = gf_distanceNm(LatLon{standLat, standLon}, point);
    const double limit = previousPhase == FlightPhase::ToStand ? kTaxiedInStandLimitNm : kStandLimitNm;
    bool leaving = false;
    if (d > limit) {
        if (phase == FlightPhase::ToStand) {
            changePhase(FlightPhase::Taxi);
            point.stationary = false;
            return true;
        }
        if (d > kParkedLostNm) {
            if (state == AircraftState::InSim) {
                gf_removeAircraft(*this);
                return false;
            }
            return true;
        }
        leaving = true;
    } else {
        parkedSince = gf_systemTime100ns();
        if (standLastDistance == 0.0) {
            standFirstDistance = d;
            standLastDistance = d;
            leaveSteps = 0;
            leavingStand = false;
            return false;
        }
        if (d >= standLastDistance + kLeaveStepNm) {
            ++leaveSteps;
            standLastDistance = d;
            const double moved = d - standFirstDistance;
            if ((leaveSteps > 2 && moved >= halfWingspan / 2.0) || moved > halfWingspan) {
                leaving = true;
            } else {
                leavingStand = false;
                return false;
            }
        } else {
            if (d <= standLastDistance - kLeaveStepNm) {
                leaveSteps = 0;
            }
            leavingStand = false;
            return false;
        }
    }
    if (leaving) {
        point.stationary = false;
        leavingStand = true;
        if (previousPhase != FlightPhase::AtStand) {
            leaveStand();
            changePhase(FlightPhase::AtStand);
        }
    }
    return true;
}

void LiveAircraft::leaveStand()
{
    const std::int32_t now = lf_now();
    if (extrapolationCount > 0) {
        if (phase == FlightPhase::AtStand) {
            if (landed) {
                const std::int64_t parkedTicks =
                    static_cast<std::int64_t>(now) + 604800LL * 100 - points.front().dueTick;
                if (parkedTicks < lf_towedLimitTicks(category)) {
                    towed = true;
                }
                landed = false;
            }
            points.front().dueTick = gf_tickAfter(now, 1);
            keepDueOrder(1);
        }
        extrapolationCount = 0;
        resetWindows();
    }
    if (!airline.empty() && cargo == cargoStand) {
        const WeekSlot slot = g_currentSlot.load();
        if (gf_addRealOption(standNumber, *this, true, slot, true)) {
            lf_recordParkedTime(hexid, slot);
        }
    }
    if (Stand* stand = gf_standByNumber(standNumber)) {
        stand->occupied = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Arrival

void LiveAircraft::arriveAtStand()
{
    const LatLon stand{standLat, standLon};
    if (gf_distanceNm(position(), stand) > kArrivalNm) {
        changePhase(FlightPhase::Taxi);
        return;
    }
    changePhase(FlightPhase::AtStand);
    if (Stand* s = gf_standByNumber(standNumber)) {
        s->occupied = true;
    }
    parkedSlot = g_currentSlot.load();
    if (towed && LOG.value.load()) {
        gf_logLine(fmt::format("          towed aircraft {} parks", idText()));
    }
    points.back().stationary = true;
    parkedSince = gf_systemTime100ns();
    standLastDistance = 0.0;
    leaveSteps = 0;
    // Parked exactly on the stand with its heading (the last metres may leave a small remainder).
    lat = standLat;
    lon = standLon;
    heading = standHeading;
    markCargoStand();
    parkedShutdown();
    if (LOG.value.load()) {
        gf_logLine(fmt::format("{:8}: {:8} arrived at stand {}", gf_standLabel(*this), callsign, gf_clockText()));
    }
    g_twinCheckHexids.push_back(hexid);
    if (!airline.empty() && cargo == cargoStand) {
        if (gf_addRealOption(standNumber, *this, false, parkedSlot, false)) {
            lf_recordParkedTime(hexid, parkedSlot);
            gf_enforceMaxPark(0);
        }
    }
}

void LiveAircraft::markCargoStand()
{
    if (!cargo || cargoStand) {
        return;
    }
    Stand* stand = gf_standByNumber(standNumber);
    if (stand == nullptr) {
        return;
    }
    stand->cargo = true;
    stand->cargoChanged = true;
    ++g_learnedUpdates;
    gf_logWarning(fmt::format("{} stand: {}, cargo attribute set to true, {} parked here", g_parkAirportIcao,
                              gf_standLabel(*this), idText()));
    if (g_shownLearnedUpdates.load() != g_learnedUpdates) {
        g_shownLearnedUpdates = g_learnedUpdates;
        gf_requestRepaint(WindowBand::Airport);
    }
}

void LiveAircraft::addStandPoints(LatLon standPosition, double standHeadingRadians)
{
    const std::int32_t now = lf_now();
    TrackPoint& last = points.back();
    const TrackPoint& front = points.front();
    const bool there = gf_samePosition(last, standPosition);
    std::int32_t t = std::max(100, gf_ticksToCover(gf_distanceNm(last, standPosition), standTaxiSpeed));
    // Time to turn onto the stand heading at the usual rate on the way in.
    const double turn = std::abs(gf_wrapPi(standHeadingRadians - heading));
    if (maxTurnRate > 0.0 && turn * g_radToDeg > kGentleTurnDegrees) {
        t = std::max(t, gf_tickCount(std::ceil(turn / maxTurnRate)));
    }
    last.groundSpeed = standTaxiSpeed;
    // After every queued point and never in the past, so that the aircraft reaches the stand.
    const std::int64_t base = std::max<std::int64_t>(now, last.dueTick);

    TrackPoint in;
    in.lat = standPosition.lat;
    in.lon = standPosition.lon;
    in.roll = bank;
    in.hasRoll = true;
    in.hasHeading = false;
    in.altitude = altitude;
    in.dueTick = gf_tickAfter(base, t);
    in.groundSpeed = standTaxiSpeed;
    in.trueAirspeed = standTaxiSpeed;
    in.track = standHeadingRadians * g_radToDeg;
    in.verticalSpeed = 0.0;
    in.airborne = false;
    in.stationary = there;
    in.headingValid = front.headingValid;
    points.push_back(in);

    TrackPoint stop = in;
    stop.groundSpeed = 0.0;
    stop.trueAirspeed = 0.0;
    stop.stationary = true;
    stop.dueTick = gf_tickAfter(base, static_cast<std::int64_t>(t) + 50);
    points.push_back(stop);

    targetHeading = standHeadingRadians;
    if (extrapolationCount > 0) {
        extrapolationCount = 0;
        resetWindows();
    }
}

}  // namespace vrx
