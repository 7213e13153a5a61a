#include "app/destination.h"

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/status.h"
#include "foundation/settings_catalogue.h"

namespace vrx {

void gf_setDestination(const std::string& code, LatLon position)
{
    DESTINATION.set(code);
    DESTINATION.showValue();
    gf_showStatus(fmt::format("New destination: {}", code), true);
    gf_putParkAirportFirst(code, position);
    g_rereadButton.enable(false);
}

}  // namespace vrx
