// Inner parts of the SimConnect side of the link, shared by its source files and its tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "link/sim_ids.h"
#include "platform/platform.h"

namespace vrx {

inline constexpr const char* SIM_CLIENT_NAME = "Tarnwick_P3D";

// Asked only after a long silence of the simulator, to learn whether it still answers.
inline constexpr std::uint32_t REQUEST_LINK_PROBE = 111;
// Silence before the probe, and silence after which the simulator counts as gone; watched only while
// the simulator runs a flight (it sends a frame event every frame then).
inline constexpr std::chrono::seconds SIM_PROBE_AFTER{15};
inline constexpr std::chrono::seconds SIM_GONE_AFTER{60};
// Dispatch calls failing in a row before the connection counts as broken (about a second).
inline constexpr int SIM_GONE_AFTER_FAILED_DISPATCHES = 1000;

// What the SimConnect thread keeps between messages; used on that thread only.
struct SimClientState {
  double previousLat = 0;  // starts in the no-position box
  double previousLon = 0;
  std::string userTitle;   // at most 48 characters
  std::string lastStand;
  int frameCount = 0;
  bool connectionLost = false;  // quit message or a connection that stopped answering
  std::exception_ptr handlerException;  // raised inside a handler, rethrown after the dispatch call
  std::chrono::steady_clock::time_point lastMessage{};
  bool probeSent = false;
  int failedDispatches = 0;
};
extern SimClientState g_simClientState;

// Subscriptions, data definitions, client events and the notification group, in the simulator's order.
void lf_setUpSimConnect(ScHandle handle);
// The dispatch callback.
void lf_dispatch(const ScRecv* message, std::uint32_t size, void* context);
// One dispatch call with its checks: rethrows an exception of a handler; false once the connection is
// gone (quit message, dispatch failing, or no answer for SIM_GONE_AFTER).
bool lf_dispatchRound(ScHandle handle);
// Tears the connection down and, unless an exit is under way, ends the run. Never raises: an exit
// request that fails is shown as an error.
void lf_closeSimConnect() noexcept;
// Remembers the user's stand at the park airport.
void lf_storeUserStand();

// The frame flush and what it sends.
void lf_flushSimQueues();
void lf_createAiObject(const AiCreateRequest& request);
void lf_removeAiObject(std::uint32_t objectId);
// Releases a new AI object from the simulator's control and queues its three freeze events.
void lf_releaseAndFreezeAi(std::uint32_t objectId);

}  // namespace vrx
