/*
 * Works out which aircraft types can replace a type without a livery, for all airlines together
 * and for each airline. The build turns the type groups into g_availableSimilarTypes first and
 * then filters that map by airline, so the livery tables must be filled before it and the two
 * steps cannot be swapped. The lookups return references into these shared maps and may reorder
 * the lists, so even a lookup changes state. A rebuild needs gf_clearSimilarTypes first, because
 * existing keys are kept.
 */
#include "liveries/similar_types.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "liveries/dbase.h"
#include "liveries/lookups.h"
#include "liveries/tables.h"

namespace vrx {

std::unordered_map<std::string, std::vector<std::string>> g_availableSimilarTypes;
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> g_airlineSimilarTypes;
const std::vector<std::string> g_noSimilarTypes;
std::vector<std::string> g_oneSimilarType;

namespace {

// Each candidate list is first written as comma text with the type itself in front. For a group A,
// B, C where only B and C have liveries, the texts are "A,B,C", "B,C" and "C,B": A needs no livery
// to be a key, only to be offered.
void lf_buildAvailableSimilarTypes()
{
    std::vector<std::string> texts;
    for (const auto& group : g_similarTypeGroups) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            std::string text = group[i];
            bool any = false;
            for (std::size_t j = 0; j < group.size(); ++j) {
                if (j != i && gf_typeHasLivery(group[j])) {
                    text += ',';
                    text += group[j];
                    any = true;
                }
            }
            if (any) {
                texts.push_back(std::move(text));
            }
        }
    }
    // Sorting settles which list wins when a type is in several groups: try_emplace keeps the
    // first, so "A,B" beats "A,C" and the lists are not merged.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (const auto& text : texts) {
        std::vector<std::string> items = gf_splitComma(text);
        std::string key = std::move(items.front());
        items.erase(items.begin());
        g_availableSimilarTypes.try_emplace(std::move(key), std::move(items));
    }
}

void lf_buildAirlineSimilarTypes()
{
    for (const auto& airline : gf_liveryAirlineCodes()) {
        std::unordered_map<std::string, std::vector<std::string>> table;
        for (const auto& [type, similar] : g_availableSimilarTypes) {
            // An airline that has the type needs no substitute, so no entry is made. A missing
            // entry therefore means either that or that nothing similar is on hand.
            if (gf_airlineHasTypeLivery(airline, type)) {
                continue;
            }
            std::vector<std::string> types;
            types.reserve(64);
            for (const auto& s : similar) {
                if (gf_airlineHasTypeLivery(airline, s)) {
                    types.push_back(s);
                }
            }
            types.shrink_to_fit();
            if (!types.empty()) {
                table.emplace(type, std::move(types));
            }
        }
        if (!table.empty()) {
            g_airlineSimilarTypes.try_emplace(airline, std::move(table));
        }
    }
}

}  // namespace

void gf_buildSimilarTypeMaps()
{
    lf_buildAvailableSimilarTypes();
    lf_buildAirlineSimilarTypes();
    gf_logLine(fmt::format("{} similar model definitions", g_availableSimilarTypes.size()));
}

const std::vector<std::string>& gf_similarTypes(const std::string& type)
{
    auto it = g_availableSimilarTypes.find(type);
    if (it != g_availableSimilarTypes.end()) {
        gf_shuffle(it->second);
        return it->second;
    }
    // Only a type without an entry in the map gets here; the pools are filled by the category
    // checks, which run after the maps are built.
    const std::vector<std::string>* pool = nullptr;
    switch (gf_categoryOfType(type)) {
    case AircraftCategory::Light:
        pool = &g_lightModels;
        break;
    case AircraftCategory::Buzjets:
        pool = &g_buzjetModels;
        break;
    case AircraftCategory::Rotorcraft:
        pool = &g_rotorcraftModels;
        break;
    default:
        return g_noSimilarTypes;
    }
    if (pool->empty()) {
        return g_noSimilarTypes;
    }
    const std::string& model = (*pool)[gf_randomIndex(pool->size())];
    if (model.empty()) {
        return g_noSimilarTypes;
    }
    // The function returns a reference to a vector, so the single pick needs storage that outlives
    // the call; the next fallback overwrites it.
    g_oneSimilarType.assign(1, model);
    return g_oneSimilarType;
}

const std::vector<std::string>& gf_airlineSimilarTypes(const std::string& airline, const std::string& type)
{
    auto byAirline = g_airlineSimilarTypes.find(airline);
    if (byAirline == g_airlineSimilarTypes.end()) {
        return g_noSimilarTypes;
    }
    auto byType = byAirline->second.find(type);
    if (byType == byAirline->second.end()) {
        return g_noSimilarTypes;
    }
    gf_shuffle(byType->second);
    return byType->second;
}

// References into the two maps that the lookups returned earlier dangle after this;
// g_noSimilarTypes is constant and stays usable.
void gf_clearSimilarTypes()
{
    g_availableSimilarTypes.clear();
    g_airlineSimilarTypes.clear();
    g_oneSimilarType.clear();
}

}  // namespace vrx
