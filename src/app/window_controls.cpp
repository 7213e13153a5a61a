// The controls of the main window: their creation, and the clicks on check boxes and buttons.
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/controls.h"
#include "app/exit.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/main_window_ui.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

// The edit controls' window procedures (edits file).
WindowProcedure lf_editProcedureOf(const GuiControl& control);

namespace {

// Ties a setting to the x of its check box. The pointer is the address of the global settings
// object, and the searches below compare that address or the control id behind it.
struct CheckBoxPlace {
    GuiBoolParameter* setting;
    int x;
};

// Every check box with its x, in the order of the table of ids; the row is the setting's own.
const std::array<CheckBoxPlace, 24> kCheckBoxes{{
    {&SCAN_LIVERIES, 5},
    {&LIG_AUTOMATIC, 217},
    {&LIG_PRIORITIZE, 323},
    {&SUPPRESS_STUB, 430},
    {&LOG, 652},
    {&ALWAYS_ON_TOP, 748},
    {&SCAN_AIRPORTS, 5},
    {&AFG_AUTOMATIC, 217},
    {&NAV_LIGHTS_WHILE_PARKED, 652},
    {&LEARN_SOFT, 748},
    {&LIGHT_AIRCRAFT, 323},
    {&HELICOPTERS, 430},
    {&HIGH_PERF_AIRCRAFT, 536},
    {&AEROWINX, 652},
    {&GUID_CHANGES, 748},
    {&AUTO_RANGE, 323},
    {&COLLISION_USER_GND, 217},
    {&COLLISION_USER_AIR, 323},
    {&COLLISION_LIVE_PARKED_GND, 430},
    {&STRAIGHT_PBS_ONLY, 652},
    {&PARK_FAKE, 5},
    {&WEEK, 71},
    {&PARK_SOFT, 151},
    {&INITIAL_LOAD_ONLY, 430},
}};

// Returns nullptr for an id that is no check box; lf_onCommand uses that as its last test, after
// the buttons.
const CheckBoxPlace* lf_findCheckBox(std::uint16_t id)
{
    for (const CheckBoxPlace& place : kCheckBoxes) {
        if (place.setting->controlId == id) {
            return &place;
        }
    }
    return nullptr;
}

// Looks up the x by the address of the setting. A setting without a row in kCheckBoxes gets no box
// and no message, so a new check box needs both a row there and a call in lf_createControls.
void lf_checkBox(GuiBoolParameter& setting)
{
    for (const CheckBoxPlace& place : kCheckBoxes) {
        if (place.setting == &setting) {
            setting.createCheckBox(nullptr, nullptr, place.x);
            return;
        }
    }
}

// The window procedure comes from the table in lf_editProcedureOf, which gives nullptr for a
// control it does not list; a new edit needs a row there to react to Enter.
void lf_edit(GuiControl& control, int x, int width)
{
    control.createEdit(nullptr, nullptr, x, width, lf_editProcedureOf(control));
}

// "on" shows the text, "off" clears the line (or the other way round with showWhenOn false).
void lf_showOrClear(bool on, bool showWhenOn, const std::string& text)
{
    // With showWhenOn false the text is a warning about switching off: for COLLISION_USER_GND, on
    // clears the line and off shows the text.
    if (on == showWhenOn) {
        gf_showStatus(text, false);
    } else {
        gf_clearStatus();
    }
}

// Switching off only clears the line. Switching on requests a restart while g_rtNotConnectedYet is
// set; after that the running session is left alone and the text only announces the scan for the
// next start.
void lf_scanFollowUp(bool on, const char* what, const char* advice)
{
    if (!on) {
        gf_clearStatus();
        return;
    }
    if (g_rtNotConnectedYet.load()) {
        gf_showStatus(fmt::format("Your {} will be scanned", what), true);
        gf_requestExit(ExitState::RESTART_IPP, 2);
        return;
    }
    gf_showStatus(fmt::format("Your {} will be scanned at the next start of {}, recommended after you have {}", what,
                              g_programName, advice),
                  false);
}

// Exactly one of the two range edits is enabled: LATERAL_RANGE while the automatic range is off,
// AUTO_RANGE_ABOVE_HEIGHT while it is on.
void lf_autoRangeFollowUp(bool on)
{
    g_apfParamsChanged = true;
    LATERAL_RANGE.enable(!on);
    AUTO_RANGE_ABOVE_HEIGHT.enable(on);
    if (on) {
        // Remembers the radius in effect before the automatic range takes over; the off branch
        // below goes back to it, clamped to the limits of LATERAL_RANGE.
        g_manualTrafficRadius = LATERAL_RANGE.value.load();
        // The radius follows the user aircraft and the park airport, which the main loop owns.
        g_autoRangeRequested = true;
        return;
    }
    g_autoRangeTenNm = false;
    gf_setTrafficRadius(LATERAL_RANGE.clamp(g_manualTrafficRadius.load()));
    LATERAL_RANGE.showValue();
    gf_clearStatus();
}

// Picks the follow-up by the address of the setting, so callers must pass the global object and
// never a copy. The new value is already stored and saved at this point, and the functions called
// from here may read it. Settings without a branch, such as LOG or HELICOPTERS, need nothing
// beyond the stored value.
void lf_checkBoxFollowUp(const GuiBoolParameter& setting, bool on)
{
    if (&setting == &SCAN_LIVERIES) {
        // Same condition as the restart in lf_scanFollowUp, and cleared before that call requests
        // the exit. When the scan waits for a later start, the flag stays as it is.
        if (on && g_rtNotConnectedYet.load()) {
            g_liveriesProcessed = false;
        }
        lf_scanFollowUp(on, "liveries", "add/removed AI aircraft models/liveries");
    } else if (&setting == &SCAN_AIRPORTS) {
        lf_scanFollowUp(on, "airports", "add/removed airports");
    } else if (&setting == &LIG_AUTOMATIC) {
        lf_showOrClear(on, false, "The liveries defined by your lfolder parameters will be scanned");
    } else if (&setting == &LIG_PRIORITIZE) {
        lf_showOrClear(on, true, "Liveries in lower lfolders that are already available will be skipped");
    } else if (&setting == &SUPPRESS_STUB) {
        lf_showOrClear(on, true, "Exclude FSLTL-liveries titles ending with _STUB from scan");
    } else if (&setting == &AFG_AUTOMATIC) {
        lf_showOrClear(on, false, "The airports defined by your afolder parameters will be scanned");
    } else if (&setting == &ALWAYS_ON_TOP) {
        lf_showOrClear(on, true, fmt::format("{}'s window will remain visible", g_programName));
        // Applied to the open window at once; without a window only the stored setting changes.
        if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
            window->setAlwaysOnTop(on);
        }
    } else if (&setting == &AEROWINX) {
        lf_showOrClear(on, true,
                       fmt::format("Note: This mode is for Aerowinx PSX users only, please re-start {}", g_programName));
    } else if (&setting == &GUID_CHANGES) {
        lf_showOrClear(on, false, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..");
    } else if (&setting == &NAV_LIGHTS_WHILE_PARKED) {
        // The parked aircraft are walked by the main loop, which owns the traffic lists.
        g_navLightsRequested = on ? 1 : 0;
    } else if (&setting == &AUTO_RANGE) {
        lf_autoRangeFollowUp(on);
    } else if (&setting == &COLLISION_USER_GND) {
        lf_showOrClear(on, false, "Be aware, no collision avoidance with user aircraft on the ground");
    } else if (&setting == &COLLISION_USER_AIR) {
        lf_showOrClear(on, false, "Be aware, no collision avoidance with user aircraft in the air");
    } else if (&setting == &COLLISION_LIVE_PARKED_GND) {
        lf_showOrClear(on, false, "Be aware, no collision avoidance with live aircraft vs parked static on the ground");
    } else if (&setting == &PARK_FAKE || &setting == &PARK_SOFT || &setting == &WEEK) {
        lf_parkingSettingChanged();
    } else if (&setting == &INITIAL_LOAD_ONLY) {
        lf_showOrClear(on, true, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
        // Unlike the parking settings above, this one requests no renewal; it only marks the
        // parameters of the loaded park airport as changed.
        if (g_parkAirportLoaded.load()) {
            g_apfParamsChanged = true;
        }
    } else if (&setting == &LEARN_SOFT) {
        if (g_parkAirportLoaded.load()) {
            g_apfParamsChanged = true;
        }
    }
}

// The check box has the plain style: its mark changes only here.
void lf_onCheckBox(GuiBoolParameter& setting)
{
    // The stored value is only the fallback. When the window knows the control, its visible mark
    // decides, so a click turns over what the user sees.
    bool mark = setting.value.load();
    if (const std::shared_ptr<platform::Window> window = gf_mainWindow()) {
        if (const std::optional<platform::ControlState> state = window->control(setting.controlId)) {
            mark = state->checked;
        }
    }
    // The mark is drawn, then the value is stored and saved, and the follow-up comes last because
    // it can read settings or request a restart.
    const bool on = !mark;
    gf_setControlCheck(setting.controlId, on);
    setting.value = on;
    setting.save();
    lf_checkBoxFollowUp(setting, on);
}

}  // namespace

// Creates the controls with their x and, for edits and buttons, their width; the rows come from
// the control objects. The check boxes take their x from kCheckBoxes, so a box is moved there and
// not here. The repaint at the end covers the whole Controls band.
void lf_createControls()
{
    lf_edit(ALL_INSTALL_PATH, 111, 1200);
    for (GuiBoolParameter* box : {&SCAN_LIVERIES, &LIG_AUTOMATIC, &LIG_PRIORITIZE, &SUPPRESS_STUB, &LOG, &ALWAYS_ON_TOP,
                                  &SCAN_AIRPORTS, &AFG_AUTOMATIC, &NAV_LIGHTS_WHILE_PARKED, &LEARN_SOFT}) {
        lf_checkBox(*box);
    }
    lf_edit(MATCHING_DEPTH, 217, 24);
    for (GuiBoolParameter* box : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AEROWINX, &GUID_CHANGES}) {
        lf_checkBox(*box);
    }
    lf_edit(LATERAL_RANGE, 217, 34);
    lf_checkBox(AUTO_RANGE);
    lf_edit(AUTO_RANGE_ABOVE_HEIGHT, 455, 50);
    for (GuiBoolParameter* box : {&COLLISION_USER_GND, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND}) {
        lf_checkBox(*box);
    }
    lf_edit(BLOCK_CALLSIGN, 217, 100);
    g_unblockButton.createButton(nullptr, nullptr, 323, 70);
    lf_edit(CUSTOM_MAX_PARK, 353, 34);
    lf_edit(MAX_LIVE, 601, 34);
    lf_edit(DESTINATION, 217, 50);
    lf_edit(AIRPORT_RANGE, 353, 34);
    lf_edit(AIRPORT_HEIGHT, 566, 50);
    lf_checkBox(STRAIGHT_PBS_ONLY);
    for (GuiBoolParameter* box : {&PARK_FAKE, &WEEK, &PARK_SOFT}) {
        lf_checkBox(*box);
    }
    lf_edit(parking_percentage, 323, 34);
    lf_checkBox(INITIAL_LOAD_ONLY);
    lf_edit(MAX_FIT_FL, 566, 24);
    g_rereadButton.createButton(nullptr, nullptr, 758, 90);
    // Same x and width as the reread button, so only the rows held by the two button objects keep
    // them apart.
    g_flushStaticButton.createButton(nullptr, nullptr, 758, 90);
    gf_requestRepaint(WindowBand::Controls);
}

