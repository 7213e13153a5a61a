// The aircraft and airline database: its records, the process-wide containers it fills and the
// reader of the downloaded file. Filled on the start-up thread before any traffic is handled and
// only read afterwards, without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "liveries/dbase_map.h"

namespace vrx {

// Category of an aircraft type; indexes every per-category table.
enum class AircraftCategory : std::int32_t {
    Light = 0,
    Buzjets = 1,
    Large = 2,
    Heavy = 3,
    HighPerf = 4,
    Rotorcraft = 5,
};
inline constexpr std::int32_t g_categoryCount = 6;

// What the database knows of one registration.
struct DbaseRecord {
    std::string airl;  // airline code, plain (3 letters or empty)
    std::string type;  // ICAO type code, plain or empty
    std::string opr;   // operator code; when not empty its users put it in place of airl
    bool cargo = false;
};

// One scenery publisher of the database with its airports.
struct ThirdpartyEntry {
    std::string pub;                 // publisher name as written in the file
    std::vector<std::string> arpts;  // ICAO code followed by a stand count (from the fifth character)
};

// The containers, all plain codes.
extern std::set<std::string> g_validModels;
extern std::set<std::string> g_largeTypes;
extern std::set<std::string> g_heavyTypes;
extern std::set<std::string> g_buzjetTypes;
extern std::set<std::string> g_rotorcraftTypes;
extern std::set<std::string> g_highPerformanceTypes;
extern std::set<std::string> g_cargoTypes;  // filled and checked; nothing consults it
extern std::vector<std::vector<std::string>> g_similarTypeGroups;  // each group sorted ascending
extern std::set<std::string> g_icaoAirlines;
extern std::set<std::string> g_cargoOperators;  // filled and checked; nothing consults it
// One group per distinct `names` text, in sorted text order; the first name is the publisher's id.
extern std::vector<std::vector<std::string>> g_publishers;
extern std::map<std::string, double> g_halfWingSpans;  // nautical miles
extern double g_maxHalfWingSpan;                       // nautical miles, 0 until read
// Average half span per category (nautical miles); 0 until read.
extern std::array<double, g_categoryCount> g_categoryHalfWingSpans;
extern std::unordered_map<std::string, std::string> g_modelFixes;  // wrong model code -> correct one
extern std::set<std::string> g_pvtFixes;      // airline codes that mean a private flight
extern std::set<std::string> g_simaddonsP3D;  // ICAO codes of the "simaddon" stand-file archive
extern std::vector<ThirdpartyEntry> g_thirdparties;
extern FlatStringMap<DbaseRecord> g_dbase;  // plain registration -> record
template <typename Record>
const Record& FlatStringMap<Record>::at(std::string_view key) const
{
    const Record* record = find(key);
    if (record == nullptr) {
        throw std::out_of_range("no record of " + std::string(key));
    }
    return *record;
}

// The database was read in this run of the process (set by the start-up after gf_readDbase).
extern bool g_dbaseRead;

// Downloads dbase.zip into input/temp2.xml (gf_downloadDbase of the shell), reads it and removes the
// file. True; every failure is an exception: SysErrorException 23 (download), UserErrorException 60
// (not XML) and 61 (a required section empty), SysErrorException 288/299 (wingspans/publishers), the
// scrambler's errors for bad codes.
bool gf_readDbase();
// The same reading of a file already in place (gf_readDbase after its download). Every container is
// emptied first, so a retry after a failed reading starts clean.
bool gf_readDbaseFile(const std::filesystem::path& path);
// Inserts every item of the attribute's comma list of every `element` of the first top-level element
// `section`; UserErrorException 61 when the target is empty afterwards. Does not clear the target.
void gf_readTypesSection(const pugi::xml_document& document, const char* section, std::set<std::string>& target,
                         const char* element, const char* attribute);
// g_categoryHalfWingSpans from g_halfWingSpans; a category without a typed span gets the average over
// all types (0 when there is none).
void gf_averageCategoryWingSpans();
// Empties every container and clears g_dbaseRead.
void gf_clearDbase();

}  // namespace vrx
