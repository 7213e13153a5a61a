// The SimConnect thread and the user aircraft values it keeps for the other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "link/sim_ids.h"
#include "platform/platform.h"

namespace vrx {

// The last UserAircraftState received, read and written whole under a lock of its own.
class UserAircraftSlot {
 public:
  UserAircraftState get() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void set(const UserAircraftState& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
  }

 private:
  mutable std::mutex mutex_;
  UserAircraftState state_;
};

// Object ids at or below it are never treated as AI objects.
inline constexpr std::uint32_t INITIAL_USER_OBJECT_ID = 2;

// The connection; no connection before the first open and after a restart.
extern std::atomic<ScHandle> g_simConnect;

extern UserAircraftSlot g_userAircraft;                // the last user-position reply
extern UserAircraftState g_userAircraftCopy;           // the main loop's copy (start-up thread only)
extern std::atomic<std::uint32_t> g_userObjectId;      // 2 until the first user-position reply
extern std::atomic<double> g_userHalfWingSpan;         // nautical miles; 0 while not known
extern std::atomic<bool> g_userOnGround;
extern std::atomic<bool> g_userPositionKnown;
extern std::atomic<bool> g_flightRunning;
extern std::atomic<bool> g_simSecondTick;
extern std::atomic<float> g_frameRate;
extern std::atomic<std::int64_t> g_simUtcTime;         // seconds since 1970-01-01 UTC
extern std::atomic<std::int32_t> g_userCategory;       // AircraftCategory of the user's model

// True for an AI object: an id greater than the user's object id. Nothing is ever sent to another id.
bool gf_isAiObjectId(std::uint32_t objectId);

// Body of the SimConnect thread: connects (retrying every second), sets up and dispatches every
// millisecond until stopped; ends the run when the simulator goes away.
void SimClient(std::stop_token stop);

// The reset before a restart, once the SimConnect thread has ended: closes a connection still held,
// empties every queue and the user data kept here, and takes the simulator version from P3D_VERSION.
void gf_resetSimConnectState();

// The no-position box (latitude 0..0.0009, longitude 0..0.05): a position not yet received.
bool gf_inNoPositionBox(double lat, double lon);

// UTC seconds since 1970-01-01 of a zulu year, day of the year (1 = 1 January) and second of the day.
std::int64_t gf_zuluToUnixSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondOfDay);

}  // namespace vrx
