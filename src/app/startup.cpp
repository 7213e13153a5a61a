#include "app/startup.h"

#include "platform/platform.h"

namespace vrx {

std::atomic<bool> g_rtOnThisPc{false};
std::atomic<std::int32_t> g_userMaxLive{300};
std::atomic<std::int32_t> g_manualTrafficRadius{40};

std::filesystem::path gf_getAppDataFolder()
{
    return platform::appDataFolder();
}

}  // namespace vrx
