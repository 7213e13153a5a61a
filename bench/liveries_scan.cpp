// The livery scan of a generated tree of 20,000 aircraft.cfg files with 100,000 liveries (made once
// below /tmp), with the page cache warm, against `grep -r "title="` over the same tree in the same
// run, and by the number of scan tasks allowed at once (1, 2, 4, 8, every hardware thread).
// The counter x_grep is the scan's time divided by grep's.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "support/livery_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_liveriesPerFile = 5;

// 20,000 files; TARNWICK_LIVERY_BENCH_FILES sets another number for a quick look.
int lf_files()
{
    const char* files = std::getenv("TARNWICK_LIVERY_BENCH_FILES");
    return files != nullptr && std::atoi(files) > 0 ? std::atoi(files) : 20000;
}

struct Tree {
    vrx::testing::TempTree folder{"tarnwick_liveries_bench"};
    std::int64_t liveries = 0;
    double grepSeconds = 0.0;
};

std::string lf_grepCommand(const fs::path& root)
{
    return "grep -r \"title=\" '" + root.string() + "' > /dev/null";
}

double lf_secondsOf(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Tree& lf_tree()
{
    static const std::unique_ptr<Tree> tree = [] {
        auto made = std::make_unique<Tree>();
        made->liveries = vrx::testing::writeLiveryForest(made->folder.path(), lf_files(), k_liveriesPerFile);
        const auto& types = vrx::testing::sampleTypes();
        const auto& airlines = vrx::testing::sampleAirlines();
        vrx::g_validModels = {types.begin(), types.end()};
        vrx::g_icaoAirlines = {airlines.begin(), airlines.end()};
        // Warm the cache, then take grep's time as the best of three.
        lf_secondsOf(lf_grepCommand(made->folder.path()));
        made->grepSeconds = 1e9;
        for (int i = 0; i < 3; ++i) made->grepSeconds = std::min(made->grepSeconds, lf_secondsOf(lf_grepCommand(made->folder.path())));
        return made;
    }();
    return *tree;
}

void BM_GrepTitle(benchmark::State& state)
{
    Tree& tree = lf_tree();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lf_secondsOf(lf_grepCommand(tree.folder.path())));
    }
    state.counters["files"] = lf_files();
}

void BM_ScanTree(benchmark::State& state)
{
    Tree& tree = lf_tree();
    vrx::g_hardwareThreads = static_cast<std::int32_t>(state.range(0));
    vrx::g_runningTasks = 0;
    double seconds = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        vrx::gf_clearScanCollections();
        vrx::g_liveries.clear();
        const auto start = std::chrono::steady_clock::now();
        vrx::gf_walkLiveryFolder(1, tree.folder.path());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        if (static_cast<std::int64_t>(vrx::g_liveries.size()) != tree.liveries) {
            state.SkipWithError("the scan did not find every livery");
            break;
        }
    }
    state.counters["liveries"] = static_cast<double>(vrx::g_liveries.size());
    state.counters["x_grep"] = runs > 0 ? seconds / static_cast<double>(runs) / tree.grepSeconds : 0.0;
    state.counters["grep_ms"] = tree.grepSeconds * 1000.0;
    vrx::gf_clearScanCollections();
    vrx::g_liveries.clear();
}

void lf_threadCounts(benchmark::internal::Benchmark* benchmark)
{
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int threads : {1, 2, 4, 8}) benchmark->Arg(threads);
    if (all != 1 && all != 2 && all != 4 && all != 8) benchmark->Arg(all);
}

BENCHMARK(BM_GrepTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanTree)->Apply(lf_threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
