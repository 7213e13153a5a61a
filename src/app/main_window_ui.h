// The main window itself: its paint, its controls and their handlers, its frame (window procedure,
// saved position) and the program entry that runs it on a real display or without one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/settings.h"
#include "platform/window.h"
#include "platform/window_host.h"

namespace vrx {

// ---------------------------------------------------------------------------------------------
// Paint (window thread)

namespace colour {
inline constexpr platform::Rgb red{255, 0, 0};
inline constexpr platform::Rgb lightBlue{153, 204, 255};
inline constexpr platform::Rgb black{0, 0, 0};
inline constexpr platform::Rgb lime{50, 205, 50};
inline constexpr platform::Rgb yellow{255, 255, 0};
inline constexpr platform::Rgb white{255, 255, 255};
inline constexpr platform::Rgb grey{160, 160, 160};
}  // namespace colour

// The maker's line at the right of the header.
inline constexpr std::string_view g_copyrightText = "(c) Tarnwick_P3D developers";
// The program's name: window title, class name and the name in the status texts.
inline constexpr std::string_view g_programName = "Tarnwick_P3D";

// Paints the whole client area from the window values, the settings and the status texts.
void lf_paintMainWindow(platform::Painter& painter);

// ---------------------------------------------------------------------------------------------
// Controls (window thread)

// Control messages of the window procedures.
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_CHAR = 0x0102;

// Creates every check box, edit control and button in their order, then repaints the control band.
void lf_createControls();
// A click on a check box or button (the control id in the low 16 bits).
void lf_onCommand(std::uintptr_t wParam);
// The follow-up of a changed parking setting.
void lf_parkingSettingChanged();

// Settings the edit handlers apply; true when the value changed.
bool procesTbInt(GuiIntParameter& object);
bool procesTbFloat(GuiFloatParameter& object);
void lf_applyInstallPath(const std::string& text);
void lf_applyBlockCallsign();
void lf_unblockCallsign();
void lf_applyDestination();
// The control's text, trimmed; at most 2047 characters.
std::string lf_editText(std::uint16_t controlId);
// Sets the control's text to the empty text without a repaint.
void gf_clearControlText(std::uint16_t controlId);

// ---------------------------------------------------------------------------------------------
// Frame and entry

// The body of a start-up thread (the program's start-up, or a test's stand-in).
using StartUpBody = void (*)();

// Exit codes of the entry besides 0 and -1 (another instance runs); each is also told on stderr.
inline constexpr int g_exitLogFailed = 2;
inline constexpr int g_exitDataFolderFailed = 3;
inline constexpr int g_exitStartUpFailed = 4;
// The run ended in a system error (the exit handler ran with SYSTEM_ERROR).
inline constexpr int g_exitSystemError = 5;

// MAIN_WINDOW_X and MAIN_WINDOW_Y from parameters.xml before the settings load; a value at a limit is
// replaced by the default and saved.
void lf_loadWindowPosition();
// After the position was saved at the end: a value at a limit goes back to the previous one, saved.
void lf_restoreWindowPosition(int previousX, int previousY);
// The main window's procedure (window thread).
void lf_mainWindowProc(const platform::WindowMessage& message);
// Installs the window on the host, creates the controls, opens the window at the saved position,
// creates the data folder, posts WM_APP+1 and runs the loop; returns the loop's code (0 when the
// window could not be opened, g_exitDataFolderFailed when the data folder could not be made).
int gf_runApplication(platform::WindowHost& host, StartUpBody startUp, const std::function<void()>& afterWork = {});
// The process entry: the single-instance guard, Log.txt, then the window on the display, or headless
// with the status line and counters on standard output when no display can be opened.
int gf_programEntry(StartUpBody startUp);

// Without a window: writes the status line and the counters to the stream when they changed since the
// last call (window thread).
void gf_reportToConsole(std::FILE* stream);

namespace seam {
// Tests: the next start-up thread fails to start as if the system refused it.
void failStartUpThreadStart(bool fail);
}  // namespace seam

}  // namespace vrx
