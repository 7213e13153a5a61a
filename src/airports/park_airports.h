// The park airports list: the airports that may become the park airport in flight, each with the
// user's reserved stand there, read from my_park_airports.txt and the my_thirdparty stand files.
// g_parkAirportMutex guards the list and the file: the SimConnect thread records the user's stand
// in the head entry while the start-up thread reads, sorts and rewrites them.
#pragma once

#include <list>
#include <string>

#include "foundation/geodesy.h"

namespace vrx {

struct ParkAirport {
    std::string icao;
    std::string stand;  // reserved stand id, may be empty
    double lat = 0.0;
    double lon = 0.0;
    double distance = 0.0;  // nautical miles from the user
};

// No two entries share an icao. Survives a restart; emptied only by the next read.
extern std::list<ParkAirport> g_parkAirports;

// Rebuilds the list from the file and from airports\my_thirdparty; false when a line names an airport
// that is not in the airport list (the other lines are still read).
bool gf_readParkAirports();
// Writes the head entry into the file (replacing the line of its code or adding one) and replaces the
// file by its lines sorted. Nothing without a head entry. Takes g_parkAirportMutex.
void gf_writeParkAirports();
// The same for a caller that holds g_parkAirportMutex (which also serialises the writers of the file).
void gf_writeParkAirportsLocked();
// Makes that airport the head of the list; a new entry is also added to the file. Start-up thread.
void gf_putParkAirportFirst(const std::string& icao, LatLon position);
// The "Re-read" action: reads the list again and, with checkReserved, takes over a reserved stand
// changed in the file while the user stands on no stand; message tells the result.
bool gf_rereadParkAirports(bool checkReserved, std::string& message);
// An entry with exactly that icao exists.
bool gf_isParkAirport(const std::string& icao);
// Inserts a new entry before the position (the list's end appends, its begin puts it first).
// The caller holds g_parkAirportMutex.
void gf_addParkAirport(std::list<ParkAirport>::iterator position, const std::string& icao, const std::string& stand,
                       LatLon airportPosition, double distance);
// Stable sort ascending by distance. The caller holds g_parkAirportMutex.
void gf_sortParkAirportsByDistance();

// A stand id that my_park_airports.txt can hold: no comma and no line end.
bool gf_isStorableStandId(const std::string& stand);
// The user's stand becomes the reserved stand of the head entry when the head is the park airport, and
// the file is rewritten; false when not stored (no such head, or an id the file cannot hold).
// Any thread.
bool gf_storeReservedStandOfParkAirport(const std::string& stand);

// The window thread hands a typed DESTINATION over: the start-up thread puts it first at its next
// gf_applyParkAirportRequests (the main loop, every second).
void gf_requestParkAirportFirst(const std::string& icao, LatLon position);
void gf_applyParkAirportRequests();

}  // namespace vrx
