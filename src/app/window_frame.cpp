// The frame of the main window: the saved position, the window procedure with its private messages,
// the close box, and the run of the window thread from the window's creation to the end of its loop.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "app/controls.h"
#include "app/downloads.h"
#include "app/exit.h"
#include "app/main_window.h"
#include "app/main_window_ui.h"
#include "app/startup.h"
#include "app/status.h"
#include "foundation/foundation.h"
#include "foundation/parameters_file.h"
#include "foundation/settings_catalogue.h"
#include "platform/platform.h"

namespace vrx {

namespace {

// The one window's host and start-up body while gf_runApplication runs (window thread only).
platform::WindowHost* l_host = nullptr;
StartUpBody l_startUp = nullptr;
std::atomic<bool> l_failThreadStart{false};

// A position at a limit comes from an extreme value; it is replaced by the given one and saved.
void lf_replaceLimit(IntParameter& setting, int replacement)
{
    const std::int32_t value = setting.value.load();
    if (value == setting.minValue || value == setting.maxValue) {
        setting.setClamped(replacement);
        setting.save();
    }
}

void lf_startStartUpThread()
{
    try {
        if (l_failThreadStart.load()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        // Detached at once: a restart never waits for an earlier start-up thread.
        std::thread(l_startUp).detach();
    } catch (const std::system_error& error) {
        const std::string text = fmt::format("The start-up thread could not be started: {}", error.what());
        std::fprintf(stderr, "%s: %s\n", std::string(g_programName).c_str(), text.c_str());
        gf_logString(text);
        gf_closeLog();
        l_host->quit(g_exitStartUpFailed);
    }
}

void lf_endOfProgram()
{
    const int previousX = MAIN_WINDOW_X.value.load();
    const int previousY = MAIN_WINDOW_Y.value.load();
    const platform::ScreenPoint position = l_host->position();
    MAIN_WINDOW_X.setClamped(position.x);
    MAIN_WINDOW_X.save();
    MAIN_WINDOW_Y.setClamped(position.y);
    MAIN_WINDOW_Y.save();
    lf_restoreWindowPosition(previousX, previousY);
    gf_closeLog();
    // A script can tell a run that ended in a system error from a clean close.
    l_host->quit(g_exitState.load() == ExitState::SYSTEM_ERROR ? g_exitSystemError : 0);
}

}  // namespace

void lf_loadWindowPosition()
{
    pugi::xml_document document;
    if (!document.load_file(gf_parametersFile().c_str())) {
        return;
    }
    MAIN_WINDOW_X.read(document, false);
    MAIN_WINDOW_Y.read(document, false);
    lf_replaceLimit(MAIN_WINDOW_X, MAIN_WINDOW_X.clamp(MAIN_WINDOW_X.defaultValue));
    lf_replaceLimit(MAIN_WINDOW_Y, MAIN_WINDOW_Y.clamp(MAIN_WINDOW_Y.defaultValue));
}

void lf_restoreWindowPosition(int previousX, int previousY)
{
    lf_replaceLimit(MAIN_WINDOW_X, MAIN_WINDOW_X.clamp(previousX));
    lf_replaceLimit(MAIN_WINDOW_Y, MAIN_WINDOW_Y.clamp(previousY));
}

void lf_mainWindowProc(const platform::WindowMessage& message)
{
    switch (message.message) {
    case WM_CREATE:
        lf_createControls();
        break;
    case platform::WM_CLOSE:
        // Only a request: the window stays until the exit handler posts WM_APP+2.
        gf_showStatus(fmt::format("Close window button clicked, closing {} ...", g_programName), false);
        gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
        break;
    case WM_COMMAND:
        lf_onCommand(message.wParam);
        break;
    case platform::WM_APP_START_UP:
        lf_startStartUpThread();
        break;
    case platform::WM_APP_END:
        lf_endOfProgram();
        break;
    default:
        break;
    }
}

int gf_runApplication(platform::WindowHost& host, StartUpBody startUp, const std::function<void()>& afterWork)
{
    l_host = &host;
    l_startUp = startUp;
    const std::shared_ptr<platform::Window>& window = host.window();
    gf_setMainWindow(window);
    window->setPaintHandler([](platform::Painter& painter, const platform::Rect&) { lf_paintMainWindow(painter); });

    lf_loadWindowPosition();
    lf_mainWindowProc({WM_CREATE, 0, 0});
    if (!host.open(std::string(g_programName), MAIN_WINDOW_X.value.load(), MAIN_WINDOW_Y.value.load())) {
        gf_logString("initInstance failed");
        gf_setMainWindow(nullptr);
        l_host = nullptr;
        return 0;
    }

    std::error_code error;
    const bool exists = std::filesystem::exists(g_dataFolder, error);
    if (!error && !exists) {
        std::filesystem::create_directories(g_dataFolder, error);
    }
    if (error) {
        const std::string text =
            fmt::format("The data folder {} could not be created: {}", g_dataFolder.string(), error.message());
        std::fprintf(stderr, "%s: %s\n", std::string(g_programName).c_str(), text.c_str());
        gf_logString(text);
        gf_closeLog();
        gf_setMainWindow(nullptr);
        l_host = nullptr;
        return g_exitDataFolderFailed;
    }

    window->post({platform::WM_APP_START_UP, 0, 0});
    platform::WindowEvents events;
    events.message = &lf_mainWindowProc;
    events.control = [](std::uint16_t id, const platform::WindowMessage& message) {
        gf_sendToControl(id, message.message, message.wParam, message.lParam);
    };
    events.afterWork = afterWork;
    const int code = host.run(events);
    // A download a detached thread is still inside leaves no temporary file behind.
    gf_removeTransferLeftovers();
    // Late requests of other threads find no window from now on.
    window->close();
    gf_setMainWindow(nullptr);
    l_host = nullptr;
    return code;
}

namespace seam {
void failStartUpThreadStart(bool fail)
{
    l_failThreadStart = fail;
}
}  // namespace seam

}  // namespace vrx
