// Fixture of the SimConnect-side tests: a stepped emulated simulator, a connection set up by the
// program's own code, the log and the results posted to the traffic core.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "link/psx_server.h"
#include "link/sim_internal.h"
#include "platform/sim_emulator.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx::linktest {

using vrx::testing::FakeShell;

// Every line of Log.txt, without line ends.
inline std::vector<std::string> logLines() {
  std::ifstream in("Log.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline bool logHas(const std::string& line) {
  const auto lines = logLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline int logCount(const std::string& line) {
  const auto lines = logLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The calls of one name in the simulator's journal, with their arguments parsed.
struct Call {
  std::string name;
  nlohmann::json args;
  bool ok = true;
  ScException exception = ScException::None;
};

// A user aircraft position in the no-position box and one well outside it.
inline constexpr double kUserLat = 50.0;
inline constexpr double kUserLon = 8.5;

class SimLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeShell::instance().reset();
    fake::resetAirports();
    fake::resetLiveries();
    resetSimEmulator();
    gf_resetSimConnectState();
    g_simConnectError = false;
    g_simRequestFailures = 0;
    g_rtProfessional = false;
    g_simSecondTick = false;
    g_simUtcTime = 0;
    g_frameRate = 0.0F;
    g_simConnected = false;
    g_flightRunningShown = false;
    g_userModelKnown = true;
    g_simulatorText = std::string();
    g_userAircraftTitle = std::string();
    g_userStand = std::string();
    SIM_INSTALL_PATH.value = std::string("D:\\Lockheed Martin\\Prepar3D v5");
    P3D_VERSION.value = 5;
    {
      std::lock_guard lock(g_simResultMutex);
      g_simResults.clear();
    }
    gf_initSimConnectQueues(5);
    gf_openLog();
  }

  void TearDown() override {
    gf_closeLog();
    gf_resetSimConnectState();
    resetSimEmulator();
    seam::resetAll();
  }

  // Installs a simulator of the scenario (stepped) without connecting.
  void install(const std::string& scenarioJson = "{}") {
    sim = std::make_shared<SimEmulator>(SimScenario::parse(scenarioJson));
    SimEmulator::install(sim);
  }

  // Installs the scenario, connects, sets up and handles the open message.
  void connect(const std::string& scenarioJson = R"({"user": {"latitude": 50.0, "longitude": 8.5}})") {
    install(scenarioJson);
    ScHandle handle;
    ASSERT_TRUE(scSucceeded(SimConnect_Open(&handle, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0)));
    g_simConnect = handle;
    connectionId = handle.id;
    g_simClientState.lastMessage = gf_steadyNow();
    lf_setUpSimConnect(handle);
    ASSERT_TRUE(lf_dispatchRound(handle));
  }

  ScHandle handle() const { return g_simConnect.load(); }

  // One simulator frame, then one dispatch round; returns what the round returned.
  bool frame(std::uint64_t frames = 1) {
    bool alive = true;
    for (std::uint64_t i = 0; i < frames && alive; ++i) {
      sim->stepFrames(1);
      alive = lf_dispatchRound(handle());
    }
    return alive;
  }

  // Asks for the user position and handles the reply.
  void receiveUserPosition() {
    gf_requestUserPosition();
    frame();
  }

  // The range request of the traffic core, answered in the next frame.
  void requestInRange(std::uint32_t radiusMetres = 100000) {
    {
      std::lock_guard lock(g_simConnectMutex);
      ASSERT_TRUE(scSucceeded(SimConnect_RequestDataOnSimObjectType(handle(), REQUEST_AI_IN_RANGE,
                                                                    DEFINITION_AI_IN_RANGE, radiusMetres,
                                                                    ScSimObjectType::Aircraft)));
    }
    frame();
  }

  // Results posted since the last call.
  std::vector<SimResult> takeResults() {
    std::lock_guard lock(g_simResultMutex);
    std::vector<SimResult> out;
    out.swap(g_simResults);
    return out;
  }

  // The journal's calls of this program's connection (all when name is empty), from `from` on.
  std::vector<Call> calls(const std::string& name = {}, std::size_t from = 0) const {
    std::vector<Call> out;
    const auto journal = sim->journal();
    std::uint64_t connection = connectionId;
    if (connection == 0) {  // opened by the SimConnect thread: its last successful open
      for (const SimJournalEntry& e : journal) {
        if (e.call == "SimConnect_Open" && e.ok && e.args.find(SIM_CLIENT_NAME) != std::string::npos) {
          connection = e.connection;
        }
      }
    }
    for (std::size_t i = from; i < journal.size(); ++i) {
      const SimJournalEntry& e = journal[i];
      if (e.connection != connection) continue;
      if (!name.empty() && e.call != name) continue;
      out.push_back({std::string(e.call), nlohmann::json::parse(e.args), e.ok, e.exception});
    }
    return out;
  }
  std::size_t journalSize() const { return sim->journal().size(); }

  std::vector<testing::ExitRequest> exits() const { return FakeShell::instance().exitRequests(); }
  std::vector<testing::StatusEvent> statuses() const { return FakeShell::instance().statusEvents(); }

  std::shared_ptr<SimEmulator> sim;
  std::uint64_t connectionId = 0;
};

// A creation request at the given place; the title must stay alive while the request is queued.
inline AiCreateRequest makeCreate(const std::string& callsign, std::string_view title, std::uint32_t hexid,
                                  double lat = kUserLat + 0.01, double lon = kUserLon, double altitude = 0,
                                  bool onGround = true) {
  AiCreateRequest r;
  r.position.lat = lat;
  r.position.lon = lon;
  r.position.altitude = altitude;
  r.position.onGround = onGround ? 1U : 0U;
  r.callsign = callsign;
  r.liveryTitle = title;
  r.hexid = hexid;
  return r;
}

}  // namespace vrx::linktest
