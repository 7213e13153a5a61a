#include "app/startup.h"

#include "platform/platform.h"

namespace vrx {

namespace {
// Here rather than with the start-up thread, so that resetting the seam links none of the services
// the start-up calls.
std::atomic<seam::MainPhaseRunner> l_mainPhaseRunner{nullptr};
}  // namespace

std::atomic<bool> g_rtOnThisPc{false};
std::atomic<std::int32_t> g_userMaxLive{300};
std::atomic<std::int32_t> g_manualTrafficRadius{40};

std::filesystem::path gf_getAppDataFolder()
{
    return platform::appDataFolder();
}

namespace seam {
void setMainPhaseRunner(MainPhaseRunner runner) { l_mainPhaseRunner = runner; }
MainPhaseRunner mainPhaseRunner() { return l_mainPhaseRunner.load(); }
}  // namespace seam

}  // namespace vrx
