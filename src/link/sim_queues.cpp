/*
 * Holds the work that waits between the traffic core and the SimConnect thread, and makes the
 * user-aircraft requests directly. The gf_queue functions append under g_simConnectMutex, and the
 * frame flush later sends and empties what they left. Failed requests from either side meet in one
 * counter, which raises g_simConnectError and asks for a restart. Initialisation must come before
 * the SimConnect thread starts, because it touches vectors that belong to that thread and have no
 * lock.
 */
#include "link/sim_queues.h"

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/sim_client.h"

namespace vrx {

std::mutex g_simConnectMutex;
std::mutex g_simResultMutex;

AiPositionBuffers g_aiPositionBuffers;
std::vector<AiClientEvent> g_aiClientEvents;
std::vector<AiCreateRequest> g_aiCreateRequests;
std::vector<std::uint32_t> g_aiRemovals;
std::vector<PendingCreation> g_pendingCreations;
std::vector<std::uint32_t> g_newObjectIds;

std::atomic<bool> g_simConnectError{false};
std::atomic<int> g_simRequestFailures{0};
std::atomic<int> g_p3dVersion{5};

namespace {

constexpr std::size_t kReserved = AiPositionBuffers::RESERVED;

// The caller must hold g_simConnectMutex; locking here would deadlock the gf_queue functions,
// which already own it.
void lf_appendEvent(std::uint32_t objectId, SimEventId eventId, std::uint32_t data) {
  g_aiClientEvents.push_back({objectId, eventId, data});
}

}  // namespace

void gf_initSimConnectQueues(int p3dVersion) {
  g_p3dVersion = p3dVersion;
  {
    std::lock_guard lock(g_simConnectMutex);
    g_aiPositionBuffers.reserve(kReserved);
    g_aiCreateRequests.reserve(kReserved);
    g_aiRemovals.reserve(kReserved);
  }
  // Used by the SimConnect thread alone, which is not running yet.
  g_pendingCreations.reserve(kReserved);
  g_newObjectIds.reserve(kReserved);
  // Clears the flag but not the failure count, which gf_resetSimConnectQueues sets to 0. With an
  // old count of 3 left in place, the next single failure would raise the error again.
  g_simConnectError = false;
}

void gf_queueAiCreate(const AiCreateRequest& request) {
  std::lock_guard lock(g_simConnectMutex);
  g_aiCreateRequests.push_back(request);
}

void gf_queueAiRemove(std::uint32_t objectId) {
  std::lock_guard lock(g_simConnectMutex);
  g_aiRemovals.push_back(objectId);
}

void gf_queueAiLights(std::uint32_t objectId, const AiLights& lights) {
  // One lock for all seven events keeps a flush from sending only part of the set.
  std::lock_guard lock(g_simConnectMutex);
  lf_appendEvent(objectId, EVENT_NAV_LIGHTS_SET, lights.nav);
  lf_appendEvent(objectId, EVENT_BEACON_LIGHTS_SET, lights.beacon);
  lf_appendEvent(objectId, EVENT_LANDING_LIGHTS_SET, lights.landing);
  lf_appendEvent(objectId, EVENT_TAXI_LIGHTS_SET, lights.taxi);
  lf_appendEvent(objectId, EVENT_STROBES_SET, lights.strobes);
  lf_appendEvent(objectId, EVENT_LOGO_LIGHTS_SET, lights.logo);
  lf_appendEvent(objectId, EVENT_CABIN_LIGHTS_SET, lights.cabin);
}

void gf_queueNavLights(std::uint32_t objectId, std::uint32_t value) {
  std::lock_guard lock(g_simConnectMutex);
  lf_appendEvent(objectId, EVENT_NAV_LIGHTS_SET, value);
}

void gf_queueCabinLights(std::uint32_t objectId, std::uint32_t value) {
  std::lock_guard lock(g_simConnectMutex);
  lf_appendEvent(objectId, EVENT_CABIN_LIGHTS_SET, value);
}

void gf_resetSimConnectQueues() {
  {
    std::lock_guard lock(g_simConnectMutex);
    g_aiPositionBuffers.reset();
    g_aiCreateRequests.clear();
    g_aiRemovals.clear();
    g_aiClientEvents.clear();
  }
  // These two vectors have no lock, so the SimConnect thread must not be using them during the
  // reset.
  g_pendingCreations.clear();
  g_newObjectIds.clear();
  g_simRequestFailures = 0;
}

UserAircraftState gf_requestUserPosition() {
  if (!g_simConnectError) {
    ScResult asked;
    {
      // The lock covers only the call, so logging and failure handling do not hold up the frame
      // flush.
      std::lock_guard lock(g_simConnectMutex);
      asked = SimConnect_RequestDataOnSimObject(g_simConnect.load(), REQUEST_USER_POSITION, DEFINITION_USER_POSITION,
                                                ScObjectIdUser, ScPeriod::Once);
    }
    if (scFailed(asked)) {
      gf_logWarning("SimConnect request user ac position fails");
      gf_simConnectRequestFailed();
    }
  }
  // The reply arrives asynchronously, so this is normally the block of an earlier request, and in
  // the error state the last one stored.
  return g_userAircraft.get();
}

void gf_requestUserTitleAndModel() {
  ScResult title;
  ScResult model;
  {
    // Both requests go out before either result is checked; if both fail, they count as two
    // failures.
    std::lock_guard lock(g_simConnectMutex);
    const ScHandle handle = g_simConnect.load();
    title = SimConnect_RequestDataOnSimObject(handle, REQUEST_USER_TITLE, DEFINITION_USER_TITLE, ScObjectIdUser,
                                              ScPeriod::Once);
    model = SimConnect_RequestDataOnSimObject(handle, REQUEST_USER_ATC_MODEL, DEFINITION_USER_ATC_MODEL,
                                              ScObjectIdUser, ScPeriod::Once);
  }
  if (scFailed(title)) {
    gf_logWarning("SimConnect request user ac title fails");
    gf_simConnectRequestFailed();
  }
  if (scFailed(model)) {
    gf_logWarning("SimConnect reques user ac model fails");
    gf_simConnectRequestFailed();
  }
}

void gf_simConnectRequestFailed() {
  // The atomic increment gives each caller its own number, even when two threads fail together.
  // Failures 1 and 2 return below; 3 and later show the error and request the exit again.
  const int failures = ++g_simRequestFailures;
  if (failures < 3) return;
  gf_showStatus(fmt::format("SimConnect request error {}, see Log.txt", failures), true);
  // From here on the flush discards its queues and gf_requestUserPosition sends no more requests.
  g_simConnectError = true;
  gf_requestExit(ExitState::RESTART, 10);
}

}  // namespace vrx
