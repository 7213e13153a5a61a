// The motion step of the traffic tick: 300 live aircraft in mixed phases (cruise, climb, approach and
// landing, taxi with corners, parked, take-off) advanced and stepped for 10,000 ticks, with the ground
// reports of the simulator and the position updates of every tick. One iteration is one tick of all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "link/link.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "support/motion_harness.h"
#include "traffic/traffic.h"

namespace {

using namespace vrx;

constexpr double kElevation = 300.0;
constexpr double kCgHeight = 8.0;
constexpr LatLon kAirport{50.0, 8.5};
constexpr int kAircraft = 300;

// The north distance comes first and the east distance second, both in metres. South and west are
// negative.
LatLon lf_offset(LatLon from, double northMetres, double eastMetres)
{
    return testing::gf_offsetMetres(from, northMetres, eastMetres);
}

// The airborne flag follows from the altitude: anything above 0 ft counts as flight. The tracks
// below therefore pass 0.0 for points on the ground, although the field itself lies at 300 ft.
TrackPoint lf_point(LatLon at, double knots, std::int32_t due, double altitude, double verticalSpeed = 0.0)
{
    TrackPoint p = testing::gf_trackPoint(at, knots, due, altitude > 0.0, altitude);
    p.verticalSpeed = verticalSpeed;
    return p;
}

enum class Kind { Cruise, Climb, Approach, Taxi, Parked, TakeOff };

// One aircraft in the simulator with the points of the next 110 s or so.
void lf_addAircraft(int index, Kind kind)
{
    // A grid of 20 columns 900 m apart and rows 700 m apart gives each aircraft its own base.
    // Index 0 starts 5000 m south and 9000 m west of the airport; index 299, in row 14 and column
    // 19, starts 4800 m north and 8100 m east.
    const double spread = (index % 20) * 900.0;
    const LatLon base = lf_offset(kAirport, (index / 20) * 700.0 - 5000.0, spread - 9000.0);
    const std::int32_t now = g_trafficTick.load();
    std::vector<TrackPoint> track;
    FlightPhase phase = FlightPhase::Taxi;
    switch (kind) {
    case Kind::Cruise:
        phase = FlightPhase::Airborne;
        // Sixteen points 800 ticks apart reach now + 12000, so the track outlasts the 10,000 ticks
        // of the run. The climb below uses the same spacing.
        for (int i = 0; i < 16; ++i) {  // a slow turn every few points
            // i / 4 is an integer division, so the bearing from the base holds for four points and
            // then jumps by 20 degrees. Point 3 lies 3000 m due north; point 4 lies 4000 m out on
            // bearing 20, about 3759 m north and 1368 m east.
            const double bend = (i / 4) * 20.0 * g_degToRad;
            track.push_back(lf_point(lf_offset(base, 1000.0 * i * std::cos(bend), 1000.0 * i * std::sin(bend)), 420.0,
                                     now + 800 * i, 30000.0));
        }
        break;
    case Kind::Climb:
        phase = FlightPhase::Airborne;
        for (int i = 0; i < 16; ++i) {
            track.push_back(
                lf_point(lf_offset(base, 500.0 * i, 0.0), 250.0, now + 800 * i, 4000.0 + 250.0 * i, 1800.0));
        }
        break;
    case Kind::Approach:
        phase = FlightPhase::Airborne;
        for (int i = 0; i < 10; ++i) {  // 3 degree descent onto the runway, then the roll-out
            // The height above the field falls from 600 ft at point 0 to 60 ft at point 9, 2700 m
            // on. The roll-out starts 300 m and 400 ticks after that, the same spacing, so the two
            // loops join without a gap.
            const double alt = kElevation + 600.0 - 60.0 * i;
            track.push_back(lf_point(lf_offset(base, 300.0 * i, 0.0), 140.0, now + 400 * i, alt, -750.0));
        }
        for (int i = 0; i < 12; ++i) {
            const double knots = std::max(15.0, 130.0 - 12.0 * i);
            // Points 9, 10 and 11 also step 40, 80 and 120 m east, which turns the aircraft off
            // the runway line. Speed has by then reached 22 knots and then the floor of 15.
            track.push_back(lf_point(lf_offset(base, 3000.0 + 150.0 * i, 40.0 * (i > 8 ? i - 8 : 0)), knots,
                                     now + 4000 + 500 * i, 0.0));
        }
        break;
    case Kind::Taxi:
        for (int i = 0; i < 14; ++i) {  // a zigzag of corners
            const double east = (i % 2 == 0 ? 0.0 : 40.0);
            track.push_back(lf_point(lf_offset(base, 45.0 * i, east), 12.0, now + 700 * i, 0.0));
        }
        break;
    case Kind::Parked: {
        phase = FlightPhase::AtStand;
        // The only point is due 60 million ticks ahead, so it cannot fall due within the run.
        TrackPoint p = lf_point(base, 0.0, now + 60'000'000, 0.0);
        p.stationary = true;
        track.push_back(p);
        break;
    }
    case Kind::TakeOff:
        for (int i = 0; i < 10; ++i) {  // the run, then the climb-out
            // Distance grows with the square of i and speed linearly, as under steady
            // acceleration: point 3 is 180 m out at 58 knots, point 9 is 1620 m out at 154 knots.
            track.push_back(lf_point(lf_offset(base, 180.0 * i * i / 9.0, 0.0), 16.0 * i + 10.0, now + 400 * i, 0.0));
        }
        for (int i = 1; i < 16; ++i) {
            track.push_back(lf_point(lf_offset(base, 1800.0 + 450.0 * i, 0.0), 170.0, now + 3600 + 500 * i,
                                     kElevation + 150.0 * i, 1800.0));
        }
        break;
    }

    FlightIdentity identity;
    identity.airline = "DLH";
    identity.type = "A320";
    identity.callsign = fmt::format("DLH{}", 100 + index);
    identity.regcode = fmt::format("D{}", 1000 + index);
    AircraftData data(std::move(identity));
    data.category = AircraftCategory::Large;
    data.hexid = 500000 + static_cast<std::uint32_t>(index);
    data.maxTurnRate = g_maxTurnRateTable.at(data.category);
    data.turnRate = data.maxTurnRate;
    data.maxClimbRate = g_maxClimbRateTable.at(data.category);
    data.standTaxiSpeed = g_standTaxiSpeedTable.at(data.category);
    // The constructor is given the first point, so the loop below appends from index 1.
    g_liveAircraft.emplace_back(track.front(), std::move(data), 1.7e9);
    LiveAircraft& a = g_liveAircraft.back();
    for (std::size_t i = 1; i < track.size(); ++i) {
        a.points.push_back(track[i]);
    }
    a.state = AircraftState::InSim;
    a.objectId = 1000 + static_cast<std::uint32_t>(index);
    a.phase = phase;
    a.onGround = !track.front().airborne;
    a.lat = track.front().lat;
    a.lon = track.front().lon;
    // Ground points carry altitude 0, so an aircraft on the ground is placed at field elevation
    // plus kCgHeight instead: 308 ft, or 8 ft above ground.
    a.altitude = a.onGround ? kElevation + kCgHeight : track.front().altitude;
    a.heightAboveGround = a.altitude - kElevation;
    a.staticCgHeight = kCgHeight;
    a.staticPitch = 0.7 * g_degToRad;
    a.departing = kind == Kind::TakeOff;
    a.approach = kind == Kind::Approach;
    a.lowLightsSet = a.approach;
    // A parked aircraft has a single point and so no first leg to take a bearing from; it faces 0.
    a.heading = track.size() > 1 ? gf_initialBearing(track[0], track[1]) : 0.0;
    if (kind == Kind::Parked) {
        a.standLat = base.lat;
        a.standLon = base.lon;
    }
}

void lf_population()
{
    testing::FakeShell::instance().reset();
    fake::resetAirports();
    fake::resetLiveries();
    gf_resetSimConnectQueues();
    gf_initSimConnectQueues(5);
    gf_resetTrafficCore();
    fake::setParkAirport("EDDF", kAirport, kElevation, "FRA");
    g_userObjectId = 1;
    g_userAircraftCopy.lat = kAirport.lat;
    g_userAircraftCopy.lon = kAirport.lon;
    g_trafficRadiusNm = 100.0;
    // This must be set before the aircraft are added, because lf_addAircraft counts its due ticks
    // from it. The benchmark also subtracts this 1000 when it reports the slowest tick.
    g_trafficTick = 1000;
    LOG.value = false;
    g_liveAircraft.reserve(512);
    const Kind mix[] = {Kind::Cruise, Kind::Cruise, Kind::Climb, Kind::Approach, Kind::Taxi,
                        Kind::Taxi,   Kind::Parked, Kind::TakeOff, Kind::Cruise, Kind::Approach};
    // The mix of ten repeats 30 times: 90 in cruise, 30 climbing, 60 on approach, 60 taxiing, 30
    // parked and 30 taking off.
    for (int i = 0; i < kAircraft; ++i) {
        lf_addAircraft(i, mix[i % std::size(mix)]);
    }
}

// The simulator's ground reports for every object within 2500 ft of the ground.
void lf_groundReports()
{
    for (const LiveAircraft& a : g_liveAircraft) {
        // The reported height never drops below kCgHeight. An aircraft at 308 ft gives 8 and is
        // flagged as on the ground; one at 900 ft gives 600 and is not; cruise at 30,000 ft is
        // skipped.
        const double height = std::max(a.altitude - kElevation, kCgHeight);
        if (a.state != AircraftState::InSim || height > 2500.0) {
            continue;
        }
        gf_handleSimResult(SimResult{static_cast<std::int32_t>(a.objectId), height <= kCgHeight + 0.01 ? 1 : 0, 0,
                                     GROUND_INFO, kElevation, height});
    }
}

// The motion part of the traffic tick's aircraft pass, through the tick's own step of an aircraft.
void lf_pass(std::vector<AiPositionUpdate>& fill)
{
    // The tick is read once, so the whole pass moves to the same moment.
    const std::int32_t n = g_trafficTick.load();
    for (LiveAircraft& a : g_liveAircraft) {
        if (a.state == AircraftState::InSim) {
            gf_moveLiveAircraft(a, n, fill);
        }
    }
}

void BM_MotionTickOf300Aircraft(benchmark::State& state)
{
    lf_population();
    std::vector<AiPositionUpdate> fill;
    fill.reserve(512);
    std::size_t updates = 0;
    std::chrono::steady_clock::duration slowest{};
    std::int32_t slowestTick = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t n = g_trafficTick.load();
        // The first iteration runs at tick 1000, a multiple of both intervals, so ground reports
        // go out before the first movement.
        if (n % (g_fastRangeRequest ? 20 : 100) == 0) {
            lf_groundReports();
        }
        fill.clear();
        lf_pass(fill);
        updates += fill.size();
        {
            const std::lock_guard lock(g_simConnectMutex);
            // Nothing in this loop sends the queued events, so they are dropped here; otherwise
            // the queue could grow over the run.
            g_aiClientEvents.clear();  // what the frame flush sends
        }
        g_trafficTick = n + 1;
        benchmark::DoNotOptimize(fill.data());
        // The measured time includes the ground reports and the queue clearing, not just the
        // movement.
        const auto took = std::chrono::steady_clock::now() - start;
        if (took > slowest) {
            slowest = took;
            slowestTick = n;
        }
    }
    int inSim = 0;
    int onGround = 0;
    for (const LiveAircraft& a : g_liveAircraft) {
        inSim += a.state == AircraftState::InSim ? 1 : 0;
        onGround += a.onGround ? 1 : 0;
    }
    state.counters["updates_per_tick"] = static_cast<double>(updates) / static_cast<double>(state.iterations());
    state.counters["in_sim_at_end"] = inSim;
    state.counters["on_ground_at_end"] = onGround;
    state.counters["slowest_tick_us"] = std::chrono::duration<double, std::micro>(slowest).count();
    state.counters["slowest_tick_index"] = slowestTick - 1000;
    g_liveAircraft.clear();
}
// The count is fixed because the tracks are laid out for about this many ticks; a longer run would
// go past their last points.
BENCHMARK(BM_MotionTickOf300Aircraft)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
