// The park airport check's own state, beside the shared park airport values.
#include "airports/airports.h"
#include "traffic/traffic.h"

namespace vrx {

bool g_parkAirportChosen = false;
bool g_learnSoftAllowed = false;
std::string g_reservedStand;
LatLon g_parkAirportsSortPosition;

void gf_setAcceptTraffic(bool accept)
{
    std::lock_guard lock(g_trafficQueueMutex);
    g_acceptTraffic = accept;
}

}  // namespace vrx
