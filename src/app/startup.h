// What the start-up and the simulator install detection provide to the other subsystems.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vrx {

// RealTraffic is installed on this PC.
extern std::atomic<bool> g_rtOnThisPc;
// MAX_LIVE and LATERAL_RANGE as loaded from parameters.xml at this start-up (a learned stand file may
// override the settings; these copies keep the user's own values). The radius is also the manual one
// kept while AUTO_RANGE is on and restored when it is switched off.
extern std::atomic<std::int32_t> g_userMaxLive;          // 300 until the first start-up
extern std::atomic<std::int32_t> g_manualTrafficRadius;  // 40 until the first start-up

// The start-up thread's body: prepares the run, then runs the main phase. Every exception goes to the
// central reporter; g_workerCount counts the thread meanwhile.
void lf_startUpTRWK();

namespace seam {
// Tests of the start-up: runs instead of the main phase (nullptr: the real one).
using MainPhaseRunner = void (*)();
void setMainPhaseRunner(MainPhaseRunner runner);
MainPhaseRunner mainPhaseRunner();
}  // namespace seam

// The simulator's major version as text, "5" or "6"; throws UserErrorException 77 when neither
// the install path nor P3D_VERSION tells it.
std::string gf_getP3dVersion();

// The user's application-data folder; the empty path when the system cannot tell it.
std::filesystem::path gf_getAppDataFolder();

}  // namespace vrx
