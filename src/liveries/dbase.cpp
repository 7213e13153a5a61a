#include "liveries/dbase.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <exception>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "liveries/lookups.h"
#include "liveries/scrambler.h"

namespace vrx {

std::set<std::string> g_validModels;
std::set<std::string> g_largeTypes;
std::set<std::string> g_heavyTypes;
std::set<std::string> g_buzjetTypes;
std::set<std::string> g_rotorcraftTypes;
std::set<std::string> g_highPerformanceTypes;
std::set<std::string> g_cargoTypes;
std::vector<std::vector<std::string>> g_similarTypeGroups;
std::set<std::string> g_icaoAirlines;
std::set<std::string> g_cargoOperators;
std::vector<std::vector<std::string>> g_publishers;
std::map<std::string, double> g_halfWingSpans;
double g_maxHalfWingSpan = 0.0;
std::array<double, g_categoryCount> g_categoryHalfWingSpans{};
std::unordered_map<std::string, std::string> g_modelFixes;
std::set<std::string> g_pvtFixes;
std::set<std::string> g_simaddonsP3D;
std::vector<ThirdpartyEntry> g_thirdparties;
FlatStringMap<DbaseRecord> g_dbase;
bool g_dbaseRead = false;

namespace {

constexpr double lf_metresPerNm = 1852.0;

void lf_readTypeCodes(const pugi::xml_document& document, const char* section, std::set<std::string>& target,
                      const char* element)
{
    std::set<std::string> stored;
    gf_readTypesSection(document, section, stored, element, "types");
    for (const auto& code : stored) {
        target.insert(gf_decryptType(code));
    }
}

void lf_readAirlineCodes(const pugi::xml_document& document, const char* section, std::set<std::string>& target,
                         const std::filesystem::path& path)
{
    std::set<std::string> stored;
    gf_readTypesSection(document, section, stored, "ICAO", "codes");
    for (const auto& code : stored) {
        try {
            target.insert(gf_decryptAirline(code));
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("{}: code \"{}\" of {} skipped, {}", path.string(), code, section, e.what()));
        }
    }
    // A section whose every code was skipped is as empty as one without codes.
    if (target.empty()) {
        throw UserErrorException(user_err::dbaseEmptyAttribute, section, "ICAO", "codes");
    }
}

void lf_readSimilarTypes(const pugi::xml_document& document)
{
    g_similarTypeGroups.reserve(g_similarTypeGroups.size() + 64);
    for (auto similar : document.child("similar_types").children("similar")) {
        std::vector<std::string> group;
        for (const auto& code : gf_splitComma(similar.attribute("types").value())) {
            group.push_back(gf_decryptType(code));
        }
        std::sort(group.begin(), group.end());
        g_similarTypeGroups.push_back(std::move(group));
    }
    g_similarTypeGroups.shrink_to_fit();
}

void lf_readPublishers(const pugi::xml_document& document, const std::filesystem::path& path)
{
    try {
        g_publishers.reserve(g_publishers.size() + 640);
        std::vector<std::string> texts;
        for (auto pub : document.child("publishers").children("pub")) {
            texts.emplace_back(pub.attribute("names").value());
        }
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        for (const auto& text : texts) {
            g_publishers.push_back(gf_splitComma(text));
        }
        g_publishers.shrink_to_fit();
    } catch (const std::exception& e) {
        throw SysErrorException(sys_err::publishers, e.what(), path.string());
    }
}

void lf_readWingspans(const pugi::xml_document& document, const std::filesystem::path& path)
{
    try {
        bool anyValid = false;
        for (auto wingspan : document.child("wingspans").children("wingspan")) {
            const std::string type = gf_decryptType(wingspan.attribute("type").value());
            if (!gf_isValidModel(type)) {
                gf_logWarning(fmt::format("wingspan model {} is no valid model, skipped", type));
                continue;
            }
            const std::optional<double> finite = gf_attrFiniteDouble(wingspan, "meters");
            if (!finite) {
                gf_logWarning(fmt::format("{}: wingspan of {} is no finite number \"{}\", skipped", path.string(), type,
                                          wingspan.attribute("meters").value()));
                continue;
            }
            anyValid = true;
            const double half = *finite * 0.5 / lf_metresPerNm;
            g_halfWingSpans.emplace(type, half);
            g_maxHalfWingSpan = std::max(g_maxHalfWingSpan, half);
        }
        if (anyValid) {
            gf_averageCategoryWingSpans();
        }
    } catch (const std::exception& e) {
        throw SysErrorException(sys_err::wingspans, e.what(), path.string());
    }
}

void lf_readFixes(const pugi::xml_document& document)
{
    auto section = document.child("fixes");
    for (auto fx : section.children("fx")) {
        std::string wro = fx.attribute("wro").value();
        std::string cor = fx.attribute("cor").value();
        if (!gf_isValidModel(cor)) {
            gf_logWarning(fmt::format("wrong fix {}->{}, the latter is not a valid model", wro, cor));
            continue;
        }
        if (!g_modelFixes.emplace(wro, std::move(cor)).second) {
            gf_logWarning(fmt::format("wrong part of fix: \"{}\", already exists, skipped", wro));
        }
    }
    if (section) {
        gf_logLine(fmt::format("   {} fixes", g_modelFixes.size()));
    }
}

void lf_readThirdparties(const pugi::xml_document& document)
{
    for (auto entry : document.child("thirdpartiesP3D").children("thirdpartieP3D")) {
        g_thirdparties.push_back(
            ThirdpartyEntry{entry.attribute("pub").value(), gf_splitComma(entry.attribute("arpts").value())});
    }
}

void lf_readRegistrations(const pugi::xml_document& document, const std::filesystem::path& path)
{
    g_dbase.clear();
    auto section = document.child("dbase");
    std::size_t count = 0;
    for (auto db = section.child("db"); db; db = db.next_sibling("db")) {
        ++count;
    }
    g_dbase.reserve(count);
    for (auto db = section.child("db"); db; db = db.next_sibling("db")) {
        // One pass over the attributes; the first of each name counts.
        const char* reg = nullptr;
        const char* airl = nullptr;
        const char* type = nullptr;
        const char* opr = nullptr;
        const char* cargo = nullptr;
        for (auto attribute = db.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            const std::string_view name = attribute.name();
            const char** target = name == "reg"     ? &reg
                                  : name == "airl"  ? &airl
                                  : name == "type"  ? &type
                                  : name == "opr"   ? &opr
                                  : name == "cargo" ? &cargo
                                                    : nullptr;
            if (target != nullptr && *target == nullptr) {
                *target = attribute.value();
            }
        }
        auto text = [](const char* value) { return std::string_view(value == nullptr ? "" : value); };
        const char first = cargo == nullptr ? '\0' : cargo[0];
        // A record whose codes cannot be unscrambled is skipped; the others are read.
        try {
            DbaseRecord record{gf_decryptAirline(text(airl)), gf_decryptType(text(type)), gf_decryptAirline(text(opr)),
                               first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y'};
            auto [entry, inserted] = g_dbase.tryEmplace(gf_decryptStoredRegcode(text(reg)), std::move(record));
            if (!inserted) {
                gf_logWarning(fmt::format("regcode {} already exists", entry->first));
            }
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("{}: db element at offset {} (reg \"{}\") skipped, {}", path.string(),
                                      db.offset_debug(), text(reg), e.what()));
        }
    }
}

void lf_readSections(const pugi::xml_document& document, const std::filesystem::path& path)
{
    lf_readTypeCodes(document, "aircrafts", g_validModels, "aircraft");
    lf_readTypeCodes(document, "high_performance", g_highPerformanceTypes, "hpf");
    lf_readTypeCodes(document, "heavy", g_heavyTypes, "hvy");
    lf_readTypeCodes(document, "large", g_largeTypes, "lar");
    lf_readTypeCodes(document, "buzjet", g_buzjetTypes, "bzj");
    lf_readTypeCodes(document, "rotorcraft", g_rotorcraftTypes, "rot");
    lf_readTypeCodes(document, "cargo_types", g_cargoTypes, "cargo_type");
    lf_readSimilarTypes(document);
    lf_readAirlineCodes(document, "ICAO_airlines", g_icaoAirlines, path);
    lf_readAirlineCodes(document, "cargo_operators", g_cargoOperators, path);
    lf_readPublishers(document, path);
    lf_readWingspans(document, path);
    lf_readFixes(document);
    gf_readTypesSection(document, "PVT_fixes", g_pvtFixes, "fx", "types");
    gf_logLine(fmt::format("   {} PVT fixes", g_pvtFixes.size()));
    gf_readTypesSection(document, "simaddonsP3D", g_simaddonsP3D, "simaddonP3D", "arpts");
    g_thirdparties.reserve(200);
    lf_readThirdparties(document);
    lf_readRegistrations(document, path);
}

}  // namespace

