// Stand choice at a large airport: the stand under the user (every user-position reply asks for
// it) and the stand for a live aircraft, with 1,000 stands of 20 options each.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "airports/airports.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

constexpr LatLon kAirport{50.03, 8.57};

LatLon lf_at(std::mt19937& random, double maxMetres)
{
    std::uniform_real_distribution<double> metres(0.0, maxMetres);
    std::uniform_real_distribution<double> bearing(0.0, g_twoPi);
    return gf_destinationPoint(kAirport, bearing(random), metres(random) / 0.3048);
}

// 1,000 stands spread over 2.5 km around the airport, each with 20 options of other flights.
void lf_fillStands(int optionsPerStand)
{
    std::mt19937 random(11);
    g_stands.clear();
    g_stands.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        const LatLon p = lf_at(random, 1250.0);
        std::vector<StandOption> options;
        for (int k = 0; k < optionsPerStand; ++k) {
            StandOption o;
            o.airline = "BAW";
            o.type = "B77W";
            o.registration = fmt::format("G-XX{}", k);
            o.callsign = fmt::format("BAW{}", i * 100 + k);
            o.coupledCallsign = fmt::format("BAW{}", i * 100 + k + 50);
            o.id = k + 1;
            o.day = 1 + k % 7;
            o.halfHours.set(static_cast<std::size_t>(k));
            o.learned = true;
            options.push_back(std::move(o));
        }
        g_stands.emplace_back(fmt::format("S{}", i), std::move(options), StandPosition{p.lat, p.lon, 0.0}, 30.0, false,
                              false, false);
        g_stands.back().number = i + 1;
    }
}

std::vector<LatLon> lf_positions(int n)
{
    std::mt19937 random(5);
    std::vector<LatLon> positions;
    for (int i = 0; i < n; ++i) {
        positions.push_back(lf_at(random, 1300.0));
    }
    return positions;
}

// Every call a new position, so the cache never answers.
void BM_NearestStandName(benchmark::State& state)
{
    lf_fillStands(20);
    g_userOnGround = true;
    const std::vector<LatLon> positions = lf_positions(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gf_nearestStandName(positions[i++ & 4095]));
    }
}
BENCHMARK(BM_NearestStandName);

// The end of a taxi without a stand in 20 m: every stand within 85 m is tried for an option of the
// flight, whose callsign none of them knows.
void BM_StandForLiveAircraft(benchmark::State& state)
{
    lf_fillStands(20);
    FlightIdentity identity;
    identity.callsign = "DLH123";
    identity.airline = "DLH";
    identity.type = "A320";
    AircraftData data(std::move(identity));
    data.halfWingspan = 17.0 / 1852.0;
    TrackPoint first;
    const LiveAircraft aircraft(first, std::move(data), 0.0);
    const std::vector<LatLon> positions = lf_positions(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gf_findStandForAircraft(positions[i++ & 4095], aircraft, 20.0 / 1852.0, true));
    }
}
BENCHMARK(BM_StandForLiveAircraft);

}  // namespace
}  // namespace vrx

BENCHMARK_MAIN();
