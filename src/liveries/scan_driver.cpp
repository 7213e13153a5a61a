// The livery scan driver: the saved list without a scan; with one, the reports removed, the
// don't-use titles, the add-on packages, the folders walked by priority, the database applied, the
// priority step, the reports, the sort and de-duplication, the saved list and the tables.
#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/scan_internal.h"
#include "traffic/traffic.h"

namespace vrx {

namespace fs = std::filesystem;

std::vector<std::string> g_airlineModelConversions;
std::list<std::string> g_skippedOnPriority;

namespace {

bool lf_exitAsked() { return g_exitRequested.load() || g_userClosed.load(); }

const char* lf_flagText(bool flag) { return flag ? "true" : "false"; }

}  // namespace

void gf_clearScanCollections()
{
    g_airlineModelConversions.clear();
    {
        std::lock_guard lock(g_invalidAirlineCodesMutex);
        g_invalidAirlineCodes.clear();
    }
    {
        std::lock_guard lock(g_invalidAircraftCodesMutex);
        g_invalidAircraftCodes.clear();
    }
    {
        std::lock_guard lock(g_incompleteSectionsMutex);
        g_incompleteSections.clear();
    }
    {
        std::lock_guard lock(g_noFltsimFilesMutex);
        g_noFltsimFiles.clear();
    }
    {
        std::lock_guard lock(g_invalidCfgFilesMutex);
        g_invalidCfgFiles.clear();
    }
    {
        std::lock_guard lock(g_liveryTitlesMutex);
        g_liveryTitles.clear();
    }
    g_dontUseTitles.clear();
    g_skippedOnPriority.clear();
    {
        std::lock_guard lock(g_codeFixesMutex);
        g_codeFixes.clear();
    }
}

void gf_scanLiveryFolder(FolderScanCounters& counters, const std::string& folder)
{
    if (folder.empty()) return;
    const fs::path path = lf_simTextPath(folder);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::none) {
        // A link loop, an offline share: this folder is lost, the scan goes on.
        gf_logWarning(fmt::format("{} cannot be read, skipped: {}", folder, error.message()));
        return;
    }
    if (status.type() == fs::file_type::not_found) {
        gf_logLine(folder + " does not exist, skipped!");
        return;
    }
    if (!fs::is_directory(status)) {
        gf_logLine(folder + " is not a folder name, skipped!");
        return;
    }
    if (counters.priority < 10) ++counters.priority;
    if (lf_exitAsked()) return;
    gf_walkLiveryFolder(counters.priority, path);
    const auto size = static_cast<std::int64_t>(g_liveries.size());
    if (size == 0) {
        gf_logLine(fmt::format("No liveries {}", "found in " + folder));
        return;
    }
    const std::int64_t found = size - counters.listSizeBefore;
    gf_logLine(fmt::format("{} liverie{} {}", found, gf_plural(found), "found in " + folder));
    counters.totalFound += found;
    counters.listSizeBefore = size;
}

void lf_readDontUseTitles()
{
    const fs::path path = g_inputFolder / "AIG-regcodes.xml";
    const std::string pathText = lf_programPathText(path);
    if (gf_downloadAigRegcodes(path)) {
        gf_readAigDontUseTitles(path);
        if (fs::exists(path)) fs::remove(path);
    } else {
        gf_logWarning(fmt::format("reading {} failed?", pathText));
    }
    if (gf_countFiles(g_myRegcodesFolder) > 0) gf_readMyDontUseTitles();
}