// The low 16 bits of wParam are the control id; the upper half, where WM_COMMAND carries its
// notification code, is dropped, so 0x00010005 gives id 5. Buttons are tested first, then check
// boxes. An id that matches nothing changes no setting but still repaints the band.
void lf_onCommand(std::uintptr_t wParam)
{
    const auto id = static_cast<std::uint16_t>(wParam & 0xFFFFU);
    if (id == g_unblockButton.controlId) {
        // Tests the callsign in effect, not text typed into the edit without Enter.
        if (BLOCK_CALLSIGN.getValue().empty()) {
            gf_showStatus("Nothing to block or unblock...", false);
        } else {
            lf_unblockCallsign();
        }
    } else if (id == g_rereadButton.controlId) {
        // Only a flag is raised here. The button and the destination edit are disabled with it, so
        // no second request or other destination can be entered from the window until they are
        // enabled again.
        g_rereadRequested = true;
        g_rereadButton.enable(false);
        DESTINATION.enable(false);
    } else if (id == g_flushStaticButton.controlId) {
        gf_showStatus("All static parked aircraft will be removed ...", false);
        g_flushStaticRequested = true;
        // Disabled after the first click, so the request cannot be repeated while it is pending.
        g_flushStaticButton.enable(false);
    } else if (const CheckBoxPlace* place = lf_findCheckBox(id)) {
        lf_onCheckBox(*place->setting);
    }
    gf_requestRepaint(WindowBand::Controls);
}

// Called for the parking check boxes and, from the edit procedures, for the parking numbers.
// Without a loaded park airport there is nothing to mark or renew, and the new value simply stays
// stored.
void lf_parkingSettingChanged()
{
    if (!g_parkAirportLoaded.load()) {
        return;
    }
    g_apfParamsChanged = true;
    // With INITIAL_LOAD_ONLY on, the change is marked but no renewal is requested, so an announced
    // response time would be wrong.
    if (INITIAL_LOAD_ONLY.value.load()) {
        gf_clearStatus();
        return;
    }
    // Seconds to the next multiple of 15 ticks, from 1 to 15: a tick count of 32 gives 15 - 2 =
    // 13, and 30 gives 15, not 0.
    const int seconds = 15 - (g_tickCount.load() % 15);
    gf_showStatus(fmt::format("{} will respond in {} second{} ...", g_programName, seconds, gf_plural(seconds)), false);
    g_parkingRenewalRequested = true;
}

}  // namespace vrx
