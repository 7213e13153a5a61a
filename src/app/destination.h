// The destination airport typed in by the user.
#pragma once

#include <string>

#include "foundation/geodesy.h"

namespace vrx {

// DESTINATION := code (saved and shown); "New destination: {}" shown and logged; the airport becomes the
// first park airport; the "Re-read" button is disabled while a destination is set.
void gf_setDestination(const std::string& code, LatLon position);

}  // namespace vrx
