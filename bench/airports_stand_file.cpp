// Reading the park airport's stand file of 1,000 stands with its learned file of 50,000 options
// (merged into the stands, numbered, overlaps and quality factor computed), next to pugixml's bare
// parse of the same two files, and writing the learned file back. Files in a folder of their own.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "airports/airports.h"
#include "support/fake_liveries.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_stands = 1000;
constexpr int k_optionsPerStand = 50;

// Both paths are relative, so they resolve only after makeFiles has moved the process into its
// temporary folder.
const std::string k_archived = "airports/my_ORBX/BNCH.xml";
const fs::path k_learned = "airports/learned/simaddon/BNCH.xml";

// An airport of 1,000 stands on a grid of 40 m, each with 50 learned options of the mix traffic
// gives: airlines and types, registrations (some known to the database), callsigns, 1 to 6 half
// hours on one day.
void makeFiles()
{
    // The benchmark library may call a benchmark function several times while it looks for the
    // iteration count; the flag keeps later calls from deleting and writing the files again.
    static bool made = false;
    if (made) return;
    made = true;
    const fs::path folder = fs::temp_directory_path() / "tarnwick_bench_airports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    fs::create_directories(vrx::g_myOrbxFolder);
    fs::create_directories(vrx::g_learnedSimaddonFolder);
    {
        std::lock_guard lock(vrx::g_parkAirportMutex);
        vrx::g_parkAirportIcao = "BNCH";
    }
    // The seed is fixed and every draw comes from this one generator, so an added or moved draw
    // changes all the data after it.
    std::mt19937 generator(7);
    const char* airlines[] = {"BAW", "KLM", "DLH", "AFR", "EZY", "RYR", "UAE", "SIA"};
    const char* types[] = {"A320", "A321", "B738", "B77W", "A388", "E190", "A319", "B789"};
    vrx::AirportFile file;
    file.icao = "BNCH";
    file.airportName = "Bench International";
    file.publisher = "simaddon";
    file.altitude = 100;
    for (int i = 0; i < k_stands; ++i) {
        std::vector<vrx::StandOption> options;
        for (int k = 0; k < k_optionsPerStand; ++k) {
            vrx::StandOption o;
            o.airline = airlines[generator() % 8];
            o.type = types[generator() % 8];
            o.registration = "G-" + std::to_string(1000 + generator() % 9000);
            o.callsign = o.airline + std::to_string(generator() % 9000);
            if (k % 5 == 0) o.coupledCallsign = o.airline + std::to_string(generator() % 9000);
            o.day = 1 + static_cast<int>(generator() % 7);
            const int start = static_cast<int>(generator() % 42);
            // The limit is drawn again at each test. The first test passes with any draw, so at
            // least one half hour is set; the third, h = start + 2, needs a draw of 2 or more. The
            // highest half hour possible is 41 + 5 = 46.
            for (int h = start; h < start + 1 + static_cast<int>(generator() % 6); ++h) o.halfHours.set(h);
            o.id = k + 1;
            o.learned = true;
            o.soft = k % 7 == 0;
            options.push_back(std::move(o));
        }
        // The quotient gives the row and the remainder the column, 25 rows of 40: stand 85 is in
        // row 2, column 5, at 51.00072, -0.49715.
        file.stands.emplace_back("S" + std::to_string(i), std::move(options),
                                 vrx::StandPosition{51.0 + (i / 40) * 0.00036, -0.5 + (i % 40) * 0.00057, 1.0}, 22.0,
                                 i % 10 == 0, i % 3 == 0, false);
        if (i % 4 == 0) file.stands.back().cargoChanged = true;
    }
    // The archived file gets the same stands without options, so the options found after a read
    // come from the learned file.
    vrx::AirportFile archived = file;
    for (auto& stand : archived.stands) {
        stand.options.clear();
        stand.cargoChanged = false;
    }
    archived.write(k_archived, false);
    file.write(k_learned, true);
}

void prepareDatabase()
{
    vrx::fake::resetLiveries();
    // The step of 10 makes 900 of the 9,000 possible registrations known: G-1230 is found, G-1234
    // is not.
    for (int r = 1000; r < 10000; r += 10) {
        vrx::fake::liveries().dbase["G-" + std::to_string(r)] = vrx::DbaseRecord{"BAW", "A320", "", false};
    }
}

void BM_PugixmlParseBoth(benchmark::State& state)
{
    makeFiles();
    for (auto _ : state) {
        pugi::xml_document archived;
        pugi::xml_document learned;
        benchmark::DoNotOptimize(archived.load_file(k_archived.c_str()));
        benchmark::DoNotOptimize(learned.load_file(k_learned.c_str()));
    }
}
BENCHMARK(BM_PugixmlParseBoth)->Unit(benchmark::kMillisecond);

void BM_ReadAndMerge(benchmark::State& state)
{
    makeFiles();
    std::size_t options = 0;
    for (auto _ : state) {
        // The database and the stand list are put back untimed, so each pass merges into an empty
        // list.
        state.PauseTiming();
        prepareDatabase();
        vrx::g_stands.clear();
        state.ResumeTiming();
        vrx::ApfInfo info;
        vrx::QualityFactor qf;
        const std::string message = vrx::gf_readApf(k_archived, info, qf);
        if (!message.empty()) state.SkipWithError(message.c_str());
        // Counted anew in each pass: a full merge gives 1,000 x 50 = 50,000, and 0 would mean that
        // no learned option arrived.
        options = 0;
        for (const auto& stand : vrx::g_stands) options += stand.options.size();
    }
    state.counters["stands"] = static_cast<double>(vrx::g_stands.size());
    state.counters["options"] = static_cast<double>(options);
}
BENCHMARK(BM_ReadAndMerge)->Unit(benchmark::kMillisecond);

void BM_WriteLearned(benchmark::State& state)
{
    makeFiles();
    prepareDatabase();
    vrx::g_stands.clear();
    vrx::ApfInfo info;
    vrx::QualityFactor qf;
    vrx::gf_readApf(k_archived, info, qf);
    vrx::AirportFile file;
    file.icao = "BNCH";
    file.airportName = info.airportName;
    file.publisher = info.publisher;
    file.stands = vrx::g_stands;
    for (auto _ : state) {
        // A name of its own leaves BNCH.xml, the input of the reading benchmarks, as makeFiles
        // wrote it.
        benchmark::DoNotOptimize(file.write("airports/learned/simaddon/BNCH_out.xml", true));
    }
}
BENCHMARK(BM_WriteLearned)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
