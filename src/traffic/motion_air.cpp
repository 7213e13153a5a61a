// Airborne legs: their timing, the altitude rate toward the next reported altitude, the pitch that goes
// with the vertical speed, the turn and the bank that follows it, QNH-corrected descents, the lights,
// throttle, gear and flaps by altitude (approach and climb configurations), and the per-tick attitude.
#include <algorithm>
#include <cmath>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/motion.h"
#include "traffic/records.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

std::int32_t lf_now() { return g_trafficTick.load(std::memory_order_relaxed); }

// Negative pitch is nose-up, so level flight is flown 3 degrees nose-up.
constexpr double kLevelPitch = -3.0 * g_degToRad;
constexpr double kPitchPer600Fpm = 2.2 * g_degToRad;
constexpr double kHighAltitudeFeet = 10000.0;
constexpr double kApproachRadiusNm = 10.0;
constexpr double kMinSinkFpm = -601.0;
constexpr double kStandardQnh = 1013.0;
constexpr AiLights kHighLights{1, 1, 0, 0, 0, 0, 1};
constexpr AiLights kAllLights{1, 1, 1, 1, 1, 1, 1};

// Height above ground in feet that separates configureEnRoute (above it) from configureLowAltitude
// (at or below it).
double lf_configurationHeight(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
        return 2050.0;
    default:
        return 625.0;
    }
}

double lf_qnh() { return static_cast<double>(g_qnhHpa.load()); }

bool lf_nearParkAirport(const LatLon& position)
{
    return !g_parkAirportIcao.empty() && gf_distanceNm(position, g_parkAirportPosition) <= kApproachRadiusNm;
}

}  // namespace

// Sets the due tick of the next point from distance and speed: 1 NM at 120 kt takes 360000 / 120 =
// 3000 ticks, or 30 s. A leg never gets fewer than g_minLegTicks. A stationary next point has no
// useful speed, so its timing is left alone except for rotorcraft.
void LiveAircraft::timeAirLeg()
{
    const TrackPoint& from = points[0];
    const TrackPoint& next = points[1];
    if (next.stationary) {
        if (category == AircraftCategory::Rotorcraft) {
            timeGroundLeg();  // a hovering helicopter keeps the interval of its reports
        }
        return;
    }
    double knots = legSpeed();
    // The touchdown leg is timed by the speed at its start, with 100 kt standing in when none was
    // reported.
    if (approach && !next.airborne) {
        knots = from.groundSpeed > 0.0 ? from.groundSpeed : 100.0;
    }
    const std::int32_t n = std::max(g_minLegTicks, gf_ticksToCover(gf_distanceNm(from, next), knots));
    retimeNextPoint(n);
}

