/*
 * Creates the main window's child controls and keeps, for each created control id, the window
 * procedure that its messages go to. A handle is no real object: the id itself is cast to a
 * pointer and back, so it must not be dereferenced. Creation enters a default procedure in a map,
 * subclassing swaps that entry, and sending looks it up and calls it. One mutex guards the map,
 * while check marks, texts and enabling go straight to the window.
 */
#include "app/controls.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "app/main_window.h"
#include "app/window.h"

namespace vrx {

namespace {

std::intptr_t lf_defaultProcedure(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return 0;
}

std::mutex l_procedureMutex;
std::map<std::uint16_t, WindowProcedure> l_procedures;

platform::ControlType lf_typeOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::CheckBox:
        return platform::ControlType::CheckBox;
    case ControlKind::PushButton:
        return platform::ControlType::PushButton;
    case ControlKind::Edit:
        return platform::ControlType::Edit;
    }
    // Reached only by a value outside the enumerators, which then counts as a check box.
    return platform::ControlType::CheckBox;
}

// A handle carries the control's id: the window finds every control by its id.
WindowHandle lf_handleOf(std::uint16_t controlId)
{
    return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(controlId));
}

}  // namespace

WindowHandle gf_createControl(const ControlCreation& creation)
{
    const std::shared_ptr<platform::Window> window = gf_mainWindow();
    if (!window) {
        return nullptr;
    }
    platform::ControlSpec spec;
    spec.type = lf_typeOf(creation.kind);
    spec.id = creation.controlId;
    spec.caption = std::string(creation.caption);
    // Bounds are edges, not sizes: x 10 with width 80 gives a right edge of 90.
    spec.bounds = {creation.x, creation.y, creation.x + creation.width, creation.y + creation.height};
    spec.enabled = creation.enabled;
    if (!window->createControl(spec)) {
        return nullptr;
    }
    std::lock_guard lock(l_procedureMutex);
    // Entered only once the window has accepted the control; creating the same id again puts the
    // default back over a subclassed procedure.
    l_procedures[creation.controlId] = &lf_defaultProcedure;
    return lf_handleOf(creation.controlId);
}

WindowProcedure gf_subclassControl(WindowHandle control, WindowProcedure procedure)
{
    const std::uint16_t id = gf_controlIdOf(control);
    std::lock_guard lock(l_procedureMutex);
    const auto found = l_procedures.find(id);
    // Id 0 comes from an empty handle; like an id with no entry, it changes nothing.
    if (id == 0 || found == l_procedures.end()) {
        return nullptr;
    }
    const WindowProcedure previous = found->second;
    found->second = procedure;
    return previous;
}

void gf_setControlCheck(std::uint16_t controlId, bool checked)
{
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->setCheck(controlId, checked);
    }
}

void gf_setControlText(std::uint16_t controlId, std::string_view text)
{
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->setText(controlId, text);
    }
    gf_requestRepaint(WindowBand::Controls);
}

void gf_enableControl(std::uint16_t controlId, bool enabled)
{
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->enable(controlId, enabled);
    }
}

WindowProcedure gf_defaultControlProcedure()
{
    return &lf_defaultProcedure;
}

WindowProcedure gf_controlProcedure(std::uint16_t controlId)
{
    std::lock_guard lock(l_procedureMutex);
    const auto found = l_procedures.find(controlId);
    return found == l_procedures.end() ? &lf_defaultProcedure : found->second;
}

std::uint16_t gf_controlIdOf(WindowHandle control)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(control));
}

std::intptr_t gf_sendToControl(std::uint16_t controlId, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam)
{
    // The lookup releases the mutex before the procedure runs, so a procedure may itself subclass
    // or send to a control without deadlock.
    return gf_controlProcedure(controlId)(lf_handleOf(controlId), message, wParam, lParam);
}

}  // namespace vrx
