// The park airport: on the ground the airport the user aircraft stands on, in flight the head of
// the park airports list once it is within AIRPORT_RANGE and the user is at most AIRPORT_HEIGHT above
// the ground. Chosen, loaded and left by the park airport check on the start-up thread.
#pragma once

#include <mutex>
#include <string>

#include "foundation/geodesy.h"

namespace vrx {

// The park airport's code, position and elevation: airports/airports.h. Start-up thread:
extern bool g_parkAirportChosen;       // a park airport was just taken; the next check loads it
extern bool g_learnSoftAllowed;        // soft learning may run at this airport
extern std::string g_reservedStand;    // the user's reserved stand at the park airport, empty when none
extern LatLon g_parkAirportsSortPosition;  // the user position at which the list was last sorted

// Held by every writer of the park airport's code, position and elevation and of g_parkAirports and its file, and by
// readers on other threads than the start-up thread. Not recursive.
extern std::mutex g_parkAirportMutex;
// The park airport as the traffic reader's filters see it, one consistent copy taken under
// g_parkAirportMutex; set: g_parkAirportIcao is not empty.
struct ParkAirportSnapshot {
    bool set = false;
    LatLon position;
    double elevation = 0.0;
};
ParkAirportSnapshot gf_parkAirportSnapshot();

// The park airport check: every 16 s from the main loop, and once before it starts (showCalculating).
void gf_checkParkAirport(bool showCalculating);
void lf_chooseParkAirport(LatLon position, bool showCalculating);
void lf_checkParkAirportInSight(LatLon position);
// Takes that airport of the airport list as the park airport; false when the list has no such code.
bool lf_setParkAirport(const std::string& icao);
void lf_startStaticCalculation(bool showStatus);
// Loads the park airport's stands; "" on success, else the message to show. A stand file's error
// (65, 94 or any other) is returned as the message: the caller resets the park airport.
std::string lf_loadParkAirportStands();

}  // namespace vrx
