// The edit controls of the main window: Enter applies the typed value, checks it, saves it, reports it
// on the status line and puts the value in effect back into the control.
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/controls.h"
#include "app/destination.h"
#include "app/exit.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/main_window_ui.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"
#include "traffic/traffic.h"

namespace vrx {

// window_controls.cpp carries the same declaration, so a change of the signature must be made in
// both places.
WindowProcedure lf_editProcedureOf(const GuiControl& control);

namespace {

// The carriage return character, which WM_CHAR carries for the Enter key.
constexpr std::uintptr_t kEnter = 13;

bool lf_isEnter(std::uint32_t message, std::uintptr_t wParam)
{
    return message == WM_CHAR && wParam == kEnter;
}

// The text cut after `units` UTF-16 units (a character above U+FFFF takes two).
std::string lf_cutToUnits(const std::string& text, std::size_t units)
{
    std::size_t taken = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The first byte of a UTF-8 character tells its length: 0x41 is 1 byte, 0xC3 starts 2,
        // 0xE2 starts 3, 0xF0 starts 4. Only the 4-byte characters need two UTF-16 units.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        const std::size_t need = length == 4 ? 2 : 1;
        // Stops before a character that does not fit whole: with one unit left, a 4-byte character
        // is dropped, not split.
        if (taken + need > units) {
            break;
        }
        taken += need;
        i += length;
    }
    // i can pass the end when the text stops in the middle of a character.
    return text.substr(0, std::min(i, text.size()));
}

// A missing window or control gives an empty string, which callers cannot tell from an empty edit.
std::string lf_controlText(std::uint16_t controlId, std::size_t units)
{
    const std::shared_ptr<platform::Window> window = gf_mainWindow();
    if (!window) {
        return {};
    }
    const std::optional<platform::ControlState> state = window->control(controlId);
    return state ? lf_cutToUnits(state->text, units) : std::string();
}

// Hands a message to the procedure the control had before; with none stored, the message counts as
// handled with 0.
std::intptr_t lf_passOn(const GuiControl& object, WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam)
{
    return object.oldWndProc != nullptr ? object.oldWndProc(window, message, wParam, lParam) : 0;
}

// Handles Enter for the integer edits and passes other messages on. Enter itself ends here with 0
// and does not reach the old procedure. procesTbInt does the reading, storing and reporting; its
// result decides whether the follow-up of the setting runs, so invalid or unchanged input triggers
// nothing further.
std::intptr_t lf_intEditProc(GuiIntParameter& object, WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!lf_isEnter(message, wParam)) {
        return lf_passOn(object, window, message, wParam, lParam);
    }
    gf_clearStatus();
    if (&object == &CUSTOM_MAX_PARK || &object == &parking_percentage) {
        if (procesTbInt(object)) {
            lf_parkingSettingChanged();
        }
    } else if (&object == &LATERAL_RANGE) {
        if (procesTbInt(object)) {
            g_apfParamsChanged = true;
            gf_setTrafficRadius(LATERAL_RANGE.clamp(LATERAL_RANGE.value.load()));
        }
    } else if (&object == &MAX_LIVE) {
        if (procesTbInt(object)) {
            // With a park airport loaded, the new maximum counts as a change of that airport's
            // parameters; without one it is kept in g_userMaxLive instead.
            if (g_parkAirportLoaded.load()) {
                g_apfParamsChanged = true;
            } else {
                g_userMaxLive = MAX_LIVE.value.load();
            }
            // The farthest live aircraft above the maximum are removed by the main loop.
            g_applyMaxLiveRequested = true;
        }
    } else if (&object == &MATCHING_DEPTH) {
        // Read before procesTbInt replaces it. The comparison uses the value after clamping, and
        // only a greater depth raises the flag: from 3 to 5 does, from 5 to 3 does not.
        const std::int32_t old = MATCHING_DEPTH.value.load();
        if (procesTbInt(object) && MATCHING_DEPTH.value.load() > old) {
            g_clearNoMatchRequested = true;
        }
    } else {
        procesTbInt(object);
    }
    return 0;
}

