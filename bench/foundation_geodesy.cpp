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

void BM_distanceNm(benchmark::State& state)
{
    const auto points = positions();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vrx::gf_distanceNm(points[i & 1023], points[(i + 1) & 1023]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_distanceNm);

void BM_initialBearing(benchmark::State& state)
{
    const auto points = positions();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vrx::gf_initialBearing(points[i & 1023], points[(i + 1) & 1023]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_initialBearing);

void BM_destinationPoint(benchmark::State& state)
{
    const auto points = positions();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vrx::gf_destinationPoint(points[i & 1023], 0.001 * static_cast<double>(i & 4095), 6076.0 * 5));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_destinationPoint);

}  // namespace

BENCHMARK_MAIN();
