/*
 * Turns the flat list g_liveries into lookup tables by airline, by type and by passenger or cargo
 * half. Titles are stored once and the tables hold views of them, which makes copies cheap and
 * lets views outlive a rebuild. gf_processScannedLiveries runs the whole build in a fixed order,
 * since later steps read what earlier ones filled: the halves come from the airline table, the
 * similar types from the airline and type tables, and the model pools from the type table.
 * g_liveriesProcessed blocks a second run until gf_clearLiveryTables resets it.
 */
#include "liveries/tables.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/livery_data.h"
#include "liveries/lookups.h"
#include "liveries/regcode_tables.h"
#include "liveries/similar_types.h"
#include "traffic/traffic.h"

namespace vrx {

std::unordered_map<std::string, TypeLiveryEntries> g_airlineModelLiveries;
std::array<std::unordered_map<std::string, TypeLiveryTitles>, 2> g_airlineLiveries;
std::array<TypeLiveryTitles, 2> g_modelLiveries;
std::vector<std::string> g_lightModels;
std::vector<std::string> g_buzjetModels;
std::vector<std::string> g_rotorcraftModels;
std::atomic<bool> g_liveriesProcessed{false};

namespace {

constexpr std::size_t lf_modelsPerLine = 20;

// Every title ever stored, once each; a deque never moves its elements, and nothing is erased.
std::deque<std::string> g_titleStore;
// The keys are views of strings in g_titleStore. Insert only a view of a stored string; a view of
// a caller's text would dangle.
std::unordered_set<std::string_view> g_titleIndex;
// The titles of the current tables (a subset of the store), for gf_findLiveryTitle.
std::unordered_set<std::string_view> g_tableTitles;

// Groups the livery list by airline and type by direct insertion: the same tables as grouping runs
// of a sorted list, and no livery of an unsorted (hand-edited) list is dropped.
void lf_buildAirlineModelLiveries()
{
    for (const auto& livery : g_liveries) {
        // The entry must view the stored copy, not livery.title, which lives only as long as the
        // list element.
        const std::string_view title = gf_keepLiveryTitle(livery.title);
        g_airlineModelLiveries[livery.airline][livery.type].push_back(LiveryEntry{title, livery.cargo});
        g_tableTitles.insert(title);
    }
    for (auto& [airline, types] : g_airlineModelLiveries) {
        for (auto& [type, entries] : types) {
            entries.shrink_to_fit();
        }
    }
}

// Splits each airline's entries by the cargo flag in local arrays and moves over only what is not
// empty. An airline with three passenger titles and no cargo title of a type gets that type in the
// passenger half alone, so finding a key guarantees at least one title.
void lf_buildAirlineLiveries()
{
    for (const auto& [airline, types] : g_airlineModelLiveries) {
        std::array<TypeLiveryTitles, 2> halves;
        for (const auto& [type, entries] : types) {
            std::array<std::vector<std::string_view>, 2> titles;
            for (const auto& entry : entries) {
                titles[entry.cargo ? g_cargoHalf : g_paxHalf].push_back(entry.title);
            }
            for (std::size_t half = 0; half < 2; ++half) {
                if (!titles[half].empty()) {
                    halves[half].emplace(type, std::move(titles[half]));
                }
            }
        }
        for (std::size_t half = 0; half < 2; ++half) {
            if (!halves[half].empty()) {
                g_airlineLiveries[half].emplace(airline, std::move(halves[half]));
            }
        }
    }
}

// Titles of each type over all airlines, in livery-list order within the type.
void lf_buildModelLiveries()
{
    for (const auto& livery : g_liveries) {
        // The key is created together with its first title, so no type has an empty list.
        // gf_typeHasLivery relies on this when it tests only for the key.
        g_modelLiveries[livery.cargo ? g_cargoHalf : g_paxHalf][livery.type].push_back(
            gf_keepLiveryTitle(livery.title));
    }
    for (auto& half : g_modelLiveries) {
        for (auto& [type, titles] : half) {
            titles.shrink_to_fit();
        }
    }
}

// "  A,B,..." lines of at most 20 codes; every code also goes to the pool when there is one.
void lf_logModelList(const std::vector<std::string>& codes, std::vector<std::string>* pool)
{
    std::string line = "  ";
    std::size_t count = 0;
    for (const auto& code : codes) {
        line += code;
        line += ',';
        // The count restarts after each full line, so 45 codes give lines of 20, 20 and 5, while
        // 40 codes give two lines and no blank third one. An empty list logs nothing.
        if (++count == lf_modelsPerLine) {
            line.pop_back();
            gf_logLine(line);
            line = "  ";
            count = 0;
        }
        if (pool != nullptr) {
            // Codes are appended in the order given, so the pool is ascending and free of
            // duplicates only if the list is and the pool started empty.
            pool->push_back(code);
        }
    }
    if (count > 0) {
        line.pop_back();
        gf_logLine(line);
    }
}

void lf_logGenericLiveries()
{
    // The airline code "ZZZ" holds the generic liveries.
    auto generic = g_airlineModelLiveries.find("ZZZ");
    if (generic == g_airlineModelLiveries.end()) {
        gf_logLine("No generic liveries");
        return;
    }
    std::vector<std::string> codes;
    for (const auto& [type, entries] : generic->second) {
        codes.push_back(type);
    }
    // An unordered_map has no useful order; sorting keeps the logged list the same from run to
    // run.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    gf_logLine(fmt::format("{} model{} have a generic livery", codes.size(),
                           gf_plural(static_cast<long long>(codes.size()))));
    lf_logModelList(codes, nullptr);
}

