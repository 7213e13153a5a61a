// Launch of the real tarnwick_p3d binary, headless, to its "Waiting for Prepar3Dv5 ..." status (the
// simulator is not running), in a sample world of 20,000 liveries in 418 aircraft folders (one per
// type, a seventh of them UTF-16) and a database of 200,000 registrations. The world is generated
// once per run of the benchmark; each iteration starts the program, measures the wall time from the
// spawn to the status line on its standard output, then ends it with SIGINT as the close box would.
// Two cases: a livery scan (SCAN_LIVERIES true, as on a first start) and the saved livery list of an
// earlier run. Every iteration checks from the counters that all liveries were taken in, and from
// Log.txt that the scan ran or did not, as the case asks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "program_process.h"

namespace {

using namespace vrx::bench;

constexpr int kLiveries = 20000;
constexpr int kRegistrations = 200000;

GeneratedWorld& lf_world()
{
    static const std::unique_ptr<GeneratedWorld> world = std::make_unique<GeneratedWorld>(
        "launch", std::vector<std::string>{"--liveries", std::to_string(kLiveries), "--registrations",
                                           std::to_string(kRegistrations), "--type-folders", "--minutes", "2"});
    return *world;
}

struct Launch {
    bool reached = false;
    double seconds = 0.0;
    Counters counters;     // the last counters line before the status
    std::string failure;   // an "error:" line, or why the status never came
};

Launch lf_launchOnce(const GeneratedWorld& world)
{
    Launch launch;
    const Clock::time_point start = Clock::now();
    Child program({TARNWICK_PROGRAM}, world.environment(false), world.program(), world.root() / "program.err");
    if (!program.started()) {
        launch.failure = program.error();
        return launch;
    }
    launch.reached = program.readLinesUntil(
        [&](const std::string& line) {
            if (const auto c = parseCounters(line)) launch.counters = *c;
            if (line.starts_with("error: ")) launch.failure = line;
            return line.starts_with("status: Waiting for Prepar3Dv") || !launch.failure.empty();
        },
        std::chrono::minutes(3));
    launch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!launch.reached && launch.failure.empty()) launch.failure = "no waiting status within 3 minutes";
    const Child::End end = program.signalAndWait(SIGINT, std::chrono::seconds(30));
    if (launch.failure.empty() && !end.exited) launch.failure = "the program did not end within 30 s of SIGINT";
    launch.reached = launch.reached && launch.failure.empty();
    return launch;
}

void BM_LaunchToWaitingForSimulator(benchmark::State& state)
{
    const bool scan = state.range(0) != 0;
    GeneratedWorld& world = lf_world();
    if (!world.ok()) {
        state.SkipWithError(world.error().c_str());
        return;
    }
    // The first start of the world scans liveries and airports and saves the livery list; the
    // measured starts find the airports scan done.
    if (!world.root().empty() && !fs::exists(world.program() / "output" / "LiveriesScanned.xml")) {
        const Launch first = lf_launchOnce(world);
        if (!first.reached) {
            state.SkipWithError(("first start: " + first.failure).c_str());
            return;
        }
    }
    for (auto _ : state) {
        if (!setParameter(world.parameters(), "SCAN_LIVERIES", scan ? "true" : "false")) {
            state.SkipWithError("parameters.xml cannot be written");
            return;
        }
        const Launch launch = lf_launchOnce(world);
        if (!launch.reached) {
            state.SkipWithError(launch.failure.c_str());
            return;
        }
        if (launch.counters.liveries != kLiveries) {
            state.SkipWithError(("liveries counted: " + std::to_string(launch.counters.liveries)).c_str());
            return;
        }
        const std::string log = readWholeFile(world.program() / "Log.txt");
        const bool scanned = log.find(std::to_string(kLiveries) + " liveries found in") != std::string::npos;
        const bool savedList =
            log.find("No scan done, " + std::to_string(kLiveries) + " liveries read") != std::string::npos;
        if (scan ? !scanned : !savedList) {
            state.SkipWithError(scan ? "Log.txt shows no livery scan" : "Log.txt shows no saved livery list");
            return;
        }
        state.SetIterationTime(launch.seconds);
    }
    state.counters["liveries"] = kLiveries;
    state.counters["registrations"] = kRegistrations;
    state.SetLabel(scan ? "livery scan" : "saved livery list");
}

BENCHMARK(BM_LaunchToWaitingForSimulator)
    ->ArgName("scan")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
