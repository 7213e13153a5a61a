/*
 * Runs the simulator connection on one thread: it opens the link, registers data definitions and
 * events, then pumps messages about once a millisecond. Each round lets SimConnect call
 * lf_dispatch, whose handlers fill the atomics and the aircraft slot defined here, from which
 * other threads read. Errors raised in a handler wait in g_simClientState until the round rethrows
 * them outside the library call. A lost link ends the loop, closes the connection and requests the
 * program's exit. Before a restart, gf_resetSimConnectState puts the shared values back, once this
 * thread has ended.
 */
#include "link/sim_client.h"

#include <array>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/sim_internal.h"
#include "link/sim_queues.h"

namespace vrx {

std::atomic<ScHandle> g_simConnect{};
UserAircraftSlot g_userAircraft;
UserAircraftState g_userAircraftCopy;
std::atomic<std::uint32_t> g_userObjectId{INITIAL_USER_OBJECT_ID};
std::atomic<double> g_userHalfWingSpan{0.0};
std::atomic<bool> g_userOnGround{false};
std::atomic<bool> g_userPositionKnown{false};
std::atomic<bool> g_flightRunning{false};
std::atomic<bool> g_simSecondTick{false};
std::atomic<float> g_frameRate{0.0F};
std::atomic<std::int64_t> g_simUtcTime{0};
std::atomic<std::int32_t> g_userCategory{0};

// Both bounds are inclusive, so (0, 0) counts as no position, while latitude 0.001 or a negative
// coordinate counts as a real one.
bool gf_inNoPositionBox(double lat, double lon) {
  return lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05;
}

// Example: year 2024, day 1, second 0 gives 365 * 54 + (490 - 477) = 19723 days, hence 1704067200
// seconds.
std::int64_t gf_zuluToUnixSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondOfDay) {
  // Days from 1970-01-01 to 1 January of the year, by the Gregorian calendar.
  const auto leapsBefore = [](std::int64_t y) { return y / 4 - y / 100 + y / 400; };
  // Leap days are counted up to the year before, because a leap day of the year itself is already
  // contained in dayOfYear.
  const std::int64_t y = year - 1;
  const std::int64_t days = 365 * (year - 1970) + (leapsBefore(y) - leapsBefore(1969));
  // The day of the year starts at 1, so 1 January must add no day.
  return (days + dayOfYear - 1) * 86400 + secondOfDay;
}

// The comparison is strict, so the user's own aircraft is excluded. Before the first position
// reply the limit is 2, which rules out ids 0 to 2.
bool gf_isAiObjectId(std::uint32_t objectId) { return objectId > g_userObjectId.load(); }