std::intptr_t lf_maxFitEditProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam)
{
    if (!lf_isEnter(message, wParam)) {
        return lf_passOn(MAX_FIT_FL, window, message, wParam, lParam);
    }
    gf_clearStatus();
    // The order of the test matters: without a loaded park airport procesTbFloat is not called, so
    // the typed text is neither read nor saved.
    if (g_parkAirportLoaded.load() && procesTbFloat(MAX_FIT_FL)) {
        lf_parkingSettingChanged();
    }
    return 0;
}

// Handles Enter for the text edits. Each has its own apply function, which checks the text and
// reports the outcome; only the install path is handed in as an argument, the other two read their
// edit themselves.
std::intptr_t lf_stringEditProc(GuiStringParameter& object, WindowHandle window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!lf_isEnter(message, wParam)) {
        return lf_passOn(object, window, message, wParam, lParam);
    }
    gf_clearStatus();
    if (&object == &BLOCK_CALLSIGN) {
        lf_applyBlockCallsign();
    } else if (&object == &DESTINATION) {
        lf_applyDestination();
    } else if (&object == &ALL_INSTALL_PATH) {
        lf_applyInstallPath(lf_editText(ALL_INSTALL_PATH.controlId));
    }
    return 0;
}

// One procedure per edit control, each calling the common one with its settings object.
template <GuiIntParameter& object>
std::intptr_t lf_intProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // A window procedure is a plain function pointer with no room for an object, so the settings
    // object is bound as a template argument. This works only for objects with static storage,
    // such as the global settings.
    return lf_intEditProc(object, window, message, wParam, lParam);
}

template <GuiStringParameter& object>
std::intptr_t lf_stringProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam)
{
    return lf_stringEditProc(object, window, message, wParam, lParam);
}

// Changes only a to z, whatever the locale. Bytes of multi-byte UTF-8 characters lie at 0x80 or
// above and pass unchanged.
std::string lf_upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

// Finds the procedure by the address of the control, so the global settings object must be passed.
// Returns nullptr for a control without a row. MAX_FIT_FL has a procedure of its own because it is
// a float setting.
WindowProcedure lf_editProcedureOf(const GuiControl& control)
{
    const struct {
        const GuiControl* control;
        WindowProcedure procedure;
    } procedures[] = {
        {&ALL_INSTALL_PATH, &lf_stringProcedure<ALL_INSTALL_PATH>},
        {&MATCHING_DEPTH, &lf_intProcedure<MATCHING_DEPTH>},
        {&LATERAL_RANGE, &lf_intProcedure<LATERAL_RANGE>},
        {&AUTO_RANGE_ABOVE_HEIGHT, &lf_intProcedure<AUTO_RANGE_ABOVE_HEIGHT>},
        {&BLOCK_CALLSIGN, &lf_stringProcedure<BLOCK_CALLSIGN>},
        {&CUSTOM_MAX_PARK, &lf_intProcedure<CUSTOM_MAX_PARK>},
        {&MAX_LIVE, &lf_intProcedure<MAX_LIVE>},
        {&DESTINATION, &lf_stringProcedure<DESTINATION>},
        {&AIRPORT_RANGE, &lf_intProcedure<AIRPORT_RANGE>},
        {&AIRPORT_HEIGHT, &lf_intProcedure<AIRPORT_HEIGHT>},
        {&parking_percentage, &lf_intProcedure<parking_percentage>},
        {&MAX_FIT_FL, &lf_maxFitEditProc},
    };
    for (const auto& entry : procedures) {
        if (entry.control == &control) {
            return entry.procedure;
        }
    }
    return nullptr;
}

