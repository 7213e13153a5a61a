// The frame flush with 300 position updates and 300 client events, against the emulated simulator.
// Budget: 2 % of a 60 fps frame, 333 microseconds.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/sim_internal.h"
#include "platform/sim_emulator.h"
#include "traffic/traffic.h"

namespace {

using namespace vrx;

constexpr std::size_t kAircraft = 300;
const std::string kTitle = "Bench Livery";

// A connected simulator with kAircraft AI objects created and matched by the program's own code.
class FlushWorld {
 public:
  FlushWorld() {
    sim_ = std::make_shared<SimEmulator>(SimScenario::parse(R"({
      "user": {"latitude": 50.0, "longitude": 8.5},
      "installedTitles": ["Bench Livery"],
      "journalLimit": 1000
    })"));
    SimEmulator::install(sim_);
    gf_initSimConnectQueues(5);
    ScHandle handle;
    if (scFailed(SimConnect_Open(&handle, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0))) return;
    g_simConnect = handle;
    lf_setUpSimConnect(handle);
    lf_dispatchRound(handle);
    gf_requestUserPosition();
    step();
    for (std::size_t i = 0; i < kAircraft; ++i) {
      AiCreateRequest r;
      r.position.lat = 50.0 + 0.001 * static_cast<double>(i % 20);
      r.position.lon = 8.5 + 0.001 * static_cast<double>(i / 20);
      r.position.onGround = 1;
      r.callsign = fmt::format("BEN{:03}", i);
      r.liveryTitle = kTitle;
      r.hexid = static_cast<std::uint32_t>(20000 + i);
      gf_queueAiCreate(r);
    }
    step();
    {
      std::lock_guard lock(g_simConnectMutex);
      SimConnect_RequestDataOnSimObjectType(handle, REQUEST_AI_IN_RANGE, DEFINITION_AI_IN_RANGE, 100000,
                                            ScSimObjectType::Aircraft);
    }
    step();
    step();  // the freeze events
    std::lock_guard lock(g_simResultMutex);
    for (const SimResult& r : g_simResults) {
      if (r.kind == AI_CREATED_LIVE) ids_.push_back(static_cast<std::uint32_t>(r.objectId));
    }
    g_simResults.clear();
  }
  ~FlushWorld() { resetSimEmulator(); }

  bool ready() const { return ids_.size() == kAircraft; }

  // What one traffic tick hands over: one update and one event per aircraft.
  void queueOneTick(std::uint32_t tick) {
    for (const std::uint32_t id : ids_) {
      AiPositionUpdate u;
      u.lat = 50.0 + 1e-7 * tick;
      u.lon = 8.5;
      u.heading = 1.0;
      u.altitude = 400;
      u.trueAirspeed = 20;
      u.objectId = id;
      g_aiPositionBuffers.fill().push_back(u);
    }
    std::lock_guard lock(g_simConnectMutex);
    g_aiPositionBuffers.swapRoles();
    for (const std::uint32_t id : ids_) g_aiClientEvents.push_back({id, EVENT_THROTTLE_SET, tick % 16384});
  }

 private:
  void step() {
    sim_->stepFrames(1);
    lf_dispatchRound(g_simConnect.load());
  }

  std::shared_ptr<SimEmulator> sim_;
  std::vector<std::uint32_t> ids_;
};

void BM_FrameFlush(benchmark::State& state) {
  FlushWorld world;
  if (!world.ready()) {
    state.SkipWithError("the AI objects could not be created");
    return;
  }
  std::uint32_t tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.queueOneTick(++tick);
    state.ResumeTiming();
    lf_flushSimQueues();
  }
  state.counters["updates"] = static_cast<double>(kAircraft);
  state.counters["events"] = static_cast<double>(kAircraft);
}

// Each flush adds 300 client events to the emulator's per-object record, so the run is kept short.
BENCHMARK(BM_FrameFlush)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