// The value is changed, saved and logged only when the setting was on, so a setting that is
// already off causes no write and no message. The disabling at the end happens in both cases.
void lf_switchOff(GuiBoolParameter& setting, std::string_view what)
{
    if (setting.value.load()) {
        setting.value = false;
        setting.save();
        gf_logLine(fmt::format("{} temporary switched off because you do not have {} installed", setting.name, what));
    }
    setting.enable(false);
}

// Counts titles per half but collects types over both halves. A type with passenger and cargo
// liveries is therefore in codes twice until the sort and unique below, which must come before the
// list is logged and pooled.
void lf_checkCategoryLiveries(AircraftCategory category)
{
    std::array<std::size_t, 2> titleCounts{};
    std::vector<std::string> codes;
    for (std::size_t half = 0; half < 2; ++half) {
        for (const auto& [type, titles] : g_modelLiveries[half]) {
            if (gf_categoryOfType(type) == category) {
                titleCounts[half] += titles.size();
                codes.push_back(type);
            }
        }
    }
    const std::string name = gf_categoryName(static_cast<std::int32_t>(category));
    // Every type in the table has a title, so an empty code list also means that both counts are
    // zero. Only three categories have a setting to switch off; the others just log the line.
    if (codes.empty()) {
        gf_logLine(fmt::format("Category {}: No livery found", name));
        switch (category) {
        case AircraftCategory::Rotorcraft:
            lf_switchOff(HELICOPTERS, "Helicopters");
            break;
        case AircraftCategory::HighPerf:
            lf_switchOff(HIGH_PERF_AIRCRAFT, "High Perf aircraft");
            break;
        case AircraftCategory::Light:
            lf_switchOff(LIGHT_AIRCRAFT, "light aircraft");
            break;
        default:
            break;
        }
        return;
    }
    std::string line = fmt::format("Category {}: {} pax liverie{}", name, titleCounts[g_paxHalf],
                                   gf_plural(static_cast<long long>(titleCounts[g_paxHalf])));
    if (titleCounts[g_cargoHalf] > 0) {
        line += fmt::format(" and {} cargo liverie{}", titleCounts[g_cargoHalf],
                            gf_plural(static_cast<long long>(titleCounts[g_cargoHalf])));
    }
    gf_logLine(line);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // Only these three categories have a pool, the same three that gf_similarTypes falls back on;
    // for the rest the list is just logged.
    std::vector<std::string>* pool = nullptr;
    if (category == AircraftCategory::Light) {
        pool = &g_lightModels;
    } else if (category == AircraftCategory::Buzjets) {
        pool = &g_buzjetModels;
    } else if (category == AircraftCategory::Rotorcraft) {
        pool = &g_rotorcraftModels;
    }
    lf_logModelList(codes, pool);
}

}  // namespace

