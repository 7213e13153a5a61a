// The aircraft.cfg files of the IVAO livery set: the type from the folder name, one livery per
// section, the airline code from the title.
#include <fmt/format.h>

#include "foundation/foundation.h"
#include "liveries/scan_internal.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, whatever the locale; other bytes come back as they are.
char lf_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool lf_isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool lf_isSeparator(char c) { return c == '\\' || c == '/'; }

bool lf_isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool lf_holdsLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The type folder's code of "<something>\IVAO_MTL\IVAO_<code>\aircraft?cfg" (either separator,
// letters in any case, <code> of letters, digits and '_'); empty when the path has another form.
std::string lf_ivaoFolderCode(std::string_view path)
{
    constexpr std::size_t nameLength = 12;  // aircraft, one character, cfg
    // One character more than the file name is needed, so that path[end - 1] below exists.
    if (path.size() < nameLength + 1) return {};
    const std::string_view name = path.substr(path.size() - nameLength);
    // Position 8, between the two words, may hold any character but a line end, so aircraft.cfg
    // passes in any case.
    if (!gf_upperEquals("AIRCRAFT", name.substr(0, 8)) || !gf_upperEquals("CFG", name.substr(9)) ||
        name[8] == '\r' || name[8] == '\n') {
        return {};
    }
    std::size_t end = path.size() - nameLength;  // the separator before the file name
    if (!lf_isSeparator(path[end - 1])) return {};
    --end;
    // Walks back to the first character that is no word character; the check of path[start - 1]
    // below then insists that it is a separator.
    std::size_t start = end;
    while (start > 0 && lf_isWordChar(path[start - 1])) --start;
    const std::string_view typeFolder = path.substr(start, end - start);
    // Six characters are the prefix of five and at least one of the code.
    if (typeFolder.size() < 6 || !gf_upperEquals("IVAO_", typeFolder.substr(0, 5))) return {};
    // Counted back from start: a separator at 1, the eight letters of IVAO_MTL from 9 to 2, a
    // separator at 10. In C:\IVAO_MTL\IVAO_B738\aircraft.cfg start is 12, so the set folder begins
    // at 3 and the code is B738.
    if (start < 10 || !lf_isSeparator(path[start - 1]) || !gf_upperEquals("IVAO_MTL", path.substr(start - 9, 8)) ||
        !lf_isSeparator(path[start - 10])) {
        return {};
    }
    const std::string_view before = path.substr(0, start - 10);
    // Something must stand before the set folder; a path that begins with its separator is
    // refused.
    if (before.empty() || lf_holdsLineEnd(before)) return {};
    return std::string(typeFolder.substr(5));
}

// The IVAO folder code shortened by the set's suffix rules.
std::string lf_trimIvaoCode(std::string code)
{
    // At most one rule applies, and only a small w counts: B744Fw becomes B744F and keeps its F,
    // while B744F itself becomes B744.
    if (!code.empty() && code.back() == 'w') {
        code.pop_back();
    } else if (code == "B744F" || code == "T154M") {
        code.pop_back();
    } else if (code == "T154B2") {
        code.resize(code.size() - 2);
    } else if (code == "GLID_SH") {
        code.resize(code.size() - 3);
    } else if (code == "GLID_A13" || code == "GLID_A25" || code == "GLID_KA6" || code == "GLID_KA8" ||
               code == "GLID_L13") {
        // Like the cases above, this leaves the four-letter stem: GLID_A13 becomes GLID.
        code.resize(code.size() - 4);
    }
    return code;
}

// The airline code of a title "<type>[blanks]<three word characters>...", as written; empty when
// the title has another form.
std::string lf_airlineOfTitle(std::string_view title, std::string_view type)
{
    if (title.size() < type.size()) return {};
    // The title must begin with the folder's type, compared without regard to case.
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (lf_upper(title[i]) != lf_upper(type[i])) return {};
    }
    // Blanks are optional: with type B738, both "B738 KLM" and "B738KLM" give KLM.
    std::size_t at = type.size();
    while (at < title.size() && lf_isSpace(title[at])) ++at;
    // at never passes the end of the title, so the subtraction cannot wrap around.
    if (title.size() - at < 3) return {};
    const std::string_view code = title.substr(at, 3);
    // Digits and '_' pass here too; whether the code is a known airline is decided by the caller.
    if (!lf_isWordChar(code[0]) || !lf_isWordChar(code[1]) || !lf_isWordChar(code[2])) return {};
    if (lf_holdsLineEnd(title.substr(at + 3))) return {};
    return std::string(code);
}

