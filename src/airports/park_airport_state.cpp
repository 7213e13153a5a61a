// The park airport's shared state: its codes, position and elevation, and whether its stand file
// is loaded. Written on the start-up thread under g_parkAirportMutex; read by the traffic reader.
#include "airports/airports.h"
#include "traffic/traffic.h"

namespace vrx {

std::string g_parkAirportIcao;
std::string g_parkAirportIata;
LatLon g_parkAirportPosition;
double g_parkAirportElevation = 0.0;
std::atomic<bool> g_parkAirportLoaded{false};
std::mutex g_parkAirportMutex;

ParkAirportSnapshot gf_parkAirportSnapshot()
{
    std::lock_guard lock(g_parkAirportMutex);
    return {!g_parkAirportIcao.empty(), g_parkAirportPosition, g_parkAirportElevation};
}

// The traffic reader drops traffic lines instead of queueing them while this is false.
void gf_setAcceptTraffic(bool accept)
{
    std::lock_guard lock(g_trafficQueueMutex);
    g_acceptTraffic = accept;
}

}  // namespace vrx