void gf_readTypesSection(const pugi::xml_document& document, const char* section, std::set<std::string>& target,
                         const char* element, const char* attribute)
{
    for (auto node : document.child(section).children(element)) {
        for (auto& item : gf_splitComma(node.attribute(attribute).value())) {
            target.insert(std::move(item));
        }
    }
    if (target.empty()) {
        throw UserErrorException(user_err::dbaseEmptyAttribute, section, element, attribute);
    }
}

void gf_averageCategoryWingSpans()
{
    std::array<int, g_categoryCount> counts{};
    g_categoryHalfWingSpans.fill(0.0);
    double total = 0.0;
    for (const auto& [type, half] : g_halfWingSpans) {
        const auto category = static_cast<std::size_t>(gf_categoryOfType(type));
        ++counts[category];
        g_categoryHalfWingSpans[category] += half;
        total += half;
    }
    // A category without a typed span takes the average over all types instead of 0 / 0.
    const double overall = g_halfWingSpans.empty() ? 0.0 : total / static_cast<double>(g_halfWingSpans.size());
    for (std::size_t c = 0; c < g_categoryHalfWingSpans.size(); ++c) {
        g_categoryHalfWingSpans[c] = counts[c] > 0 ? g_categoryHalfWingSpans[c] / counts[c] : overall;
    }
}

