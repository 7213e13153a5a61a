/*
 * Defines the global settings, the window buttons and the two folder tables, and puts all settings
 * back to their defaults on request. The objects start with their defaults; values from
 * parameters.xml arrive only when a load calls their read methods. The Gui types also carry a
 * control id and a window row, while plain types have no control. The reset names its settings by
 * hand, so a new one has to be added there as well as defined here.
 */
#include "foundation/settings_catalogue.h"

#include <initializer_list>

namespace vrx {

// The arguments are key, default, control id and row. The key text is what is looked up in
// parameters.xml, so changing it makes a stored value go unnoticed and the default apply. Settings
// with the same row number share a line of the window, and the lines are 28 apart.
GuiBoolParameter ALWAYS_ON_TOP("ALWAYS_ON_TOP", false, 32771, 147);
GuiBoolParameter GUID_CHANGES("GUID_CHANGES", true, 32773, 203);
GuiBoolParameter AEROWINX("AEROWINX", false, 32775, 203);
GuiBoolParameter LEARN_SOFT("LEARN_SOFT", true, 32777, 175);
GuiBoolParameter NAV_LIGHTS_WHILE_PARKED("NAV_LIGHTS_WHILE_PARKED", true, 32778, 175);
GuiBoolParameter LOG("LOG", true, 32779, 147);
GuiBoolParameter SCAN_LIVERIES("SCAN_LIVERIES", true, 32797, 147);
GuiBoolParameter LIG_AUTOMATIC("LIG_AUTOMATIC", true, 32798, 147);
GuiBoolParameter LIG_PRIORITIZE("LIG_PRIORITIZE", false, 32799, 147);
GuiBoolParameter SUPPRESS_STUB("SUPPRESS_STUB", true, 32800, 147);
GuiBoolParameter SCAN_AIRPORTS("SCAN_AIRPORTS", true, 32802, 175);
GuiBoolParameter AFG_AUTOMATIC("AFG_AUTOMATIC", true, 32803, 175);
GuiBoolParameter LIGHT_AIRCRAFT("LIGHT_AIRCRAFT", true, 32809, 203);
GuiBoolParameter HELICOPTERS("HELICOPTERS", true, 32810, 203);
GuiBoolParameter HIGH_PERF_AIRCRAFT("HIGH_PERF_AIRCRAFT", true, 32811, 203);
GuiBoolParameter AUTO_RANGE("AUTO_RANGE", true, 32819, 231);
GuiBoolParameter COLLISION_USER_AIR("COLLISION_USER_AIR", true, 32833, 287);
GuiBoolParameter COLLISION_USER_GND("COLLISION_USER_GND", true, 32834, 287);
GuiBoolParameter COLLISION_LIVE_PARKED_GND("COLLISION_LIVE_PARKED_GND", false, 32835, 287);
GuiBoolParameter INITIAL_LOAD_ONLY("INITIAL_LOAD_ONLY", false, 32850, 371);
GuiBoolParameter PARK_SOFT("PARK_SOFT", true, 32851, 371);
GuiBoolParameter PARK_FAKE("PARK_FAKE", false, 32852, 371);
GuiBoolParameter WEEK("WEEK", false, 32854, 371);
GuiBoolParameter STRAIGHT_PBS_ONLY("STRAIGHT_PBS_ONLY", false, 32856, 315);

// Switches gf_randomIndex and gf_shuffle; gf_jitter draws regardless of it.
BoolParameter RANDOM("RANDOM", true);

// The numbers are default, minimum, maximum, control id and row, in that order; swapped limits
// would still compile.
GuiIntParameter MATCHING_DEPTH("MATCHING_DEPTH", 4, 1, 4, 32808, 203);
GuiIntParameter LATERAL_RANGE("LATERAL_RANGE", 40, 2, 100, 32818, 231);
GuiIntParameter AUTO_RANGE_ABOVE_HEIGHT("AUTO_RANGE_ABOVE_HEIGHT", 46000, 18000, 46000, 32820, 231);
// The default -1 is also the minimum, so a stored -5 becomes -1 and 400 becomes 300. Code that
// uses the value has to expect a negative number.
GuiIntParameter MAX_LIVE("MAX_LIVE", -1, -1, 300, 32821, 315);
GuiIntParameter AIRPORT_RANGE("AIRPORT_RANGE", 20, 8, 30, 32841, 343);
GuiIntParameter AIRPORT_HEIGHT("AIRPORT_HEIGHT", 18000, 2000, 45000, 32842, 343);
GuiIntParameter parking_percentage("parking_percentage", 30, 0, 100, 32848, 371);
GuiIntParameter MAX_FIT("MAX_FIT", 47, 0, 47, 32853, 371);
GuiIntParameter CUSTOM_MAX_PARK("CUSTOM_MAX_PARK", -1, -1, 500, 32865, 315);

// Float settings have no read or save; this value is derived from MAX_FIT by gf_setMaxFitHours,
// which has to be called after MAX_FIT changes.
GuiFloatParameter MAX_FIT_FL("MAX_FIT_FL", 24.0F, 0.5F, 24.0F, 32855, 371);

IntParameter MAIN_WINDOW_X("MAIN_WINDOW_X", 400, -30000, 30000);
IntParameter MAIN_WINDOW_Y("MAIN_WINDOW_Y", 20, -30000, 30000);
// The maximum is the largest signed 32-bit number, so a larger stored time is held at that value.
IntParameter LAST_EPOCH_TIME("LAST_EPOCH_TIME", 0, 0, 2147483647);
IntParameter HOLDING_THRESHOLD_METERS("HOLDING_THRESHOLD_METERS", 250, 10, 4000);
IntParameter MAX_HOLDING_MINUTES("MAX_HOLDING_MINUTES", 20, 1, 60);
IntParameter CUSTOM_PARKING_PERCENTAGE("CUSTOM_PARKING_PERCENTAGE", -1, -1, 100);
IntParameter P3D_VERSION("P3D_VERSION", 5, 5, 6);

GuiStringParameter ALL_INSTALL_PATH("ALL_INSTALL_PATH", "", 32788, 119);
GuiStringParameter BLOCK_CALLSIGN("BLOCK_CALLSIGN", "", 32828, 259);
GuiStringParameter DESTINATION("DESTINATION", "", 32840, 343);

StringParameter PROGRAM_VERSION("PROGRAM_VERSION", "");
StringParameter SIM_INSTALL_PATH("SIM_INSTALL_PATH", "");
// Kept as text, so no limits are applied here and the user of the value has to convert it.
StringParameter PORT_NUMBER("PORT_NUMBER", "10747");
StringParameter PROGRAM_INSTALL_PATH("PROGRAM_INSTALL_PATH", "");
StringParameter lfolder0("lfolder0", "");
StringParameter lfolder1("lfolder1", "");
StringParameter lfolder2("lfolder2", "");
StringParameter lfolder3("lfolder3", "");
StringParameter lfolder4("lfolder4", "");
StringParameter lfolder5("lfolder5", "");
StringParameter lfolder6("lfolder6", "");
StringParameter lfolder7("lfolder7", "");
StringParameter lfolder8("lfolder8", "");
StringParameter lfolder9("lfolder9", "");
StringParameter afolder0("afolder0", "");
StringParameter afolder1("afolder1", "");
StringParameter afolder2("afolder2", "");
StringParameter afolder3("afolder3", "");
StringParameter afolder4("afolder4", "");
StringParameter afolder5("afolder5", "");
StringParameter afolder6("afolder6", "");
StringParameter afolder7("afolder7", "");
StringParameter afolder8("afolder8", "");
StringParameter afolder9("afolder9", "");

// The position in the table equals the digit in the key, so entry 3 is lfolder3. The reset reaches
// the folder settings only through these two tables.
const std::array<StringParameter*, 10> g_liveryFolders{&lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4,
                                                       &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9};
const std::array<StringParameter*, 10> g_airportFolders{&afolder0, &afolder1, &afolder2, &afolder3, &afolder4,
                                                        &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};

// Each button starts 2 above its row (257 for 259) because it is 20 high and an edit 16, which
// puts their centres level.
GuiButton g_unblockButton("Unblock", 32829, 257);
GuiButton g_rereadButton("Re-read", 32838, 341);
GuiButton g_flushStaticButton("Flush static", 32858, 369);

void gf_setMaxFitHours()
{
    // Maps the steps 0..47 to 0.5..24.0 in halves: 0 gives 0.5, 10 gives 5.5 and 47 gives 24.0.
    // The limits of both settings match this formula, so they have to be changed together.
    MAX_FIT_FL.value = MAX_FIT_FL.clamp(static_cast<float>(MAX_FIT.value) * 0.5F + 0.5F);
    MAX_FIT_FL.showValue();
}

namespace {

// The callers name the base type explicitly, because their lists mix Gui and plain settings and no
// single pointer type could be deduced from them.
template <typename Setting>
void lf_resetAll(std::initializer_list<Setting*> settings)
{
    for (Setting* setting : settings) {
        setting->value = setting->defaultValue;
    }
}

}  // namespace

void gf_resetSettings()
{
    lf_resetAll<BoolParameter>({&ALWAYS_ON_TOP, &GUID_CHANGES, &AEROWINX, &LEARN_SOFT, &NAV_LIGHTS_WHILE_PARKED, &LOG,
                                &SCAN_LIVERIES, &LIG_AUTOMATIC, &LIG_PRIORITIZE, &SUPPRESS_STUB, &SCAN_AIRPORTS,
                                &AFG_AUTOMATIC, &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AUTO_RANGE,
                                &COLLISION_USER_AIR, &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND,
                                &INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK, &STRAIGHT_PBS_ONLY, &RANDOM});
    lf_resetAll<IntParameter>({&MATCHING_DEPTH, &LATERAL_RANGE, &AUTO_RANGE_ABOVE_HEIGHT, &MAX_LIVE, &AIRPORT_RANGE,
                               &AIRPORT_HEIGHT, &parking_percentage, &MAX_FIT, &CUSTOM_MAX_PARK, &MAIN_WINDOW_X,
                               &MAIN_WINDOW_Y, &LAST_EPOCH_TIME, &HOLDING_THRESHOLD_METERS, &MAX_HOLDING_MINUTES,
                               &CUSTOM_PARKING_PERCENTAGE, &P3D_VERSION});
    lf_resetAll<FloatParameter>({&MAX_FIT_FL});
    lf_resetAll<StringParameter>({&ALL_INSTALL_PATH, &BLOCK_CALLSIGN, &DESTINATION, &PROGRAM_VERSION,
                                  &SIM_INSTALL_PATH, &PORT_NUMBER, &PROGRAM_INSTALL_PATH});
    for (const auto* folders : {&g_liveryFolders, &g_airportFolders}) {
        for (StringParameter* setting : *folders) {
            setting->value = setting->defaultValue;
        }
    }
}

}  // namespace vrx
