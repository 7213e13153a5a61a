// One traffic tick (gf_trafficTick) with 300 live aircraft in the simulator, 200 in flight and 100
// taxiing, and 256 static parked aircraft at the park airport. Their reports fall due spread over the
// ticks, one every 30 s per aircraft; the 99th percentile and the slowest tick are reported too. The motion model runs for real; the
// simulator is the emulated one, its queued messages and the link's queues are drained outside the
// timed part every 100 ticks. One tick must stay well under its 10 ms period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

constexpr int g_inFlight = 200;
constexpr int g_taxiing = 100;
constexpr int g_static = 256;
// With 3000 ticks between points, the last one is due 447,000 ticks after the first, far beyond
// the 20,000 ticks of the run, so the tracks do not run dry.
constexpr int g_pointsPerAircraft = 150;
constexpr std::int32_t g_reportTicks = 3000;  // a report every 30 s

std::shared_ptr<SimEmulator> g_sim;

// The handler ignores what it receives; the call only empties the simulator's message queue. The
// mutex is taken after the dispatch, so it guards just the three link queues.
void lf_drain()
{
    SimConnect_CallDispatch(g_simConnect.load(), [](const ScRecv*, std::uint32_t, void*) {}, nullptr);
    std::lock_guard lock(g_simConnectMutex);
    g_aiClientEvents.clear();
    g_aiRemovals.clear();
    g_aiCreateRequests.clear();
}

LiveAircraft& lf_addLive(std::uint32_t hexid, const std::string& callsign, double lat, double lon, double altitude,
                         double knots, bool airborne, std::int32_t firstDue)
{
    FlightIdentity id;
    id.callsign = callsign;
    id.learnedCallsign = callsign;
    id.airline = "DLH";
    id.type = "A320";
    AircraftData data(std::move(id));
    data.hexid = hexid;
    data.category = AircraftCategory::Large;
    data.maxTurnRate = g_maxTurnRateTable.at(AircraftCategory::Large);
    data.turnRate = data.maxTurnRate;
    data.maxClimbRate = g_maxClimbRateTable.at(AircraftCategory::Large);
    data.standTaxiSpeed = g_standTaxiSpeedTable.at(AircraftCategory::Large);
    // Northbound: knots x 30 s in degrees of latitude per report.
    const double step = knots * 30.0 / 3600.0 / 60.0;
    TrackPoint first;
    first.lat = lat;
    first.lon = lon;
    first.altitude = altitude;
    first.groundSpeed = knots;
    first.airborne = airborne;
    first.trueAirspeed = knots;
    // North is given as a full turn rather than 0, matching the points, which advance in latitude
    // only.
    first.heading = g_twoPi;
    first.hasHeading = true;
    first.headingValid = true;
    first.dueTick = firstDue;
    g_liveAircraft.emplace_back(first, std::move(data), 0.0);
    LiveAircraft& a = g_liveAircraft.back();
    for (int i = 1; i < g_pointsPerAircraft; ++i) {
        TrackPoint p = first;
        p.lat = lat + i * step;
        // Position and due tick advance together: at 250 knots a report is about 0.0347 degrees
        // further north, at 12 knots about 0.0017, and each comes 3000 ticks after the last.
        p.dueTick = firstDue + i * g_reportTicks;
        a.points.push_back(p);
    }
    a.state = AircraftState::InSim;
    a.objectId = 1000 + hexid % 10000;
    a.lat = lat;
    a.lon = lon;
    a.altitude = altitude;
    a.onGround = !airborne;
    a.phase = airborne ? FlightPhase::Airborne : FlightPhase::Taxi;
    a.previousPhase = airborne ? FlightPhase::Airborne : FlightPhase::AtStand;
    a.liveryTitle = "Airbus A320 Lufthansa";
    return a;
}

