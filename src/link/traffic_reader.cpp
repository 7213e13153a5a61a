/*
 * Turns one comma-separated datagram into a queued TrafficRecord or a reason why none was queued.
 * processDatagram splits the text into views and hands them to lf_readLine, which takes the fields
 * in a fixed order, because later checks use the altitude, heading and callsign settled earlier.
 * Filters return an outcome, while unreadable fields leave by exception and become a LineResult in
 * processLine. The views point into the receive buffer, so a line must be finished before the next
 * receive. The queue and the collected callsigns share g_trafficQueueMutex with other threads.
 */
#include "link/traffic_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/psx_server.h"
#include "traffic/traffic.h"

namespace vrx {

TrafficReader g_trafficReader;

namespace {

using Fields = std::vector<std::string_view>;

constexpr std::size_t kReservedFields = 64;
// Time stamps from 1970 up to 2100-01-01 UTC are taken; others are no time.
constexpr double kLatestTimeStamp = 4102444800.0;
// Ticks of 10 ms from the reception of a point to the moment it falls due (30 s).
constexpr std::int64_t kDueDelayTicks = 3000;

// A field that the line does not have: the line is dropped like one that fails a check.
struct MissingField {};

// splitFields adds no field for empty text behind the last comma, so a line can be one field
// shorter than its commas suggest. The bounds check turns that into a dropped line instead of a
// read past the vector.
std::string_view lf_text(const Fields& fields, std::size_t index) {
    if (index >= fields.size()) throw MissingField{};
    return fields[index];
}

// A finite number at the start of the text; what follows it is ignored.
bool lf_toNumber(std::string_view text, double& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // from_chars also accepts "inf" and "nan", which would slip through later range comparisons,
    // hence the finite test. "12abc" gives 12, while empty text or a leading blank or plus sign
    // fails.
    return error == std::errc{} && std::isfinite(value);
}

std::string_view lf_orEmptyWhenNull(std::string_view text) { return text == "null" ? std::string_view{} : text; }

bool lf_isFilteredCategory(std::string_view category) {
    return category.empty() || category == "B1" || category == "B2" || category == "B4" || category == "C1" ||
           category == "C2";
}

// An empty type is filtered too; lf_readLine relies on this when it clears placeholder types.
bool lf_isFilteredType(std::string_view type) {
    return type.empty() || type.size() > 4 || type == "GRND" || type == "GLID" || type == "SERV" ||
           type == "BALL" || type == "PARA" || type == "SHIP" || type == "EMER";
}

// The true airspeed RealTraffic did not give, from the altitude.
double lf_estimatedAirspeed(double altitude) {
    // The upper bounds are inclusive: 2000 gives 180 and 2001 gives 220. Traffic set to the ground
    // has altitude 0 and so gets 180.
    if (altitude <= 2000) return 180;
    if (altitude <= 5000) return 220;
    if (altitude <= 10000) return 250;
    if (altitude <= 20000) return 350;
    return 430;
}

std::int32_t lf_dueTick() {
    // Added in 64 bits and then capped, so a tick count near the 32-bit maximum cannot wrap to a
    // negative due tick.
    std::int64_t due = static_cast<std::int64_t>(g_trafficTick.load()) + kDueDelayTicks;
    return static_cast<std::int32_t>(std::min<std::int64_t>(due, std::numeric_limits<std::int32_t>::max()));
}

// Steps 1 to 18 of one line; a failed check throws SysErrorException, a filter returns Dropped.
LineOutcome lf_readLine(TrafficReader& reader) {
    const Fields& f = reader.fields;
    TrafficRecord record;
    TrackPoint& point = record.point;

    std::string_view stampText = lf_text(f, 14);
    double stamp = 0;
    if (!lf_toNumber(stampText, stamp) || stamp < 0 || stamp >= kLatestTimeStamp)
        throw SysErrorException(sys_err::timestamp, stampText);
    // Stored before any filter runs, so a line that is dropped further down still moves the
    // traffic time returned by lf_trafficTime.
    reader.rtDataTime = stamp;
    record.recordTime = stamp;

    std::string_view regcode = lf_text(f, 11);
    if (regcode == "null" || regcode.size() > 12) regcode = {};
    if (regcode.empty() && lf_text(f, 15) == "F") return LineOutcome::Dropped;

    std::string_view latText = lf_text(f, 2);
    if (!lf_toNumber(latText, point.lat)) throw SysErrorException(sys_err::latitude, latText);
    std::string_view lonText = lf_text(f, 3);
    if (!lf_toNumber(lonText, point.lon)) throw SysErrorException(sys_err::longitude, lonText);
    const double lat = point.lat;
    const double lon = point.lon;
    // Besides the legal ranges, a small box at the origin is refused: 0.0005,0.02 fails although
    // both values are legal coordinates.
    if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) ||
        (lat >= 0 && lat <= 0.0009 && lon >= 0 && lon <= 0.05))
        throw SysErrorException(sys_err::latLon, lat, lon);

