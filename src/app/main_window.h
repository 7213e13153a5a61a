// The one main window of the program, reached by every thread through the window facade.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window.h"

namespace vrx {

// The main window; null while none exists (before its creation and in tests without a window).
std::shared_ptr<platform::Window> gf_mainWindow();
// Installs the main window (null removes it). The window thread's creation does this once.
void gf_setMainWindow(std::shared_ptr<platform::Window> window);
// Posts a private message to the main window; false when no window exists or it is closed.
bool gf_postToMainWindow(std::uint32_t message);

}  // namespace vrx
