// CPU of the whole tarnwick_p3d process (every thread, user plus system) in a busy sample world:
// Munich with 300 stands, the static parking sized to 200 aircraft, and a recorded feed replayed by
// tools/rtpeer that keeps about 150 aircraft within the program's 40 NM range (crossing traffic,
// arrivals, departures), against the emulated simulator running in real time. Once the counters show
// the load (about 150 live and 200 static aircraft), the process's CPU time is read from /proc before
// and after 60 s of wall time; the counters seen meanwhile are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "program_process.h"
#include "support/peer_process.h"

namespace {

using namespace vrx::bench;
using namespace std::chrono_literals;

// Aircraft the feed keeps within range: a few more than the live aircraft wanted, since the program
// takes in an aircraft only after its first reports and drops it half a mile before the range's edge.
constexpr int kInRange = 155;
// The load counts as reached from these counts on: the static parking chooses 200 stands, but a
// static aircraft whose airline and type no livery matches is left out.
constexpr long kLiveWanted = 145;
constexpr long kStaticWanted = 195;
constexpr auto kWindow = 60s;
constexpr auto kSettled = 20s;

GeneratedWorld& lf_world()
{
    static const std::unique_ptr<GeneratedWorld> world = std::make_unique<GeneratedWorld>(
        "cpu", std::vector<std::string>{"--busy", std::to_string(kInRange), "--liveries", "3000", "--registrations",
                                        "20000", "--type-folders", "--minutes", "15"});
    return *world;
}

struct Seen {
    long liveMin = 1 << 30;
    long liveMax = 0;
    long staticMin = 1 << 30;
    long staticMax = 0;
    void add(const Counters& c)
    {
        liveMin = std::min(liveMin, c.live);
        liveMax = std::max(liveMax, c.live);
        staticMin = std::min(staticMin, c.parkedStatic);
        staticMax = std::max(staticMax, c.parkedStatic);
    }
};

void BM_WholeProcessCpu(benchmark::State& state)
{
    GeneratedWorld& world = lf_world();
    if (!world.ok()) {
        state.SkipWithError(world.error().c_str());
        return;
    }
    for (auto _ : state) {
        // The feed's datagrams go to the fixed RealTraffic ports: with another program holding them
        // (another run of tarnwick_p3d, an end-to-end test) neither would see its traffic.
        for (const std::uint16_t fixed : {std::uint16_t{49004}, std::uint16_t{49005}}) {
            vrx::UdpSocket probe;
            if (probe.open() || probe.bind(true, fixed)) {
                state.SkipWithError(fmt::format("UDP port {} is taken: is another tarnwick_p3d running?", fixed).c_str());
                return;
            }
        }
        // A port of its own for the link to rtpeer, so that no other run on this machine meets it.
        const std::uint16_t port = vrx::testing::freeTcpPort();
        if (port == 0 || !setParameter(world.parameters(), "PORT_NUMBER", std::to_string(port))) {
            state.SkipWithError("no port for the RealTraffic link");
            return;
        }
        Child program({TARNWICK_PROGRAM}, world.environment(true), world.program(), world.root() / "program.err");
        Child feed({TARNWICK_RTPEER, "--recording", (world.root() / "feed.txt").string(), "--retime", "--loop",
                    "--psx-port", std::to_string(port), "--after-version", "--reconnect", "--log",
                    (world.root() / "rtpeer.log").string()},
                   world.environment(true), world.root());
        if (!program.started() || !feed.started()) {
            state.SkipWithError((program.error() + " " + feed.error()).c_str());
            return;
        }
        Counters last;
        std::string failure;
        const auto watch = [&](const std::string& line) {
            if (const auto c = parseCounters(line)) last = *c;
            if (line.starts_with("error: ")) failure = line;
            return !failure.empty();
        };
        const Clock::time_point started = Clock::now();
        const bool loaded = program.readLinesUntil(
            [&](const std::string& line) {
                return watch(line) || (last.live >= kLiveWanted && last.parkedStatic >= kStaticWanted);
            },
            8min);
        if (!loaded || !failure.empty()) {
            state.SkipWithError(
                fmt::format("load not reached: live {}, parked static {} {}", last.live, last.parkedStatic, failure)
                    .c_str());
            return;
        }
        // The static parking still places its last aircraft: the minute starts once no static
        // aircraft has come for kSettled (at most two minutes on).
        long staticCount = last.parkedStatic;
        Clock::time_point lastRise = Clock::now();
        const Clock::time_point settleEnd = Clock::now() + 2min;
        while (failure.empty() && Clock::now() - lastRise < kSettled && Clock::now() < settleEnd) {
            program.readLinesUntil(
                [&](const std::string& line) {
                    if (watch(line)) return true;
                    if (last.parkedStatic > staticCount) {
                        staticCount = last.parkedStatic;
                        lastRise = Clock::now();
                    }
                    return false;
                },
                1s);
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const double toLoad = std::chrono::duration<double>(Clock::now() - started).count();

        Seen seen;
        seen.add(last);
        const double cpuBefore = program.cpuSecondsSoFar();
        const Clock::time_point from = Clock::now();
        program.readLinesUntil(
            [&](const std::string& line) {
                if (watch(line)) return true;
                if (const auto c = parseCounters(line)) seen.add(*c);
                return false;
            },
            kWindow);
        const double cpuAfter = program.cpuSecondsSoFar();
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        seen.add(last);
        if (!failure.empty() || cpuBefore < 0.0 || cpuAfter < 0.0) {
            state.SkipWithError(failure.empty() ? "the program ended during the measurement" : failure.c_str());
            return;
        }
        const Child::End end = program.signalAndWait(SIGINT, 60s);
        feed.signalAndWait(SIGTERM, 10s);
        if (!end.exited) {
            state.SkipWithError("the program did not end within 60 s of SIGINT");
            return;
        }
        state.SetIterationTime(wall);
        const double perWall = (cpuAfter - cpuBefore) / wall;
        state.counters["cpu_s_per_wall_s"] = perWall;
        state.counters["cpu_percent_of_core"] = 100.0 * perWall;
        state.counters["seconds_to_load"] = toLoad;
        state.counters["live_min"] = static_cast<double>(seen.liveMin);
        state.counters["live_max"] = static_cast<double>(seen.liveMax);
        state.counters["static_min"] = static_cast<double>(seen.staticMin);
        state.counters["static_max"] = static_cast<double>(seen.staticMax);
        state.counters["cpu_s_whole_run"] = end.cpuSeconds;
    }
}

BENCHMARK(BM_WholeProcessCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
