// The Win32 host of the main window (makeDisplayHost in platform/window_host.h, Windows build only).
#pragma once

#include "platform/window_host.h"

namespace vrx::platform {

// The host's top-level window as an HWND, for tests that drive the real controls; nullptr before
// open() and for a host of another kind.
void* win32WindowHandle(const WindowHost& host);

// The face and pixel height of the font that the host paints and measures texts with.
struct Win32Font {
    std::string face;  // UTF-8
    int pixelHeight = 0;
};
Win32Font win32PaintFont(const WindowHost& host);

}  // namespace vrx::platform
