// Public interface of src/liveries: other folders include only this header.
// The aircraft database and the livery services as the other subsystems call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// Category of an aircraft type; indexes every per-category table of the traffic core.
enum class AircraftCategory : std::int32_t {
    Light = 0,
    Buzjets = 1,
    Large = 2,
    Heavy = 3,
    HighPerf = 4,
    Rotorcraft = 5,
};
inline constexpr std::int32_t g_categoryCount = 6;

// What the database knows of one registration (the fields the traffic core reads).
struct DbaseRecord {
    std::string airl;   // airline code
    std::string type;   // type code
    std::string opr;    // operator code; replaces the airline when not empty
    bool cargo = false;
};

// Downloads and reads the aircraft and airline database; true when read.
bool gf_readDbase();

// The written forms of a registration to look up, in lookup order; the registration itself last.
std::vector<std::string> gf_regcodeVariants(const std::string& regcode);
// Copies the database record of one written form into `record`; false when there is none.
bool gf_findDbaseRecord(const std::string& regcode, std::optional<DbaseRecord>& record);
// Type of the database record of the first known written form; empty when none is known.
std::string gf_dbaseTypeOfRegcode(const std::string& regcode);
// True when the code is not empty and is one of the database's aircraft types.
bool gf_isValidModel(const std::string& type);
// Category of a type from the database's category lists; Light for a type in none of them.
AircraftCategory gf_categoryOfType(const std::string& type);
// Half the wingspan of the type in nautical miles (the category's average when unknown).
double gf_halfWingSpan(const std::string& type);
// Largest half span of the database's wingspan table, nautical miles.
extern double g_maxHalfWingSpan;

// Livery list: scan (or read the saved list), then build the livery tables; true when liveries exist.
bool gf_scanLiveries(bool scan, bool automatic, bool prioritize, const std::vector<std::string>& folders);
// Reads output\LiveriesScanned.xml.
void gf_readLiveriesScanned();
// The livery tables were built in this run of the process.
extern bool g_liveriesProcessed;
// Reads the downloaded registration-code list.
void gf_readAigRegcodes();

// Log.txt summaries of the livery matching and of the flights without a livery.
void gf_logLiveryMatchingSummary();
void gf_logNoMatchFound();

}  // namespace vrx