    const LatLon position{lat, lon};
    // Stands before the callsign collection, so seenCallsigns gets callsigns only from within the
    // radius.
    if (gf_distanceNm(reader.userPosition.get(), position) > g_trafficRadiusNm.load()) return LineOutcome::Dropped;

    std::string_view callsign = lf_text(f, 9);
    // The first look at the flag spares the lock while nothing is collected. It is tested again
    // under the lock because collecting may have been switched off in between. Lines dropped by
    // the later filters still contribute their callsign.
    if (reader.collectCallsigns.load(std::memory_order_relaxed) && callsign != "null" && !callsign.empty() &&
        callsign.find('@') == std::string_view::npos) {
        std::lock_guard lock(g_trafficQueueMutex);
        if (reader.collectCallsigns) reader.seenCallsigns.emplace(callsign);
    }

    std::string_view type = lf_text(f, 10);
    // Placeholder types become empty, and lf_isFilteredType then drops the line.
    if (type == "null" || type == "0" || type == "ZZZZ") type = {};
    if (lf_isFilteredCategory(lf_text(f, 28)) || lf_isFilteredType(type)) return LineOutcome::Dropped;

    double headingDegrees = 0;  // the heading in degrees, 360 for a reported 0
    if (lf_text(f, 17) == "adsb_icao") {
        std::string_view headingText = lf_text(f, 25);
        double heading = 0;
        if (!lf_toNumber(headingText, heading)) throw SysErrorException(sys_err::heading, headingText);
        if (heading > 360) throw SysErrorException(sys_err::headingValue, heading);
        // A negative heading is no error; the point just stays without one. A heading of 0 is
        // stored as a full turn, 360 degrees or g_twoPi, so that 0 stays free to mean "no track"
        // below.
        if (heading >= 0) {
            headingDegrees = heading == 0 ? 360 : heading;
            point.heading = heading == 0 ? g_twoPi : heading * g_degToRad;
            point.hasHeading = true;
            point.headingValid = true;
        }
    }

    std::string_view idText = lf_text(f, 1);
    std::uint32_t hexid = 0;
    // Read as decimal digits up to the first other character. No leading digit, or a value beyond
    // 32 bits, fails.
    if (std::from_chars(idText.data(), idText.data() + idText.size(), hexid).ec != std::errc{})
        throw SysErrorException(sys_err::hexid, idText);
    if (hexid <= STATIC_HEXID_LIMIT) return LineOutcome::Dropped;

    std::string_view speedText = lf_text(f, 8);
    if (!lf_toNumber(speedText, point.groundSpeed) || point.groundSpeed < 0)
        throw SysErrorException(sys_err::groundSpeed, speedText);
    const double speed = point.groundSpeed;
    std::string_view altitudeText = lf_text(f, 4);
    double altitude = 0;
    if (!lf_toNumber(altitudeText, altitude))
        throw SysErrorException(sys_err::altitude, altitudeText, reader.datagram);
    if (altitude <= 0) {
        altitude = 0;
    } else if (altitude < 14000) {
        // The feed's altitude is barometric: compared with an elevation only at the local QNH.
        const double height = gf_qnhCorrectedAltitude(altitude, g_qnhHpa.load(std::memory_order_relaxed)) -
                              reader.parkAirportElevation.get().value_or(-1000.0);
        const double h = std::abs(height);
        if (height <= 0 || (h <= 45 && speed <= 120) || (h <= 90 && speed <= 80) || (h <= 120 && speed <= 43))
            altitude = 0;
    }
    // Slow traffic counts as on the ground whatever its altitude, also at 14000 and above, where
    // the height test is not made.
    if (speed <= 35 && altitude > 0) altitude = 0;
    point.altitude = altitude;
    // From here on altitude 0 means on the ground; the two values must stay in step.
    point.airborne = altitude != 0;
    std::optional<ParkAirportSnapshot> park;
    if (point.airborne && g_autoRangeTenNm && g_parkAirportLoaded) {
        park = gf_parkAirportSnapshot();
        // With an elevation of 500, airborne traffic above a corrected 3500 is dropped.
        if (gf_qnhCorrectedAltitude(altitude, g_qnhHpa.load(std::memory_order_relaxed)) > park->elevation + 3000)
            return LineOutcome::Dropped;
    }

    callsign = lf_orEmptyWhenNull(callsign);
    if (callsign.starts_with("TOW ")) return LineOutcome::Dropped;
    // Such a callsign is cleared, not refused: the line survives if it has a regcode, which is why
    // the test for both being empty comes after this.
    if (callsign.find('@') != std::string_view::npos) callsign = {};
    if (callsign == "ERARMTR0") return LineOutcome::Dropped;
    if (regcode.empty() && callsign.empty()) return LineOutcome::Dropped;

