// The line rules of aircraft.cfg and sim.cfg, the section numbering check, the type from atc_model,
// the title registry and the report collections of a livery scan.
#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "liveries/scan_internal.h"

namespace vrx {

std::set<std::string> g_liveryTitles;
std::mutex g_liveryTitlesMutex;

std::list<std::string> g_noFltsimFiles;
std::list<std::string> g_invalidCfgFiles;
std::list<std::string> g_incompleteSections;
std::list<std::string> g_invalidAirlineCodes;
std::list<std::string> g_invalidAircraftCodes;
std::vector<std::string> g_codeFixes;
std::mutex g_noFltsimFilesMutex;
std::mutex g_invalidCfgFilesMutex;
std::mutex g_incompleteSectionsMutex;
std::mutex g_invalidAirlineCodesMutex;
std::mutex g_invalidAircraftCodesMutex;
std::mutex g_codeFixesMutex;

namespace {

// \s of the patterns: blank, tab, line feed, vertical tab, form feed, carriage return.
bool lf_isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char lf_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text starts with the (lower-case) word, letters compared without case.
bool lf_startsWithIcase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() < lowerWord.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (lf_lower(text[i]) != lowerWord[i]) return false;
    }
    return true;
}

std::size_t lf_skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && lf_isSpace(text[at])) ++at;
    return at;
}

template <typename Container>
void lf_append(std::mutex& mutex, Container& lines, std::string line)
{
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
}

}  // namespace

std::string lf_keyValue(std::string_view line, KeyPattern pattern)
{
    std::size_t at = lf_skipSpace(line, 0);
    if (!lf_startsWithIcase(line.substr(at), pattern.key)) return {};
    at = lf_skipSpace(line, at + pattern.key.size());
    if (at >= line.size() || line[at] != '=') return {};
    const std::size_t first = lf_skipSpace(line, at + 1);
    if (first >= line.size()) return {};
    std::size_t last = line.size() - 1;
    while (lf_isSpace(line[last])) --last;
    const std::string_view value = line.substr(first, last - first + 1);
    // '.' of the pattern stops at a line end; one inside the value leaves the line unmatched.
    if (value.find_first_of("\r\n") != std::string_view::npos) return {};
    return std::string(value);
}

namespace {
bool lf_extract(std::string_view line, KeyPattern pattern, std::string& value)
{
    std::string found = lf_keyValue(line, pattern);
    if (found.empty()) return false;
    value = std::move(found);
    return true;
}
}  // namespace

bool lf_extractTitle(std::string_view line, std::string& value) { return lf_extract(line, g_titleKey, value); }
bool lf_extractModel(std::string_view line, std::string& value) { return lf_extract(line, g_modelKey, value); }
bool lf_extractSim(std::string_view line, std::string& value) { return lf_extract(line, g_simKey, value); }
bool lf_extractTexture(std::string_view line, std::string& value) { return lf_extract(line, g_textureKey, value); }
bool lf_extractAtcId(std::string_view line, std::string& value) { return lf_extract(line, g_atcIdKey, value); }
bool lf_extractParkingTypes(std::string_view line, std::string& value)
{
    return lf_extract(line, g_parkingTypesKey, value);
}
bool lf_extractParkingCodes(std::string_view line, std::string& value)
{
    return lf_extract(line, g_parkingCodesKey, value);
}
std::string lf_extractAtcModel(std::string_view line) { return lf_keyValue(line, g_atcModelKey); }

bool lf_hasAtcIdKey(std::string_view line) { return line.find("atc_id=") != std::string_view::npos; }
bool lf_hasParkingTypesKey(std::string_view line) { return line.find("atc_parking_types") != std::string_view::npos; }
bool lf_hasParkingCodesKey(std::string_view line) { return line.find("atc_parking_codes") != std::string_view::npos; }

bool lf_isEmptyLine(std::string_view line) { return line.empty() || line == "\r"; }

std::string lf_fltsimNumber(std::string_view line)
{
    if (line.size() >= 2 && line.starts_with("//")) return {};
    // Whole line: blanks, "[fltsim." in any letter case, digits, "]", blanks.
    std::size_t at = lf_skipSpace(line, 0);
    if (lf_startsWithIcase(line.substr(at), "[fltsim.")) {
        const std::size_t digits = at + 8;
        std::size_t end = digits;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        if (end > digits && end < line.size() && line[end] == ']' && lf_skipSpace(line, end + 1) == line.size()) {
            return std::string(line.substr(digits, end - digits));
        }
    }
    if (line.find("[fltsim.") != std::string_view::npos || line.find("[FLTSIM.") != std::string_view::npos) {
        return "10000";
    }
    return {};
}

