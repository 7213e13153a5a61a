#include "app/main_window.h"

#include <mutex>

namespace vrx {

namespace {
std::mutex l_windowMutex;
std::shared_ptr<platform::Window> l_window;
}  // namespace

std::shared_ptr<platform::Window> gf_mainWindow()
{
    std::lock_guard lock(l_windowMutex);
    return l_window;
}

void gf_setMainWindow(std::shared_ptr<platform::Window> window)
{
    std::lock_guard lock(l_windowMutex);
    l_window = std::move(window);
}

bool gf_postToMainWindow(std::uint32_t message)
{
    const std::shared_ptr<platform::Window> window = gf_mainWindow();
    return window && window->post({message, 0, 0});
}

}  // namespace vrx
