#include "platform/window_host.h"

namespace vrx::platform {

// The Windows build has no FLTK and no Win32 back end of the facade yet: no display host can be
// opened, so the program runs on the headless host.
std::unique_ptr<WindowHost> makeFltkHost()
{
    return nullptr;
}

}  // namespace vrx::platform
