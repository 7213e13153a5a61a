// Every settings object of the program, named by its key in parameters.xml.
#pragma once

#include <array>

#include "foundation/settings.h"

namespace vrx {

// Check boxes.
extern GuiBoolParameter ALWAYS_ON_TOP;  // false, check box 32771, row 147
extern GuiBoolParameter GUID_CHANGES;  // true, check box 32773, row 203
extern GuiBoolParameter AEROWINX;  // false, check box 32775, row 203
extern GuiBoolParameter LEARN_SOFT;  // true, check box 32777, row 175
extern GuiBoolParameter NAV_LIGHTS_WHILE_PARKED;  // true, check box 32778, row 175
extern GuiBoolParameter LOG;  // true, check box 32779, row 147
extern GuiBoolParameter SCAN_LIVERIES;  // true, check box 32797, row 147
extern GuiBoolParameter LIG_AUTOMATIC;  // true, check box 32798, row 147
extern GuiBoolParameter LIG_PRIORITIZE;  // false, check box 32799, row 147
extern GuiBoolParameter SUPPRESS_STUB;  // true, check box 32800, row 147
extern GuiBoolParameter SCAN_AIRPORTS;  // true, check box 32802, row 175
extern GuiBoolParameter AFG_AUTOMATIC;  // true, check box 32803, row 175
extern GuiBoolParameter LIGHT_AIRCRAFT;  // true, check box 32809, row 203
extern GuiBoolParameter HELICOPTERS;  // true, check box 32810, row 203
extern GuiBoolParameter HIGH_PERF_AIRCRAFT;  // true, check box 32811, row 203
extern GuiBoolParameter AUTO_RANGE;  // true, check box 32819, row 231
extern GuiBoolParameter COLLISION_USER_AIR;  // true, check box 32833, row 287
extern GuiBoolParameter COLLISION_USER_GND;  // true, check box 32834, row 287
extern GuiBoolParameter COLLISION_LIVE_PARKED_GND;  // false, check box 32835, row 287
extern GuiBoolParameter INITIAL_LOAD_ONLY;  // false, check box 32850, row 371
extern GuiBoolParameter PARK_SOFT;  // true, check box 32851, row 371
extern GuiBoolParameter PARK_FAKE;  // false, check box 32852, row 371
extern GuiBoolParameter WEEK;  // false, check box 32854, row 371
extern GuiBoolParameter STRAIGHT_PBS_ONLY;  // false, check box 32856, row 315

// Bool without a control.
extern BoolParameter RANDOM;  // true

// Integers with an edit control (MAX_FIT has an id and row but no control of its own).
extern GuiIntParameter MATCHING_DEPTH;  // 4, 1 to 4, edit 32808, row 203
extern GuiIntParameter LATERAL_RANGE;  // 40, 2 to 100, edit 32818, row 231
extern GuiIntParameter AUTO_RANGE_ABOVE_HEIGHT;  // 46000, 18000 to 46000, edit 32820, row 231
extern GuiIntParameter MAX_LIVE;  // -1, -1 to 300, edit 32821, row 315
extern GuiIntParameter AIRPORT_RANGE;  // 20, 8 to 30, edit 32841, row 343
extern GuiIntParameter AIRPORT_HEIGHT;  // 18000, 2000 to 45000, edit 32842, row 343
extern GuiIntParameter parking_percentage;  // 30, 0 to 100, edit 32848, row 371
extern GuiIntParameter MAX_FIT;  // 47, 0 to 47, edit 32853, row 371
extern GuiIntParameter CUSTOM_MAX_PARK;  // -1, -1 to 500, edit 32865, row 315

// MAX_FIT in hours: MAX_FIT x 0.5 + 0.5; never stored.
extern GuiFloatParameter MAX_FIT_FL;  // 24.0, 0.5 to 24.0, edit 32855, row 371

// Integers without a control. The window position is read early and stored by the main window.
extern IntParameter MAIN_WINDOW_X;  // 400, -30000 to 30000
extern IntParameter MAIN_WINDOW_Y;  // 20, -30000 to 30000
extern IntParameter LAST_EPOCH_TIME;  // 0, 0 to 2147483647
extern IntParameter HOLDING_THRESHOLD_METERS;  // 250, 10 to 4000
extern IntParameter MAX_HOLDING_MINUTES;  // 20, 1 to 60
extern IntParameter CUSTOM_PARKING_PERCENTAGE;  // -1, -1 to 100
extern IntParameter P3D_VERSION;  // 5, 5 to 6

// Texts with an edit control.
extern GuiStringParameter ALL_INSTALL_PATH;  // empty, edit 32788, row 119
extern GuiStringParameter BLOCK_CALLSIGN;  // empty, edit 32828, row 259
extern GuiStringParameter DESTINATION;  // empty, edit 32840, row 343

// Texts without a control; the folder keys are entered by the user in the file.
extern StringParameter PROGRAM_VERSION;  // ""
extern StringParameter SIM_INSTALL_PATH;  // ""
extern StringParameter PORT_NUMBER;  // "10747"
extern StringParameter PROGRAM_INSTALL_PATH;  // ""
extern StringParameter lfolder0, lfolder1, lfolder2, lfolder3, lfolder4, lfolder5, lfolder6, lfolder7, lfolder8, lfolder9;
extern StringParameter afolder0, afolder1, afolder2, afolder3, afolder4, afolder5, afolder6, afolder7, afolder8, afolder9;
// lfolder0..lfolder9 and afolder0..afolder9 in order.
extern const std::array<StringParameter*, 10> g_liveryFolders;
extern const std::array<StringParameter*, 10> g_airportFolders;

// The push buttons of the main window; name is the caption.
extern GuiButton g_unblockButton;  // "Unblock", 32829, row 257
extern GuiButton g_rereadButton;  // "Re-read", 32838, row 341
extern GuiButton g_flushStaticButton;  // "Flush static", 32858, row 369

// MAX_FIT_FL := MAX_FIT x 0.5 + 0.5 (clamped), shown in its edit control.
void gf_setMaxFitHours();

// Every setting of the catalogue back to its default (tests and a fresh start); touches no file
// and no control. The meta infos and the controls' handles are left as they are.
void gf_resetSettings();

}  // namespace vrx