void lf_applyDbaseToLivery(LiveryData& livery)
{
    if (livery.atc_id.empty()) return;
    std::optional<DbaseRecord> record;
    for (const std::string& variant : gf_regcodeVariants(livery.atc_id)) {
        if (gf_findDbaseRecord(variant, record)) break;
    }
    if (!record) return;
    if (livery.cargo != record->cargo) {
        g_airlineModelConversions.push_back(fmt::format("{:80} {} cargo {} => {}", livery.title, livery.atc_id,
                                                        lf_flagText(livery.cargo), lf_flagText(record->cargo)));
        livery.cargo = record->cargo;
    }
    // Only a value the database holds replaces a code: an empty field leaves the livery's own.
    const std::string& airline = record->opr.empty() ? record->airl : record->opr;
    if (!airline.empty() && livery.airline != airline) {
        g_airlineModelConversions.push_back(
            fmt::format("{:80} {} airl {} => {}", livery.title, livery.atc_id, livery.airline, airline));
        livery.airline = airline;
    }
    if (!record->type.empty() && livery.type != record->type) {
        g_airlineModelConversions.push_back(
            fmt::format("{:80} {} model {} => {}", livery.title, livery.atc_id, livery.type, record->type));
        livery.type = record->type;
    }
}

std::int64_t lf_skipLiveriesOnPriority()
{
    // One pass for the most preferred folder of each airline and type, one to drop every livery of a
    // less preferred one: the same liveries go, in the same order, as when each is compared with all.
    std::map<std::pair<std::string, std::string>, std::int32_t> best;
    for (const LiveryData& livery : g_liveries) {
        const auto [entry, added] = best.try_emplace({livery.airline, livery.type}, livery.priority);
        if (!added && livery.priority < entry->second) entry->second = livery.priority;
    }
    auto kept = g_liveries.begin();
    for (auto it = g_liveries.begin(); it != g_liveries.end(); ++it) {
        if (it->priority > best.at({it->airline, it->type})) {
            g_skippedOnPriority.push_back(fmt::format("{} \"{}\"", gf_airlineTypeText(*it), it->title));
        } else {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    const auto dropped = static_cast<std::int64_t>(g_liveries.end() - kept);
    g_liveries.erase(kept, g_liveries.end());
    return dropped;
}

namespace {

bool lf_scan(bool automatic, bool prioritize, std::vector<std::string>& folders)
{
    lf_deleteScanReports();
    lf_readDontUseTitles();
    if (automatic) {
        lf_readAddonsCfg(folders);
        lf_readSimobjectsCfg(folders);
    }
    FolderScanCounters counters;
    for (const std::string& folder : folders) gf_scanLiveryFolder(counters, folder);
    if (lf_exitAsked()) {
        gf_clearScanCollections();
        return true;
    }
    if (g_liveries.empty()) {
        g_liveryCounter = 0;
        gf_requestRepaint(WindowBand::Information);
        gf_clearScanCollections();
        gf_clearStatus();
        throw UserErrorException(user_err::noLiveriesFound);
    }
    if (folders.size() >= 2) gf_logLine(fmt::format("{} in total", counters.totalFound));
    for (LiveryData& livery : g_liveries) lf_applyDbaseToLivery(livery);
    if (prioritize) lf_skipLiveriesOnPriority();
    lf_writeScanReports();
    std::stable_sort(g_liveries.begin(), g_liveries.end());
    g_liveries.erase(std::unique(g_liveries.begin(), g_liveries.end()), g_liveries.end());
    gf_clearScanCollections();
    gf_clearStatus();
    gf_writeLiveriesScanned();
    gf_processScannedLiveries();
    g_liveries.clear();
    return true;
}

}  // namespace

bool gf_scanLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders)
{
    if (!scan) {
        if (gf_readLiveriesScanned()) {
            gf_processScannedLiveries();
            g_liveries.clear();
            return true;
        }
        // The saved list cannot be read: scan as for a missing list, over the configured folders.
        if (!automatic && folders.empty()) {
            for (const StringParameter* folder : g_liveryFolders) {
                std::string value = folder->getValue();
                if (!value.empty()) folders.push_back(std::move(value));
            }
            if (folders.empty()) throw UserErrorException(user_err::noLfolder);
        }
    }
    // Every scan starts from empty collections and leaves them empty, also when it fails.
    g_liveries.clear();
    gf_clearScanCollections();
    try {
        return lf_scan(automatic, prioritize, folders);
    } catch (...) {
        gf_clearScanCollections();
        g_liveries.clear();
        throw;
    }
}

}  // namespace vrx
