/*
 * Keeps a list of airports in step with a text file of lines "code" or "code,stand". A read builds
 * a fresh list from the file, adds codes found as file names in a folder, and only then replaces
 * the shared list. Writing goes the other way for the head entry alone, so an airport has to be
 * moved to the front before its stand can be stored. List and file share g_parkAirportMutex, which
 * is not recursive: functions that lock it must not be called by code already holding it. Requests
 * from another thread wait in a separate slot until they are applied.
 */
#include "airports/park_airports.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {

std::list<ParkAirport> g_parkAirports;

namespace {

constexpr const char* kFileName = "my_park_airports.txt";

// Exact, case-sensitive match; the list's end when there is none. For g_parkAirports the caller
// holds g_parkAirportMutex, and the iterator is good only while that lock is held.
std::list<ParkAirport>::iterator lf_find(std::list<ParkAirport>& list, const std::string& icao)
{
    return std::find_if(list.begin(), list.end(), [&](const ParkAirport& p) { return p.icao == icao; });
}

// Only ever lowers result, so the caller starts it at true. Lines with wrong syntax and doubles
// are logged but leave result alone; just an unknown airport makes it false.
void lf_parseParkAirportLine(std::list<ParkAirport>& list, bool& result, const std::string& line)
{
    const std::vector<std::string> fields = gf_splitComma(line);
    if (fields.empty()) {
        return;
    }
    // "EDDF" and "EDDF,A 12" pass, "EDDF,A,12" has three fields and is dropped. This is why a
    // stand id with a comma must not be written.
    if (fields.size() > 2) {
        gf_logWarning(fmt::format("{}:{} wrong syntax, skipped", kFileName, line));
        return;
    }
    const std::optional<Airport> airport = gf_findAirport(fields[0]);
    if (!airport) {
        gf_showStatus(fmt::format("airport {} is unknown", fields[0]), true);
        result = false;
        return;
    }
    if (lf_find(list, fields[0]) != list.end()) {
        gf_logWarning(fmt::format("{}:{} double, skipped", kFileName, fields[0]));
        return;
    }
    // The distance starts at 0.0 and has to be filled in before sorting by distance means
    // anything.
    list.push_back(ParkAirport{fields[0], fields.size() == 2 ? fields[1] : std::string(), airport->lat, airport->lon, 0.0});
}

// Airports of the stand and link files in airports\my_thirdparty (not recursive). A folder that cannot
// be walked raises the file-system error to the caller.
void lf_addThirdpartyParkAirports(std::list<ParkAirport>& list)
{
    int added = 0;
    for (const auto& entry : std::filesystem::directory_iterator(g_myThirdpartyFolder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        // The file name without its last extension is taken as the code: "EDDF.xml" gives "EDDF".
        // A name that is no known airport is passed over without a message.
        const std::string icao = entry.path().stem().string();
        // The text file's entries are already in the list, so an entry with its reserved stand
        // wins over the bare one made here. It also keeps two files with the same stem from adding
        // the airport twice.
        if (lf_find(list, icao) != list.end()) {
            continue;
        }
        if (const std::optional<Airport> airport = gf_findAirport(icao)) {
            list.push_back(ParkAirport{icao, std::string(), airport->lat, airport->lon, 0.0});
            ++added;
        }
    }
    if (added > 0) {
        gf_logLine(fmt::format("{} park airport{} added from my_thirdparty folder(-s) ", added, gf_plural(added)));
    }
}

// Replaces the line of the head's code (the first one) or adds one; true when a line was replaced.
bool lf_updateParkAirportLine(std::vector<std::string>& lines, const ParkAirport& head)
{
    for (std::string& line : lines) {
        const std::vector<std::string> fields = gf_splitComma(line);
        if (!fields.empty() && fields[0] == head.icao) {
            line = head.icao + "," + head.stand;
            gf_logLine(fmt::format("{}:{},{} updated stand", kFileName, fields[0], head.stand));
            return true;
        }
    }
    return false;
}

// Guards the waiting request only. Being separate from g_parkAirportMutex, it lets a request be
// left without waiting for a file write that runs under the other lock.
std::mutex l_requestMutex;
// One slot, not a queue: a newer request replaces one that has not been applied yet.
std::optional<std::pair<std::string, LatLon>> l_firstRequest;

}  // namespace

void gf_writeParkAirportsLocked()
{
    if (g_parkAirports.empty()) {
        return;
    }
    const ParkAirport& head = g_parkAirports.front();
    // Checked before the file is touched. A comma would add a field and a line end would add a
    // line, and the next read would then drop or misread the entry.
    if (!gf_isStorableStandId(head.stand)) {
        gf_logWarning(fmt::format("{}: stand id of {} holds a comma or a line end, not written", kFileName, head.icao));
        return;
    }
    // Without a stand the line is the bare code, with no comma: "EDDF" instead of "EDDF,A 12".
    const std::string newLine = head.stand.empty() ? head.icao : head.icao + "," + head.stand;
    std::vector<std::string> lines;
    bool read = false;
    {
        // Closed before the replace: Windows does not replace a file that is still open.
        TextFileReader reader;
        if (reader.open(g_parkAirportsFile)) {
            reader.readLines(lines);
            read = true;
        }
    }
    if (read) {
        if (!lf_updateParkAirportLine(lines, head)) {
            lines.insert(lines.begin(), newLine);
            gf_logLine(fmt::format("{}:{} new entry", kFileName, newLine));
        }
    } else {
        lines.push_back(newLine);
        gf_logLine(fmt::format("{} created with {}", kFileName, newLine));
    }
    // Lines are ordered as plain text, so the file does not record which airport was the head of
    // the list.
    std::stable_sort(lines.begin(), lines.end());
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    // Replaced atomically: a failed write leaves the old file whole.
    if (!gf_writeFileAtomically(g_parkAirportsFile, bytes)) {
        gf_logWarning(fmt::format("{} could not be written, it keeps its old lines", g_parkAirportsFile.string()));
    }
}

bool gf_isStorableStandId(const std::string& stand)
{
    return stand.find_first_of(",\r\n") == std::string::npos;
}

// A missing file is logged but is no failure: the result stays true and the folder's airports are
// still added. All distances are 0.0 afterwards.
bool gf_readParkAirports()
{
    // The whole read under the lock, so that a stand the SimConnect thread records meanwhile is not
    // lost between the file and the new list.
    std::lock_guard lock(g_parkAirportMutex);
    std::list<ParkAirport> list;
    bool result = true;
    TextFileReader reader;
    if (reader.open(g_parkAirportsFile)) {
        std::vector<std::string> lines;
        reader.readLines(lines);
        for (const std::string& line : lines) {
            lf_parseParkAirportLine(list, result, line);
        }
    } else {
        gf_logLine(fmt::format("{} not found", g_parkAirportsFile.string()));
    }
    if (!list.empty()) {
        const std::size_t n = list.size();
        gf_logLine(fmt::format("{} park airport{} read from \"{}\"", n, n > 1 ? "s" : "", kFileName));
        if (n > 3000) {
            gf_showStatus(fmt::format("Warning: There are a lot of airports ({}) in {}, that will cost TRWK much "
                                      "cpu time, and may give stutters",
                                      n, kFileName),
                          true);
        }
    }
    // Comes after the file's lines so that those take precedence. If it throws, the assignment
    // below is not reached and g_parkAirports keeps its former entries.
    lf_addThirdpartyParkAirports(list);
    g_parkAirports = std::move(list);
    return result;
}

void gf_writeParkAirports()
{
    std::lock_guard lock(g_parkAirportMutex);
    gf_writeParkAirportsLocked();
}

// A known airport is only relinked to the front: it keeps its stand and distance, the given
// position is ignored, and the file stays as it is because no line would change.
void gf_putParkAirportFirst(const std::string& icao, LatLon position)
{
    std::lock_guard lock(g_parkAirportMutex);
    const auto entry = lf_find(g_parkAirports, icao);
    if (entry != g_parkAirports.end()) {
        g_parkAirports.splice(g_parkAirports.begin(), g_parkAirports, entry);
        return;
    }
    gf_addParkAirport(g_parkAirports.begin(), icao, std::string(), position, 0.0);
    gf_writeParkAirportsLocked();
}

bool gf_rereadParkAirports(bool checkReserved, std::string& message)
{
    if (!gf_readParkAirports()) {
        return false;
    }
    // The head's values are copied out so that the steps below run without the lock. The lock is
    // taken anew here because gf_readParkAirports has already released its own.
    std::string headStand;
    bool headIsPark = false;
    {
        std::lock_guard lock(g_parkAirportMutex);
        if (!g_parkAirports.empty()) {
            headIsPark = g_parkAirports.front().icao == g_parkAirportIcao;
            headStand = g_parkAirports.front().stand;
        }
    }
    // An empty stand in the file does not clear an existing reservation; only a different,
    // non-empty one replaces it.
    if (checkReserved && g_userPositionKnown.load() && !g_staticParkingBusy.load() && headIsPark &&
        g_userStand.empty() && !headStand.empty() && headStand != g_reservedStand) {
        // Built before g_reservedStand is overwritten, since it quotes the old stand.
        message = fmt::format("reserved stand changed from \"{}\" to \"{}\"", g_reservedStand, headStand);
        if (!g_reservedStand.empty()) {
            if (const auto old = gf_findStandByName(g_reservedStand); old != g_stands.end()) {
                old->reserved = false;
            }
        }
        g_reservedStand = headStand;
        gf_freeReservedStand();
        // If no stand has that name, the name stays in g_reservedStand but no stand is marked.
        if (const auto now = gf_findStandByName(g_reservedStand); now != g_stands.end()) {
            now->reserved = true;
        }
        gf_requestRepaint(WindowBand::Airport);
    }
    if (message.empty()) {
        message = "park airports and stands are okay";
    }
    return true;
}

bool gf_isParkAirport(const std::string& icao)
{
    std::lock_guard lock(g_parkAirportMutex);
    return lf_find(g_parkAirports, icao) != g_parkAirports.end();
}

// Does not look for an existing entry; the caller checks first, as gf_putParkAirportFirst does, to
// keep codes unique.
void gf_addParkAirport(std::list<ParkAirport>::iterator position, const std::string& icao, const std::string& stand,
                       LatLon airportPosition, double distance)
{
    g_parkAirports.insert(position, ParkAirport{icao, stand, airportPosition.lat, airportPosition.lon, distance});
}

void gf_sortParkAirportsByDistance()
{
    g_parkAirports.sort([](const ParkAirport& a, const ParkAirport& b) { return a.distance < b.distance; });
}

bool gf_storeReservedStandOfParkAirport(const std::string& stand)
{
    std::lock_guard lock(g_parkAirportMutex);
    // The head must be the park airport because only the head is written to the file. The id is
    // tested before it is stored, so a refused one changes neither list nor file.
    if (g_parkAirportIcao.empty() || g_parkAirports.empty() || g_parkAirports.front().icao != g_parkAirportIcao ||
        !gf_isStorableStandId(stand)) {
        return false;
    }
    g_parkAirports.front().stand = stand;
    gf_writeParkAirportsLocked();
    return true;
}

void gf_requestParkAirportFirst(const std::string& icao, LatLon position)
{
    std::lock_guard lock(l_requestMutex);
    l_firstRequest.emplace(icao, position);
}

void gf_applyParkAirportRequests()
{
    std::optional<std::pair<std::string, LatLon>> request;
    {
        std::lock_guard lock(l_requestMutex);
        // Swapping with an empty optional takes the request and clears the slot in one step, so it
        // is applied once. The lock ends before the list is changed and the file possibly written.
        request.swap(l_firstRequest);
    }
    if (request) {
        gf_putParkAirportFirst(request->first, request->second);
    }
}

}  // namespace vrx
