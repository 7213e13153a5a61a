// What the settings objects need of the main window's controls. A control is addressed by its
// 16-bit id; handles are opaque to everything outside the window code.
#pragma once

#include <cstdint>
#include <string_view>

namespace vrx {

struct WindowObject;
struct InstanceObject;
using WindowHandle = WindowObject*;
using InstanceHandle = InstanceObject*;
// A control's window procedure (window, message, wParam, lParam) -> result.
using WindowProcedure = std::intptr_t (*)(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t);

enum class ControlKind {
    CheckBox,      // "button", child | visible | check box
    PushButton,    // "button", child | visible | default push button
    Edit,          // "Edit", child | visible | border
};

struct ControlCreation {
    ControlKind kind;
    WindowHandle parent;
    InstanceHandle instance;
    std::uint16_t controlId;
    std::string_view caption;
    int x;
    int y;
    int width;
    int height;
    bool enabled;
};

// Creates a child control of the main window; an empty handle when it could not be created.
WindowHandle gf_createControl(const ControlCreation& creation);
// Replaces the window procedure of a control and returns the previous one.
WindowProcedure gf_subclassControl(WindowHandle control, WindowProcedure procedure);
// Sets the check mark of the check box with this id.
void gf_setControlCheck(std::uint16_t controlId, bool checked);
// Sets the text of the control with this id and requests a repaint of the control band.
void gf_setControlText(std::uint16_t controlId, std::string_view text);
// Enables or disables the control with this id.
void gf_enableControl(std::uint16_t controlId, bool enabled);

// The window procedure a control starts with (it handles nothing and returns 0).
WindowProcedure gf_defaultControlProcedure();
// The current window procedure of the control with this id; the default one for an unknown id.
WindowProcedure gf_controlProcedure(std::uint16_t controlId);
// The control id behind a handle; 0 for an empty handle.
std::uint16_t gf_controlIdOf(WindowHandle control);
// Hands a message to the current window procedure of the control with this id (window thread).
std::intptr_t gf_sendToControl(std::uint16_t controlId, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam);

}  // namespace vrx
