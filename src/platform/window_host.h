// The window thread's side of the main window: a host creates the top-level window over the facade's
// state table, runs the loop that hands posted messages, clicks and keys to the program's window
// procedures, paints, and ends when asked. Three hosts: FLTK on Linux's display, Win32 on Windows, and
// a headless one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace vrx::platform {

// What the host hands to the program, always on the window thread.
struct WindowEvents {
    // The main window's procedure: posted messages, WM_COMMAND of a click (wParam: the control id),
    // WM_CLOSE of the close box.
    std::function<void(const WindowMessage&)> message;
    // A control's own procedure: WM_CHAR with 13 when Enter is pressed in an edit box (its text is in
    // the state table by then).
    std::function<void(std::uint16_t controlId, const WindowMessage&)> control;
    // After each round of work (headless: where the program reports what changed).
    std::function<void()> afterWork;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

class WindowHost {
public:
    virtual ~WindowHost();
    // The facade that every thread writes.
    virtual const std::shared_ptr<Window>& window() const = 0;
    // Creates and shows the top-level window with the title at (x, y); false when it cannot.
    virtual bool open(const std::string& title, int x, int y) = 0;
    // Runs the window thread's loop until quit(); returns quit's code.
    virtual int run(const WindowEvents& events) = 0;
    // Window thread: ends run() once the current round of work is done.
    virtual void quit(int code) = 0;
    // The window's top-left corner on the screen.
    virtual ScreenPoint position() const = 0;
    // Window thread: paints the whole window now and waits until the display has drawn it (benchmarks).
    virtual void repaintNow() = 0;
    // Window thread: the width in pixels of the UTF-8 text in the font the painter draws with.
    virtual int textWidth(std::string_view text) const = 0;
    // Window thread: the control as the toolkit shows it (the widget's text, mark and enabled state;
    // headless: the table's).
    virtual std::optional<ControlState> shownControl(std::uint16_t id) const = 0;
};

// A host without a display; a close request while it runs (CloseRequests) counts as the close box.
std::unique_ptr<WindowHost> makeHeadlessHost();
// The host of the system's own windows: FLTK on the X display of DISPLAY on Linux, Win32 on Windows;
// nullptr when no window can be shown (no X display; wine without a display driver).
std::unique_ptr<WindowHost> makeDisplayHost();

}  // namespace vrx::platform
