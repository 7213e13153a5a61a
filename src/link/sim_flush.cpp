// The frame flush: what the traffic core queued goes to the simulator once per frame.
#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/sim_client.h"
#include "link/sim_internal.h"
#include "link/sim_queues.h"

namespace vrx {

namespace {

// Field-by-field copy into SimConnect's own struct, with no unit conversion: the angles stay in
// degrees, unlike those of AiPositionUpdate, which are radians.
ScInitPosition lf_initPosition(const AiInitPosition& p) {
  ScInitPosition s;
  s.latitude = p.lat;
  s.longitude = p.lon;
  s.altitude = p.altitude;
  s.pitch = p.pitch;
  s.bank = p.bank;
  s.heading = p.heading;
  s.onGround = p.onGround;
  s.airspeed = p.airspeed;
  return s;
}

// Needs g_simConnectMutex held by the caller, because the send buffer may change roles or be
// emptied under that lock.
void lf_sendPositions(ScHandle handle, std::uint32_t userObjectId) {
  std::vector<AiPositionUpdate>& updates = g_aiPositionBuffers.send();
  for (const AiPositionUpdate& update : updates) {
    // Ids up to and including the user's are skipped: with userObjectId 1, ids 0 and 1 are passed
    // over and 2 is sent.
    if (update.objectId <= userObjectId) continue;  // 0: no object yet
    // Only the first 64 of the struct's 72 bytes go out, so the fields ahead of objectId must keep
    // the layout of DEFINITION_AI_POSITION.
    SimConnect_SetDataOnSimObject(handle, DEFINITION_AI_POSITION, update.objectId, ScDataSetDefault, 0,
                                  AI_POSITION_BLOCK_SIZE, &update);
  }
  // Without this, a frame that comes before the next role swap would send the same updates again.
  updates.clear();
}

void lf_sendEvents(ScHandle handle, std::uint32_t userObjectId) {
  for (const AiClientEvent& event : g_aiClientEvents) {
    // An event for the user aircraft or an unknown object is never sent.
    if (event.objectId <= userObjectId) continue;
    // A flaps event is enclosed by two release calls, the second made only when the transmission
    // succeeded.
    const bool flaps = event.eventId == EVENT_FLAPS_SET;
    if (flaps) SimConnect_AIReleaseControl(handle, event.objectId, REQUEST_AI_RELEASE);
    const ScResult sent = SimConnect_TransmitClientEvent(handle, event.objectId, event.eventId, event.data,
                                                         GROUP_AI_EVENTS, ScEventFlagDefault);
    // A failed event is shown but not counted by gf_simConnectRequestFailed, and the clear below
    // drops it with the rest.
    if (scFailed(sent)) {
      gf_showStatus(fmt::format("SimConnect TransmitClientEvent: {} fails", static_cast<std::uint32_t>(event.eventId)),
                    true);
    } else if (flaps) {
      SimConnect_AIReleaseControl(handle, event.objectId, REQUEST_AI_RELEASE);
    }
  }
  g_aiClientEvents.clear();
}

}  // namespace

void lf_flushSimQueues() {
  // Held until return, so the helpers called below must not lock this non-recursive mutex again.
  std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;  // the traffic core holds it: everything waits for the next frame
  if (g_simConnectError) {
    // Only the send buffer is emptied, since the traffic tick may be writing the other one without
    // a lock.
    g_aiPositionBuffers.send().clear();
    g_aiClientEvents.clear();
    g_aiCreateRequests.clear();
    g_aiRemovals.clear();
    return;
  }
  const ScHandle handle = g_simConnect.load();
  const std::uint32_t userObjectId = g_userObjectId.load();
  // Removals go last, so positions and events already queued for an object are sent while it still
  // exists.
  lf_sendPositions(handle, userObjectId);
  lf_sendEvents(handle, userObjectId);
  for (const AiCreateRequest& request : g_aiCreateRequests) lf_createAiObject(request);
  g_aiCreateRequests.clear();
  for (const std::uint32_t objectId : g_aiRemovals) lf_removeAiObject(objectId);
  g_aiRemovals.clear();
}

void lf_createAiObject(const AiCreateRequest& request) {
  const ScHandle handle = g_simConnect.load();
  // A string_view need not end in NUL, so a copy supplies the C string.
  const std::string title(request.liveryTitle);
  const ScResult created = SimConnect_AICreateNonATCAircraft(handle, title.c_str(), request.callsign.c_str(),
                                                             lf_initPosition(request.position), REQUEST_AI_CREATE);
  if (scFailed(created)) {
    gf_logLine(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                           request.hexid, title, request.callsign));
    gf_simConnectRequestFailed();
    return;
  }
  std::uint32_t sendId = 0;
  // Must directly follow the creation call: any other SimConnect call in between would make this
  // the number of a different packet.
  if (scFailed(SimConnect_GetLastSentPacketID(handle, &sendId))) {
    gf_logWarning("GetLastSentPacketID");
    sendId = 0;
  }
  // Recorded even with sendId 0, so the creation stays listed as pending.
  g_pendingCreations.push_back({sendId, request.hexid, request.callsign});
}

void lf_removeAiObject(std::uint32_t objectId) {
  // A refused id is logged but does not count as a failed request.
  if (objectId <= g_userObjectId.load()) {
    gf_logLine(fmt::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcClockText(), objectId));
    return;
  }
  if (scFailed(SimConnect_AIRemoveObject(g_simConnect.load(), objectId, REQUEST_AI_REMOVE))) {
    gf_logLine(fmt::format("{}!Simconnect call to remove AI ac from sim failed, id {}?", gf_utcClockText(), objectId));
    gf_simConnectRequestFailed();
  }
}

// Takes g_simConnectMutex itself, so it must not be called with the lock held. The release is made
// at once, while the three freeze events wait for a later flush.
void lf_releaseAndFreezeAi(std::uint32_t objectId) {
  if (!gf_isAiObjectId(objectId)) return;
  std::lock_guard lock(g_simConnectMutex);
  SimConnect_AIReleaseControl(g_simConnect.load(), objectId, REQUEST_AI_RELEASE);
  g_aiClientEvents.push_back({objectId, EVENT_FREEZE_LATITUDE_LONGITUDE_SET, 1});
  g_aiClientEvents.push_back({objectId, EVENT_FREEZE_ALTITUDE_SET, 1});
  g_aiClientEvents.push_back({objectId, EVENT_FREEZE_ATTITUDE_SET, 1});
}

}  // namespace vrx
