#include "traffic/intake.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "traffic/motion.h"
#include "traffic/removal.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

// Difference of two tracks in degrees, across north.
double lf_trackDifference(double a, double b)
{
    double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

bool lf_speedJump(double g, double g0)
{
    return (g0 > 5.0 && g >= 10.0 * g0) || (g > 5.0 && g0 >= 10.0 * g) || (g0 <= 5.0 && g >= 80.0) ||
           (g <= 5.0 && g0 >= 80.0);
}

// Too soon after the last report for the distance the aircraft covers.
bool lf_tooSoonForTravel(const TrackPoint& p, const TrackPoint& last, double elapsed)
{
    const double g = p.groundSpeed;
    if (p.airborne) {
        if (g > 120.0 && lf_trackDifference(p.track, last.track) <= 1.0) {
            return elapsed <= (450.0 / 1852.0) / (g / 3600.0);
        }
        return false;
    }
    if (g <= 30.0 && lf_trackDifference(p.track, last.track) <= 2.0) {
        const double limit = g == 0.0 ? 15.0 : std::min(15.0, (20.0 / 1852.0) / (g / 3600.0));
        return elapsed <= limit;
    }
    return false;
}

// A ground report this far from the flight's reported position, in knots over the time since the
// aircraft was reported there, beyond both reports' speeds: twice the larger one plus 50 kt. Position
// noise of a few metres between reports a second apart stays well below it; multipath outliers of
// 300 m and more do not.
constexpr double kJumpMarginKnots = 50.0;
constexpr double kJumpSpeedFactor = 2.0;
// Jumps shorter than this are left to the other gates (metres).
constexpr double kJumpMinimumMetres = 30.0;

// A feed repeats a position for up to 3 s while the aircraft moves on: a position reported again is
// taken as left at most this many seconds before its last report.
constexpr double kRepeatSeconds = 5.0;

// Knots from a position, first reported at `since` and last at `last`, to the point reported at t.
double lf_impliedKnots(LatLon from, double since, double last, const TrackPoint& p, double t)
{
    const double seconds = std::max(t - std::max(since, last - kRepeatSeconds), 1.0);
    return gf_distanceNm(from, p) / seconds * 3600.0;
}

bool lf_jumpFrom(LatLon from, double since, double last, const TrackPoint& p, double t, double knots)
{
    if (gf_distanceNm(from, p) * 1852.0 < kJumpMinimumMetres) {
        return false;
    }
    return lf_impliedKnots(from, since, last, p, t) > kJumpSpeedFactor * knots + kJumpMarginKnots;
}

// Knots from the newest remembered report at least this many seconds before t (the oldest when
// none is that old) to the report at t: 15 m of noise reads as under 5 kt over 6 s.
constexpr double kBaselineSeconds = 6.0;

// A reported point with its altitude as height above sea level: the feed's altitudes are barometric,
// and an aircraft flown at them sits low by the QNH's difference from standard (at 1030 hPa, 459 ft:
// on the ground well short of the runway).
TrackPoint lf_atLocalQnh(const TrackPoint& p)
{
    TrackPoint q = p;
    if (q.airborne) {
        q.altitude = gf_qnhCorrectedAltitude(q.altitude, g_qnhHpa.load(std::memory_order_relaxed));
    }
    return q;
}

double lf_baselineKnots(const LiveAircraft& a, const TrackPoint& p, double t)
{
    std::size_t chosen = 0;
    for (std::size_t i = a.recentCount; i-- > 0;) {
        if (a.recentReports[i].second <= t - kBaselineSeconds) {
            chosen = i;
            break;
        }
    }
    const auto& [from, at] = a.recentReports[chosen];
    return gf_distanceNm(from, p) / std::max(t - at, 1.0) * 3600.0;
}

// Knots the remembered reports showed up to the newest of them, over at least the baseline;
// negative when they span less.
double lf_shownKnots(const LiveAircraft& a)
{
    if (a.recentCount < 2) {
        return -1.0;
    }
    const auto& [position, time] = a.recentReports[a.recentCount - 1];
    for (std::size_t i = a.recentCount - 1; i-- > 0;) {
        const auto& [from, at] = a.recentReports[i];
        if (at <= time - kBaselineSeconds) {
            return gf_distanceNm(from, position) / (time - at) * 3600.0;
        }
    }
    return -1.0;
}

void lf_rememberReport(LiveAircraft& a, const TrackPoint& p, double t)
{
    if (a.recentCount == a.recentReports.size()) {
        std::rotate(a.recentReports.begin(), a.recentReports.begin() + 1, a.recentReports.end());
        --a.recentCount;
    }
    a.recentReports[a.recentCount++] = {LatLon{p.lat, p.lon}, t};
}

bool lf_categoryAdmitted(AircraftCategory c)
{
    switch (c) {
    case AircraftCategory::Light:
        return LIGHT_AIRCRAFT.value;
    case AircraftCategory::Rotorcraft:
        return HELICOPTERS.value;
    case AircraftCategory::HighPerf:
        return HIGH_PERF_AIRCRAFT.value;
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
        return true;
    }
    return false;
}

}  // namespace

