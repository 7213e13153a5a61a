// The airport list: every airport the program knows by ICAO code, read once per process from
// input/airports_p3d.xml. Included by airports/airports.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/foundation.h"

namespace vrx {

struct Airport {
    std::string code;  // ICAO; the key of the list
    std::string iata;  // may be empty
    double lat = 0.0;  // degrees
    double lon = 0.0;  // degrees
    double alt = 0.0;  // feet (read as a float and widened)
    // code ("?" when empty), then " (" + iata + ")" when iata is not empty.
    std::string label() const;
};

// Sorted by code (byte order) once loaded; filled once per process on the start-up thread.
extern std::vector<Airport> g_airports;
// The list was read in this process (survives restarts).
extern bool g_airportsLoaded;

// Loads g_airports on the first call of the process (later calls only answer); true when the list
// holds an airport. Failures raise UserErrorException 87 (XPath) or 88 (anything else).
bool gf_readAirports();
// A copy of the airport whose code equals the text exactly; empty when none.
std::optional<Airport> gf_findAirport(const std::string& code);
// The airport an aircraft at the position stands on (within 5 NM); of two candidates in a row the
// one with the nearer stand. Empty when none.
std::optional<Airport> gf_closestAirport(LatLon position);
// Back to an unread, empty list (tests).
void gf_resetAirportList();
// The user error that reports an exception raised while the list was read: 87 for an XPath
// exception of the XML library, 88 for any other, with the exception's text.
UserErrorException lf_airportListError(const std::exception& e);

}  // namespace vrx
