#include "app/exit.h"

#include <cstdint>
#include <map>

namespace vrx {

std::atomic<bool> g_exitRequested{false};
std::atomic<bool> g_userClosed{false};
std::atomic<int> g_workerCount{0};
std::atomic<ExitState> g_exitState{ExitState::NOT_YET_SET};
std::atomic<bool> g_isRestart{false};

namespace {
std::atomic<seam::ExitRunner> l_exitRunner{nullptr};
}  // namespace

const std::string& gf_exitStateText(ExitState state)
{
    static const std::map<std::int32_t, std::string> texts{
        {static_cast<std::int32_t>(ExitState::NOT_YET_SET), "NOT_YET_SET"},
        {static_cast<std::int32_t>(ExitState::SIM_WAS_CLOSED), "SIM WAS CLOSED"},
        {static_cast<std::int32_t>(ExitState::RESTART), "RESTART"},
        {static_cast<std::int32_t>(ExitState::RESTART_IPP), "RESTART_IPP"},
        {static_cast<std::int32_t>(ExitState::USER_CLOSED_SIM), "USER CLOSED SIM"},
        {static_cast<std::int32_t>(ExitState::SYSTEM_ERROR), "SYSTEM ERROR"},
    };
    static const std::string unknown = "?";
    const auto found = texts.find(static_cast<std::int32_t>(state));
    return found == texts.end() ? unknown : found->second;
}

namespace seam {
void setExitRunner(ExitRunner runner)
{
    l_exitRunner = runner;
}

ExitRunner exitRunner()
{
    return l_exitRunner.load();
}
}  // namespace seam

}  // namespace vrx
