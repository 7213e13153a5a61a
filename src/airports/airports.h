// Public interface of src/airports: other folders include only this header.
// The airport list, the park airport, its stands, stand learning and static parking as the other
// subsystems call them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "airports/airport_list.h"
#include "airports/stands.h"
#include "airports/stand_file.h"
#include "airports/static_parking.h"
#include "airports/stand_choice.h"
#include "airports/stand_learning.h"
#include "airports/park_airports.h"
#include "airports/park_airport_choice.h"
#include "airports/soft_guess.h"
#include "airports/bgl_reader.h"
#include "airports/airports_scan.h"
#include "airports/generated_stand_files.h"

namespace vrx {

struct LiveAircraft;

// ---------------------------------------------------------------------------------------------
// Airport list: airports/airport_list.h

// Scan of add-on airports; true when at least one stand file was linked or generated.
bool gf_scanAddonAirports(bool automatic, const std::vector<std::string>& folders);
// Stand files copied into TBLO by the last scan; the main window shows them while above 0.
extern std::atomic<int> g_tbloCount;

// ---------------------------------------------------------------------------------------------
// Park airports list and the park airport

// The list: airports/park_airports.h; the choice of the park airport: airports/park_airport_choice.h

extern std::string g_parkAirportIcao;  // empty: no park airport
extern std::string g_parkAirportIata;
extern LatLon g_parkAirportPosition;
extern double g_parkAirportElevation;  // feet
extern std::atomic<bool> g_parkAirportLoaded;

// Sets g_acceptTraffic under g_trafficQueueMutex.
void gf_setAcceptTraffic(bool accept);

// ---------------------------------------------------------------------------------------------
// Stands

// Stand records and stand files: airports/stands.h, airports/stand_file.h

// Stand choice: airports/stand_choice.h; stand learning: airports/stand_learning.h; the soft guess:
// airports/soft_guess.h

// The last half hour at which a hexid was learned.
struct ParkedTime {
    std::uint32_t hexid = 0;
    std::int32_t hh = 0;  // 0..47
};
extern std::vector<ParkedTime> g_parkedTimes;

// ---------------------------------------------------------------------------------------------
// Static parking: airports/static_parking.h

}  // namespace vrx
