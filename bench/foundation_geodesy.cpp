// Speed of the geodesy helpers the traffic core calls for every aircraft and tick.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/foundation.h"

namespace {

std::vector<vrx::LatLon> positions()
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<double> lat(-85.0, 85.0);
    std::uniform_real_distribution<double> lon(-180.0, 180.0);
    std::vector<vrx::LatLon> points(1024);
    for (auto& point : points) point = {lat(generator), lon(generator)};
    return points;
}

// Calls f(position, next position, i) once an iteration over a ring of 1024 positions.
template <typename F>
void runOverPositions(benchmark::State& state, F f)
{
    const auto points = positions();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(points[i & 1023], points[(i + 1) & 1023], i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_distanceNm(benchmark::State& state)
{
    runOverPositions(state, [](const vrx::LatLon& a, const vrx::LatLon& b, std::size_t) { return vrx::gf_distanceNm(a, b); });
}
BENCHMARK(BM_distanceNm);

void BM_initialBearing(benchmark::State& state)
{
    runOverPositions(state,
                     [](const vrx::LatLon& a, const vrx::LatLon& b, std::size_t) { return vrx::gf_initialBearing(a, b); });
}
BENCHMARK(BM_initialBearing);

void BM_destinationPoint(benchmark::State& state)
{
    // Five nautical miles at a bearing that turns a little with every call.
    runOverPositions(state, [](const vrx::LatLon& a, const vrx::LatLon&, std::size_t i) {
        return vrx::gf_destinationPoint(a, 0.001 * static_cast<double>(i & 4095), 6076.0 * 5);
    });
}
BENCHMARK(BM_destinationPoint);

}  // namespace

BENCHMARK_MAIN();