void lf_takeTrafficRecord(TrafficRecord& record)
{
    for (auto& aircraft : g_liveAircraft) {
        if (aircraft.takeReport(record)) {
            return;
        }
    }
    if (!record.identity.callsign.empty()) {
        for (const auto& aircraft : g_liveAircraft) {
            if (aircraft.callsign == record.identity.callsign && aircraft.type == record.identity.type) {
                return;
            }
        }
    }
    lf_newFlight(record);
}

bool LiveAircraft::takeReport(const TrafficRecord& record)
{
    if (hexid != record.hexid) {
        return false;
    }
    if (state == AircraftState::Recreate || state == AircraftState::Removing) {
        return true;
    }
    const double t = record.recordTime;
    const double elapsed = t - lastRecordTime;
    if (t == lastRecordTime || elapsed <= 1.0) {
        return true;
    }
    const TrackPoint& last = points.back();
    const TrackPoint& p = record.point;
    // The speed jump is judged against what the flight reported last, never against a point the model
    // made (a stationary copy at 0 kt would lock out every later report at 80 kt or more).
    const double speedBefore = reportedSpeed;
    reportedSpeed = p.groundSpeed;
    if (lf_speedJump(p.groundSpeed, speedBefore)) {
        return true;
    }
    // A feed may give no ground speed on a take-off roll: the travel gate then judges the distance by
    // the speed the positions show, or it would hold back every report of the roll for 15 s.
    TrackPoint travel = p;
    if (!p.airborne && p.groundSpeed == 0.0) {
        travel.groundSpeed = lf_impliedKnots(reportedPosition, reportedSince, lastRecordTime, p, t);
    }
    if (extrapolationCount < 1 && lf_tooSoonForTravel(travel, last, elapsed)) {
        return true;
    }
    // A ground position far beyond what the speeds allow is an outlier, unless the next report
    // confirms it.
    // The speeds that bound a jump. Without a reported speed the speed the positions showed at the
    // last point stands in, so that a roll the feed gives no speed for is no string of jumps; where
    // the positions deny the speed the feed holds (a tow at hundreds of knots, the last airborne
    // speed while taxiing), only what they showed counts.
    double reportKnots = p.groundSpeed;
    double knotsBefore = speedBefore;
    const double shownBefore = lf_shownKnots(*this);
    if (shownBefore >= 0.0) {
        TrackPoint before;
        before.groundSpeed = speedBefore;
        before.impliedSpeed = shownBefore;
        knotsBefore = gf_trustedGroundSpeed(before);
        if (knotsBefore != speedBefore) {
            reportKnots = 0.0;  // the feed holds a speed the positions deny
        }
    }
    if (p.groundSpeed == 0.0) {
        knotsBefore = std::max(knotsBefore, shownBefore >= 0.0 ? shownBefore : last.impliedSpeed);
    }
    if (!p.airborne && !reportedAirborne &&
        lf_jumpFrom(reportedPosition, reportedSince, lastRecordTime, p, t, std::max(reportKnots, knotsBefore))) {
        // Only a report at a new position confirms a jump: a repeat of the outlier adds no evidence.
        const bool repeated = jumpCandidate && gf_samePosition(jumpCandidate->first, p);
        const bool confirmed = jumpCandidate && !repeated &&
                               !lf_jumpFrom(jumpCandidate->first, jumpCandidate->second, jumpCandidate->second, p,
                                            t, reportKnots);
        if (!confirmed) {
            if (!repeated) {
                jumpCandidate = std::make_pair(LatLon{p.lat, p.lon}, t);
            }
            return true;
        }
        if (state == AircraftState::New) {
            // Not placed yet: the track begins again at the confirmed position, so that the first
            // report, when it was the outlier, is not flown from.
            points.clear();
            points.push_back(lf_atLocalQnh(p));
            lastRecordTime = t;
            reportedPosition = LatLon{p.lat, p.lon};
            reportedSince = t;
            jumpCandidate.reset();
            recentCount = 0;
            return true;
        }
    }
    if (state == AircraftState::New && !record.altitudeAccepted()) {
        return true;
    }
    if (!updateIdentity(record)) {
        return true;
    }
    jumpCandidate.reset();
    TrackPoint point = lf_atLocalQnh(p);
    point.impliedSpeed = recentCount == 0 ? lf_impliedKnots(reportedPosition, reportedSince, lastRecordTime, p, t)
                                          : lf_baselineKnots(*this, p, t);
    lf_rememberReport(*this, p, t);
    if (!(p.lat == reportedPosition.lat && p.lon == reportedPosition.lon)) {
        reportedPosition = LatLon{p.lat, p.lon};
        reportedSince = t;
    }
    reportedAirborne = p.airborne;
    lastRecordTime = t;
    addTrackPoint(point);
    return true;
}

