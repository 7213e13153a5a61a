// One aircraft.cfg or sim.cfg into livery records: the split into [fltsim.N] sections, the parse of
// one section, and one record per accepted airline code.
#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "liveries/scan_internal.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

// The values of one section, each empty until the section sets it.
struct SectionValues {
    std::string title;
    std::string parkingCodes;
    std::string parkingTypes;
    std::string atcId;
    std::string model;
    std::string sim;
    std::string texture;
};

// The registration of an atc_id line: one usable registration, else empty (with a log line for a
// bad one). A remark after ';' is cut off first.
std::string lf_registrationOf(const std::string& value, const std::string& title)
{
    const std::string cut = value.substr(0, value.find(';'));
    const std::vector<std::string> items = gf_splitComma(cut);
    if (items.empty()) {
        gf_logLine(fmt::format("invalid atc_id={} ==> in: {}", cut, title));
        return {};
    }
    for (const std::string& item : items) {
        if (item.empty()) {
            gf_logLine(fmt::format("empty regcode in {} {}", title, cut));
            return {};
        }
        if (item.size() > 12) {
            gf_logLine(fmt::format("regcode: {}, has more than 12 chars or contains UTF16 chars in \"{}\"?", item, title));
            return {};
        }
        if (item.find('*') != std::string::npos) {
            gf_logWarning(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", title, item));
            return {};
        }
    }
    return items.size() == 1 ? items.front() : std::string();
}

// Reads the section's key lines into values; false (with its report line) when the section is
// rejected for a repeated key.
bool lf_readSectionValues(const std::vector<std::string>& section, const std::string& folder, SectionValues& values)
{
    const std::string& header = section.front();
    std::string value;
    for (const std::string& line : section) {
        if (lf_extractTitle(line, value)) {
            if (!values.title.empty()) {
                lf_collectIncompleteSection(fmt::format("{} {} has more than one title key", folder, header));
                return false;
            }
            values.title = std::move(value);
            continue;
        }
        if (!values.parkingCodes.empty() && lf_hasParkingCodesKey(line)) {
            lf_collectIncompleteSection(fmt::format("{} {} has more than one ", folder, header) + "atc_parking_codes" + " key");
            return false;
        }
        if (values.parkingCodes.empty() && lf_extractParkingCodes(line, value)) {
            gf_compactCommaList(value);
            values.parkingCodes = std::move(value);
            continue;
        }
        if (!values.parkingTypes.empty() && lf_hasParkingTypesKey(line)) {
            lf_collectIncompleteSection(fmt::format("{} {} has more than one atc_parking_types key", folder, header));
            return false;
        }
        if (values.parkingTypes.empty() && lf_extractParkingTypes(line, value)) {
            gf_compactCommaList(value);
            std::transform(value.begin(), value.end(), value.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
            values.parkingTypes = std::move(value);
            continue;
        }
        if (!values.atcId.empty() && lf_hasAtcIdKey(line)) {
            lf_collectIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", folder, header));
            return false;
        }
        if (values.atcId.empty() && lf_extractAtcId(line, value)) {
            values.atcId = lf_registrationOf(value, values.title);
            continue;
        }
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

// One airline code of a section: one record, a title clash or an invalid code. firstRecord is set
// until the section's title is registered with a record.
void lf_addAirlineLivery(std::string code, SectionValues& values, std::int32_t priority, const std::string& type,
                         const std::string& file, const std::string& folder, const std::string& header,
                         std::list<LiveryData>& result, bool& firstRecord)
{
    if (g_pvtFixes.contains(code)) {
        lf_collectCodeFix(fmt::format("Airl Fix: {} found in {} changed into {}", code, file, "PVT"));
        code = "PVT";
    }
    if (code.size() == 4 && (code[3] == 'X' || code[3] == 'C')) code.pop_back();
    if (code.empty() || !g_icaoAirlines.contains(code)) {
        lf_collectInvalidAirline(code, file, header);
        return;
    }
    if (code == "ZZZ") values.atcId.clear();
    const bool cargo = values.parkingTypes.find("CARGO") != std::string::npos;
    LiveryData livery = gf_makeLiveryData(priority, code, type, cargo, values.title, values.atcId, firstRecord);
    if (livery.airline.empty()) {
        lf_collectIncompleteSection(fmt::format("{} {} title \"{}\" already exists", folder, header, values.title));
        return;
    }
    result.push_back(std::move(livery));
    firstRecord = false;
}

std::list<LiveryData> lf_sectionRecords(std::int32_t priority, std::vector<std::string>& section,
                                        const std::string& type, const std::string& file, const std::string& folder)
{
    lf_dropTrailingLines(section);
    std::list<LiveryData> result;
    if (section.empty()) return result;
    const std::string& header = section.front();
    SectionValues values;
    if (!lf_readSectionValues(section, folder, values)) return result;
    if (const std::string missing = lf_missingPlace(folder, values.model, values.sim, values.texture, false); !missing.empty()) {
        lf_collectIncompleteSection(fmt::format("{} {} does not exist", missing, header));
        return result;
    }
    if (values.title.empty()) {
        lf_collectIncompleteSection(fmt::format("{} {} misses title", folder, header));
        return result;
    }
    if (lf_isDontUseTitle(values.title)) return result;
    if (values.parkingCodes.empty()) {
        lf_collectIncompleteSection(fmt::format("{} {} empty ", folder, header) + "atc_parking_codes=");
        return result;
    }
    std::list<std::string> codes = gf_splitCommaToList(values.parkingCodes);
    codes.sort();
    codes.unique();
    bool firstRecord = true;
    for (std::string& code : codes) {
        lf_addAirlineLivery(std::move(code), values, priority, type, file, folder, header, result, firstRecord);
    }
    return result;
}


}  // namespace

std::list<LiveryData> lf_procesFltSimSection(std::int32_t priority, std::vector<std::string>& section,
                                             const std::string& type, const std::string& file,
                                             const std::string& folder)
{
    try {
        return lf_sectionRecords(priority, section, type, file, folder);
    } catch (const std::exception& failure) {
        gf_logLine(fmt::format("exception in lf_procesFltSimSection: {}, file: {}", failure.what(), file));
        throw;
    }
}

std::list<LiveryData> lf_searchLiveriesinFile(std::int32_t priority, const fs::path& file)
{
    const TaskCountEnd countEnd;
    const std::string fileText = file.string();
    try {
        std::list<LiveryData> result;
        if (!fs::exists(file)) return result;
        const std::string folder = file.parent_path().string();
        const TextEncoding encoding = gf_detectEncoding(file);
        if (encoding == TextEncoding::none_found) return result;
        std::vector<std::string> lines;
        if (!lf_readCfgLines(encoding, file, lines)) return result;
        if (!lf_checkFltsimNumbering(lines, fileText)) return result;
        const std::string type = lf_typeFromAtcModel(fileText, lines);
        if (type.empty()) return result;

        std::vector<std::string> section;
        section.reserve(48);
        bool inSection = false;
        const auto parse = [&] {
            result.splice(result.end(), lf_procesFltSimSection(priority, section, type, fileText, folder));
            section.clear();
        };
        for (std::string& line : lines) {
            if (!lf_fltsimNumber(line).empty()) {
                if (!section.empty()) parse();
                inSection = true;
                section.push_back(std::move(line));
            } else if (!lf_isEmptyLine(line) && std::string_view(line).substr(0, 6).find('[') != std::string::npos) {
                if (inSection) parse();
                inSection = false;
            } else if (inSection) {
                section.push_back(std::move(line));
            }
        }
        if (inSection) parse();
        return result;
    } catch (const std::exception& failure) {
        gf_logLine(fmt::format("exception in lf_searchLiveriesinFile {}: {}", fileText, failure.what()));
        throw;
    }
}

}  // namespace vrx
