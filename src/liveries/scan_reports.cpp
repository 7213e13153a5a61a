// The report files of a livery scan under output\errors and output\info, their summary lines in
// Log.txt, and the list of live aircraft without a livery.
#include <algorithm>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "liveries/scan_internal.h"
#include "traffic/traffic.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

// std::list needs its own sort, as std::sort wants random-access iterators; the overloads let the
// report template take either container.
void lf_sortLines(std::list<std::string>& lines) { lines.sort(); }
void lf_sortLines(std::vector<std::string>& lines) { std::sort(lines.begin(), lines.end()); }

// Writes one error report into output\errors (made when missing) and logs its summary line; the
// summary's format gets the count, the plural suffix (where it asks for one) and the file.
template <typename Lines>
void lf_writeErrorReport(Lines& lines, bool sorted, const fs::path& file, const char* summary)
{
    // Without lines neither the file nor the folder is made, so this step leaves no empty report
    // behind.
    if (lines.empty()) return;
    if (sorted) lf_sortLines(lines);
    if (!fs::exists(g_outputErrorsFolder)) fs::create_directory(g_outputErrorsFolder);
    gf_writeLines(lines, file);
    const auto count = static_cast<long long>(lines.size());
    // The format is a run-time text, so a wrong placeholder throws here instead of failing to
    // compile. A summary may leave {1} out, as "{0} code fixes, see {2}" does, since fmt ignores
    // unused arguments.
    gf_logLine(fmt::format(fmt::runtime(summary), count, gf_plural(count), lf_programPathText(file)));
}

void lf_writeReports()
{
    // Just these five collections count as errors; files without sections, database updates and
    // priority skips are information and leave "No errors" standing.
    const bool errors = !g_invalidAirlineCodes.empty() || !g_invalidAircraftCodes.empty() || !g_codeFixes.empty() ||
                        !g_invalidCfgFiles.empty() || !g_incompleteSections.empty();
    gf_logLine(errors ? "\nErrors:" : "\nNo errors");
    lf_writeErrorReport(g_invalidAirlineCodes, true, g_invalidAirlineCodesReportFile,
                        "{0} invalid airline code{1}, see {2}");
    lf_writeErrorReport(g_invalidAircraftCodes, true, g_invalidAircraftCodesReportFile,
                        "{0} invalid model code{1}, see {2}");
    lf_writeErrorReport(g_codeFixes, false, g_fixesReportFile, "{0} code fixes, see {2}");
    lf_writeErrorReport(g_invalidCfgFiles, true, g_invalidCfgFilesReportFile, "{0} invalid aircraft.cfg files, see {2}");
    lf_writeErrorReport(g_incompleteSections, true, g_incompleteSectionsReportFile,
                        "{0} incomplete [fltsim.x] sections, see {2}");

    gf_logLine("\nInformation:");
    if (!g_noFltsimFiles.empty()) {
        g_noFltsimFiles.sort();
        gf_writeLines(g_noFltsimFiles, g_noFltsimReportFile);
        gf_logLine(fmt::format("{} empty aircraft.cfg files, see {}", g_noFltsimFiles.size(),
                               lf_programPathText(g_noFltsimReportFile)));
    }
    // Not sorted, so the lines keep the order in which the driver went through g_liveries.
    if (!g_airlineModelConversions.empty()) {
        gf_writeLines(g_airlineModelConversions, g_airlineModelConversionsFile);
        gf_logLine(fmt::format("{} liveries updated with real live data from dbase, see {}",
                               g_airlineModelConversions.size(), lf_programPathText(g_airlineModelConversionsFile)));
    }
    if (!g_skippedOnPriority.empty()) {
        const auto count = static_cast<long long>(g_skippedOnPriority.size());
        gf_logLine(fmt::format("{} liverie{} skipped on priority, see {}", count, gf_plural(count),
                               lf_programPathText(g_skippedOnPriorityReportFile)));
        g_skippedOnPriority.sort();
        gf_writeLines(g_skippedOnPriority, g_skippedOnPriorityReportFile);
    }
}

}  // namespace

bool gf_writeLines(const std::list<std::string>& lines, const fs::path& path)
{
    TextFileWriter writer;
    if (!writer.open(path)) return false;
    for (const std::string& line : lines) writer.writeLine(line);
    return writer.close();
}

void lf_deleteScanReports()
{
    try {
        // The saved livery list goes too: if the scan then fails, the next start without a scan
        // finds no file rather than an outdated list.
        for (const fs::path& file : {g_noFltsimReportFile, g_skippedOnPriorityReportFile, g_liveriesScannedFile,
                                     g_inlineRegcodesReportFile, g_invalidAirlineCodesReportFile,
                                     g_invalidAircraftCodesReportFile, g_fixesReportFile, g_invalidCfgFilesReportFile,
                                     g_incompleteSectionsReportFile}) {
            if (fs::exists(file)) fs::remove(file);
        }
        // remove deletes a folder only when it is empty, so the files have to go first. Another
        // file left in it makes remove throw, which is logged below and does not stop the scan.
        if (fs::exists(g_outputErrorsFolder)) fs::remove(g_outputErrorsFolder);
    } catch (const std::exception& failure) {
        gf_logLine(fmt::format("problems with removing previous files: {}", failure.what()));
    }
}

// Has to run before gf_clearScanCollections, which empties what is reported here. Exceptions end
// in this function: one that got out would reach gf_scanLiveries, which clears g_liveries, and the
// whole scan would be lost over a report.
void lf_writeScanReports()
{
    // No scan task runs any more: the collections are read without their mutexes.
    try {
        lf_writeReports();
    } catch (const std::exception& failure) {
        gf_logWarning(fmt::format("writing the livery scan reports failed: {}", failure.what()));
    } catch (...) {
        gf_logWarning("writing the livery scan reports failed");
    }
}

// With no entries or with LOG off not even the heading is logged. The set is left as it is, so
// another call logs the same entries again.
void gf_logNoMatchFound()
{
    if (g_noMatchSet.empty() || !LOG.value.load()) return;
    gf_logLine("\nNo match found for: ");
    for (const std::string& entry : g_noMatchSet) gf_logLine(entry);
    gf_logLine("");
}

}  // namespace vrx
