// Lookups over the database containers: category, valid model, half span, the written forms of a
// registration and their records, airline codes, publisher names and third-party airports. Plain
// reads without state or lock, callable from any thread once the database is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/dbase.h"

namespace vrx {

// The first category set that holds the type (large, heavy, business jet, rotorcraft, high
// performance); Light for any other type, an empty one too.
AircraftCategory gf_categoryOfType(const std::string& type);
// Not empty and in g_validModels.
bool gf_isValidModel(const std::string& type);
// The type's own half span, else its category's average; nautical miles, always finite.
double gf_halfWingSpan(const std::string& type);
// The written forms to look up, in order: for 5 or more characters, no "-" and not beginning with
// "N", the hyphen after the second and after the first character; the registration itself last.
std::vector<std::string> gf_regcodeVariants(const std::string& regcode);
// Exact lookup of one written form; copies the record into `record` and returns true when found,
// else leaves `record` alone.
bool gf_findDbaseRecord(const std::string& regcode, std::optional<DbaseRecord>& record);
// The field of the record of the first written form the database knows; empty when none is known
// (or for an empty registration). A found record answers even when its field is empty.
std::string gf_dbaseAirlineOfRegcode(const std::string& regcode);
std::string gf_dbaseTypeOfRegcode(const std::string& regcode);
std::string gf_dbaseOperatorOfRegcode(const std::string& regcode);
// Not empty and in g_icaoAirlines.
bool gf_isIcaoAirline(const std::string& code);
// The text contains the pattern, letters a-z compared without case, as a plain substring (never a
// regular expression); an empty pattern matches nothing. Never throws.
bool gf_containsIcase(std::string_view text, std::string_view pattern);

// Predicate over the `arpts` items of one ThirdpartyEntry: true when the item begins with the ICAO
// code; the stand count from the item's fifth character on then goes to `count` (a malformed count
// is logged as a warning, keeps `count` and still answers true). Holds views: use it at once.
struct gf_matchThirdpartyArpt {
    std::string_view pub;
    std::string_view icao;
    std::int32_t& count;

    bool operator()(std::string_view item) const;
};

}  // namespace vrx
