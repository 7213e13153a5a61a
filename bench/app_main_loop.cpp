// CPU of the main loop's thread with 100 live aircraft: the main phase and the main loop on their own
// thread, the emulated simulator in real time with the SimConnect thread, and the traffic reader fed
// over UDP with a report of each of the 100 flights every 2 seconds. Once 100 aircraft are live, the
// thread's CPU time is measured over 60 seconds of wall-clock time. The livery and airport services
// are the test fakes.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace {

using namespace vrx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFlights = 100;
constexpr LatLon kUser{52.30, 4.76};
// The livery fake and the emulator's installed titles share this title, so a livery chosen from
// the fake is one the emulator has.
constexpr char kTitle[] = "Generic Airbus A320";

// The clock may belong to another thread, which must still be running when it is read. A reading
// of 3 s and 250,000,000 ns gives 3.25.
double lf_cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Flight {
    std::uint32_t hexid;
    LatLon start;
    double bearing;  // radians
    double altitude;
};

// The report of a flight t seconds after the start, flying straight at 250 kt.
std::string lf_line(const Flight& f, double t)
{
    // 250 kt is 128.6 m/s or about 422 ft/s, so after 10 s a flight is 4,220 ft from its start.
    // The position depends on the start and t alone, so a lost datagram causes no drift.
    const double feet = 250.0 * 1852.0 / 3600.0 * t / 0.3048;
    const LatLon at = gf_destinationPoint(f.start, f.bearing, feet);
    const double track = f.bearing / g_degToRad;
    // The identities come from hexid: 4100007 gives TST7, D-A007 and, in hex, 3e8fa7. A track of 0
    // is written as 360.0 in the last track field but as 0.0 in the first.
    return fmt::format("RTTFC,{},{:.6f},{:.6f},{:.0f},0,1,{:.1f},250.0,TST{},A320,D-A{:03},AMS,LHR,{:.2f},R,{:x},"
                       "adsb_icao,{:.0f},0,260,0,0.000,0.0,0,{:.1f},0,0,A3,",
                       f.hexid, at.lat, at.lon, f.altitude, track, f.hexid % 10000, f.hexid % 1000,
                       static_cast<double>(gf_pcTimeNow()), f.hexid, f.altitude, track <= 0 ? 360.0 : track);
}

void BM_MainLoopThreadCpuWith100LiveAircraft(benchmark::State& state)
{
    const std::filesystem::path appData = std::filesystem::current_path() / "appdata_bench";
    std::filesystem::create_directories(appData / "Tarnwick_P3D");
    ::setenv("TARNWICK_APPDATA", appData.c_str(), 1);
    gf_resetDataFolders();
    testing::FakeShell::instance().reset();
    seam::setExitRunner(nullptr);
    fake::resetAirports();
    fake::resetLiveries();
    fake::liveries().addLivery("", "", kTitle);
    fake::liveries().validModels.insert("A320");
    gf_resetTrafficCore();
    gf_resetReaders();
    gf_closeLog();
    gf_openLog();
    LOG.value = false;
    AUTO_RANGE.value = false;
    // The flights start at most 30 NM out and cover about 17 NM in four minutes of waiting and
    // measuring, so they stay well inside this range.
    LATERAL_RANGE.value = 100;
    gf_setTrafficRadius(100);
    SIM_INSTALL_PATH.value = std::string("D:\\Lockheed Martin\\Prepar3D v5");
    g_rtOnThisPc = false;
    // Port 0 lets the system pick a free port; the feeder learns it from boundPort.
    seam::setReaderPorts(0, 0);

    auto sim = std::make_shared<SimEmulator>(SimScenario::parse(fmt::format(
        R"({{"user": {{"latitude": {}, "longitude": {}, "altitude": 20000, "onGround": false, "atcModel": "B738"}},
            "flightRunning": true, "frameRate": 30, "installedTitles": ["{}"]}})",
        kUser.lat, kUser.lon, kTitle)));
    SimEmulator::install(sim);
    sim->startRealTime();

    // The loop's thread stores its own CPU clock here before it enters lf_runMainPhase, and the
    // measurement reads it only after the wait for live aircraft.
    std::atomic<clockid_t> loopClock{};
    std::thread startUp([&] {
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        loopClock = clock;
        const WorkerScope counted;
        lf_runMainPhase();
    });

    std::vector<Flight> flights;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> bearing(0.0, 2.0 * 3.14159265358979);
    std::uniform_real_distribution<double> distance(2.0, 30.0);
    for (int i = 0; i < kFlights; ++i) {
        const LatLon start = gf_destinationPoint(kUser, bearing(random), distance(random) * 1852.0 / 0.3048);
        flights.push_back({static_cast<std::uint32_t>(4100000 + i), start, bearing(random), 6000.0 + 50.0 * i});
    }
    std::atomic<bool> stopFeed{false};
    std::thread feeder([&] {
        UdpSocket socket;
        socket.open();
        const auto start = Clock::now();
        while (!stopFeed.load()) {
            // Read in every round: while it is 0 the round sends nothing but keeps its pace of 2
            // seconds.
            const std::uint16_t port = g_trafficReader.boundPort.load();
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            for (const Flight& f : flights) {
                if (port != 0) {
                    socket.sendTo("127.0.0.1", port, lf_line(f, t));
                }
                std::this_thread::sleep_for(20ms);  // 100 reports spread over 2 seconds
            }
        }
    });

    const auto liveDeadline = Clock::now() + 180s;
    // After the deadline or an exit request the measurement runs all the same; live_at_start tells
    // whether the 100 aircraft were reached.
    while (g_liveCount.load() < kFlights && Clock::now() < liveDeadline && !g_exitRequested.load()) {
        std::this_thread::sleep_for(200ms);
    }
    const int liveAtStart = g_liveCount.load();
    double cpuPercent = 0.0;
    for (auto _ : state) {
        const clockid_t clock = loopClock.load();
        const double cpu0 = lf_cpuSeconds(clock);
        const auto wall0 = Clock::now();
        std::this_thread::sleep_for(60s);
        const double cpu = lf_cpuSeconds(clock) - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        // A share of one core: 0.6 s of CPU in 60 s is 1 percent. The feeder and this sleeping
        // thread do not count.
        cpuPercent = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["main_loop_cpu_percent"] = cpuPercent;
    state.counters["live_at_start"] = liveAtStart;
    state.counters["live_at_end"] = g_liveCount.load();
    state.counters["ai_objects_at_end"] = static_cast<double>(sim->aiObjectCount());

    // The threads end before the state they use is reset: the feeder first, which looks at the
    // flag only between rounds and so may take 2 s, then the main phase, then the remaining
    // workers.
    stopFeed = true;
    feeder.join();
    gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
    startUp.join();
    while (g_workerCount.load() > 0) {
        std::this_thread::sleep_for(50ms);
    }
    resetSimEmulator();
    gf_resetTrafficCore();
    gf_closeLog();
}

// The manual time is just the wall time of the window; the result is the counter
// main_loop_cpu_percent.
BENCHMARK(BM_MainLoopThreadCpuWith100LiveAircraft)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
