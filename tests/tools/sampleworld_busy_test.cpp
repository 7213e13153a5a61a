// The busy sample world's generators: a path cut at a time goes on as the feed would fly it, the
// airport's stands neither overlap nor reach the runways, and the recorded feed keeps about the
// wanted number of aircraft within the program's range from its first half minute to its last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "busy.h"
#include "feed.h"
#include "foundation/geodesy.h"
#include "world.h"

namespace {

using namespace sampleworld;

// Metres east and north of a reference point (flat earth; good to a few metres over an airport).
struct Local {
    double east = 0.0;
    double north = 0.0;
};

Local lf_local(vrx::LatLon reference, vrx::LatLon p)
{
    return {(p.lon - reference.lon) * vrx::g_metresPerDegreeLat * std::cos(reference.lat * vrx::g_degToRad),
            (p.lat - reference.lat) * vrx::g_metresPerDegreeLat};
}

double lf_metresToSegment(Local p, Local a, Local b)
{
    const double dx = b.east - a.east;
    const double dy = b.north - a.north;
    const double t = std::clamp(((p.east - a.east) * dx + (p.north - a.north) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.east - (a.east + t * dx), p.north - (a.north + t * dy));
}

// A taxiing start, a wait, a take-off run that speeds up from 0 to 100 kt, and a climb.
std::vector<PathPoint> lf_samplePath()
{
    const vrx::LatLon a{48.35, 11.70};
    const vrx::LatLon b = vrx::gf_destinationPoint(a, 1.0, 2.0 * 6076.12);
    const vrx::LatLon c = vrx::gf_destinationPoint(b, 1.0, 6.0 * 6076.12);
    return {{a, 1487.0, 0.0, true, 30.0}, {b, 1487.0, 100.0, true}, {c, 4487.0, 200.0, false}};
}

TEST(SampleWorldBusyPath, CutPathGoesOnFromWhereTheFeedFliesItAtThatTime)
{
    const std::vector<PathPoint> path = lf_samplePath();
    const double legSeconds = 2.0 / 50.0 * 3600.0;  // 2 NM at a mean of 50 kt
    struct Case {
        const char* what;
        double seconds;
        std::size_t points;
        double nmFromStart;  // of the cut path's first point
        double knots;
        double wait;
    };
    const Case cases[] = {
        {"at once", 0.0, 3, 0.0, 0.0, 30.0},
        {"during the wait", 10.0, 3, 0.0, 0.0, 20.0},
        // Speeding up evenly: at half the leg's time a quarter of its length is covered.
        {"half way through the run in time", 30.0 + legSeconds / 2.0, 3, 0.5, 50.0, 0.0},
        {"near the run's end", 30.0 + legSeconds * 0.9, 3, 2.0 * 0.81, 90.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PathPoint> cut = pathAfter(path, c.seconds);
        ASSERT_EQ(cut.size(), c.points);
        EXPECT_NEAR(vrx::gf_distanceNm(path.front().position, cut.front().position), c.nmFromStart, 0.01);
        EXPECT_NEAR(cut.front().knots, c.knots, 0.01);
        EXPECT_NEAR(cut.front().waitSeconds, c.wait, 1e-9);
        EXPECT_TRUE(cut.front().onGround);
        EXPECT_NEAR(pathSeconds(cut), pathSeconds(path) - c.seconds, 0.5);
        EXPECT_DOUBLE_EQ(cut.back().position.lat, path.back().position.lat);
    }
    // In the climb: airborne, between the two levels.
    const std::vector<PathPoint> climbing = pathAfter(path, 30.0 + legSeconds + 30.0);
    ASSERT_EQ(climbing.size(), 2u);
    EXPECT_FALSE(climbing.front().onGround);
    EXPECT_GT(climbing.front().altitude, 1487.0);
    EXPECT_LT(climbing.front().altitude, 4487.0);
    // After its end nothing is left.
    EXPECT_TRUE(pathAfter(path, pathSeconds(path) + 1.0).empty());
}

TEST(SampleWorldBusyAirport, ThreeHundredStandsApartAndClearOfTheRunways)
{
    const SampleAirport airport = busyAirport();
    ASSERT_EQ(airport.stands.size(), 300u);
    std::set<std::string> names;
    std::set<int> numbers;
    for (const SampleStand& s : airport.stands) {
        names.insert(s.name);
        numbers.insert(s.number);
    }
    EXPECT_EQ(names.size(), 300u);
    EXPECT_EQ(numbers.size(), 300u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 300);

    const vrx::LatLon ref = airport.reference;
    for (std::size_t i = 0; i < airport.stands.size(); ++i) {
        const SampleStand& s = airport.stands[i];
        const Local p = lf_local(ref, s.position);
        for (const Runway* r : {&airport.arrivals, &airport.departures}) {
            EXPECT_GT(lf_metresToSegment(p, lf_local(ref, r->threshold), lf_local(ref, r->farEnd)), 400.0)
                << s.name << " near runway " << r->ident;
            EXPECT_GT(lf_metresToSegment(lf_local(ref, s.lane), lf_local(ref, r->threshold), lf_local(ref, r->farEnd)),
                      300.0)
                << s.name << "'s lane near runway " << r->ident;
        }
        for (std::size_t j = i + 1; j < airport.stands.size(); ++j) {
            const SampleStand& o = airport.stands[j];
            const Local q = lf_local(ref, o.position);
            EXPECT_GE(std::hypot(p.east - q.east, p.north - q.north), s.radiusMetres + o.radiusMetres)
                << s.name << " overlaps " << o.name;
        }
    }
}

TEST(SampleWorldBusyFeed, KeepsAboutTheWantedAircraftInRangeFromTheStart)
{
    const SampleAirport airport = busyAirport();
    const std::vector<AirlineType> pairs{{"DLH", "A320"}, {"BAW", "A321"}, {"UAE", "B77W"}, {"NJE", "C56X"}};
    const std::vector<std::string> registrations{"D-AIZA", "G-EUYA"};
    constexpr int kWanted = 150;
    constexpr double kMinutes = 12.0;
    const std::vector<SampleFlight> flights = busyFlights(airport, pairs, registrations, kMinutes, 7, kWanted);

    std::vector<FeedFlight> feedFlights;
    for (const SampleFlight& f : flights) {
        feedFlights.push_back(f.feed);
        if (f.kind == SampleFlight::Kind::Departure) {
            EXPECT_NE(f.standNumber, userStand(airport).number) << f.feed.callsign << " leaves the user's stand";
        }
    }
    FeedOptions options;
    options.fieldElevation = airport.elevationFeet;
    const vrx::LatLon user = userStand(airport).position;
    // Aircraft reported within 40 NM in each half minute of the recording.
    std::map<int, std::set<std::string>> inRange;
    for (const std::string& line : recordFeed(feedFlights, options, kMinutes * 60.0)) {
        std::istringstream in(line);
        double seconds = 0.0;
        std::string kind;
        std::string datagram;
        in >> seconds >> kind >> datagram;
        if (kind != "T") continue;
        std::vector<std::string> fields;
        std::istringstream csv(datagram);
        for (std::string f; std::getline(csv, f, ',');) fields.push_back(f);
        ASSERT_GT(fields.size(), 4u) << line;
        const vrx::LatLon p{std::stod(fields[2]), std::stod(fields[3])};
        if (vrx::gf_distanceNm(user, p) <= 40.0) inRange[static_cast<int>(seconds / 30.0)].insert(fields[1]);
    }
    const int windows = static_cast<int>(kMinutes * 2.0);
    for (int w = 0; w < windows; ++w) {
        const auto count = static_cast<int>(inRange[w].size());
        EXPECT_GE(count, kWanted * 9 / 10) << "half minute " << w;
        EXPECT_LE(count, kWanted * 12 / 10) << "half minute " << w;
    }
}

}  // namespace
