// The park airport check's own state, beside the shared park airport values.
#include "airports/airports.h"

namespace vrx {

bool g_parkAirportChosen = false;
bool g_learnSoftAllowed = false;
std::string g_reservedStand;
LatLon g_parkAirportsSortPosition;

}  // namespace vrx
