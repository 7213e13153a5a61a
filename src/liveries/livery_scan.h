// The livery scan: the aircraft.cfg and sim.cfg readers, the parallel folder walk, the scan driver,
// the AI add-on packages and the scan reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/livery_data.h"

namespace vrx {

// Titles of the records made during the current scan; every test-and-insert under the mutex.
extern std::set<std::string> g_liveryTitles;
extern std::mutex g_liveryTitlesMutex;

// Report collections of a scan, one text line per finding; each append under the collection's mutex.
extern std::list<std::string> g_noFltsimFiles;        // files without any [fltsim.N] header
extern std::list<std::string> g_invalidCfgFiles;      // numbering problems, a missing atc_model line
extern std::list<std::string> g_incompleteSections;   // rejected sections and titles met again
extern std::list<std::string> g_invalidAirlineCodes;  // codes missing from the ICAO airline set
extern std::list<std::string> g_invalidAircraftCodes; // atc_model values neither valid nor fixable
extern std::vector<std::string> g_codeFixes;          // model and airline codes corrected
extern std::vector<std::string> g_airlineModelConversions;  // database corrections of liveries
extern std::list<std::string> g_skippedOnPriority;    // liveries a preferred folder covers
extern std::mutex g_noFltsimFilesMutex;
extern std::mutex g_invalidCfgFilesMutex;
extern std::mutex g_incompleteSectionsMutex;
extern std::mutex g_invalidAirlineCodesMutex;
extern std::mutex g_invalidAircraftCodesMutex;
extern std::mutex g_codeFixesMutex;

// A record of the given values. With unique set the title is first registered in g_liveryTitles;
// when it was there already the result is the unmade record (empty strings, priority 0, no cargo).
LiveryData gf_makeLiveryData(std::int32_t priority, std::string airline, std::string type, bool cargo,
                             std::string title, std::string atcId, bool unique);

// The items between commas, each trimmed; an empty item between two commas stays, a final comma
// adds none.
std::list<std::string> gf_splitCommaToList(std::string_view text);

// Walks one livery root folder, one scan task per aircraft.cfg or sim.cfg, and appends the tasks'
// records to g_liveries in the order the files were found. Returns only when every task it started
// has ended; failures are logged, not thrown.
void gf_walkLiveryFolder(std::int32_t priority, const std::filesystem::path& folder);

// The counters of one scan, handed from folder to folder.
struct FolderScanCounters {
    std::int32_t priority = 0;        // given to the last folder scanned (1..10)
    std::int64_t totalFound = 0;      // liveries found by all folders so far
    std::int64_t listSizeBefore = 0;  // size of the livery list after the last folder that found some
};

// Scans one livery root folder given as a text (either separator; relative to the working folder).
void gf_scanLiveryFolder(FolderScanCounters& counters, const std::string& folder);
// Empties every report collection, the title registry and the don't-use titles.
void gf_clearScanCollections();

// Replaces the file with the lines, each followed by a line end; false when it cannot be opened.
bool gf_writeLines(const std::list<std::string>& lines, const std::filesystem::path& path);

}  // namespace vrx