// Returns true when a value was stored, and the callers start their follow-up on that. Empty text
// also counts as a change, even if the default equals the old value; typing the number already in
// effect does not.
bool procesTbInt(GuiIntParameter& object)
{
    const std::string typed = lf_controlText(object.controlId, 511);
    const bool percentage = &object == &parking_percentage;
    bool changed = false;
    try {
        if (!typed.empty()) {
            // stoi takes the leading number and ignores the rest: "12abc" gives 12. Text without a
            // number throws invalid_argument, a number too large for int throws out_of_range.
            const int number = std::stoi(typed);
            // Compared before clamping, so a number outside the limits is treated as a change even
            // when clamping brings it back to the value in effect.
            if (number == object.value.load()) {
                gf_showStatus(fmt::format("Same {} value {}, no changes made", object.name, number), true);
            } else {
                object.setClamped(number);
                // The parking percentage is put in effect without being saved here. Empty text
                // also differs for it: it means 0, while the other settings return to their
                // default.
                if (!percentage) {
                    object.save();
                }
                changed = true;
            }
        } else if (percentage) {
            object.value = 0;
            changed = true;
        } else {
            object.setClamped(object.defaultValue);
            object.save();
            changed = true;
        }
        if (changed) {
            gf_showStatus(fmt::format("The new {} is {}", object.name, object.value.load()), false);
        }
    } catch (const std::invalid_argument&) {
        // Must stand before the general handler, because invalid_argument is itself a
        // std::exception. An out-of-range number goes to the second handler and is only logged.
        gf_showStatus(fmt::format("invalid input: {}", typed), true);
    } catch (const std::exception& error) {
        gf_logWarning(fmt::format("procesTbInt exception {}, h={} ", error.what(), typed));
    }
    // Runs on every path, so refused or clamped text is replaced by the value in effect.
    object.showValue();
    return changed;
}

// The hours shown are derived from the integer MAX_FIT, which is the setting saved: hours =
// MAX_FIT * 0.5 + 0.5. Input is therefore rounded to half hours. Typing 2.3 gives round(4.6) = 5,
// MAX_FIT 4 and 2.5 hours shown, if no limit cuts in.
bool procesTbFloat(GuiFloatParameter& object)
{
    const std::string typed = lf_controlText(object.controlId, 511);
    bool changed = false;
    try {
        if (!typed.empty()) {
            const float number = std::stof(typed);
            // "nan" converts, but is no number of hours.
            if (std::isnan(number)) {
                // Leaves through the handler below; rounding a NaN and casting it to an integer
                // would be undefined behaviour.
                throw std::invalid_argument("stof");
            }
            // Compares the typed number before rounding: with 2.5 in effect, 2.3 counts as a
            // change although it ends at 2.5 again.
            if (number == object.value.load()) {
                gf_showStatus(fmt::format("Same {} value {}, no changes made", object.name, number), true);
            } else {
                const float hours = object.clamp(number);
                MAX_FIT.setClamped(static_cast<std::int64_t>(std::round(2.0F * hours)) - 1);
                MAX_FIT.save();
                object.value = object.clamp(static_cast<float>(MAX_FIT.value.load()) * 0.5F + 0.5F);
                changed = true;
            }
        } else {
            // Each setting takes its own default without conversion, so the two defaults have to
            // agree with the formula used above.
            object.value = object.clamp(object.defaultValue);
            MAX_FIT.setClamped(MAX_FIT.defaultValue);
            MAX_FIT.save();
            changed = true;
        }
        if (changed) {
            gf_showStatus(fmt::format("The new {} is {:.1F}", object.name, object.value.load()), false);
        }
    } catch (const std::exception& error) {
        // Input that is no number is only logged here; showValue below puts the old hours back.
        gf_logString(fmt::format("procesTbFloat exception {}, h={} ", error.what(), typed));
    }
    object.showValue();
    return changed;
}

std::string lf_editText(std::uint16_t controlId)
{
    return gf_trim(lf_controlText(controlId, 2047));
}

void gf_clearControlText(std::uint16_t controlId)
{
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        window->setText(controlId, "");
    }
}

