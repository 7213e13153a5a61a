// The destination airport typed in by the user.
#pragma once

#include <string>

#include "foundation/geodesy.h"

namespace vrx {

// DESTINATION := code (saved and shown); "New destination: {}" shown and logged; the airport becomes the
// first park airport; the "Re-read" button is disabled while a destination is set. Start-up thread.
void gf_setDestination(const std::string& code, LatLon position);

// The same from the window thread: the park airports list is changed by the main loop, which takes
// the request with gf_takeDestinationRequest.
void gf_requestDestination(const std::string& code, LatLon position);
// Start-up thread: puts a requested destination first in the park airports list; false when none was asked.
bool gf_takeDestinationRequest();

}  // namespace vrx
