// Static parking at a park airport of 500 stands with 20 learned options each: one calculation, and
// one 20-minute renewal with the static aircraft of a calculation in the simulator. Both run inside
// one 10 ms traffic tick of the start-up thread, so each must stay well below 10 ms. The livery
// services are the test fakes; Log.txt is open, as in a run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace {

using namespace vrx;

constexpr int kStands = 500;
constexpr int kOptionsPerStand = 20;
constexpr WeekSlot kNow{3, 24};

const char* const kAirlines[] = {"KLM", "DLH", "BAW", "EZY", "AFR", "TRA", "RYR", "UAE"};
const char* const kTypes[] = {"B738", "A320", "A319", "B77W", "E190", "A333"};

// 500 stands on a grid 50 m apart (neighbours overlap), each with 20 options spread over the week.
void lf_buildAirport()
{
    g_stands.clear();
    std::mt19937 random(7);
    const LatLon origin{52.3, 4.76};
    for (int i = 0; i < kStands; ++i) {
        // gf_destinationPoint takes feet, hence the division by 0.3048. The stands form 20 rows of
        // 25: i = 60 gives row 2, column 10, which is 100 m (328 ft) north and 500 m (1,640 ft)
        // east of the origin.
        const LatLon row = gf_destinationPoint(origin, 0.0, (i / 25) * 50.0 / 0.3048);
        const LatLon p = gf_destinationPoint(row, g_pi / 2.0, (i % 25) * 50.0 / 0.3048);
        std::vector<StandOption> options;
        for (int k = 0; k < kOptionsPerStand; ++k) {
            StandOption o;
            o.airline = kAirlines[random() % std::size(kAirlines)];
            o.type = kTypes[random() % std::size(kTypes)];
            // The 10,000 options share 3,000 registrations, so one aircraft turns up at several
            // stands: PH0000 is the first option of the stands i = 0, 150, 300 and 450.
            o.registration = fmt::format("PH{:04}", (i * kOptionsPerStand + k) % 3000);
            o.callsign = fmt::format("{}{}", o.airline, 100 + (i * 7 + k) % 900);
            if (k % 3 == 0) {
                o.coupledCallsign = fmt::format("{}{}", o.airline, 1000 + i + k);
            }
            o.day = static_cast<std::int32_t>(1 + random() % 7);
            const int start = static_cast<int>(random() % 44);
            // The limit is drawn anew at each test, giving one to four half hours; the latest
            // possible is 43 + 3 = 46.
            for (int h = start; h < start + 1 + static_cast<int>(random() % 4); ++h) {
                o.halfHours.set(static_cast<std::size_t>(h));
            }
            o.soft = k % 5 == 4;
            o.learned = true;
            o.id = k + 1;
            options.push_back(std::move(o));
        }
        g_stands.emplace_back(fmt::format("S{}", i + 1), std::move(options), StandPosition{p.lat, p.lon, 0.0}, 30.0,
                              false, false, false);
    }
    // These follow the loop because both need the complete list of stands.
    lf_numberStands();
    lf_computeAdjacentStands();
}

void lf_setUp()
{
    seam::resetAll();
    gf_resetSettings();
    fake::resetLiveries();
    fake::liveries().addLivery("", "", "Any Livery");
    testing::FakeShell::instance().reset();
    gf_resetTrafficCore();
    gf_resetStaticParking();
    g_currentSlot = kNow;
    MAX_FIT.value = 47;
    parking_percentage.value = 30;
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = "EHAM";
    }
    std::filesystem::create_directories("bench_work");
    // lf_tearDown leaves this folder again; without that, the next set-up would create bench_work
    // inside bench_work.
    std::filesystem::current_path("bench_work");
    gf_openLog();
    lf_buildAirport();
}

void lf_tearDown()
{
    gf_closeLog();
    std::filesystem::current_path("..");
    gf_resetTrafficCore();
    seam::resetAll();
}

void BM_StaticParkingCalculation(benchmark::State& state)
{
    lf_setUp();
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from the ids 1, 2, 3 and so on that lf_buildAirport gave, restored
        // outside the timing.
        for (Stand& stand : g_stands) {
            std::int32_t id = 1;
            for (StandOption& o : stand.options) {
                o.id = id++;
            }
        }
        state.ResumeTiming();
        lf_calculateStaticParking();
        benchmark::DoNotOptimize(g_toBeAdded.data());
    }
    state.counters["found"] = static_cast<double>(g_toBeAdded.size());
    lf_tearDown();
}
BENCHMARK(BM_StaticParkingCalculation)->Unit(benchmark::kMicrosecond);

void BM_StaticParkingRenewal(benchmark::State& state)
{
    lf_setUp();
    lf_calculateStaticParking();
    // Room for 512 records, more than there are stands, so the vector does not move its records
    // while the loop below adds up to that many.
    g_staticAircraft.reserve(512);
    // Works through the whole result of the calculation; the loop ends only if the calls empty
    // g_toBeAdded.
    while (!g_toBeAdded.empty()) {
        gf_createNextStaticAircraft();
    }
    // The records are marked by hand as being in the simulator, each with an object id of its own
    // from 1000 up.
    std::uint32_t objectId = 1000;
    for (AircraftRecord& a : g_staticAircraft) {
        a.state = AircraftState::InSim;
        a.objectId = objectId++;
    }
    // Each pass gets this copy back, so it does not start from the list the pass before it left.
    const std::vector<AircraftRecord> inSim = g_staticAircraft;
    // Half an hour later, as at a renewal.
    g_currentSlot = gf_slotBefore(kNow, -1);
    for (auto _ : state) {
        state.PauseTiming();
        g_staticAircraft = inSim;
        g_removalQueue.clear();
        state.ResumeTiming();
        gf_adjustStaticParking();
        benchmark::DoNotOptimize(g_toBeAdded.data());
    }
    // The first counter is the number of aircraft before the renewal; the other two show what the
    // last pass left.
    state.counters["static"] = static_cast<double>(inSim.size());
    state.counters["stayers"] = static_cast<double>(g_stayers.size());
    state.counters["added"] = static_cast<double>(g_toBeAdded.size());
    lf_tearDown();
}
BENCHMARK(BM_StaticParkingRenewal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
