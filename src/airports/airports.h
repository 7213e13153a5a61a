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

struct ParkAirport {
    std::string icao;
    std::string stand;  // reserved stand id, may be empty
    double lat = 0.0;
    double lon = 0.0;
    double distance = 0.0;  // nautical miles from the user
};

extern std::vector<ParkAirport> g_parkAirports;
bool gf_readParkAirports();
void gf_writeParkAirports();
void gf_putParkAirportFirst(const std::string& icao, LatLon position);
bool gf_rereadParkAirports(bool show, std::string& text);

extern std::string g_parkAirportIcao;  // empty: no park airport
extern std::string g_parkAirportIata;
extern LatLon g_parkAirportPosition;
extern double g_parkAirportElevation;  // feet
extern std::atomic<bool> g_parkAirportLoaded;
extern bool g_parkAirportChosen;  // a park airport was just taken

// Held by every writer of the park airport values above and of g_parkAirports, and by readers on
// other threads than the start-up thread.
extern std::mutex g_parkAirportMutex;
// The park airport as the traffic reader's filters see it, one consistent copy taken under
// g_parkAirportMutex; set: g_parkAirportIcao is not empty.
struct ParkAirportSnapshot {
    bool set = false;
    LatLon position;
    double elevation = 0.0;
};
ParkAirportSnapshot gf_parkAirportSnapshot();
// Stores the user's stand as the reserved stand of the park airport's entry at the head of
// g_parkAirports and rewrites my_park_airports.txt (SimConnect thread); true when stored.
bool gf_storeReservedStandOfParkAirport(const std::string& stand);
extern bool g_learnSoftAllowed;   // soft learning may run at this airport

void gf_checkParkAirport(bool showCalculating);
// Sets g_acceptTraffic under g_trafficQueueMutex.
void gf_setAcceptTraffic(bool accept);

// ---------------------------------------------------------------------------------------------
// Stands

// Stand records and stand files: airports/stands.h, airports/stand_file.h

std::vector<Stand>::iterator gf_findStandByName(const std::string& id);
// The stand chosen for the aircraft near the position, within maxDistanceNm; the end when none.
std::vector<Stand>::iterator gf_findStandForAircraft(LatLon position, const LiveAircraft& aircraft,
                                                     double maxDistanceNm, bool allowOptionMatch);
// Id of the stand within 55 m of the position while the user is on the ground; empty otherwise.
std::string gf_nearestStandName(LatLon position);
extern std::string g_reservedStand;

// Learns a real stand option of the aircraft; true when an option was added or extended.
bool gf_addRealOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool fill, WeekSlot slot, bool update);
void gf_learnSoftOption(const LiveAircraft& aircraft, bool vanished);

// The last half hour at which a hexid was learned.
struct ParkedTime {
    std::uint32_t hexid = 0;
    std::int32_t hh = 0;  // 0..47
};
extern std::vector<ParkedTime> g_parkedTimes;
extern std::int32_t g_learnedUpdates;

void lf_searchForCoupledCsAroundThisTime(WeekSlot now, LiveAircraft& aircraft);

// ---------------------------------------------------------------------------------------------
// Static parking

int gf_updateStaticAverageFit(bool show);

}  // namespace vrx