// The registration of an IVAO atc_id value: its one item when every item is usable, else empty.
std::string lf_ivaoRegistrationOf(const std::string& value, const std::string& title)
{
    const std::vector<std::string> items = gf_splitComma(value);
    for (const std::string& item : items) {
        if (item.empty()) {
            gf_logLine(fmt::format(" empty regcode in: {}", value));
            return {};
        }
        if (item.size() > 12) {
            gf_logLine(fmt::format("regcode: {}, has more than 12 chars in title: {}", item, title));
            return {};
        }
        if (item.find('*') != std::string::npos) {
            gf_logWarning(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", title, item));
            return {};
        }
    }
    // Several usable items name no single aircraft, so a list of two gives an empty registration.
    return items.size() == 1 ? items.front() : std::string();
}

// The values of one section; an empty string means not found yet, which is what the reader tests
// before it fills a field.
struct IvaoValues {
    std::string title;
    std::string parkingTypes;
    std::string atcId;
    std::string model;
    std::string sim;
    std::string texture;
};

// Returns false once a repeated key rejects the section, with the reason already collected. The
// section must hold at least its header line.
bool lf_readIvaoValues(const std::vector<std::string>& section, const std::string& folder, IvaoValues& values)
{
    const std::string& header = section.front();
    std::string value;
    for (const std::string& line : section) {
        if (lf_extractTitle(line, value)) {
            if (!values.title.empty()) {
                lf_collectIncompleteSection(folder + " " + header + " has more than one title key");
                return false;
            }
            values.title = std::move(value);
            continue;
        }
        // Tested before the extraction below, which is tried only while the field is empty and so
        // would pass over a repeat.
        if (!values.parkingTypes.empty() && lf_hasParkingTypesKey(line)) {
            lf_collectIncompleteSection(folder + " " + header + " has more than one atc_parking_types key");
            return false;
        }
        if (values.parkingTypes.empty() && lf_extractParkingTypes(line, value)) {
            gf_compactCommaList(value);
            values.parkingTypes = std::move(value);
            continue;
        }
        if (!values.atcId.empty() && lf_hasAtcIdKey(line)) {
            lf_collectIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", folder, header));
            return false;
        }
        if (values.atcId.empty() && lf_extractAtcId(line, value)) {
            // A value without a usable registration leaves the field empty, so a later atc_id line
            // is read rather than reported as a repeat.
            values.atcId = lf_ivaoRegistrationOf(value, values.title);
            continue;
        }
        // The first non-empty value of model, sim and texture wins; repeats are ignored without a
        // report.
        if (values.model.empty() && lf_extractModel(line, value)) {
            values.model = std::move(value);
        } else if (values.sim.empty() && lf_extractSim(line, value)) {
            values.sim = std::move(value);
        } else if (values.texture.empty() && lf_extractTexture(line, value)) {
            values.texture = std::move(value);
        }
    }
    return true;
}


}  // namespace

// Gives the one type shared by all sections of the file; empty when the path or the code is
// unusable, which is collected for the report.
std::string lf_ivaoTypeFromPath(const std::string& file)
{
    std::string code = lf_ivaoFolderCode(file);
    if (code.empty()) {
        lf_collectInvalidAircraft("  ", file);
        return {};
    }
    code = lf_trimIvaoCode(std::move(code));
    // A valid code is taken before the fixes are consulted, and a fixed code is returned without a
    // second look at the valid ones.
    if (g_validModels.contains(code)) return code;
    if (const auto fix = g_modelFixes.find(code); fix != g_modelFixes.end()) {
        lf_collectCodeFix(fmt::format("Model fix: {} found in {} changed into {}", code, file, fix->second));
        return fix->second;
    }
    lf_collectInvalidAircraft(code, file);
    return {};
}

