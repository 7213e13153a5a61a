/*
 * Builds the texts that name a flight, tests its callsign and altitude, and fills the aircraft
 * records when they are constructed. The identity is moved up through the layers: AircraftData
 * derives its durations and pitches from the type, AircraftRecord adds the stand, and LiveAircraft
 * adds the first track point and the report baseline. The longer texts are put together from the
 * callsign and airline/type texts, so a change to either shows in all that use it.
 */
#include "traffic/records.h"

#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"

namespace vrx {

namespace {

// The position is the category number, so the order must match that of the CategoryTable
// constants.
constexpr std::array<std::string_view, g_categoryCount> g_categoryNames{"Light",    "Buzjets",   "Large",
                                                                         "Heavy",    "HighPerf",  "Rotorcraft"};

bool lf_isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool lf_isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string gf_categoryName(std::int32_t category)
{
    // Checked before the cast, which would turn -1 into a huge index.
    if (category < 0 || category >= g_categoryCount) {
        throw std::out_of_range("aircraft category " + std::to_string(category));
    }
    return std::string(g_categoryNames[static_cast<std::size_t>(category)]);
}

std::string gf_airlineTypeText(std::string_view airline, std::string_view type)
{
    // The widths are minimums: a short code is padded with blanks, while a longer one is kept
    // whole and shifts what follows.
    return fmt::format("{:3} {:4}", airline, type);
}

// ---------------------------------------------------------------------------------------------
// FlightIdentity

std::string FlightIdentity::callsignText() const { return fmt::format("{:8}", callsign); }

std::string FlightIdentity::routeText() const
{
    // Eight blanks are as wide as a route of two three-letter codes, so the columns after it stay
    // aligned. If only the origin LHR is known, the text is "LHR->" and three blanks.
    if (origin.empty() && destination.empty()) {
        return std::string(8, ' ');
    }
    return fmt::format("{:3}->{:3}", origin, destination);
}

std::string FlightIdentity::shortIdText() const
{
    return callsignText() + fmt::format(" {} {}", regcode, gf_airlineTypeText(*this));
}

std::string FlightIdentity::idText() const
{
    return callsignText() + ' ' + fmt::format("{:8}", regcode) + ' ' + routeText() + ' ' + gf_airlineTypeText(*this);
}

// Without the callsign, different flights of one aircraft share a key as long as airline, type and
// registration agree.
std::string FlightIdentity::noMatchKey() const { return gf_airlineTypeText(*this) + ' ' + regcode; }

bool FlightIdentity::hasUsableCallsign() const
{
    return !callsign.empty() && callsign != "@@@@@@@@" && callsign.size() <= 8;
}

// "BAW123" sets BAW; "GABCD" fails at its fourth character and leaves the airline as it was.
bool FlightIdentity::airlineFromCallsign()
{
    if (callsign.size() < 4 || !lf_isUpperLetter(callsign[0]) || !lf_isUpperLetter(callsign[1]) ||
        !lf_isUpperLetter(callsign[2]) || !lf_isDigit(callsign[3])) {
        return false;
    }
    airline = callsign.substr(0, 3);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TrafficRecord

bool TrafficRecord::altitudeAccepted() const
{
    const double a = point.altitude;
    if (a >= 10000.0 || a <= 0.0) {
        return true;
    }
    // Without a park airport, altitudes between 0 and 10000 ft all pass, as adding 1000 always
    // exceeds 120. With one at 400 ft, a corrected 450 ft is refused and 550 ft accepted.
    if (g_parkAirportIcao.empty()) {
        return std::abs(a + 1000.0) > 120.0;
    }
    // A barometric altitude against an elevation: at the local QNH.
    return std::abs(gf_qnhCorrectedAltitude(a, g_qnhHpa.load(std::memory_order_relaxed)) - g_parkAirportElevation) >
           120.0;
}

// ---------------------------------------------------------------------------------------------
// Aircraft records

AircraftData::AircraftData(FlightIdentity&& identity) : FlightIdentity(std::move(identity))
{
    // Reads the member, since the parameter has already been moved from. maxTurnRate, maxClimbRate
    // and standTaxiSpeed are not derived here and stay 0.
    halfWingspan = gf_halfWingSpan(type);
    const AircraftCategory c = gf_categoryOfType(type);
    flareTicks = g_flareTicksTable.at(c);
    onGroundSlots = g_onGroundSlotsTable.at(c);
    rotationTicks = g_rotationTicksTable.at(c);
    climbPitchTicks = g_climbPitchTicksTable.at(c);
    rotationPitch = gf_jitter(g_rotationPitchDegreesTable.at(c), 2.5) * g_degToRad;
    climbPitch = gf_jitter(g_climbPitchDegreesTable.at(c), 5.0) * g_degToRad;
}

void AircraftData::applyStaticCg(double heightFeet, double pitchRadians)
{
    // A height outside 1 to 35 ft is logged and the earlier value kept.
    if (heightFeet >= 1.0 && heightFeet <= 35.0) {
        staticCgHeight = heightFeet;
    } else {
        gf_logWarning(fmt::format("{}: static CG {:.1F}ft wrong?", idText(), heightFeet));
    }
    // A pitch of -1 degree or less, or above 2.5, is replaced by 0.7 degrees; groundLegControls
    // uses the stored value as the taxi attitude.
    if (pitchRadians <= -1.0 * g_degToRad || pitchRadians > 2.5 * g_degToRad) {
        staticPitch = 0.7 * g_degToRad;
    } else {
        staticPitch = pitchRadians;
    }
}

AircraftRecord::AircraftRecord(AircraftData&& data, std::int32_t stand, double lat, double lon, double heading,
                               bool standIsCargo)
    : AircraftData(std::move(data)),
      standLat(lat),
      standLon(lon),
      standHeading(heading),
      standNumber(stand),
      cargoStand(standIsCargo)
{
}

// Starts without a stand and takes the first report as the baseline for speed, position and
// airborne state.
LiveAircraft::LiveAircraft(const TrackPoint& first, AircraftData&& data, double recordTime)
    : AircraftRecord(std::move(data), 0, 0.0, 0.0, 0.0, false),
      lastRecordTime(recordTime),
      reportedSpeed(first.groundSpeed),
      reportedPosition{first.lat, first.lon},
      reportedSince(recordTime),
      reportedAirborne(first.airborne)
{
    // One point does not make a leg: groundLegControls also reads the second.
    points.push_back(first);
}

}  // namespace vrx