// Order matters here. The resets come first so that they cannot undo the values set afterwards,
// the emulator is installed before the connection is opened, and the stands exist before the
// static aircraft that take their positions from them.
void lf_setUp()
{
    seam::resetAll();
    gf_resetSettings();
    fake::resetLiveries();
    fake::resetAirports();
    gf_resetTrafficCore();
    gf_resetSimConnectQueues();
    fake::liveries().validModels.insert("A320");
    const auto folder = std::filesystem::temp_directory_path() / "tarnwick_bench_traffic_tick";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    gf_openLog();

    g_sim = std::make_shared<SimEmulator>(SimScenario::parse(R"({"journalLimit": 64})"));
    SimEmulator::install(g_sim);
    ScHandle handle;
    SimConnect_Open(&handle, "Tarnwick_P3D", nullptr, 0, nullptr, 0);
    g_simConnect = handle;

    UserAircraftState user;
    user.lat = 50.0;
    user.lon = 8.0;
    user.altitude = 300;
    g_userAircraftCopy = user;
    g_userAircraft.set(user);
    g_userOnGround = true;
    g_frameRate = 30.0f;

    fake::setParkAirport("EDDF", LatLon{50.0, 8.0}, 364);
    for (int i = 0; i < g_static; ++i) {
        // The stands form a block of 16 by 16, with 0.0005 degrees between neighbours, running
        // south and west. Index 17 falls in row 1, column 1, at 49.9895, 7.9895. The list at the
        // end holds the number before the stand's own, so S6 gets 5; S1 has none before it and
        // gets 2.
        fake::addStand(fmt::format("S{}", i + 1), 49.99 - (i / 16) * 0.0005, 7.99 - (i % 16) * 0.0005, 1.0,
                       {i > 0 ? i : i + 2});
    }
    gf_reserveTrafficContainers();
    // First reports fall due at offsets 0, 10, 20 and so on up to 1990, one aircraft per offset.
    for (int i = 0; i < g_inFlight; ++i) {
        lf_addLive(20001 + static_cast<std::uint32_t>(i), fmt::format("AIR{}", i), 49.5 + i * 0.005, 8.5, 8000,
                   250, true, (i * 10) % g_reportTicks);
    }
    // The offsets run from 5 to 2975 in steps of 30. They end in 5 while those in flight end in 0,
    // and the 3000-tick interval keeps it so, which means no two live aircraft have reports due on
    // the same tick.
    for (int i = 0; i < g_taxiing; ++i) {
        lf_addLive(30001 + static_cast<std::uint32_t>(i), fmt::format("GND{}", i), 50.01 + i * 0.0003, 8.02, 0,
                   12, false, (i * 30 + 5) % g_reportTicks);
    }
    for (int i = 0; i < g_static; ++i) {
        // Static aircraft i stands on stand i, so g_stands must hold at least g_static entries.
        const Stand& s = g_stands[static_cast<std::size_t>(i)];
        AircraftData data(FlightIdentity{"DLH", "A320", "", "", fmt::format("STA{}*", i), "", "", "", false});
        data.hexid = static_cast<std::uint32_t>(i + 1);
        g_staticAircraft.emplace_back(std::move(data), s.number, s.lat, s.lon, s.heading, false);
        g_staticAircraft.back().state = AircraftState::InSim;
        g_staticAircraft.back().objectId = static_cast<std::uint32_t>(5000 + i);
    }
}

// The counters must be read before this runs, since it resets the traffic state. The global
// connection handle is cleared too, so lf_drain needs a new lf_setUp first.
void lf_tearDown()
{
    gf_closeLog();
    gf_resetTrafficCore();
    fake::resetAirports();
    resetSimEmulator();
    g_simConnect = ScHandle{};
    g_sim.reset();
}

void BM_TrafficTick(benchmark::State& state)
{
    lf_setUp();
    std::int64_t ticks = 0;
    std::vector<double> took;
    // Room for every sample is reserved up front, so that storing one does not reallocate in the
    // middle of the run.
    took.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        gf_trafficTick();
        // The clock is read before the sample is stored, so neither the storing nor the drain
        // below counts towards the percentile or the slowest tick.
        took.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (++ticks % 100 == 0) {
            state.PauseTiming();
            lf_drain();
            state.ResumeTiming();
        }
    }
    int inSim = 0;
    for (const auto& a : g_liveAircraft) {
        inSim += a.state == AircraftState::InSim ? 1 : 0;
    }
    state.counters["live_in_sim"] = inSim;
    std::sort(took.begin(), took.end());
    // The samples are in ascending order, so with 20,000 of them this is index 19,800, with 199
    // slower ones after it. At least one tick must have run.
    state.counters["p99_tick_us"] = took[took.size() * 99 / 100];
    state.counters["slowest_tick_us"] = took.back();
    state.counters["static"] = static_cast<double>(g_staticAircraft.size());
    lf_tearDown();
}

BENCHMARK(BM_TrafficTick)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
}  // namespace vrx

BENCHMARK_MAIN();
