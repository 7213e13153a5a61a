#include "busy.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "foundation/foundation.h"

namespace sampleworld {

namespace {

constexpr double kFeetPerNm = 6076.12;
constexpr double kRangeNm = 40.0;   // the program's range in this world
constexpr double kEntryNm = 44.0;   // crossing traffic starts and ends just outside it

vrx::LatLon lf_offset(vrx::LatLon from, double northMetres, double eastMetres)
{
    return {from.lat + northMetres / vrx::g_metresPerDegreeLat,
            from.lon + eastMetres / (vrx::g_metresPerDegreeLat * std::cos(from.lat * vrx::g_degToRad))};
}

vrx::LatLon lf_along(vrx::LatLon from, double bearingDegrees, double nm)
{
    return vrx::gf_destinationPoint(from, bearingDegrees * vrx::g_degToRad, nm * kFeetPerNm);
}

vrx::LatLon lf_alongRunway(const Runway& r, double metres)
{
    return vrx::gf_destinationPoint(r.threshold, vrx::gf_initialBearing(r.threshold, r.farEnd), metres / 0.3048);
}

// A straight crossing of the area: its path and the seconds it spends within range.
struct Crossing {
    std::vector<PathPoint> path;
    double secondsInRange = 0.0;
};

Crossing lf_crossing(vrx::LatLon centre, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double track = 360.0 * unit(random);
    const double offset = 32.0 * (unit(random) * 2.0 - 1.0);  // NM abeam the field
    const double knots = 280.0 + 180.0 * unit(random);
    // Regional traffic climbing or descending through the area, the rest cruising over it.
    const bool regional = unit(random) < 0.3;
    const double startLevel = regional ? 6000.0 + 8000.0 * unit(random) : 24000.0 + 1000.0 * std::floor(15.0 * unit(random));
    const double endLevel = regional ? 10000.0 + 12000.0 * unit(random) : startLevel;
    const vrx::LatLon abeam = lf_along(centre, track + 90.0, offset);
    const double half = std::sqrt(kEntryNm * kEntryNm - offset * offset);
    Crossing c;
    c.path = {
        {lf_along(abeam, track + 180.0, half), startLevel, knots, false},
        {lf_along(abeam, track, half), endLevel, knots, false},
    };
    c.secondsInRange = 2.0 * std::sqrt(kRangeNm * kRangeNm - offset * offset) / knots * 3600.0;
    return c;
}

}  // namespace

SampleAirport busyAirport()
{
    SampleAirport a = sampleAirport();
    a.stands.clear();
    // Three terminal piers 440 m apart, a row of 50 stands either side of each, a taxi lane before
    // every row; the outer lanes stay about 400 m clear of the runways.
    int number = 0;
    for (int row = 0; row < 6; ++row) {
        const double pier = (row / 2 - 1) * 440.0;
        const bool northSide = row % 2 == 0;
        const double north = pier + (northSide ? 110.0 : -110.0);
        for (int i = 0; i < 50; ++i) {
            SampleStand s;
            s.number = ++number;
            s.name = fmt::format("{}{}", static_cast<char>('A' + row), i + 1);
            s.radiusMetres = i % 6 == 0 ? 38.0 : 20.0;
            s.cargo = row == 5 && i >= 42;
            const double east = -1500.0 + i * 60.0;
            s.position = lf_offset(a.reference, north, east);
            s.headingDegrees = northSide ? 180.0 : 0.0;
            s.lane = lf_offset(a.reference, north + (northSide ? 70.0 : -70.0), east);
            a.stands.push_back(s);
        }
    }
    return a;
}

std::vector<PathPoint> pathAfter(const std::vector<PathPoint>& path, double seconds)
{
    double t = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const PathPoint& a = path[i];
        if (seconds < t + a.waitSeconds) {
            std::vector<PathPoint> rest(path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
            rest.front().waitSeconds -= seconds - t;
            return rest;
        }
        t += a.waitSeconds;
        if (i + 1 == path.size()) {
            break;
        }
        const PathPoint& b = path[i + 1];
        const double nm = vrx::gf_distanceNm(a.position, b.position);
        const double mean = (a.knots + b.knots) / 2.0;
        const double legSeconds = nm > 0.0 && mean > 0.0 ? nm / mean * 3600.0 : 0.0;
        if (seconds < t + legSeconds) {
            // Evenly changing speed along the leg, as the feed flies it.
            const double u = seconds - t;
            const double accel = (b.knots - a.knots) / legSeconds;
            const double f = std::clamp((a.knots * u + 0.5 * accel * u * u) / 3600.0 / nm, 0.0, 1.0);
            PathPoint here = a;
            here.position = {a.position.lat + (b.position.lat - a.position.lat) * f,
                             a.position.lon + (b.position.lon - a.position.lon) * f};
            here.altitude = a.altitude + (b.altitude - a.altitude) * f;
            here.knots = a.knots + accel * u;
            here.onGround = a.onGround && b.onGround;
            here.waitSeconds = 0.0;
            std::vector<PathPoint> rest{here};
            rest.insert(rest.end(), path.begin() + static_cast<std::ptrdiff_t>(i) + 1, path.end());
            return rest;
        }
        t += legSeconds;
    }
    return {};
}

std::vector<SampleFlight> busyFlights(const SampleAirport& airport, const std::vector<AirlineType>& pairs,
                                      const std::vector<std::string>& registrations, double minutes,
                                      std::uint32_t seed, int inRange)
{
    std::mt19937 random(seed);
    const double elevation = airport.elevationFeet;
    const double seconds = minutes * 60.0;
    std::vector<SampleFlight> flights;
    std::uint32_t hexid = 3300000;
    std::size_t pairIndex = 0;
    std::size_t regIndex = 0;
    const auto next = [&](SampleFlight::Kind kind, std::vector<PathPoint> path, double start, const char* origin,
                          const char* destination) {
        SampleFlight f;
        f.kind = kind;
        const AirlineType& p = pairs[pairIndex++ % pairs.size()];
        f.airline = p.airline;
        f.feed.hexid = hexid += 7919;
        f.feed.type = p.type;
        f.feed.callsign = fmt::format("{}{}", p.airline, 100 + random() % 9900);
        if (regIndex < registrations.size() && pairIndex % 3 == 0) {
            f.feed.registration = registrations[regIndex++];
        }
        f.feed.origin = origin;
        f.feed.destination = destination;
        f.feed.startSecond = start;
        f.feed.path = std::move(path);
        flights.push_back(std::move(f));
        return &flights.back();
    };

    // Arrivals: straight in to 26R from 40 NM, landing, taxiing to a stand of the northern pier and
    // staying there. The first ones start at the recording's start, so the stands fill only later.
    const Runway& arr = airport.arrivals;
    const double back = arr.headingDegrees + 180.0;
    const double perNm = 318.0;  // a 3 degree path
    int arrivals = 0;
    for (double start = 0.0; start < seconds - 300.0; start += 100.0, ++arrivals) {
        const SampleStand& stand = airport.stands[static_cast<std::size_t>(200 + (arrivals * 7) % 100)];
        const vrx::LatLon exit = lf_alongRunway(arr, 2000.0);
        std::vector<PathPoint> path{
            {lf_along(arr.threshold, back, 38.0), elevation + 9000.0, 250.0, false},
            {lf_along(arr.threshold, back, 12.0), elevation + 50.0 + 12.0 * perNm, 200.0, false},
            {lf_along(arr.threshold, back, 4.0), elevation + 50.0 + 4.0 * perNm, 150.0, false},
            {arr.threshold, elevation + 50.0, 140.0, false},
            {lf_alongRunway(arr, 450.0), elevation, 135.0, true},
            {lf_alongRunway(arr, 1700.0), elevation, 40.0, true},
            {exit, elevation, 18.0, true},
            {{stand.lane.lat, exit.lon}, elevation, 15.0, true},
            {stand.lane, elevation, 10.0, true},
            {lf_offset(stand.position, stand.headingDegrees == 180.0 ? 5.0 : -5.0, 0.0), elevation, 0.0, true, 1800.0},
        };
        next(SampleFlight::Kind::Arrival, std::move(path), start, "FRA", airport.iata.c_str())->standNumber = stand.number;
    }

    // Departures from 26L: first seen taxiing on the lane of the southern pier after their push-back,
    // taking off and climbing out of range; those of the last quarter hour are on their way when the
    // recording starts.
    const Runway& dep = airport.departures;
    int departures = 0;
    for (double spawn = -900.0; spawn < seconds - 400.0; spawn += 100.0, ++departures) {
        const SampleStand& stand = airport.stands[static_cast<std::size_t>((departures * 11) % 100)];
        if (stand.number == userStand(airport).number) {
            continue;
        }
        const vrx::LatLon holding = lf_offset(dep.threshold, 150.0, 0.0);
        const vrx::LatLon liftOff = lf_alongRunway(dep, 1900.0);
        std::vector<PathPoint> path{
            {stand.lane, elevation, 6.0, true},
            {lf_offset(stand.lane, 0.0, 60.0), elevation, 12.0, true},
            {{stand.lane.lat, holding.lon}, elevation, 15.0, true},
            {holding, elevation, 8.0, true},
            {dep.threshold, elevation, 0.0, true, 30.0},
            {liftOff, elevation, 155.0, true},
            {lf_along(liftOff, dep.headingDegrees, 3.0), elevation + 1200.0, 170.0, false},
            {lf_along(liftOff, dep.headingDegrees, 15.0), elevation + 6000.0, 250.0, false},
            {lf_along(liftOff, dep.headingDegrees, 45.0), elevation + 16000.0, 290.0, false},
        };
        if (spawn < 0.0) {
            path = pathAfter(path, -spawn);
            if (path.size() < 2) {
                continue;
            }
        }
        next(SampleFlight::Kind::Departure, std::move(path), std::max(spawn, 0.0), airport.iata.c_str(), "LHR");
    }

    // Crossing traffic makes up the rest: its spawn interval is its mean time in range over the
    // number wanted in range, and what spawned before the start is already on its way.
    const int groundTraffic = 18;  // arrivals and departures in range at a time, about
    const int crossingWanted = std::max(1, inRange - groundTraffic);
    std::mt19937 sample(seed + 1);
    double meanInRange = 0.0;
    for (int i = 0; i < 1000; ++i) {
        meanInRange += lf_crossing(airport.reference, sample).secondsInRange / 1000.0;
    }
    const double interval = meanInRange / crossingWanted;
    const double earliest = -2.0 * kEntryNm / 280.0 * 3600.0;
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    for (double spawn = earliest; spawn < seconds; spawn += interval) {
        Crossing c = lf_crossing(airport.reference, random);
        const double at = spawn + interval * jitter(random);
        if (at < 0.0) {
            c.path = pathAfter(c.path, -at);
            if (c.path.size() < 2) {
                continue;
            }
        }
        next(SampleFlight::Kind::Overflight, std::move(c.path), std::max(at, 0.0), "VIE", "CDG");
    }
    return flights;
}

void useBusyAirportSettings()
{
    vrx::AUTO_RANGE.value = false;
    vrx::LATERAL_RANGE.value = static_cast<std::int32_t>(kRangeNm);
}

std::string busyParameters()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<parameters>\n";
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"AUTO_RANGE", "false"},
             {"LATERAL_RANGE", "40"},
             {"MAX_LIVE", "-1"},
             {"CUSTOM_PARKING_PERCENTAGE", "70"},
             {"CUSTOM_MAX_PARK", "200"},
         }) {
        xml += fmt::format("\t<parameter name=\"{}\" value=\"{}\" />\n", name, value);
    }
    return xml + "</parameters>\n";
}

}  // namespace sampleworld