// Turns the leg from points[0] to points[1] into rates per tick, which integrateAttitude then adds
// up. Needs two points, with the due tick of the second already set, because each change is
// divided by the ticks left until then. Altitude comes first, as it may replace the next point
// that pitch, turn and bank are worked out from.
void LiveAircraft::beginAirLeg()
{
    const std::int32_t now = lf_now();
    const auto ticksLeft = [&] {
        // The lower bound also keeps the divisions below from meeting zero or a negative count
        // when the point is already due.
        return std::max(g_minLegTicks, gf_tickAfter(points[1].dueTick, -static_cast<std::int64_t>(now)));
    };
    std::int32_t n = ticksLeft();

    if (phase != FlightPhase::TakeOff && phase != FlightPhase::Airborne) {
        changePhase(FlightPhase::Airborne);
    }
    speed = points[1].trueAirspeed;
    verticalSpeedFpm = points[1].verticalSpeed;

    // In any other landing stage the altitude and pitch rates are left as they are.
    if (landingStage == 0) {
        const TrackPoint& from = points[0];
        TrackPoint& next = points[1];
        if (from.airborne && next.airborne) {
            if (!approach) {
                const double r = (next.altitude - altitude) / n;
                // Rates are feet per tick, with 6000 ticks a minute. At or below 1000 ft above
                // ground, outside an approach, the climb is at least 0.2 (1200 fpm) unless
                // maxClimbRate is lower, so a reported descent of -0.1 is flown as a climb. Higher
                // up, descents pass unchanged.
                altitudeRate = heightAboveGround > 1000.0 ? std::min(r, maxClimbRate)
                                                          : std::min(maxClimbRate, r > 0.2 ? r : 0.2);
            } else if (from.altitude == next.altitude && heightAboveGround <= 1000.0 &&
                       from.verticalSpeed + next.verticalSpeed <= 100.0) {
                // Two equal altitudes low on the approach would hold the aircraft level, so it is
                // given a sink rate of at least 601 fpm instead.
                const double a = approachVerticalSpeed();
                next.verticalSpeed = a;
                verticalSpeedFpm = a;
                altitudeRate = a / 6000.0;
            } else {
                altitudeRate = (next.altitude - altitude) / n;
            }
        } else if (from.airborne) {
            // With a park airport and a QNH up to 1013 the leg ends at the airport's elevation.
            // Otherwise a sink rate is flown, and where it ends depends on the ticks left.
            if (!g_parkAirportIcao.empty() && lf_qnh() <= kStandardQnh) {
                altitudeRate = (g_parkAirportElevation - altitude) / n;
            } else {
                const double a = lf_qnh() > kStandardQnh ? approachVerticalSpeed() : kMinSinkFpm;
                next.verticalSpeed = a;
                verticalSpeedFpm = a;
                altitudeRate = a / 6000.0;
            }
            setGear(1);
        } else if (next.airborne) {
            altitudeRate = next.altitude > altitude ? std::min((next.altitude - altitude) / n, maxClimbRate) : 0.0;
        } else {
            planGroundDescent();
            n = ticksLeft();  // the next point may have changed
        }
    }

    // Looked up again because planGroundDescent may have erased points.
    const TrackPoint& next = points[1];
    if (landingStage == 0 && phase != FlightPhase::TakeOff) {
        double v = next.verticalSpeed;
        // Descents count half. A climb of 1200 fpm gives -3 - 4.4 = -7.4 degrees, a descent of
        // 1200 fpm gives -3 + 2.2 = -0.8 degrees.
        v = v > 0.0 ? std::min(v, 2400.0) : std::max(v, -3000.0) * 0.5;
        const double target = kLevelPitch - (v / 600.0) * kPitchPer600Fpm;
        const double limit = g_pitchRateTable.at(category);
        pitchRate = std::clamp((target - pitch) / n, -limit, limit);
    }

    const double reportedTurnHeight = approach ? 2000.0 : 1000.0;
    double h = 0.0;
    if (next.headingValid && next.hasHeading && next.hasRoll && heightAboveGround < reportedTurnHeight) {
        // Wrapping picks the shorter turn: from 350 to 10 degrees is +20, not -340.
        h = gf_wrapPi(next.heading - heading);
    } else {
        h = turnAfterNextPoint();
    }
    headingRate = h / n;

    if (next.hasRoll) {
        // The reported roll is followed, within the category's largest bank.
        const double maxBank = g_maxBankTable.at(category);
        bankRate = (std::clamp(next.roll, -maxBank, maxBank) - bank) / n;
    } else {
        setBankRate(h, n);
    }

    const TrackPoint& from = points[0];
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    // The two flags exclude each other, so lights are queued once per crossing of 10000 ft, not on
    // each leg. Below it, the configuration is still checked on every leg.
    if (from.altitude >= kHighAltitudeFeet) {
        if (!highLightsSet) {
            highLightsSet = true;
            lowLightsSet = false;
            gf_queueAiLights(objectId, kHighLights);
            setThrottle(rotorcraft ? 4 : 3);
            setGear(0);
            setFlaps(0);
        }
    } else {
        if (!lowLightsSet) {
            lowLightsSet = true;
            highLightsSet = false;
            gf_queueAiLights(objectId, kAllLights);
        }
        if (heightAboveGround > lf_configurationHeight(category)) {
            configureEnRoute();
        } else {
            configureLowAltitude();
        }
    }
}

void LiveAircraft::setBankRate(double headingChange, int ticks)
{
    const double maxBank = g_maxBankTable.at(category);
    const double limit = g_bankRateTable.at(category);
    // Bank has the opposite sign to the turn: a heading change of +0.1 rad aims at a bank of -0.1
    // rad.
    const double target = std::clamp(-headingChange, -maxBank, maxBank);
    bankRate = std::clamp((target - bank) / std::max(1, ticks), -limit, limit);
}

// Handles a leg whose two ends are both reported on the ground while the aircraft is in the air.
// If the vertical speeds of the whole track add up to more than 100 fpm outside an approach, it is
// taken as climbing and flown to a later airborne point, or at 601 fpm or more when none is found.
// Otherwise it sinks.
void LiveAircraft::planGroundDescent()
{
    double sum = 0.0;
    for (const TrackPoint& p : points) {
        sum += p.verticalSpeed;
    }
    if (!approach && sum > 100.0) {
        bool skipped = false;
        const std::size_t last = std::min<std::size_t>(10, points.size() - 1);
        for (std::size_t j = 3; j <= last && !skipped; ++j) {
            // The argument is one above the index tested, so 3 looks at points[2].
            skipped = skipToAirbornePoint(static_cast<int>(j));
        }
        if (!skipped) {
            TrackPoint& next = points[1];
            next.verticalSpeed = std::max(next.verticalSpeed, 601.0);
            verticalSpeedFpm = next.verticalSpeed;
            altitudeRate = next.verticalSpeed / 6000.0;
        }
    } else {
        const double a = approachVerticalSpeed();
        points[1].verticalSpeed = a;
        verticalSpeedFpm = a;
        altitudeRate = a / 6000.0;
    }
    setGear(1);
}

