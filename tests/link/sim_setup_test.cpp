// Set-up and tear-down of the SimConnect connection: the calls, their order and the data definitions.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

using nlohmann::json;

// The largest 32-bit value, all bits set. expectedSetUp() demands it as the datumId of each data
// definition call.
constexpr std::uint32_t kNoId = 4294967295U;

// One row stands for one SimConnect_AddToDataDefinition call. Rows that share a define id build
// one definition, and SimConnect delivers its values in the order they were added, so moving a row
// changes the layout of the reply.
struct Datum {
  std::uint32_t define;
  const char* name;
  const char* unit;  // nullptr: no unit
  ScDataType type;
};

// The definitions as the simulator must receive them, in order.
const std::vector<Datum> kExpectedDefinitions = {
    {407, "TITLE", nullptr, ScDataType::StringV},
    {408, "ATC MODEL", nullptr, ScDataType::String32},
    {409, "SIM ON GROUND", "Bool", ScDataType::Int64},
    {402, "Plane Latitude", "degree", ScDataType::Float64},
    {402, "Plane Longitude", "degree", ScDataType::Float64},
    {402, "Plane Pitch degrees", "radians", ScDataType::Float64},
    {402, "Plane Bank degrees", "radians", ScDataType::Float64},
    {402, "Plane Heading degrees true", "radians", ScDataType::Float64},
    {402, "Plane Altitude", "feet", ScDataType::Float64},
    {402, "Vertical Speed", "feet per second", ScDataType::Float64},
    {402, "Airspeed True", "knots", ScDataType::Float64},
    {403, "Plane Latitude", "degree", ScDataType::Float64},
    {403, "Plane Longitude", "degree", ScDataType::Float64},
    {403, "Plane Pitch degrees", "radians", ScDataType::Float64},
    {403, "Plane Bank degrees", "radians", ScDataType::Float64},
    {403, "Plane Heading degrees true", "radians", ScDataType::Float64},
    {403, "Plane Altitude", "feet", ScDataType::Float64},
    {403, "Plane Alt Above Ground", "feet", ScDataType::Float64},
    {403, "Ground Velocity", "knots", ScDataType::Float64},
    {403, "ZULU TIME", "Seconds", ScDataType::Int64},
    {403, "ZULU DAY OF YEAR", "Number", ScDataType::Int64},
    {403, "ZULU YEAR", "Number", ScDataType::Int64},
    {403, "LIGHT STATES", "Mask", ScDataType::Int64},
    {405, "Static CG to Ground", "feet", ScDataType::Float64},
    {405, "Static Pitch", "radians", ScDataType::Float64},
    {406, "Light On States", "Mask", ScDataType::Int64},
    {404, "Plane Alt Above Ground", "feet", ScDataType::Float64},
    {404, "Ground Altitude", "feet", ScDataType::Float64},
    {404, "SIM ON GROUND", "Bool", ScDataType::Int64},
    {404, "ATC ID", nullptr, ScDataType::String32},
};