namespace {

// EVENT_FRAME is more than information: lf_onFrame flushes the outgoing queues on it.
constexpr std::array<SimEventId, 6> kSubscriptions = {EVENT_SIM, EVENT_OBJECT_ADDED, EVENT_OBJECT_REMOVED,
                                                      EVENT_POSITION_CHANGED, EVENT_FLIGHT_LOADED, EVENT_FRAME};

// Rows with the same definition become consecutive fields of one reply. Their order and types must
// therefore match the block struct into which the handlers copy the reply; moving a row without
// changing the struct shifts the values silently.
struct DatumSpec {
  SimDefinitionId definition;
  const char* name;
  const char* unit;  // nullptr: no unit
  ScDataType type;
};

constexpr ScDataType kF64 = ScDataType::Float64;
constexpr ScDataType kI64 = ScDataType::Int64;

// Every datum of the definitions before the client events, in the order they are added.
constexpr DatumSpec kDefinitions[] = {
    {DEFINITION_USER_TITLE, "TITLE", nullptr, ScDataType::StringV},
    {DEFINITION_USER_ATC_MODEL, "ATC MODEL", nullptr, ScDataType::String32},
    {DEFINITION_USER_ON_GROUND, "SIM ON GROUND", "Bool", kI64},
    {DEFINITION_AI_POSITION, "Plane Latitude", "degree", kF64},
    {DEFINITION_AI_POSITION, "Plane Longitude", "degree", kF64},
    {DEFINITION_AI_POSITION, "Plane Pitch degrees", "radians", kF64},
    {DEFINITION_AI_POSITION, "Plane Bank degrees", "radians", kF64},
    {DEFINITION_AI_POSITION, "Plane Heading degrees true", "radians", kF64},
    {DEFINITION_AI_POSITION, "Plane Altitude", "feet", kF64},
    {DEFINITION_AI_POSITION, "Vertical Speed", "feet per second", kF64},
    {DEFINITION_AI_POSITION, "Airspeed True", "knots", kF64},
    {DEFINITION_USER_POSITION, "Plane Latitude", "degree", kF64},
    {DEFINITION_USER_POSITION, "Plane Longitude", "degree", kF64},
    {DEFINITION_USER_POSITION, "Plane Pitch degrees", "radians", kF64},
    {DEFINITION_USER_POSITION, "Plane Bank degrees", "radians", kF64},
    {DEFINITION_USER_POSITION, "Plane Heading degrees true", "radians", kF64},
    {DEFINITION_USER_POSITION, "Plane Altitude", "feet", kF64},
    {DEFINITION_USER_POSITION, "Plane Alt Above Ground", "feet", kF64},
    {DEFINITION_USER_POSITION, "Ground Velocity", "knots", kF64},
    {DEFINITION_USER_POSITION, "ZULU TIME", "Seconds", kI64},
    {DEFINITION_USER_POSITION, "ZULU DAY OF YEAR", "Number", kI64},
    {DEFINITION_USER_POSITION, "ZULU YEAR", "Number", kI64},
    {DEFINITION_USER_POSITION, "LIGHT STATES", "Mask", kI64},
    {DEFINITION_AI_STATIC_CG, "Static CG to Ground", "feet", kF64},
    {DEFINITION_AI_STATIC_CG, "Static Pitch", "radians", kF64},
    {DEFINITION_AI_LIGHTS, "Light On States", "Mask", kI64},
    {DEFINITION_AI_IN_RANGE, "Plane Alt Above Ground", "feet", kF64},
    {DEFINITION_AI_IN_RANGE, "Ground Altitude", "feet", kF64},
    {DEFINITION_AI_IN_RANGE, "SIM ON GROUND", "Bool", kI64},
    {DEFINITION_AI_IN_RANGE, "ATC ID", nullptr, ScDataType::String32},
};

// Data set through this definition must hold three doubles in this order: spoilers, throttle 1,
// throttle 2.
constexpr DatumSpec kControls[] = {
    {DEFINITION_AI_CONTROLS, "SPOILERS HANDLE POSITION", "percent", kF64},
    {DEFINITION_AI_CONTROLS, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", kF64},
    {DEFINITION_AI_CONTROLS, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", kF64},
};

constexpr SimEventId kMappedEvents[] = {
    EVENT_GEAR_SET,         EVENT_ENGINE_AUTO_START,  EVENT_ENGINE_AUTO_SHUTDOWN, EVENT_THROTTLE_SET,
    EVENT_FLAPS_SET,        EVENT_SPOILERS_SET,       EVENT_NAV_LIGHTS_SET,       EVENT_BEACON_LIGHTS_SET,
    EVENT_LANDING_LIGHTS_SET, EVENT_TAXI_LIGHTS_SET,  EVENT_STROBES_SET,          EVENT_LOGO_LIGHTS_SET,
    EVENT_CABIN_LIGHTS_SET, EVENT_ALL_LIGHTS_TOGGLE,  EVENT_FREEZE_LATITUDE_LONGITUDE_SET,
    EVENT_FREEZE_ALTITUDE_SET, EVENT_FREEZE_ATTITUDE_SET,
};

// Each event here also stands in kMappedEvents, which is worked through first, so the group
// receives ids that are already mapped.
constexpr SimEventId kGroupEvents[] = {
    EVENT_NAV_LIGHTS_SET, EVENT_BEACON_LIGHTS_SET, EVENT_LANDING_LIGHTS_SET, EVENT_TAXI_LIGHTS_SET,
    EVENT_STROBES_SET,    EVENT_LOGO_LIGHTS_SET,   EVENT_CABIN_LIGHTS_SET,   EVENT_ALL_LIGHTS_TOGGLE,
    EVENT_FLAPS_SET,      EVENT_SPOILERS_SET,      EVENT_GEAR_SET,           EVENT_ENGINE_AUTO_SHUTDOWN,
    EVENT_THROTTLE_SET,   EVENT_FREEZE_LATITUDE_LONGITUDE_SET, EVENT_FREEZE_ALTITUDE_SET,
    EVENT_FREEZE_ATTITUDE_SET,
};

// The order in which the connection's definitions are cleared.
constexpr SimDefinitionId kClearOrder[] = {
    DEFINITION_USER_TITLE,  DEFINITION_USER_ATC_MODEL, DEFINITION_USER_ON_GROUND,
    DEFINITION_AI_POSITION, DEFINITION_USER_POSITION,  DEFINITION_AI_CONTROLS,
    DEFINITION_AI_IN_RANGE, DEFINITION_AI_STATIC_CG,   DEFINITION_AI_LIGHTS,
};

// An epsilon of 0 makes any change count as a change. ScUnused gives no datum id, so fields are
// told apart by the order of the calls alone.
void lf_addData(ScHandle handle, const DatumSpec& datum) {
  SimConnect_AddToDataDefinition(handle, datum.definition, datum.name, datum.unit, datum.type, 0.0F, ScUnused);
}

// Sleeps about a second, waking early when the thread is to stop.
void lf_retryPause(const std::stop_token& stop) {
  // Ten slices of 100 ms: a stop request is noticed after about a tenth of a second instead of a
  // whole one.
  for (int i = 0; i < 10 && !stop.stop_requested(); ++i) gf_sleepFor(std::chrono::milliseconds(100));
}

// The watch over a new connection starts afresh.
void lf_beginConnection() {
  // These fields outlive a connection. Without a fresh lastMessage, for instance, the silence
  // would be measured from before this connection was opened.
  SimClientState& client = g_simClientState;
  client.connectionLost = false;
  client.handlerException = nullptr;
  client.failedDispatches = 0;
  client.probeSent = false;
  client.lastMessage = gf_steadyNow();
}

// Checked before each attempt to open; once connected, the inner loop of SimClient watches the
// stop token and the result of the dispatch round.
bool lf_keepRunning(const std::stop_token& stop) {
  return !g_exitRequested && !g_userClosed && !stop.stop_requested();
}

}  // namespace

// The results of these calls are not looked at here. SimConnect reports a rejected request later
// as an exception message, which reaches lf_onException.
void lf_setUpSimConnect(ScHandle handle) {
  for (const SimEventId event : kSubscriptions) {
    // The temporary string supplies a terminated C string and lives until the call has returned.
    SimConnect_SubscribeToSystemEvent(handle, event, std::string(gf_simEventName(event)).c_str());
  }
  for (const DatumSpec& datum : kDefinitions) lf_addData(handle, datum);
  for (const SimEventId event : kMappedEvents) {
    SimConnect_MapClientEventToSimEvent(handle, event, std::string(gf_simEventName(event)).c_str());
  }
  for (const DatumSpec& datum : kControls) lf_addData(handle, datum);
  for (const SimEventId event : kGroupEvents) {
    SimConnect_AddClientEventToNotificationGroup(handle, GROUP_AI_EVENTS, event, true);
  }
  SimConnect_SetNotificationGroupPriority(handle, GROUP_AI_EVENTS, ScGroupPriorityHighest);
}

// Returns false when the link counts as lost and throws what a handler raised. The stored
// exception is looked at first, so an error wins over a quit in the same batch.
bool lf_dispatchRound(ScHandle handle) {
  SimClientState& client = g_simClientState;
  // The library calls lf_dispatch on this thread before it returns, so g_simClientState needs no
  // lock between the two.
  const ScResult dispatched = SimConnect_CallDispatch(handle, lf_dispatch, nullptr);
  if (client.handlerException) {
    // The slot is emptied before the rethrow, because lf_dispatch ignores messages as long as an
    // exception is stored.
    const std::exception_ptr raised = std::exchange(client.handlerException, nullptr);
    std::rethrow_exception(raised);
  }
  if (client.connectionLost) return false;
  // Counts failures in a row; a single successful dispatch sets the count back to 0.
  client.failedDispatches = scFailed(dispatched) ? client.failedDispatches + 1 : 0;
  if (client.failedDispatches >= SIM_GONE_AFTER_FAILED_DISPATCHES) {
    gf_logWarning("SimConnect dispatch keeps failing");
    return false;
  }
  // While no flight runs (loading, menus) the simulator may be silent for long; it is not watched then.
  if (!g_flightRunning) {
    // Moving the clock along keeps time spent in menus from counting as silence once a flight
    // starts.
    client.lastMessage = gf_steadyNow();
    client.probeSent = false;
    return true;
  }
  // Silence has two stages: after SIM_PROBE_AFTER one small request is sent, and after
  // SIM_GONE_AFTER the link is given up. A message arriving in between resets both through
  // lf_dispatch.
  const auto silence = gf_steadyNow() - client.lastMessage;
  if (silence >= SIM_GONE_AFTER) {
    gf_logWarning("Simulator does not answer any more");
    return false;
  }
  if (silence >= SIM_PROBE_AFTER && !client.probeSent) {
    client.probeSent = true;
    // The reply needs no handler of its own: lf_onSimObjectData ignores this request id, and the
    // arrival alone proves that the simulator answers.
    SimConnect_RequestDataOnSimObject(handle, REQUEST_LINK_PROBE, DEFINITION_USER_ON_GROUND, ScObjectIdUser,
                                      ScPeriod::Once);
  }
  return true;
}

namespace {
// Shows an error text from a catch handler; a failure to show it is never raised.
void lf_showErrorQuietly(const char* text) noexcept {
  // Swallowing the failure lets SimClient go on to its closing steps; an exception leaving this
  // noexcept function would end the program.
  try {
    gf_showError(text);
  } catch (...) {
  }
}
}  // namespace

// The connection is closed here after a lost link or an unexpected exception. A stop request or a
// UserErrorException leaves the handle open, and gf_resetSimConnectState closes one that is still
// held.
void SimClient(std::stop_token stop) {
  const WorkerScope worker;
  bool first = true;
  bool closeConnection = false;
  std::string libraryProblem;
  try {
    while (lf_keepRunning(stop)) {
      if (first) {
        first = false;
        gf_showStatus("Waiting for Prepar3Dv" + gf_getP3dVersion() + " ...", true);
        gf_requestRepaint(WindowBand::Information);
      }
      ScHandle handle;
      if (scFailed(SimConnect_Open(&handle, SIM_CLIENT_NAME, nullptr, 0, nullptr, 0))) {
        // A client library that cannot be used is told once, then waited for like the simulator.
        std::string problem = scClientLibraryProblem();
        if (!problem.empty() && problem != libraryProblem) {
          gf_showStatus(problem, true);
          gf_requestRepaint(WindowBand::Information);
        }
        // An empty text is stored too, so a problem that goes away and comes back is shown again.
        libraryProblem = std::move(problem);
        lf_retryPause(stop);
        continue;
      }
      // Published before the set-up, so that lf_closeSimConnect finds the handle even when a later
      // step throws.
      g_simConnect = handle;
      lf_beginConnection();
      lf_setUpSimConnect(handle);
      bool connected = true;
      while (connected && !stop.stop_requested()) {
        connected = lf_dispatchRound(handle);
        // The pause counts from the end of the round, so a slow round is not made up for by a
        // burst of quick ones.
        gf_sleepUntil(gf_steadyNow() + std::chrono::milliseconds(1));
      }
      if (!connected) {
        closeConnection = true;
        break;
      }
    }
  } catch (const UserErrorException& e) {
    lf_showErrorQuietly(e.what());
  } catch (const std::exception& e) {
    lf_showErrorQuietly(e.what());
    closeConnection = true;
  } catch (...) {
    lf_showErrorQuietly("Exception in SimClient");
    closeConnection = true;
  }
  // Outside the handlers and once: the exit request it makes may fail too.
  if (closeConnection) {
    g_flightRunning = false;
    lf_closeSimConnect();
  }
  try {
    // Works after the connection is closed, because it uses the last position stored in
    // g_userAircraft.
    lf_storeUserStand();
  } catch (...) {
    gf_logWarning("SimClient: the user's stand could not be stored");
  }
}

// Called outside the try blocks of SimClient, where an escaping exception would terminate the
// program.
void lf_closeSimConnect() noexcept {
  try {
    g_simConnected = false;
    gf_requestRepaint(WindowBand::Information);
    // Taking the handle and clearing it is one atomic step, so a later call or the reset finds
    // none and does not close it twice.
    const ScHandle handle = g_simConnect.exchange(ScHandle{});
    if (handle) {
      for (const SimDefinitionId definition : kClearOrder) SimConnect_ClearDataDefinition(handle, definition);
      // Counts through the enumerators, so the system events from EVENT_SIM to EVENT_FLIGHT_LOADED
      // need consecutive values.
      for (std::uint32_t event = EVENT_SIM; event <= EVENT_FLIGHT_LOADED; ++event) {
        SimConnect_UnsubscribeFromSystemEvent(handle, event);
      }
      if (scFailed(SimConnect_Close(handle))) gf_logWarning("SimConnect close failed!");
    }
    // A run that is already ending keeps the exit state it was given.
    if (!g_exitRequested) {
      gf_logLine(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_utcClockText(),
                             SIM_CLIENT_NAME));
      gf_requestExit(ExitState::SIM_WAS_CLOSED, 0);
    }
  } catch (const std::exception& e) {
    // The exit handler could not be started: the program cannot stop itself, the user must close it.
    try {
      gf_showError(fmt::format("SimClient could not end the run: {}", e.what()));
    } catch (...) {
    }
  } catch (...) {
  }
}

// Remembers where the user is parked. It does nothing unless the position is known, the aircraft
// is nearly still (at most 2 knots) and a stand is found there.
void lf_storeUserStand() {
  // Reads the last reply itself: the main loop's copy belongs to the start-up thread.
  const UserAircraftState user = g_userAircraft.get();
  if (!g_userPositionKnown || user.groundSpeed > 2.0) return;
  const std::string stand = gf_nearestStandName(LatLon{user.lat, user.lon});
  if (stand.empty()) return;
  {
    // The start-up thread changes the park airport values under this mutex.
    std::lock_guard lock(g_parkAirportMutex);
    if (g_parkAirports.empty()) return;
    const ParkAirport& first = g_parkAirports.front();
    // The stand is stored when the first park airport is the current one and its stand differs,
    // which spares writing the same value again.
    if (first.icao != g_parkAirportIcao || first.stand == stand) return;
  }
  // The inner block has ended, so g_parkAirportMutex is no longer held during this call.
  gf_storeReservedStandOfParkAirport(stand);
}

// The SimConnect thread must have ended: g_simClientState has no lock, and assigning it during a
// dispatch would be a data race.
void gf_resetSimConnectState() {
  const ScHandle handle = g_simConnect.exchange(ScHandle{});
  if (handle) SimConnect_Close(handle);
  g_p3dVersion = P3D_VERSION.value.load();
  g_userPositionKnown = false;
  g_userOnGround = false;
  g_flightRunning = false;
  g_userObjectId = INITIAL_USER_OBJECT_ID;
  gf_resetSimConnectQueues();
  g_userAircraft.set(UserAircraftState{});
  g_userHalfWingSpan = 0.0;
  g_userCategory = 0;
  // Also drops the previous position, stand and title, which lf_beginConnection leaves alone, so
  // the next run is not compared with the old one.
  g_simClientState = SimClientState{};
}

}  // namespace vrx