    // Ground traffic is kept only within 5 nautical miles of the park airport; with no airport
    // set, all of it is dropped.
    if (!point.airborne) {
        if (!park) park = gf_parkAirportSnapshot();
        if (!park->set || gf_distanceNm(position, park->position) > 5) return LineOutcome::Dropped;
    }

    std::string_view trackText = lf_text(f, 7);
    // An empty track is allowed and leaves the point's initial value; text that is present must be
    // a number.
    if (!trackText.empty() && !lf_toNumber(trackText, point.track))
        throw SysErrorException(sys_err::track, trackText);
    // A track of 0 is replaced by the heading if there is one, so a heading of 0 gives a track of
    // 360.
    if (point.track == 0 && point.hasHeading) point.track = headingDegrees;

    std::string_view climbText = lf_text(f, 5);
    if (!lf_toNumber(climbText, point.verticalSpeed)) throw SysErrorException(sys_err::verticalSpeed, climbText);
    std::string_view origin = lf_orEmptyWhenNull(lf_text(f, 12));
    std::string_view destination = lf_orEmptyWhenNull(lf_text(f, 13));

    if (point.airborne) {
        std::string_view rollText = lf_text(f, 23);
        double roll = 0;
        if (!lf_toNumber(rollText, roll)) throw SysErrorException(sys_err::roll, rollText);
        // Both -1 and 0 leave hasRoll unset. Other values change sign and unit: 15 becomes -15
        // degrees in radians.
        if (roll != -1 && roll != 0) {
            point.roll = -roll * g_degToRad;
            point.hasRoll = true;
        }
    }
    std::string_view airspeedText = lf_text(f, 20);
    if (!lf_toNumber(airspeedText, point.trueAirspeed)) throw SysErrorException(sys_err::trueAirspeed, airspeedText);
    // -1 asks for the estimate, which uses the altitude after the ground tests; other negative
    // values fail.
    if (point.trueAirspeed == -1)
        point.trueAirspeed = lf_estimatedAirspeed(altitude);
    else if (point.trueAirspeed < 0)
        throw SysErrorException(sys_err::trueAirspeed, airspeedText);

    FlightIdentity& id = record.identity;
    id.type = type;
    id.origin = origin;
    id.destination = destination;
    id.callsign = callsign;
    id.regcode = regcode;
    record.hexid = hexid;

    // One lock covers the accept flag, the due tick and the append, so the flag cannot change
    // under this mutex between test and append.
    std::lock_guard lock(g_trafficQueueMutex);
    if (!g_acceptTraffic) return LineOutcome::NotAccepted;
    point.dueTick = lf_dueTick();
    g_trafficQueue.push_back(std::move(record));
    return LineOutcome::Queued;
}

// The program clock's traffic time: the newest line's time while RealTraffic reports its
// professional edition, else none.
double lf_trafficTime() { return g_rtProfessional ? g_trafficReader.rtDataTime.load() : 0.0; }

}  // namespace

TrafficReader::TrafficReader() {
    fields.reserve(kReservedFields);
    // Runs during static initialisation, as g_trafficReader is a global; the callback reads that
    // same object.
    gf_setTrafficTimeSource(&lf_trafficTime);
}

void TrafficReader::processDatagram() {
    // Tested on the raw text, so these datagrams change neither the fields nor the traffic time.
    if (datagram.find(" VEH") != std::string_view::npos) return;
    splitFields();
    processLine();
}

void TrafficReader::splitFields() {
    fields.clear();
    std::size_t begin = 0;
    // Empty fields between commas are kept, since fields are found by position: "a,,b," gives "a",
    // "" and "b".
    for (std::size_t comma; (comma = datagram.find(',', begin)) != std::string_view::npos; begin = comma + 1)
        fields.push_back(datagram.substr(begin, comma - begin));
    // An empty datagram still yields one empty field.
    if (begin < datagram.size() || fields.empty()) fields.push_back(datagram.substr(begin));
}

void TrafficReader::onStopped() {
    g_trafficLamp = LAMP_OFF;
    gf_requestRepaint(WindowBand::Information);
    gf_logLine("Traffic Reader has stopped");
}

LineResult TrafficReader::processLine() {
    // MissingField is not a std::exception and needs its own handler. SysErrorException must be
    // caught before the general handler, which writes to the log; refused fields are only
    // returned.
    try {
        return {lf_readLine(*this), {}};
    } catch (const MissingField&) {
        return {LineOutcome::Dropped, {}};
    } catch (const SysErrorException& e) {
        return {LineOutcome::Failed, e.what()};
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("exception in processLine: {}", e.what()));
        return {LineOutcome::Error, e.what()};
    }
}

void lf_trafficReaderThread(std::uint16_t port) { gf_runReaderThread(g_trafficReader, port, true); }

std::string gf_formatLatLon(double lat, double lon) { return fmt::format("{:.6f},{:.6f}", lat, lon); }

}  // namespace vrx