// Kept apart from kExpectedDefinitions because these calls come later in the sequence, after the
// client events have been mapped.
const std::vector<Datum> kExpectedControls = {
    {401, "SPOILERS HANDLE POSITION", "percent", ScDataType::Float64},
    {401, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", ScDataType::Float64},
    {401, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", ScDataType::Float64},
};

// One expected call: its name and the arguments it must carry.
struct Expected {
  std::string call;
  // Just the arguments that must match; expectCalls() looks up each of these keys and ignores
  // further ones in the journal.
  json args;
};

// Builds the whole sequence after SimConnect_Open as one flat list: 6 subscriptions, 30 data
// definitions, 17 mapped events, 3 control datums, 16 group entries and the group priority, 73
// calls in all. expectCalls() compares by index, so the order of the blocks here is part of the
// test.
std::vector<Expected> expectedSetUp() {
  std::vector<Expected> out;
  // Listed in call order, not by id: Frame has id 204 but is subscribed last.
  const std::vector<std::pair<int, const char*>> systemEvents = {
      {201, "Sim"}, {202, "ObjectAdded"}, {203, "ObjectRemoved"},
      {205, "PositionChanged"}, {206, "FlightLoaded"}, {204, "Frame"}};
  for (const auto& [id, name] : systemEvents) {
    out.push_back({"SimConnect_SubscribeToSystemEvent", {{"event", id}, {"name", name}}});
  }
  const auto datum = [](const Datum& d) {
    json args = {{"define", d.define}, {"datum", d.name}, {"type", static_cast<std::uint32_t>(d.type)},
                 {"epsilon", 0}, {"datumId", kNoId}};
    // A null unit has to become a JSON null, because a null character pointer cannot be turned
    // into a JSON string. The key stays present, so the journal must carry a null there too.
    args["units"] = d.unit ? json(d.unit) : json(nullptr);
    return Expected{"SimConnect_AddToDataDefinition", args};
  };
  for (const Datum& d : kExpectedDefinitions) out.push_back(datum(d));
  const std::vector<std::pair<int, const char*>> clientEvents = {
      {220, "GEAR_SET"},          {221, "ENGINE_AUTO_START"}, {222, "ENGINE_AUTO_SHUTDOWN"},
      {223, "THROTTLE_SET"},      {218, "FLAPS_SET"},         {219, "SPOILERS_SET"},
      {208, "NAV_LIGHTS_SET"},    {207, "BEACON_LIGHTS_SET"}, {211, "LANDING_LIGHTS_SET"},
      {209, "TAXI_LIGHTS_SET"},   {210, "STROBES_SET"},       {213, "LOGO_LIGHTS_SET"},
      {212, "CABIN_LIGHTS_SET"},  {214, "ALL_LIGHTS_TOGGLE"}, {215, "FREEZE_LATITUDE_LONGITUDE_SET"},
      {216, "FREEZE_ALTITUDE_SET"}, {217, "FREEZE_ATTITUDE_SET"}};
  for (const auto& [id, name] : clientEvents) {
    out.push_back({"SimConnect_MapClientEventToSimEvent", {{"event", id}, {"name", name}}});
  }
  for (const Datum& d : kExpectedControls) out.push_back(datum(d));
  // The order differs from the mapping order above, and 221 is left out: that event is mapped but
  // does not join the group.
  for (int id : {208, 207, 211, 209, 210, 213, 212, 214, 218, 219, 220, 222, 223, 215, 216, 217}) {
    out.push_back({"SimConnect_AddClientEventToNotificationGroup", {{"group", 301}, {"event", id}}});
  }
  out.push_back({"SimConnect_SetNotificationGroupPriority", {{"group", 301}, {"priority", 1}}});
  return out;
}

// Every expected argument is present with its value (the journal may carry more).
void expectCalls(const std::vector<Call>& actual, const std::vector<Expected>& expected) {
  // A wrong count ends the comparison here, before the loop could index past the shorter list.
  // ASSERT leaves just this function; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "call " << i << " " << expected[i].call << " " << expected[i].args.dump());
    EXPECT_EQ(actual[i].name, expected[i].call);
    for (const auto& [key, value] : expected[i].args.items()) {
      // The key must be known to exist before the next line, since reading a missing key from a
      // const JSON object is undefined.
      ASSERT_TRUE(actual[i].args.contains(key)) << key;
      EXPECT_EQ(actual[i].args[key], value) << key;
    }
  }
}

class SimSetupTest : public SimLinkTest {};

TEST_F(SimSetupTest, SetUpMakesEveryCallInOrderAndTheSimulatorAcceptsThem) {
  connect();
  std::vector<Call> setUp = calls();
  ASSERT_FALSE(setUp.empty());
  // The opening call is checked by itself and then erased, so that index 0 of the rest lines up
  // with index 0 of expectedSetUp().
  EXPECT_EQ(setUp.front().name, "SimConnect_Open");
  EXPECT_EQ(setUp.front().args["name"], "Tarnwick_P3D");
  setUp.erase(setUp.begin());
  expectCalls(setUp, expectedSetUp());
  // A call can return success and still be rejected by the simulator afterwards through an
  // exception, so both results are checked for each call.
  for (const Call& c : setUp) {
    EXPECT_TRUE(c.ok) << c.name << " " << c.args.dump();
    EXPECT_EQ(c.exception, ScException::None) << c.name << " " << c.args.dump();
  }
  // expectCalls() compared just group and event for these calls; the maskable flag and the absence
  // of event 221 are checked here.
  const auto groupCalls = calls("SimConnect_AddClientEventToNotificationGroup");
  for (const Call& c : groupCalls) {
    EXPECT_EQ(c.args["maskable"], true);
    EXPECT_NE(c.args["event"], 221) << "ENGINE_AUTO_START is never in the group";
  }
}

// Event 221 is mapped but not in the notification group, so this shows that sending it does not
// depend on membership. An aircraft is created first, because the event needs a live object id,
// which comes from the creation result.
TEST_F(SimSetupTest, EngineAutoStartIsTransmittedLikeAnyClientEvent) {
  connect(R"({"user": {"latitude": 50.0, "longitude": 8.5}, "installedTitles": ["Test Livery"]})");
  gf_queueAiCreate(makeCreate("ENG1", "Test Livery", 20001));
  frame();
  requestInRange();
  const auto results = takeResults();
  ASSERT_EQ(results.size(), 1U);
  const auto objectId = static_cast<std::uint32_t>(results[0].objectId);
  {
    // The event queue is shared under this mutex; the block releases it before frame() processes
    // the queue.
    std::lock_guard lock(g_simConnectMutex);
    g_aiClientEvents.push_back({objectId, EVENT_ENGINE_AUTO_START, 1});
  }
  frame();
  const auto object = sim->object(objectId);
  ASSERT_TRUE(object.has_value());
  ASSERT_FALSE(object->events.empty());
  EXPECT_EQ(object->events.back().name, "ENGINE_AUTO_START");
  EXPECT_TRUE(object->enginesRunning);
  const auto transmits = calls("SimConnect_TransmitClientEvent");
  ASSERT_FALSE(transmits.empty());
  // The transmit names group 301 although the event was not added to that group.
  EXPECT_EQ(transmits.back().args["event"], 221);
  EXPECT_EQ(transmits.back().args["group"], 301);
  EXPECT_EQ(transmits.back().exception, ScException::None);
}

struct CloseCase {
  const char* name;
  bool exitUnderWay;
  bool closeRefused;
};

class SimCloseTest : public SimLinkTest, public ::testing::WithParamInterface<CloseCase> {};

// Runs one close per case and compares the calls it adds to the journal, the state left behind,
// the log and the exit request.
TEST_P(SimCloseTest, CloseClearsDefinitionsUnsubscribesAndEndsTheRunUnlessAnExitIsUnderWay) {
  const CloseCase& c = GetParam();
  connect();
  // Set by hand so that the later check for false proves that closing cleared it.
  g_simConnected = true;
  if (c.closeRefused) sim->refuseNextCall("SimConnect_Close");
  // The flag is a global, so it is raised just around the close and lowered again before the
  // checks.
  g_exitRequested = c.exitUnderWay;
  // Marks the end of the set-up calls; calls({}, before) then returns what the close added.
  const std::size_t before = journalSize();
  lf_closeSimConnect();
  g_exitRequested = false;

  std::vector<Expected> expected;
  // The clearing order is fixed too and is neither numeric nor the order of definition: 401 is
  // cleared between 403 and 404.
  for (int define : {407, 408, 409, 402, 403, 401, 404, 405, 406}) {
    expected.push_back({"SimConnect_ClearDataDefinition", {{"define", define}}});
  }
  for (int event = 201; event <= 206; ++event) {
    expected.push_back({"SimConnect_UnsubscribeFromSystemEvent", {{"event", event}}});
  }
  // An empty object means that no argument is compared, just the name of the call.
  expected.push_back({"SimConnect_Close", json::object()});
  const auto made = calls({}, before);
  expectCalls(made, expected);
  // Skips the last call, SimConnect_Close, which is refused in one case. Writing i + 1 < size()
  // also avoids the unsigned wrap of size() - 1 on an empty list.
  for (std::size_t i = 0; i + 1 < made.size(); ++i) EXPECT_EQ(made[i].exception, ScException::None) << i;

  // The flag and the handle must be cleared even when the simulator refuses the close.
  EXPECT_FALSE(g_simConnected);
  EXPECT_FALSE(handle());
  EXPECT_EQ(logHas("===> SimConnect close failed!"), c.closeRefused);
  const auto lines = logLines();
  // Compares the end of the line, so whatever precedes the message does not matter.
  const bool stopLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.ends_with(" Flight Simulator no longer connected, Tarnwick_P3D will stop ...");
  });
  EXPECT_EQ(stopLine, !c.exitUnderWay);
  if (c.exitUnderWay) {
    EXPECT_TRUE(exits().empty());
  } else {
    EXPECT_EQ(exits(), (std::vector<testing::ExitRequest>{{ExitState::SIM_WAS_CLOSED, 0}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimCloseTest,
                         ::testing::Values(CloseCase{"EndsTheRun", false, false},
                                           CloseCase{"ExitUnderWay", true, false},
                                           CloseCase{"CloseRefused", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills several pieces of run state first, so that the reset has something to clear: user object
// id, a removal, a light event and the failure counter.
TEST_F(SimSetupTest, ResetClosesAConnectionStillHeldAndForgetsTheRun) {
  connect();
  receiveUserPosition();
  // Without this guard the later comparison with the initial id would also pass if no position had
  // ever arrived.
  ASSERT_NE(g_userObjectId.load(), INITIAL_USER_OBJECT_ID);
  gf_queueAiRemove(500);
  gf_queueNavLights(500, 1);
  g_simRequestFailures = 2;
  gf_resetSimConnectState();
  EXPECT_FALSE(handle());
  EXPECT_EQ(sim->connectionCount(), 0U);
  EXPECT_EQ(g_userObjectId.load(), INITIAL_USER_OBJECT_ID);
  EXPECT_EQ(g_simRequestFailures.load(), 0);
  EXPECT_EQ(g_p3dVersion.load(), 5);
  EXPECT_TRUE(g_aiRemovals.empty());
  EXPECT_TRUE(g_aiClientEvents.empty());
  EXPECT_EQ(g_userAircraft.get().lat, 0.0);
  EXPECT_TRUE(g_simClientState.userTitle.empty());
}

}  // namespace
}  // namespace vrx::linktest
