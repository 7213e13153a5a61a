// The FLTK host of the main window (makeDisplayHost in platform/window_host.h).
#pragma once

namespace vrx::platform {

// An X display can be opened (DISPLAY names one that answers).
bool fltkDisplayAvailable();

}  // namespace vrx::platform
