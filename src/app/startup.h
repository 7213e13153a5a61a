// What the start-up and the simulator install detection provide to the other subsystems.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace vrx {

// RealTraffic is installed on this PC.
extern std::atomic<bool> g_rtOnThisPc;

// The simulator's major version as text, "5" or "6"; throws UserErrorException 77 when neither
// the install path nor P3D_VERSION tells it.
std::string gf_getP3dVersion();

// The user's application-data folder; the empty path when the system cannot tell it.
std::filesystem::path gf_getAppDataFolder();

}  // namespace vrx