bool LiveAircraft::skipToAirbornePoint(int j)
{
    if (j < 2 || points.size() < static_cast<std::size_t>(j) || !points[static_cast<std::size_t>(j) - 1].airborne) {
        return false;
    }
    // Removes the points in between, so the airborne one becomes points[1]. With j = 4, points[1]
    // and points[2] go and points[3] moves up.
    points.erase(points.begin() + 1, points.begin() + (j - 1));
    const std::int32_t n =
        std::max(g_minLegTicks, gf_ticksToCover(gf_distanceNm(points[0], points[1]), legSpeed()));
    retimeNextPoint(n);
    setLegSteps();  // fly toward the new next point
    const TrackPoint& next = points[1];
    const std::int32_t now = lf_now();
    const std::int32_t left = std::max(g_minLegTicks, gf_tickAfter(next.dueTick, -static_cast<std::int64_t>(now)));
    altitudeRate = next.altitude > altitude ? std::min((next.altitude - altitude) / left, maxClimbRate) : 0.0;
    return true;
}

double LiveAircraft::approachVerticalSpeed() const
{
    if (heightAboveGround <= 100.0) {
        return -600.0;
    }
    const TrackPoint& from = points[0];
    const TrackPoint& next = points.size() > 1 ? points[1] : points[0];
    // Each hPa above 1013 adds 6 fpm of sink. At 1030 an average of -700 becomes -802; at 1013 an
    // average of -400 is replaced by -601.
    const double x = (from.verticalSpeed + next.verticalSpeed) / 2.0 - (lf_qnh() - kStandardQnh) * 6.0;
    return x < kMinSinkFpm ? x : kMinSinkFpm;
}

void LiveAircraft::configureEnRoute()
{
    const TrackPoint& from = points[0];
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    shrinkWindows();
    gf_queueCabinLights(objectId, 1);
    departing = false;
    approach = false;
    // Between -250 and 400 fpm the throttle is left alone, which keeps small changes from toggling
    // it.
    if (from.verticalSpeed <= -250.0 && throttleIndex == 3) {
        setThrottle(rotorcraft ? 4 : 2);
    } else if (from.verticalSpeed > 400.0 && throttleIndex == 4) {
        setThrottle(rotorcraft ? 4 : 3);
    }
    if (heightAboveGround >= 2400.0) {
        setGear(0);
        setFlaps(0);
    } else if (from.verticalSpeed <= 100.0) {
        if (heightAboveGround >= 2000.0) {
            if (flapsIndex == 0) {
                setFlaps(1);
            }
        } else if (flapsIndex == 0) {
            setFlaps(1);
        } else if (flapsIndex == 1) {
            setFlaps(2);
        }
    }
}

void LiveAircraft::configureLowAltitude()
{
    const TrackPoint& from = points[0];
    gf_queueCabinLights(objectId, 0);
    if (from.verticalSpeed <= -250.0) {
        // The approach flag makes this setup run once per approach. Any stand from before is
        // cleared along with it.
        if (!approach && lf_nearParkAirport(position())) {
            setThrottle(category == AircraftCategory::Rotorcraft ? 4 : 1);
            setFlaps(3);
            setGear(1);
            g_twinCheckHexids.push_back(hexid);
            approach = true;
            climbConfigured = false;
            standLat = 0.0;
            standLon = 0.0;
            standHeading = 0.0;
            standNumber = 0;
            cargoStand = false;
            rotationCounter = 1;
            resetWindows();
        }
        return;
    }
    // A climb has to exceed 600 fpm to count, except on an approach, which is kept while the park
    // airport is within 10 NM and dropped beyond it.
    if (from.verticalSpeed <= 600.0 && !approach) {
        return;
    }
    if (approach && lf_nearParkAirport(position())) {
        return;
    }
    if (!climbConfigured) {
        shrinkWindows();
        setThrottle(4);
        setGear(0);
        climbConfigured = true;
        approach = false;
        setFlaps(0);
        // Back at stage 0, beginAirLeg works out altitude and pitch rates again.
        landingStage = 0;
    }
}

void LiveAircraft::integrateAttitude()
{
    // Settling takes over the whole tick, so none of the leg's rates are added meanwhile.
    if (settling) {
        settleStep();
        return;
    }
    if (landingStage == 0) {
        if (onGround) {
            pitch = staticPitch;
            bank = 0.0;
        } else {
            pitch += pitchRate;
            bank += bankRate;
            altitude += altitudeRate;
        }
        return;
    }
    // The flare: never more nose-up than the flare pitch.
    pitch = std::max(pitch + pitchRate, -4.0 * g_degToRad);
    bank += bankRate;
    altitude += altitudeRate;
}

}  // namespace vrx