void LiveAircraft::fillRoute(const TrafficRecord& record)
{
    const FlightIdentity& r = record.identity;
    if (!r.origin.empty() && r.origin != origin) {
        origin = r.origin;
    }
    if (!r.destination.empty() && r.destination != destination) {
        destination = r.destination;
    }
}

bool LiveAircraft::updateRoute(const TrafficRecord& record)
{
    const FlightIdentity& r = record.identity;
    bool changed = false;
    bool destinationDiffers = false;
    bool originDiffers = false;
    if (!r.destination.empty()) {
        if (destination.empty()) {
            destination = r.destination;
            changed = true;
        } else if (destination != r.destination) {
            destinationDiffers = true;
        }
    }
    if (!r.origin.empty()) {
        if (origin.empty()) {
            origin = r.origin;
            changed = true;
        } else if (origin != r.origin) {
            originDiffers = true;
        }
    }
    if (destinationDiffers && originDiffers && !(origin == g_parkAirportIata && r.destination == origin)) {
        origin = r.origin;
        destination = r.destination;
        changed = true;
        if (onGround && phase != FlightPhase::ToStand && phase != FlightPhase::AtStand) {
            if (phase != FlightPhase::Taxi) {
                previousPhase = phase;
            }
            phase = FlightPhase::Taxi;
            targetHeading = heading;
        }
    }
    return !changed;
}

bool LiveAircraft::updateIdentity(const TrafficRecord& record)
{
    if (departing || approach) {
        return true;
    }
    const FlightIdentity& r = record.identity;
    if (state == AircraftState::New) {
        fillRoute(record);
        if (regcode.empty() && !r.regcode.empty()) {
            regcode = r.regcode;
        }
        if (callsign.empty() && !r.callsign.empty()) {
            callsign = r.callsign;
        }
        return true;
    }
    if (state != AircraftState::InSim || phase == FlightPhase::PushBack || phase == FlightPhase::AfterPushBack) {
        return true;
    }
    const bool unchanged = updateRoute(record);
    if (!r.callsign.empty() && r.callsign != callsign && r.callsign != regcode) {
        callsign = r.callsign;
        learnedCallsign = callsign;
        coupledCallsign.clear();
        if (gf_isGhostCallsign(callsign)) {
            if (gf_ghostHasLiveTwin(callsign)) {
                return false;
            }
        } else {
            gf_removeGhostOf(callsign);
        }
    } else if (unchanged) {
        return true;
    }
    if (!GUID_CHANGES.value) {
        return true;
    }
    if (LOG.value) {
        gf_logLine(fmt::format("          {}", idText()));
    }
    liveryChange();
    keptHeading = heading;
    g_removalQueue.push_back(objectId);
    return false;
}

void lf_newFlight(TrafficRecord& record)
{
    std::string& type = record.identity.type;
    if (type.empty()) {
        type = gf_dbaseTypeOfRegcode(record.identity.regcode);
    }
    if (gf_isValidModel(type)) {
        lf_createLiveAircraft(record);
        return;
    }
    std::string databaseType = gf_dbaseTypeOfRegcode(record.identity.regcode);
    if (databaseType.empty()) {
        return;
    }
    type = std::move(databaseType);
    lf_createLiveAircraft(record);
}

void lf_createLiveAircraft(TrafficRecord& record)
{
    const AircraftCategory c = gf_categoryOfType(record.identity.type);
    if (!lf_categoryAdmitted(c) || !record.altitudeAccepted()) {
        return;
    }
    FlightIdentity& id = record.identity;
    id.learnedCallsign = id.callsign;
    id.coupledCallsign.clear();
    id.coupledSearched = false;
    AircraftData data(std::move(id));
    data.category = c;
    data.hexid = record.hexid;
    data.maxTurnRate = g_maxTurnRateTable.at(c);
    data.turnRate = data.maxTurnRate;
    data.maxClimbRate = g_maxClimbRateTable.at(c);
    data.standTaxiSpeed = g_standTaxiSpeedTable.at(c);
    g_liveAircraft.emplace_back(lf_atLocalQnh(record.point), std::move(data), record.recordTime);
}

}  // namespace vrx