// Empty text removes a stored path without a restart. A path is stored only after it was found to
// exist, and before the exit is requested, so that the restarted program can read it.
void lf_applyInstallPath(const std::string& text)
{
    gf_clearErrorAndStatus();
    if (text.empty()) {
        if (!SIM_INSTALL_PATH.getValue().empty()) {
            SIM_INSTALL_PATH.set("");
        }
        return;
    }
    // With the error_code overload a missing path is plain false without an error; an error means
    // the test itself failed, for example for lack of access. The two cases get different
    // messages.
    std::error_code error;
    const bool exists = std::filesystem::exists(platform::pathFromUtf8(text), error);
    if (error) {
        // The window thread has no caller to take the error: it is shown and logged here.
        gf_showStatus(fmt::format("This install path cannot be tested: {} ({})", text, error.message()), true);
        return;
    }
    if (!exists) {
        gf_showStatus(fmt::format("This install path does not exist: {}", text), true);
        return;
    }
    SIM_INSTALL_PATH.set(text);
    gf_showStatus(fmt::format("Install path exists, {} will restart", g_programName), true);
    gf_requestExit(ExitState::RESTART_IPP, 3);
}

// Refused or repeated input leaves the setting alone and shows the stored callsign again. A new
// one is stored before g_blockCallsignChanged is raised, so whoever sees the flag finds the new
// callsign.
void lf_applyBlockCallsign()
{
    gf_clearStatus();
    std::string text = lf_editText(BLOCK_CALLSIGN.controlId);
    if (text.empty()) {
        // Entering an empty text does the same as the unblock button.
        if (!BLOCK_CALLSIGN.getValue().empty()) {
            lf_unblockCallsign();
        }
        return;
    }
    // The length is counted in bytes after trimming; 4 to 8 are accepted, so "abc" is refused and
    // "abc1" passes.
    if (text.size() < 4 || text.size() > 8) {
        gf_showStatus(fmt::format("callsign \"{}\" is not valid", text), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    // Done before the comparison, so "abc123" is recognised as the stored "ABC123".
    text = lf_upper(std::move(text));
    if (text == BLOCK_CALLSIGN.getValue()) {
        gf_showStatus(fmt::format("callsign \"{}\" was already set ...", text), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    BLOCK_CALLSIGN.set(text);
    BLOCK_CALLSIGN.showValue();
    g_unblockButton.enable(true);
    gf_showStatus(fmt::format("live aircraft with callsign \"{}\" will be blocked", text), true);
    g_blockCallsignChanged = true;
}

void lf_unblockCallsign()
{
    // Copied first, because the setting is cleared before the message names the callsign.
    const std::string blocked = BLOCK_CALLSIGN.getValue();
    if (blocked.empty()) {
        return;
    }
    BLOCK_CALLSIGN.set("");
    BLOCK_CALLSIGN.showValue();
    g_unblockButton.enable(false);
    gf_showStatus(fmt::format("no more blocking of live aircraft \"{}\"", blocked), true);
    g_blockCallsignChanged = true;
}

// Accepts an empty text or the four-letter code of an airport that gf_findAirport knows; anything
// else shows the stored destination again. The empty text is stored here, whereas a valid code is
// only handed on with its position as a request.
void lf_applyDestination()
{
    gf_clearStatus();
    std::string text = lf_editText(DESTINATION.controlId);
    if (text.empty()) {
        DESTINATION.value = std::string();
        g_rereadButton.enable(true);
        gf_showStatus("destination set to empty", true);
        return;
    }
    if (text.size() != 4) {
        gf_showStatus(fmt::format("destination \"{}\" is not valid", text), true);
        DESTINATION.showValue();
        return;
    }
    text = lf_upper(std::move(text));
    if (text == DESTINATION.getValue()) {
        gf_showStatus(fmt::format("destination \"{}\" was already set ...", text), true);
        DESTINATION.showValue();
        return;
    }
    const std::optional<Airport> airport = gf_findAirport(text);
    if (!airport) {
        gf_showStatus(fmt::format("destination \"{}\" is unknown ...", text), true);
        DESTINATION.showValue();
        return;
    }
    // The park airports list belongs to the start-up thread: the main loop puts the airport first.
    gf_requestDestination(text, LatLon{airport->lat, airport->lon});
}

}  // namespace vrx
