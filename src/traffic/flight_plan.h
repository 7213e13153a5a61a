// Flight plan files of live AI aircraft ("orig_dest" in the program's application-data folder).
#pragma once

#include <cstdint>
#include <filesystem>

#include "traffic/records.h"

namespace vrx {

// The flight plan folder of this run (set by gf_createFlightPlanFolder).
extern std::filesystem::path g_flightPlanFolder;

// Creates the folder; true when it exists as a folder afterwards.
bool gf_createFlightPlanFolder();
// Removes the folder with its files; true when it is gone afterwards.
bool gf_removeFlightPlanFolder();
// "{}.pln" of the object id.
std::filesystem::path gf_flightPlanFileName(std::int32_t objectId);
// Writes the flight plan of the aircraft; false when the file cannot be opened.
bool gf_writeFlightPlanFile(const std::filesystem::path& path, const LiveAircraft& aircraft);

}  // namespace vrx
