// The traffic line reader on the recorded mix of tests/data/rt_sample.txt, beside a loop that only
// splits the same lines at commas and converts their numeric fields with std::from_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "airports/airports.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace {

using namespace vrx;

// The traffic lines of the sample recording ("<seconds> T <datagram>").
const std::vector<std::string>& lf_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        const auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
        std::ifstream in(root / "tests" / "data" / "rt_sample.txt");
        for (std::string line; std::getline(in, line);) {
            std::size_t kind = line.find(' ');
            if (kind == std::string::npos || line.compare(kind, 3, " T ") != 0) continue;
            out.push_back(line.substr(kind + 3));
        }
        return out;
    }();
    return lines;
}

// The reader's surroundings as they are in flight near the park airport of the recording.
void lf_prepare(TrafficReader& reader) {
    const LatLon egll{51.4700, -0.4543};
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = "EGLL";
        g_parkAirportPosition = egll;
        g_parkAirportElevation = 83;
    }
    g_parkAirportLoaded = true;
    reader.userPosition.set(egll);
    reader.parkAirportElevation.set(83.0);
    g_trafficRadiusNm = 40.0;
    std::lock_guard lock(g_trafficQueueMutex);
    g_acceptTraffic = true;
    g_trafficQueue.clear();
}

void BM_TrafficReader(benchmark::State& state) {
    const auto& lines = lf_lines();
    static TrafficReader reader;
    lf_prepare(reader);
    std::size_t handled = 0;
    std::size_t queued = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            reader.datagram = line;
            reader.processDatagram();
        }
        handled += lines.size();
        // The traffic tick takes the records; here they are dropped at the same pace.
        std::lock_guard lock(g_trafficQueueMutex);
        queued += g_trafficQueue.size();
        g_trafficQueue.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(handled));
    state.counters["queued_share"] = handled ? static_cast<double>(queued) / static_cast<double>(handled) : 0.0;
}
BENCHMARK(BM_TrafficReader);

// Only the splitting and the number conversions that every line needs.
void BM_SplitAndConvert(benchmark::State& state) {
    const auto& lines = lf_lines();
    std::vector<std::string_view> fields;
    fields.reserve(64);
    std::size_t handled = 0;
    static constexpr int kNumeric[] = {2, 3, 4, 5, 7, 8, 14, 20, 23, 25};
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : lines) {
            std::string_view line = text;
            fields.clear();
            std::size_t begin = 0;
            for (std::size_t comma; (comma = line.find(',', begin)) != std::string_view::npos; begin = comma + 1)
                fields.push_back(line.substr(begin, comma - begin));
            if (begin < line.size()) fields.push_back(line.substr(begin));
            if (fields.size() < 29) continue;
            std::uint32_t id = 0;
            std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), id);
            sum += id;
            for (int index : kNumeric) {
                double value = 0;
                std::from_chars(fields[index].data(), fields[index].data() + fields[index].size(), value);
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
        handled += lines.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(handled));
}
BENCHMARK(BM_SplitAndConvert);

}  // namespace

BENCHMARK_MAIN();
