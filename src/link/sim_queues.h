// Queues between the traffic core and the SimConnect thread, and the requests made from other threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "link/sim_ids.h"

namespace vrx {

// Held around every SimConnect call made outside the SimConnect thread and around every access to the
// guarded queues below. Lock order: g_simResultMutex before g_simConnectMutex, never the reverse.
extern std::mutex g_simConnectMutex;
// Guards the traffic core's list of simulator results.
extern std::mutex g_simResultMutex;

// The two buffers of position updates: the traffic tick fills one (without a lock) while the SimConnect
// thread sends the other. Changing roles and everything about the send buffer needs g_simConnectMutex.
class AiPositionBuffers {
 public:
  static constexpr std::size_t RESERVED = 256;

  std::vector<AiPositionUpdate>& fill() { return buffers_[fillIndex_]; }
  std::vector<AiPositionUpdate>& send() { return buffers_[fillIndex_ ^ 1U]; }
  // The fill buffer becomes the send buffer; the former send buffer, emptied, is filled next.
  void swapRoles() {
    fillIndex_ ^= 1U;
    fill().clear();
  }
  // Empties both and gives them back their initial roles (the first is filled, the second sent).
  void reset() {
    buffers_[0].clear();
    buffers_[1].clear();
    fillIndex_ = 0;
  }
  void reserve(std::size_t n) {
    buffers_[0].reserve(n);
    buffers_[1].reserve(n);
  }
  const std::vector<AiPositionUpdate>& buffer(std::size_t i) const { return buffers_[i]; }
  std::size_t fillIndex() const { return fillIndex_; }

 private:
  std::array<std::vector<AiPositionUpdate>, 2> buffers_;
  std::size_t fillIndex_ = 0;
};

extern AiPositionBuffers g_aiPositionBuffers;         // see the class
extern std::vector<AiClientEvent> g_aiClientEvents;   // g_simConnectMutex
extern std::vector<AiCreateRequest> g_aiCreateRequests;  // g_simConnectMutex
extern std::vector<std::uint32_t> g_aiRemovals;       // g_simConnectMutex
extern std::vector<PendingCreation> g_pendingCreations;  // SimConnect thread only
extern std::vector<std::uint32_t> g_newObjectIds;     // SimConnect thread only

// Set from the third failed request on; the frame flush then discards all queued work.
extern std::atomic<bool> g_simConnectError;
// Failed simulator requests of this run.
extern std::atomic<int> g_simRequestFailures;
// The simulator major version (5 or 6) of this run.
extern std::atomic<int> g_p3dVersion;

// Stores the version, reserves the queues' room and clears g_simConnectError.
void gf_initSimConnectQueues(int p3dVersion);

// Each appends under g_simConnectMutex.
void gf_queueAiCreate(const AiCreateRequest& request);
void gf_queueAiRemove(std::uint32_t objectId);
// Seven events: nav, beacon, landing, taxi, strobes, logo, cabin.
void gf_queueAiLights(std::uint32_t objectId, const AiLights& lights);
void gf_queueNavLights(std::uint32_t objectId, std::uint32_t value);
void gf_queueCabinLights(std::uint32_t objectId, std::uint32_t value);

// Asks for the user position (unless in the error state) and returns the last block received.
UserAircraftState gf_requestUserPosition();
// Asks once for the user aircraft's title and ATC model.
void gf_requestUserTitleAndModel();
// Counts a failed request; from the third on shows the error and asks for a restart in 10 s.
void gf_simConnectRequestFailed();

// Empties every queue of this file and the failure count (the reset before a restart).
void gf_resetSimConnectQueues();

}  // namespace vrx