std::string_view gf_keepLiveryTitle(std::string_view title)
{
    auto it = g_titleIndex.find(title);
    if (it != g_titleIndex.end()) {
        return *it;
    }
    // The string is stored first and its stored copy indexed. The deque matters here: a growing
    // vector would move its strings, and short strings keep their characters inside the object, so
    // views of them would break.
    const std::string& stored = g_titleStore.emplace_back(title);
    g_titleIndex.insert(stored);
    return stored;
}

// Leaves g_liveries alone, as it is the input of the next build. g_titleStore and g_titleIndex are
// also kept, and belong together: emptying only the index would store known titles a second time.
void gf_clearLiveryTables()
{
    g_airlineModelLiveries.clear();
    for (auto& half : g_airlineLiveries) {
        half.clear();
    }
    for (auto& half : g_modelLiveries) {
        half.clear();
    }
    g_lightModels.clear();
    g_buzjetModels.clear();
    g_rotorcraftModels.clear();
    g_tableTitles.clear();
    g_regcodeLiveries.clear();
    g_specialLiveries.clear();
    g_regcodeErrors.clear();
    gf_clearSimilarTypes();
    g_liveriesProcessed = false;
}

void gf_processScannedLiveries()
{
    if (g_liveriesProcessed) {
        gf_logLine("Processing scanned liveries skipped; already done in previous start-up");
        return;
    }
    gf_logLine("\nProcessing scanned liveries");
    g_liveryCounter = static_cast<std::int64_t>(g_liveries.size());
    gf_requestRepaint(WindowBand::Information);
    // A second build in the process (the shell cleared the flag) starts from empty tables; the
    // title store keeps every title, so views held elsewhere stay valid.
    gf_clearLiveryTables();
    lf_buildAirlineModelLiveries();
    lf_buildAirlineLiveries();
    gf_buildRegcodeTables();
    gf_logLine(fmt::format("{} registration codes", g_regcodeLiveries.size()));
    lf_buildModelLiveries();
    gf_logLine(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models",
                           g_airlineModelLiveries.size(), g_modelLiveries[g_paxHalf].size(),
                           g_modelLiveries[g_cargoHalf].size()));
    // Needs both the airline table and the type table, so it cannot move above
    // lf_buildModelLiveries.
    gf_buildSimilarTypeMaps();
    lf_logGenericLiveries();
    // Fills the model pools as well as logging, so the category fallback of gf_similarTypes has
    // nothing to pick from before this loop.
    for (std::int32_t category = 0; category < g_categoryCount; ++category) {
        lf_checkCategoryLiveries(static_cast<AircraftCategory>(category));
    }
    // Set last, so that true means every table is complete. If a step throws, the flag stays false
    // and the next call clears the partial tables and builds again.
    g_liveriesProcessed = true;
}

std::string_view gf_findLiveryTitle(std::string_view title)
{
    if (title.empty()) {
        return {};
    }
    // Searches the titles of the current tables, not the whole store: a title kept from an earlier
    // build but no longer in the list is not found.
    auto it = g_tableTitles.find(title);
    return it == g_tableTitles.end() ? std::string_view() : *it;
}

bool gf_airlineHasTypeLivery(const std::string& airline, const std::string& type)
{
    // find is used because operator[] would add an empty airline to the table on a mere question.
    auto it = g_airlineModelLiveries.find(airline);
    return it != g_airlineModelLiveries.end() && it->second.contains(type);
}

bool gf_typeHasLivery(const std::string& type)
{
    return g_modelLiveries[g_paxHalf].contains(type) || g_modelLiveries[g_cargoHalf].contains(type);
}

std::vector<std::string> gf_liveryAirlineCodes()
{
    std::vector<std::string> codes;
    codes.reserve(g_airlineModelLiveries.size());
    for (const auto& [airline, types] : g_airlineModelLiveries) {
        // Airlines that share their first three characters yield the same code more than once;
        // shorter codes stay whole.
        codes.push_back(airline.substr(0, 3));
    }
    return codes;
}

}  // namespace vrx