bool lf_checkFltsimNumbering(const std::vector<std::string>& lines, const std::string& file)
{
    std::vector<std::int32_t> numbers;
    for (const std::string& line : lines) {
        const std::string text = lf_fltsimNumber(line);
        if (text.empty()) continue;
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size()) {
            gf_logWarning(fmt::format("fltsim num {} incorrect", line));
            return false;
        }
        numbers.push_back(number);
    }
    if (numbers.empty()) {
        lf_collectNoFltsimFile(file);
        return true;
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == static_cast<std::int32_t>(i)) continue;
        const std::string reason = numbers[i] == 10000
                                       ? std::string("a [fltsim.] section without a number")
                                       : fmt::format("non-consecutive [fltsim.x] numbers at .x={}", numbers[i]);
        lf_collectInvalidCfgFile(file + " contains " + reason);
        return false;
    }
    return true;
}

bool lf_readCfgLines(TextEncoding encoding, const std::filesystem::path& file, std::vector<std::string>& lines)
{
    // One line per byte at most; the reservation is bounded so that a huge file cannot ask for
    // more than the reading itself would allow.
    lines.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(std::filesystem::file_size(file) + 1024, 1u << 20)));
    std::size_t replaced = 0;
    if (!gf_readLinesByEncoding(encoding, file, lines, replaced)) return false;
    if (replaced > 0) {
        // The good sections stay; a title with a replaced unit matches no installed aircraft.
        const std::string text = fmt::format("{} contains {} invalid UTF-16 unit{}, replaced by U+FFFD", file.string(),
                                             replaced, gf_plural(static_cast<long long>(replaced)));
        gf_logWarning(text);
        lf_collectInvalidCfgFile(text);
    }
    return true;
}

std::string lf_typeFromAtcModel(const std::string& file, const std::vector<std::string>& lines)
{
    std::string model;
    for (const std::string& line : lines) {
        model = lf_extractAtcModel(line);
        if (!model.empty()) break;
    }
    if (model.empty()) {
        lf_collectInvalidCfgFile("Line atc_model= is missing in [General] section of " + file);
        return {};
    }
    if (g_validModels.contains(model)) return model;
    if (const auto fix = g_modelFixes.find(model); fix != g_modelFixes.end()) {
        lf_collectCodeFix(fmt::format("Model fix: {} found in {} changed into {}", model, file, fix->second));
        return fix->second;
    }
    lf_collectInvalidAircraft(model, file);
    return {};
}

bool lf_isDontUseTitle(const std::string& title)
{
    return std::find(g_dontUseTitles.begin(), g_dontUseTitles.end(), title) != g_dontUseTitles.end();
}

void lf_dropTrailingLines(std::vector<std::string>& section)
{
    while (!section.empty() && (lf_isEmptyLine(section.back()) || section.back().starts_with("//"))) {
        section.pop_back();
    }
}

void lf_collectCodeFix(std::string line) { lf_append(g_codeFixesMutex, g_codeFixes, std::move(line)); }
void lf_collectInvalidCfgFile(std::string line) { lf_append(g_invalidCfgFilesMutex, g_invalidCfgFiles, std::move(line)); }
void lf_collectIncompleteSection(std::string line)
{
    lf_append(g_incompleteSectionsMutex, g_incompleteSections, std::move(line));
}
void lf_collectNoFltsimFile(std::string line) { lf_append(g_noFltsimFilesMutex, g_noFltsimFiles, std::move(line)); }
void lf_collectInvalidAirline(const std::string& code, const std::string& file, const std::string& extra)
{
    lf_append(g_invalidAirlineCodesMutex, g_invalidAirlineCodes, fmt::format("{:12} in {} ", code, file) + extra);
}
void lf_collectInvalidAircraft(const std::string& code, const std::string& file)
{
    lf_append(g_invalidAircraftCodesMutex, g_invalidAircraftCodes, fmt::format("{:16} in {}", code, file));
}

TaskCountEnd::~TaskCountEnd() { gf_taskFinished(); }

LiveryData gf_makeLiveryData(std::int32_t priority, std::string airline, std::string type, bool cargo,
                             std::string title, std::string atcId, bool unique)
{
    if (unique) {
        std::lock_guard lock(g_liveryTitlesMutex);
        if (!g_liveryTitles.insert(title).second) return LiveryData{};
    }
    LiveryData livery;
    livery.airline = std::move(airline);
    livery.type = std::move(type);
    livery.title = std::move(title);
    livery.atc_id = std::move(atcId);
    livery.priority = priority;
    livery.cargo = cargo;
    return livery;
}

std::list<std::string> gf_splitCommaToList(std::string_view text)
{
    std::vector<std::string> items = gf_splitComma(text);
    return std::list<std::string>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

}  // namespace vrx
