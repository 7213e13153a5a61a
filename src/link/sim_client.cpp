#include "link/sim_client.h"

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

bool gf_inNoPositionBox(double lat, double lon) {
  return lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05;
}

std::int64_t gf_zuluToUnixSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondOfDay) {
  // Days from 1970-01-01 to 1 January of the year, by the Gregorian calendar.
  const auto leapsBefore = [](std::int64_t y) { return y / 4 - y / 100 + y / 400; };
  const std::int64_t y = year - 1;
  const std::int64_t days = 365 * (year - 1970) + (leapsBefore(y) - leapsBefore(1969));
  return (days + dayOfYear - 1) * 86400 + secondOfDay;
}

}  // namespace vrx
