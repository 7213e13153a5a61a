// The livery lookup tables, built once per run of the process from the livery list, and the
// category model pools. Built on the start-up thread before the traffic tick runs, then only read.
//
// Titles live in a store that never moves or frees them (a deque of strings, each title once), so
// every view handed out (tables, aircraft records, the failed-livery list, the traffic core's cache)
// stays valid for the life of the process, also across a second build.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrx {

// One livery of an airline and type.
struct LiveryEntry {
    std::string_view title;  // into the title store
    bool cargo = false;
};

using TypeLiveryEntries = std::unordered_map<std::string, std::vector<LiveryEntry>>;
using TypeLiveryTitles = std::unordered_map<std::string, std::vector<std::string_view>>;

inline constexpr std::size_t g_paxHalf = 0;
inline constexpr std::size_t g_cargoHalf = 1;

// Airline -> type -> liveries, titles in livery-list order.
extern std::unordered_map<std::string, TypeLiveryEntries> g_airlineModelLiveries;
// [g_paxHalf] passenger, [g_cargoHalf] cargo: airline -> type -> titles; only non-empty entries.
extern std::array<std::unordered_map<std::string, TypeLiveryTitles>, 2> g_airlineLiveries;
// [g_paxHalf] passenger, [g_cargoHalf] cargo: type -> titles over all airlines; only non-empty entries.
extern std::array<TypeLiveryTitles, 2> g_modelLiveries;
// Types of the category with at least one livery, each once, ascending.
extern std::vector<std::string> g_lightModels;
extern std::vector<std::string> g_buzjetModels;
extern std::vector<std::string> g_rotorcraftModels;
// The tables were built in this run of the process.
extern std::atomic<bool> g_liveriesProcessed;

// Builds every table (airline/type, halves, registration codes, by type, similar types), logs what
// each category has and switches LIGHT_AIRCRAFT, HELICOPTERS, HIGH_PERF_AIRCRAFT off (saved) when
// their category has no livery. Only once per run: later calls log the skip line.
void gf_processScannedLiveries();
// The stored view of the title equal to the text; empty when the tables hold none (or it is empty).
std::string_view gf_findLiveryTitle(std::string_view title);
// The airline has liveries of the type.
bool gf_airlineHasTypeLivery(const std::string& airline, const std::string& type);
// Either half of g_modelLiveries has the type.
bool gf_typeHasLivery(const std::string& type);
// The airlines of g_airlineModelLiveries, each cut to three characters, in the table's order.
std::vector<std::string> gf_liveryAirlineCodes();
// The title in the title store (stored once), as a view valid for the life of the process.
std::string_view gf_keepLiveryTitle(std::string_view title);
// Empties every livery table, the pools, the similar-type and registration-code tables and clears
// g_liveriesProcessed; the title store keeps its titles, so views held elsewhere stay valid.
void gf_clearLiveryTables();

}  // namespace vrx
