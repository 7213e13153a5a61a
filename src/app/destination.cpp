/*
 * Stores and shows a new destination and puts it first among the park airports, either at once or
 * through a request taken later by another thread. A request is a code and position under a mutex,
 * plus a flag.
 */
#include "app/destination.h"

#include <mutex>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/main_loop.h"
#include "app/status.h"
#include "foundation/settings_catalogue.h"

namespace vrx {

namespace {

std::mutex l_requestMutex;
std::string l_requestedCode;
LatLon l_requestedPosition;

void lf_storeAndShow(const std::string& code)
{
    DESTINATION.set(code);
    DESTINATION.showValue();
    gf_showStatus(fmt::format("New destination: {}", code), true);
}

}  // namespace

void gf_setDestination(const std::string& code, LatLon position)
{
    lf_storeAndShow(code);
    gf_putParkAirportFirst(code, position);
    g_rereadButton.enable(false);
}

void gf_requestDestination(const std::string& code, LatLon position)
{
    lf_storeAndShow(code);
    {
        std::lock_guard lock(l_requestMutex);
        l_requestedCode = code;
        l_requestedPosition = position;
    }
    // Raised after the pair is stored, so whoever sees the flag finds complete data.
    g_destinationRequested = true;
    g_rereadButton.enable(false);
}

bool gf_takeDestinationRequest()
{
    // The flag is cleared before the pair is read, so a request arriving meanwhile raises it again
    // for the next call.
    if (!g_destinationRequested.exchange(false)) {
        return false;
    }
    std::string code;
    LatLon position;
    {
        std::lock_guard lock(l_requestMutex);
        code = l_requestedCode;
        position = l_requestedPosition;
    }
    gf_putParkAirportFirst(code, position);
    return true;
}

}  // namespace vrx