// Makes the record of one section, or returns one with an empty airline when the section is
// rejected. Trailing lines are dropped from the caller's section on the way.
LiveryData lf_procesIvaoFltSimSection(std::int32_t priority, std::vector<std::string>& section,
                                      const std::string& type, const std::string& file, const std::string& folder)
{
    lf_dropTrailingLines(section);
    // Must come before front(), which needs at least one line.
    if (section.empty()) return {};
    const std::string& header = section.front();
    IvaoValues values;
    if (!lf_readIvaoValues(section, folder, values)) return {};
    if (const std::string missing = lf_missingPlace(folder, values.model, values.sim, values.texture, true);
        !missing.empty()) {
        lf_collectIncompleteSection(missing + " " + header + " does not exist");
        return {};
    }
    if (values.title.empty()) {
        lf_collectIncompleteSection(folder + " " + header + " misses title");
        return {};
    }
    if (lf_isDontUseTitle(values.title)) return {};
    const std::string code = lf_airlineOfTitle(values.title, type);
    if (code.empty()) {
        lf_collectIncompleteSection(folder + " " + header + " misses airlinecode in title");
        return {};
    }
    if (!gf_isIcaoAirline(code)) {
        lf_collectInvalidAirline(code, file, header);
        return {};
    }
    // The generic code stands for no particular airline, so its livery carries no registration.
    if (code == "ZZZ") values.atcId.clear();
    // Comes last because it registers the title: a section rejected above must not occupy a title
    // that a later one could use.
    LiveryData livery = gf_makeLiveryData(priority, code, type, false, values.title, values.atcId, true);
    // The code is known to be non-empty here, so an empty airline can only mean that the title was
    // registered before.
    if (livery.airline.empty()) {
        lf_collectIncompleteSection(folder + " " + header + " title already exists: " + values.title);
    }
    return livery;
}

std::list<LiveryData> lf_searchIvaoLiveriesinFile(std::int32_t priority, const fs::path& file)
{
    // Declared first so that it is destroyed on every way out, exceptions included; the walk
    // counted this task before starting it.
    const TaskCountEnd countEnd;
    const std::string fileText = file.string();
    std::list<LiveryData> result;
    const std::string type = lf_ivaoTypeFromPath(fileText);
    // Without a type no section could give a livery, so the file is not even opened.
    if (type.empty()) return result;
    const std::string folder = file.parent_path().string();
    const TextEncoding encoding = gf_detectEncoding(file);
    if (encoding == TextEncoding::none_found) {
        gf_logWarning(fmt::format("no character set found for {}", fileText));
        return result;
    }
    std::vector<std::string> lines;
    if (!lf_readCfgLines(encoding, file, lines)) return result;
    if (!lf_checkFltsimNumbering(lines, fileText)) return result;

    std::vector<std::string> section;
    section.reserve(48);
    bool inSection = false;
    // Turns the collected lines into a record, keeps it if it was made, and empties the buffer for
    // the next section.
    const auto parse = [&] {
        LiveryData livery = lf_procesIvaoFltSimSection(priority, section, type, fileText, folder);
        if (!livery.airline.empty()) result.push_back(std::move(livery));
        section.clear();
    };
    for (std::string& line : lines) {
        // A new header ends the section before it and becomes the first line of its own, where the
        // section reader expects it.
        if (!lf_fltsimNumber(line).empty()) {
            if (!section.empty()) parse();
            inSection = true;
            section.push_back(std::move(line));
        } else if (!lf_isEmptyLine(line) && line.find('[') != std::string::npos) {
            // Any other line with a '[' closes the open section; it and the lines after it are
            // skipped until the next fltsim header.
            if (inSection) parse();
            inSection = false;
        } else if (inSection) {
            section.push_back(std::move(line));
        }
    }
    // The last section has no header after it to close it.
    if (inSection) parse();
    return result;
}

}  // namespace vrx
