/*
 * Answers questions about an aircraft type, a registration or an airline code by searching the
 * global database containers. gf_categoryOfType also serves gf_halfWingSpan, which falls back on
 * the category when a type has no span of its own. The three getters for airline, type and
 * operator go through lf_firstRecord, which tries the forms from gf_regcodeVariants until g_dbase
 * knows one, whereas gf_findDbaseRecord looks up just the text it is given. The containers must be
 * filled first, since an empty one looks the same as an unknown key.
 */
#include "liveries/lookups.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "foundation/foundation.h"

namespace vrx {

namespace {

// Only A to Z change, whatever the locale; other bytes pass through, so accented letters are
// compared exactly.
char lf_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first record of the written forms of the registration; nullptr when none is known.
const DbaseRecord* lf_firstRecord(const std::string& regcode)
{
    if (regcode.empty()) {
        return nullptr;
    }
    // The order of the forms decides which record wins when the database holds more than one of
    // them.
    for (const auto& form : gf_regcodeVariants(regcode)) {
        if (const DbaseRecord* record = g_dbase.find(form)) {
            return record;
        }
    }
    return nullptr;
}

}  // namespace

AircraftCategory gf_categoryOfType(const std::string& type)
{
    // A type held by two sets gets the category asked for first: one in both the large and the
    // heavy set is Large.
    if (g_largeTypes.contains(type)) {
        return AircraftCategory::Large;
    }
    if (g_heavyTypes.contains(type)) {
        return AircraftCategory::Heavy;
    }
    if (g_buzjetTypes.contains(type)) {
        return AircraftCategory::Buzjets;
    }
    if (g_rotorcraftTypes.contains(type)) {
        return AircraftCategory::Rotorcraft;
    }
    if (g_highPerformanceTypes.contains(type)) {
        return AircraftCategory::HighPerf;
    }
    return AircraftCategory::Light;
}

bool gf_isValidModel(const std::string& type) { return !type.empty() && g_validModels.contains(type); }

double gf_halfWingSpan(const std::string& type)
{
    auto it = g_halfWingSpans.find(type);
    if (it != g_halfWingSpans.end()) {
        return it->second;
    }
    // The enum value is the index, so the table needs its entries in the order of
    // AircraftCategory.
    return g_categoryHalfWingSpans[static_cast<std::size_t>(gf_categoryOfType(type))];
}

std::vector<std::string> gf_regcodeVariants(const std::string& regcode)
{
    std::vector<std::string> forms;
    forms.reserve(3);
    // "DABCD" gives "DA-BCD", "D-ABCD" and "DABCD", while "N123AB" and "D-ABCD" give only
    // themselves.
    if (regcode.size() >= 5 && regcode[0] != 'N' && regcode.find('-') == std::string::npos) {
        forms.push_back(regcode.substr(0, 2) + "-" + regcode.substr(2));
        forms.push_back(regcode.substr(0, 1) + "-" + regcode.substr(1));
    }
    forms.push_back(regcode);
    return forms;
}

bool gf_findDbaseRecord(const std::string& regcode, std::optional<DbaseRecord>& record)
{
    const DbaseRecord* found = g_dbase.find(regcode);
    if (found == nullptr) {
        return false;
    }
    record = *found;
    return true;
}

std::string gf_dbaseAirlineOfRegcode(const std::string& regcode)
{
    const DbaseRecord* record = lf_firstRecord(regcode);
    return record ? record->airl : std::string();
}

std::string gf_dbaseTypeOfRegcode(const std::string& regcode)
{
    const DbaseRecord* record = lf_firstRecord(regcode);
    return record ? record->type : std::string();
}

std::string gf_dbaseOperatorOfRegcode(const std::string& regcode)
{
    const DbaseRecord* record = lf_firstRecord(regcode);
    return record ? record->opr : std::string();
}

bool gf_isIcaoAirline(const std::string& code) { return !code.empty() && g_icaoAirlines.contains(code); }

bool gf_containsIcase(std::string_view text, std::string_view pattern)
{
    // std::search finds an empty pattern at the start, so without this check it would match any
    // text that is not empty.
    if (pattern.empty()) {
        return false;
    }
    auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                          [](char a, char b) { return lf_lower(a) == lf_lower(b); });
    return it != text.end();
}

bool gf_matchThirdpartyArpt::operator()(std::string_view item) const
{
    if (item.substr(0, icao.size()) != icao || item.size() < icao.size()) {
        return false;
    }
    // The count starts at the fifth character: blanks skipped, anything after the digits ignored.
    std::string_view rest = item.size() > 4 ? item.substr(4) : std::string_view();
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' ||
                             rest.front() == '\r' || rest.front() == '\v' || rest.front() == '\f')) {
        rest.remove_prefix(1);
    }
    // std::from_chars accepts neither leading blanks nor a plus sign, hence the trimming by hand.
    // The plus goes only before a digit, so "+-5" stays malformed instead of being read as -5.
    if (rest.size() > 1 && rest.front() == '+' && rest[1] >= '0' && rest[1] <= '9') {
        rest.remove_prefix(1);
    }
    // Parsed into a local so that `count` changes only on success: "EDDF 12x" leaves "12x" here
    // and gives 12.
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    (void)end;
    if (error == std::errc()) {
        count = value;
    } else {
        const char* what = error == std::errc::result_out_of_range ? "stoi: out of range" : "stoi: no conversion";
        gf_logWarning(fmt::format("{} {} {} {}", pub, icao, item, what));
    }
    return true;
}

}  // namespace vrx