void gf_clearDbase()
{
    for (auto* set : {&g_validModels, &g_largeTypes, &g_heavyTypes, &g_buzjetTypes, &g_rotorcraftTypes,
                      &g_highPerformanceTypes, &g_cargoTypes, &g_icaoAirlines, &g_cargoOperators, &g_pvtFixes,
                      &g_simaddonsP3D}) {
        set->clear();
    }
    g_similarTypeGroups.clear();
    g_publishers.clear();
    g_halfWingSpans.clear();
    g_maxHalfWingSpan = 0.0;
    g_categoryHalfWingSpans.fill(0.0);
    g_modelFixes.clear();
    g_thirdparties.clear();
    g_dbase.clear();
    g_dbaseRead = false;
}

bool gf_readDbaseFile(const std::filesystem::path& path)
{
    // A retry after a failed reading must not add to what the failed one left behind.
    gf_clearDbase();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path.c_str());
    if (!parsed) {
        throw UserErrorException(user_err::dbaseNotRead, path.string(), parsed.description());
    }
    try {
        lf_readSections(document, path);
    } catch (const UserErrorException& e) {
        // The error's own text names the section; the log names the file too.
        gf_logWarning(fmt::format("{} not read: {}", path.string(), e.what()));
        throw;
    }
    gf_logLine(fmt::format("{} dbase records read", g_dbase.size()));
    if (std::filesystem::exists(path)) {
        std::filesystem::remove(path);
    }
    return true;
}

}  // namespace vrx
