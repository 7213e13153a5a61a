#include "app/main_loop.h"

#include <mutex>

#include "foundation/foundation.h"

namespace vrx {

std::atomic<int> g_tickCount{0};
std::atomic<bool> g_flightNotRunning{false};
std::atomic<int> g_noFlightCountdown{g_noFlightCycles};
std::atomic<bool> g_parkingRenewalRequested{false};
std::atomic<bool> g_rereadRequested{false};
std::atomic<bool> g_flushStaticRequested{false};
std::atomic<bool> g_blockCallsignChanged{false};
std::atomic<bool> g_clearNoMatchRequested{false};
std::atomic<bool> g_parkingRenewalStarted{false};
std::atomic<int> g_navLightsRequested{-1};
std::atomic<bool> g_applyMaxLiveRequested{false};
std::atomic<bool> g_autoRangeRequested{false};
std::atomic<bool> g_destinationRequested{false};

namespace {

using namespace std::chrono_literals;

std::mutex l_ownerMutex;
int l_owners = 0;

}  // namespace

TrafficOwnerScope::TrafficOwnerScope()
{
    std::lock_guard lock(l_ownerMutex);
    ++l_owners;
}

TrafficOwnerScope::~TrafficOwnerScope()
{
    std::lock_guard lock(l_ownerMutex);
    --l_owners;
}

bool gf_waitForTrafficOwners(std::chrono::milliseconds timeout)
{
    constexpr auto step = 10ms;
    for (auto waited = 0ms;; waited += step) {
        {
            std::lock_guard lock(l_ownerMutex);
            if (l_owners == 0) {
                return true;
            }
        }
        if (waited >= timeout) {
            return false;
        }
        gf_sleepFor(step);
    }
}

void gf_resetMainLoopState()
{
    g_flightNotRunning = false;
    g_parkingRenewalRequested = false;
    g_tickCount = 0;
    g_parkingRenewalStarted = false;
    g_blockCallsignChanged = false;
    g_noFlightCountdown = g_noFlightCycles;
    g_navLightsRequested = -1;
    g_applyMaxLiveRequested = false;
    g_autoRangeRequested = false;
    g_destinationRequested = false;
}

}  // namespace vrx
