#include "traffic/tick.h"

namespace vrx {

std::vector<LiveAircraft> g_liveAircraft;
std::vector<AircraftRecord> g_staticAircraft;
std::deque<TrafficRecord> g_trafficQueue;
std::mutex g_trafficQueueMutex;
bool g_acceptTraffic = false;
std::vector<std::uint32_t> g_requestedHexids;
std::deque<AiCreateRequest> g_liveCreationQueue;
std::deque<AiCreateRequest> g_staticCreationQueue;
std::deque<std::uint32_t> g_removalQueue;
std::vector<std::string> g_removedGhosts;
std::deque<std::uint32_t> g_twinCheckHexids;
std::atomic<std::int32_t> g_trafficTick{0};
bool g_fastRangeRequest = false;

}  // namespace vrx
