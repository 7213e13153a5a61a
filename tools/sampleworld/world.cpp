/*
 * Lays out an airport with two runways and two rows of stands, and generates the flights around it
 * as paths of points with altitude, speed and waits. The stands vector links the parts:
 * sampleAirport fills it row by row, and userStand and sampleFlights index it directly, counting
 * on 24 stands per row. Arrivals, departures and overflights are made in that order from one
 * random generator and shared counters, so a change to an early loop shifts the airlines, ids and
 * callsigns of the later ones. A Timeline sets the pace.
 */
#include "world.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

namespace sampleworld {

namespace {

// Flat-earth shift, good for the short distances of an apron. A degree of longitude shrinks with
// the cosine of the latitude, hence the extra factor for east; negative values go south or west.
vrx::LatLon lf_offset(vrx::LatLon from, double northMetres, double eastMetres)
{
    return {from.lat + northMetres / vrx::g_metresPerDegreeLat,
            from.lon + eastMetres / (vrx::g_metresPerDegreeLat * std::cos(from.lat * vrx::g_degToRad))};
}

// A point along a runway from its threshold, metres.
vrx::LatLon lf_alongRunway(const Runway& r, double metres)
{
    const double bearing = vrx::gf_initialBearing(r.threshold, r.farEnd);
    // gf_destinationPoint takes its distance in feet, as the legs given in multiples of 6076.12
    // (feet per nautical mile) also show, so the metres are converted here.
    return vrx::gf_destinationPoint(r.threshold, bearing, metres / 0.3048);
}

double lf_feetToMetres(double feet) { return feet * 0.3048; }

}  // namespace

SampleAirport sampleAirport()
{
    SampleAirport a;
    // Runway ends from OurAirports (public domain): 08L/26R and 08R/26L.
    a.arrivals = Runway{"26R", {48.36690139770508, 11.821200370788574}, {48.36280059814453, 11.767600059509277}, 263.4};
    a.departures = Runway{"26L", {48.34479904174805, 11.80459976196289}, {48.3406982421875, 11.75100040435791}, 263.4};
    // Two rows of stands either side of a terminal line through the reference point, 1.1 km clear of
    // both runways: the north row faces south, the south row north; a taxi lane runs before each.
    const vrx::LatLon terminal = a.reference;
    // Numbers run on through both rows, 1 to 24 and 25 to 48, so a stand's index in the vector is
    // its number minus one.
    int number = 0;
    for (int row = 0; row < 2; ++row) {
        const double north = row == 0 ? 110.0 : -110.0;
        for (int i = 0; i < 24; ++i) {
            SampleStand s;
            ++number;
            // Stands 1, 7, 13 and 19 of each row get the large radius. At 75 m spacing a 38 m
            // stand still leaves room for its 20 m neighbour.
            const bool heavy = i % 6 == 0;
            s.number = number;
            s.name = fmt::format("{}{}", row == 0 ? "A" : "B", i + 1);
            s.radiusMetres = heavy ? 38.0 : 20.0;
            // B21 to B24, which the departures in sampleFlights do not use: they pick from the
            // first 20 stands of the row.
            s.cargo = row == 1 && i >= 20;
            const double east = -900.0 + i * 75.0;
            s.position = lf_offset(terminal, north, east);
            s.headingDegrees = row == 0 ? 180.0 : 0.0;
            // The lane lies 70 m further out than the stand, 180 m from the terminal line. Parked
            // aircraft point towards that line, so a departure gets to the lane by moving
            // backwards.
            s.lane = lf_offset(terminal, north + (row == 0 ? 70.0 : -70.0), east);
            a.stands.push_back(s);
        }
    }
    return a;
}

// Index 36 is B13, number 37. The airport must have at least 37 stands, and the reference lives
// only as long as its stands vector is left unchanged.
const SampleStand& userStand(const SampleAirport& airport) { return airport.stands[24 + 12]; }

Timeline compactTimeline()
{
    Timeline t;
    t.firstArrival = 5.0;
    t.arrivalEvery = 45.0;
    t.arrivalsEndBefore = 60.0;
    t.finalNm = 2.5;
    t.exitKnots = 35.0;
    t.taxiKnots = 40.0;
    t.laneKnots = 15.0;
    // A21, A18, A15, ...: each reached by a straight taxi from its runway exit.
    t.arrivalStandStep = 21;
    // From index 20 in steps of 21 modulo 24 the walk is 20, 17, 14, 11, 8, 5, 2, 23 and then 20
    // again: eight stands, because 21 and 24 share the factor 3.
    t.arrivalStandFirst = 20;
    t.exitAbreastOfStand = true;
    t.departureEvery = 40.0;
    t.departuresEndBefore = 60.0;
    t.departureStandWait = 20.0;
    t.pushedWait = 10.0;
    t.firstOverflight = 10.0;
    t.overflightEvery = 60.0;
    t.overflightsEndBefore = 60.0;
    t.registrationEvery = 1;
    return t;
}

// The result is grouped by kind, not sorted by start time. pairs must not be empty and
// registrationEvery must not be zero, since both are used as divisors.
std::vector<SampleFlight> sampleFlights(const SampleAirport& airport, const std::vector<AirlineType>& pairs,
                                        const std::vector<std::string>& registrations, double minutes,
                                        std::uint32_t seed, const Timeline& timeline)
{
    // The standard fixes the sequence of mt19937, and the plain modulo below avoids the
    // library-specific distributions, so a seed gives the same callsigns everywhere.
    std::mt19937 random(seed);
    const double elevation = airport.elevationFeet;
    const double seconds = minutes * 60.0;
    std::vector<SampleFlight> flights;
    std::uint32_t hexid = 4400000;
    std::size_t pairIndex = 0;
    std::size_t regIndex = 0;
    // Draws the next pair, id and callsign for any kind of flight. The pairs are reused in a
    // circle; ids differ because of the fixed step, while callsign numbers (100 to 999) may
    // repeat.
    const auto next = [&](SampleFlight::Kind kind) {
        SampleFlight f;
        f.kind = kind;
        const AirlineType& p = pairs[pairIndex++ % pairs.size()];
        f.airline = p.airline;
        f.feed.hexid = hexid += 7919;
        f.feed.type = p.type;
        f.feed.callsign = fmt::format("{}{}", p.airline, 100 + random() % 900);
        // pairIndex has already been advanced, so with registrationEvery at 3 the third, sixth and
        // ninth flights drawn get one, until the list runs out.
        if (regIndex < registrations.size() && pairIndex % static_cast<std::size_t>(timeline.registrationEvery) == 0) {
            f.feed.registration = registrations[regIndex++];
        }
        return f;
    };

    // Arrivals to the north row (stands 1 to 24, every other one; the user's row stays for departures).
    const Runway& arr = airport.arrivals;
    const double perNm = 318.0;  // a 3 degree path
    int arrivalIndex = 0;
    // With the compact timeline and 5 minutes, starts must lie below 300 - 60 = 240 s: 5, 50, 95,
    // 140, 185 and 230, six arrivals. If the time is too short, there are none.
    for (double start = timeline.firstArrival; start < seconds - timeline.arrivalsEndBefore;
         start += timeline.arrivalEvery, ++arrivalIndex) {
        SampleFlight f = next(SampleFlight::Kind::Arrival);
        const SampleStand& stand = airport.stands[static_cast<std::size_t>(
            (timeline.arrivalStandFirst + arrivalIndex * timeline.arrivalStandStep) % 24)];
        f.standNumber = stand.number;
        f.feed.origin = "FRA";
        f.feed.destination = airport.iata;
        f.feed.startSecond = start;
        const double back = arr.headingDegrees * vrx::g_degToRad + vrx::g_pi;
        const auto onFinal = [&](double nm) {
            return vrx::gf_destinationPoint(arr.threshold, back, nm * 6076.12);
        };
        double exitMetres = 2000.0;
        if (timeline.exitAbreastOfStand) {
            const double length = vrx::gf_distanceNm(arr.threshold, arr.farEnd) * 1852.0;
            // The stand's share of the runway's longitude span gives the distance to roll; for A21
            // that is about half the runway. The lower limit of 800 m keeps the braking point, 300
            // m before the exit, beyond the 450 m point. std::clamp needs a runway of at least
            // 1000 m here.
            exitMetres = std::clamp(length * (arr.threshold.lon - stand.lane.lon) / (arr.threshold.lon - arr.farEnd.lon),
                                    800.0, length - 200.0);
        }
        const vrx::LatLon exit = lf_alongRunway(arr, exitMetres);
        // On the lane's latitude and the exit's longitude, so the taxi goes north-south first and
        // then along the lane.
        const vrx::LatLon laneEntry{stand.lane.lat, exit.lon};
        const double finalNm = timeline.finalNm;
        // At 2.5 NM this is 1487 + 50 + 2.5 * 318 = 2332 ft. From further out than 4 NM the flight
        // starts at 180 knots and gets a second point to slow down to 150.
        f.feed.path.push_back({onFinal(finalNm), elevation + 50.0 + finalNm * perNm, finalNm > 4.0 ? 180.0 : 150.0, false});
        if (finalNm > 4.0) {
            f.feed.path.push_back({onFinal(4.0), elevation + 50.0 + 4.0 * perNm, 150.0, false});
        }
        const std::vector<PathPoint> ground{
            {arr.threshold, elevation + 50.0, 140.0, false},
            {lf_alongRunway(arr, 450.0), elevation, 135.0, true},
            {lf_alongRunway(arr, std::min(1700.0, exitMetres - 300.0)), elevation, std::max(40.0, timeline.exitKnots), true},
            {exit, elevation, timeline.exitKnots, true},
            {timeline.exitAbreastOfStand ? stand.lane : laneEntry, elevation, timeline.taxiKnots, true},
        };
        f.feed.path.insert(f.feed.path.end(), ground.begin(), ground.end());
        if (!timeline.exitAbreastOfStand) {
            f.feed.path.push_back({stand.lane, elevation, timeline.laneKnots, true});
        }
        // Stops 5 m short of the stand's position on the lane side, then stays for 900 seconds.
        f.feed.path.push_back(
            {lf_offset(stand.position, stand.headingDegrees == 180.0 ? 5.0 : -5.0, 0.0), elevation, 0.0, true, 900.0});
        flights.push_back(f);
    }

    // Departures from the south row, each standing a while before it pushes back.
    const Runway& dep = airport.departures;
    int departureIndex = 0;
    for (double start = 0.0; start < seconds - timeline.departuresEndBefore;
         start += timeline.departureEvery, ++departureIndex) {
        SampleFlight f = next(SampleFlight::Kind::Departure);
        // Steps of 7 modulo 20 reach all 20 stands before repeating: B1, B8, B15, B2 and so on.
        const SampleStand& stand = airport.stands[24 + static_cast<std::size_t>((departureIndex * 7) % 20)];
        // Keeps the user's stand free. The slot stays empty, but next() has already used up a pair
        // and an id for it.
        if (stand.number == userStand(airport).number) {
            continue;
        }
        f.standNumber = stand.number;
        f.feed.origin = airport.iata;
        f.feed.destination = "LHR";
        f.feed.startSecond = start;
        const vrx::LatLon pushed = stand.lane;
        // 150 m north of the threshold, on the apron's side of the runway.
        const vrx::LatLon holding{lf_offset(dep.threshold, 150.0, 0.0)};
        const vrx::LatLon laneEnd{pushed.lat, holding.lon};
        const vrx::LatLon liftOff = lf_alongRunway(dep, 1900.0);
        const double bearing = dep.headingDegrees * vrx::g_degToRad;
        f.feed.path = {
            {stand.position, elevation, 0.0, true, timeline.departureStandWait},
            {lf_offset(stand.position, -25.0, 0.0), elevation, 3.0, true},
            {pushed, elevation, 0.0, true, timeline.pushedWait},
            {lf_offset(pushed, 0.0, 60.0), elevation, 12.0, true},
            {laneEnd, elevation, 15.0, true},
            {holding, elevation, 8.0, true},
            {dep.threshold, elevation, 0.0, true, 30.0},
            {liftOff, elevation, 155.0, true},
            {vrx::gf_destinationPoint(liftOff, bearing, 3.0 * 6076.12), elevation + 1200.0, 170.0, false},
            {vrx::gf_destinationPoint(liftOff, bearing, 12.0 * 6076.12), elevation + 4500.0, 210.0, false},
        };
        flights.push_back(f);
    }

    // Overflights at cruise levels, crossing the field within 15 NM.
    int overIndex = 0;
    for (double start = timeline.firstOverflight; start < seconds - timeline.overflightsEndBefore;
         start += timeline.overflightEvery, ++overIndex) {
        SampleFlight f = next(SampleFlight::Kind::Overflight);
        f.feed.origin = "VIE";
        f.feed.destination = "CDG";
        f.feed.startSecond = start;
        // Gives 3, -4, 5, -6, 7, -3 NM and so on; a negative distance on bearing 0 lies south of
        // the field.
        const double across = (overIndex % 2 == 0 ? 1.0 : -1.0) * (3.0 + overIndex % 5) * 6076.12;
        const vrx::LatLon mid = vrx::gf_destinationPoint(airport.reference, 0.0, across);
        const double level = 31000.0 + 2000.0 * (overIndex % 4);
        // Flies from 40 NM east to 40 NM west of that point, 80 NM in about 640 seconds at 450
        // knots.
        f.feed.path = {
            {vrx::gf_destinationPoint(mid, 90.0 * vrx::g_degToRad, 40.0 * 6076.12), level, 450.0, false},
            {vrx::gf_destinationPoint(mid, 270.0 * vrx::g_degToRad, 40.0 * 6076.12), level, 450.0, false},
        };
        flights.push_back(f);
    }
    (void)lf_feetToMetres;
    return flights;
}

}  // namespace sampleworld
