// The airports scan: decoding BGL airport files next to a raw read of the same files in the same
// run, and the scan of a generated scenery tree of 2,000 BGL files by the number of tasks at once.
// Files are made under a temporary folder of their own; the scan writes its stand files there.
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "airports/scan_internal.h"
#include "support/bgl_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_decodeFiles = 100;
constexpr int k_treeFiles = 2000;

// An airport of a few hundred spots with helipads, as a large add-on airport file holds.
// An add-on airport file: the parking spots and helipads among the other records of the airport
// (runways, aprons, taxiways) and a section of scenery objects, which the decoder passes over.
vrx::bgl::Airport sampleAirport(int index, std::mt19937& random, int spots, std::size_t otherBytes)
{
    vrx::bgl::Airport airport;
    airport.icao = fmt::format("{}{}{}{}", static_cast<char>('A' + index % 26), static_cast<char>('A' + index / 26 % 26),
                               static_cast<char>('A' + index / 676 % 26), static_cast<char>('A' + random() % 26));
    airport.name = fmt::format("Sample Field {}", index);
    airport.elevationMetres = random() % 1500;
    airport.otherSubrecordBytes = otherBytes;
    const double lat = -60.0 + (random() % 120000) / 1000.0;
    const double lon = -170.0 + (random() % 340000) / 1000.0;
    for (int i = 0; i < 4; ++i) airport.helipads.push_back({lat + 0.01 + i * 0.0003, lon, 20.0f, 90.0f});
    for (int i = 0; i < spots; ++i) {
        vrx::bgl::ParkingSpot spot;
        // Gates, parking, ramps and lettered aprons numbered in turn; every 50th spot repeats the id
        // before it, as sceneries now and then do.
        const int k = i % 50 == 49 ? i - 1 : i;
        spot.nameCode = std::array{10, 2, 1, 12}[static_cast<std::size_t>(k % 4)];
        spot.number = k / 4 + 1;
        spot.type = 1 + static_cast<int>(random() % 11);
        spot.radiusMetres = 10.0f + static_cast<float>(random() % 400) / 10.0f;
        spot.headingDegrees = static_cast<float>(random() % 360);
        spot.lat = lat + i * 0.0002;
        spot.lon = lon + (i % 7) * 0.0002;
        spot.airlineCodes = static_cast<int>(random() % 3);
        airport.parking.push_back(spot);
    }
    return airport;
}

vrx::bgl::FileOptions objects(std::size_t bytes)
{
    vrx::bgl::FileOptions options;
    options.otherSectionBytes = bytes;
    return options;
}

struct Workspace {
    fs::path root;
    std::vector<fs::path> decodeFiles;
    std::uint64_t decodeBytes = 0;
    fs::path tree;

    Workspace()
    {
        root = fs::temp_directory_path() / fmt::format("tarnwick_bench_airports_bgl_{}", ::getpid());
        fs::remove_all(root);
        std::mt19937 random(7);
        for (int i = 0; i < k_decodeFiles; ++i) {
            const fs::path path = root / "decode" / fmt::format("AP_{}.bgl", i);
            vrx::bgl::writeFile(path, {sampleAirport(i, random, 300, 300 * 1024)}, objects(200 * 1024));
            decodeFiles.push_back(path);
            decodeBytes += fs::file_size(path);
        }
        // The tree: 2,000 smaller airport files in 100 add-on folders with their scenery sub-folders.
        tree = root / "Addon Scenery";
        for (int i = 0; i < k_treeFiles; ++i) {
            const fs::path path = tree / fmt::format("Addon{:03}", i / 20) / "scenery" / fmt::format("AP_{}.bgl", i);
            vrx::bgl::writeFile(path, {sampleAirport(i, random, 60, 16 * 1024)}, objects(4 * 1024));
        }
    }
    ~Workspace()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

struct NullSink : vrx::BglAirportSink {
    std::size_t stands = 0;
    bool link(vrx::AirportFile&, std::int32_t& count, const std::string&) override
    {
        count = 0;
        return false;
    }
    void finish(vrx::AirportFile& airport, bool, std::int32_t) override { stands += airport.stands.size(); }
};

// Each file read whole into memory of its own, as the decoder reads it (open, size, one read).
void BM_RawRead(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        for (const fs::path& path : w.decodeFiles) {
            std::ifstream in(path, std::ios::binary);
            in.seekg(0, std::ios::end);
            const auto size = static_cast<std::size_t>(in.tellg());
            in.seekg(0, std::ios::beg);
            std::unique_ptr<char[]> buffer(new char[size]);
            in.read(buffer.get(), static_cast<std::streamsize>(size));
            benchmark::DoNotOptimize(buffer.get());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.decodeBytes));
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecode(benchmark::State& state)
{
    Workspace& w = workspace();
    std::size_t stands = 0;
    for (auto _ : state) {
        NullSink sink;
        for (const fs::path& path : w.decodeFiles) {
            const auto words = vrx::BglWords::readFile(path);
            vrx::lf_decodeBglWords(*words, path.string(), sink);
        }
        stands = sink.stands;
        std::lock_guard lock(vrx::g_scanLogMutex);
        vrx::g_scanLog.clear();
    }
    state.counters["stands"] = static_cast<double>(stands);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.decodeBytes));
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond);

// The walk of the tree with one task per file (probe, decoding, generated stand file), with at most
// state.range(0) tasks at once.
void BM_ScanTree(benchmark::State& state)
{
    Workspace& w = workspace();
    const fs::path previous = fs::current_path();
    const fs::path work = w.root / "work";
    fs::create_directories(work);
    fs::current_path(work);
    vrx::g_hardwareThreads = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(vrx::g_myThirdpartyFolder);
        vrx::g_runningTasks = 0;
        state.ResumeTiming();
        vrx::lf_checkAirportFolder(w.tree.string());
        state.PauseTiming();
        std::lock_guard lock(vrx::g_scanLogMutex);
        vrx::g_scanLog.clear();
        state.ResumeTiming();
    }
    state.counters["files"] = k_treeFiles;
    state.counters["generated"] = static_cast<double>(vrx::gf_countFiles(vrx::g_myThirdpartyFolder));
    fs::current_path(previous);
}

void scanThreadCounts(benchmark::internal::Benchmark* b)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int n : {1, 2, 4, 8}) b->Arg(n);
    if (all != 1 && all != 2 && all != 4 && all != 8) b->Arg(all);
}
BENCHMARK(BM_ScanTree)->Apply(scanThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
