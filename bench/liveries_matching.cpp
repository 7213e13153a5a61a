// Livery matching of one aircraft with 20,000 liveries and 200,000 registrations loaded; reading a
// generated database of 200,000 registrations next to pugixml's bare parse of the same file; building
// the livery tables from 20,000 liveries. Runs in a scratch folder of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <pugixml.hpp>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "support/dbase_fixture.h"
#include "traffic/traffic.h"

namespace {

using namespace vrx;
namespace fs = std::filesystem;

constexpr std::size_t kRegistrations = 200000;
constexpr std::size_t kLiveries = 20000;

const fs::path& scratch()
{
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / ("tarnwick_bench_liveries_" + std::to_string(::getpid()));
        fs::create_directories(path / "downloads");
        fs::current_path(path);
        // No AIG-regcodes.zip there: the table build's download fails at once, off the network.
        ::setenv("TARNWICK_DOWNLOAD_BASE", ("file://" + (path / "downloads").string() + "/").c_str(), 1);
        fs::create_directories(g_inputFolder);
        fs::create_directories(g_outputInfoFolder);
        return path;
    }();
    return folder;
}

const fs::path& generatedDbaseFile()
{
    static const fs::path file = [] {
        scratch();
        const fs::path path = "dbase_200k.xml";
        testing::writeTextFile(path, testing::dbaseXml(testing::generatedDbase(kRegistrations, 2026)));
        return path;
    }();
    return file;
}

void loadWorld()
{
    static bool loaded = false;
    if (loaded) {
        return;
    }
    loaded = true;
    const fs::path temp = g_inputFolder / "temp2.xml";
    fs::copy_file(generatedDbaseFile(), temp, fs::copy_options::overwrite_existing);
    gf_readDbaseFile(temp);
    g_liveries = testing::generatedLiveries(kLiveries, 7);
    gf_processScannedLiveries();
}

void BM_MatchLivery(benchmark::State& state)
{
    loadWorld();
    LOG.value = false;
    RANDOM.value = true;
    MATCHING_DEPTH.value = 4;
    // Flights of the database (airline, type and registration as the feed gives them), some with a
    // registration of a livery, some of unknown airlines.
    std::vector<AircraftData> flights;
    std::mt19937 random(5);
    std::vector<std::pair<std::string, DbaseRecord>> records(g_dbase.begin(), g_dbase.end());
    for (int i = 0; i < 1024; ++i) {
        FlightIdentity identity;
        const auto& [reg, record] = records[random() % records.size()];
        identity.regcode = reg;
        identity.airline = i % 7 == 0 ? "QQQ" : record.airl;
        identity.type = record.type;
        if (i % 11 == 0 && !g_regcodeLiveries.empty()) {
            identity.regcode = std::next(g_regcodeLiveries.begin(), random() % g_regcodeLiveries.size())->first;
        }
        identity.callsign = "BENCH" + std::to_string(i);
        AircraftData data(std::move(identity));
        data.category = gf_categoryOfType(data.type);
        flights.push_back(std::move(data));
    }
    std::size_t i = 0;
    std::size_t matched = 0;
    for (auto _ : state) {
        AircraftData& flight = flights[i++ % flights.size()];
        flight.liveryTitle = {};
        flight.matchLivery();
        matched += flight.liveryTitle.empty() ? 0 : 1;
        benchmark::DoNotOptimize(flight.liveryTitle);
    }
    state.counters["matched_share"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MatchLivery);

void BM_PugixmlParseDbase(benchmark::State& state)
{
    const fs::path& file = generatedDbaseFile();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(file.c_str()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_PugixmlParseDbase)->Unit(benchmark::kMillisecond);

void BM_ReadDbase(benchmark::State& state)
{
    const fs::path& file = generatedDbaseFile();
    const fs::path temp = g_inputFolder / "temp2.xml";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(file, temp, fs::copy_options::overwrite_existing);
        gf_clearDbase();  // the start-up reads into empty containers
        state.ResumeTiming();
        gf_readDbaseFile(temp);
    }
    state.counters["records"] = static_cast<double>(g_dbase.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_ReadDbase)->Unit(benchmark::kMillisecond);

void BM_BuildTables(benchmark::State& state)
{
    loadWorld();
    const std::vector<LiveryData> liveries = testing::generatedLiveries(kLiveries, 7);
    for (auto _ : state) {
        state.PauseTiming();
        gf_clearLiveryTables();
        g_liveries = liveries;
        state.ResumeTiming();
        gf_processScannedLiveries();
    }
    state.counters["liveries"] = static_cast<double>(liveries.size());
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
