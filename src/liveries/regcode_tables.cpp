/*
 * Fills the tables that tie registrations to livery titles, and collects the titles that are
 * special or must not be used. gf_buildRegcodeTables takes the registrations of the liveries
 * themselves, then the downloaded AIG file, then the user's text files. Entries from files pass
 * through lf_applyRegcodeEntries, where a later source replaces an earlier one. The liveries must
 * be loaded before, because a title counts only if gf_findLiveryTitle knows it. Messages gather in
 * g_regcodeErrors and go into one report at the end. The two readers of unwanted titles run apart
 * from this and fill g_dontUseTitles.
 */
#include "liveries/regcode_tables.h"

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/livery_data.h"
#include "liveries/regcode_files.h"
#include "liveries/tables.h"
#include "traffic/traffic.h"

namespace vrx {

// The values are views obtained from gf_findLiveryTitle, so the characters behind them must stay
// in place as long as the table is used.
std::unordered_map<std::string, std::string_view> g_regcodeLiveries;
std::vector<std::string_view> g_specialLiveries;
// Holds copies, since the entries the titles come from are gone when the reading function returns.
std::vector<std::string> g_dontUseTitles;
// Holds headings and totals as well as errors; together they are the text of the offline report.
std::vector<std::string> g_regcodeErrors;

namespace {

// Functions, not globals: the folders are globals of another file, built in no fixed order.
std::filesystem::path lf_aigRegcodesFile() { return g_inputFolder / "AIG-regcodes.xml"; }
std::filesystem::path lf_offlineRegcodesFile() { return g_outputInfoFolder / "OfflineRegcodes.txt"; }

void lf_readInlineRegcodes()
{
    std::vector<std::string> clashes;
    for (const auto& livery : g_liveries) {
        if (livery.atc_id.empty()) {
            continue;
        }
        const std::string_view title = gf_findLiveryTitle(livery.title);
        if (title.empty()) {
            clashes.push_back(fmt::format("sys error: livery \"{}\" for a [{}] with regcode {} not available",
                                          livery.title, gf_airlineTypeText(livery), livery.atc_id));
            continue;
        }
        // The first livery to claim a registration keeps it, and a later one with another title is
        // only reported. The same title claiming it twice is no clash.
        auto [it, inserted] = g_regcodeLiveries.try_emplace(livery.atc_id, title);
        if (!inserted && it->second != title) {
            clashes.push_back(fmt::format("[{}] {} \"{}\" => in use by \"{}\"", gf_airlineTypeText(livery),
                                          livery.atc_id, livery.title, it->second));
        }
    }
    if (clashes.empty()) {
        return;
    }
    std::filesystem::create_directories(g_outputErrorsFolder);
    gf_writeLines(clashes, g_inlineRegcodesReportFile);
    gf_logLine(fmt::format("{} in-line regcode clashes, see \"{}\"", clashes.size(),
                           g_inlineRegcodesReportFile.string()));
}

void lf_applyRegcodeEntries(std::vector<RegcodeEntry>&& entries)
{
    long long added = 0;
    long long replaced = 0;
    long long special = 0;
    for (const auto& entry : entries) {
        // The tables store the view found here and not entry.title, whose string is destroyed with
        // the entries. An entry with an unknown title is skipped without a message, its special
        // flag included.
        const std::string_view title = gf_findLiveryTitle(entry.title);
        if (title.empty()) {
            continue;
        }
        for (const auto& regcode : entry.regcodes) {
            auto [it, inserted] = g_regcodeLiveries.try_emplace(regcode, title);
            // Here the newcomer wins, unlike in lf_readInlineRegcodes. If D-ABCD belongs to title
            // A and an entry gives it to B, B takes it and `replaced` grows by one. The message is
            // built before the assignment because it names the old title.
            if (!inserted && it->second != title) {
                g_regcodeErrors.push_back(fmt::format("   regcode {} for \"{}\", instead of the same for \"{}\"",
                                                      regcode, entry.title, it->second));
                it->second = title;
                ++replaced;
            } else {
                ++added;
            }
        }
        if (entry.special) {
            g_specialLiveries.push_back(title);
            ++special;
        }
    }
    std::string line = fmt::format("{} new regcode{} added", added, gf_plural(added));
    if (replaced > 0) {
        line += fmt::format(", {} regcode{} replaced", replaced, gf_plural(replaced));
    }
    if (special > 0) {
        line += fmt::format(", {} regcode{} defined as special", special, gf_plural(special));
    }
    // Added even when there were no entries, so a source that was processed always leaves a line
    // in the report.
    g_regcodeErrors.push_back(std::move(line));
    entries.clear();
}

void lf_applyAigRegcodes(const std::filesystem::path& file)
{
    g_regcodeErrors.push_back("Processing file " + file.string());
    std::vector<RegcodeEntry> entries;
    // gf_readAigRegcodes returns false before it has added an entry, so the call below then only
    // reports zero.
    if (!gf_readAigRegcodes(file, entries)) {
        g_regcodeErrors.push_back(fmt::format(
            "There were errors in processing the AIG-regcode file \"{}\", see the Log.txt", file.string()));
    }
    lf_applyRegcodeEntries(std::move(entries));
}

void lf_applyMyRegcodes()
{
    // Without files the report gets neither a heading nor totals for this source.
    if (gf_countFiles(g_myRegcodesFolder) < 1) {
        return;
    }
    g_regcodeErrors.push_back("Processing files in " + g_myRegcodesFolder.string());
    std::vector<RegcodeEntry> entries;
    // A false result does not empty the list: the entries from well-formed lines are still applied
    // below.
    if (!gf_readRegcodeTextFiles(g_myRegcodesFolder, entries)) {
        gf_showStatus(fmt::format("There were errors in processing the regcode files in folder \"{}\", see the Log.txt",
                                  g_myRegcodesFolder.string()),
                      true);
    }
    lf_applyRegcodeEntries(std::move(entries));
}

void lf_processRegcodeFiles()
{
    g_regcodeErrors.clear();
    // A failed download costs only this source; the user's own files are still applied.
    if (gf_downloadAigRegcodes(lf_aigRegcodesFile())) {
        lf_applyAigRegcodes(lf_aigRegcodesFile());
        if (std::filesystem::exists(lf_aigRegcodesFile())) {
            std::filesystem::remove(lf_aigRegcodesFile());
        }
    } else {
        gf_logWarning("reading AIG-regcodes failed?");
    }
    // Must follow the AIG entries so that the user's files win: if the livery says A, AIG says B
    // and a text file says C, the registration ends with C.
    lf_applyMyRegcodes();
    // The old report goes even if no new one is written, so that it can't be taken for the result
    // of this run.
    if (std::filesystem::exists(lf_offlineRegcodesFile())) {
        std::filesystem::remove(lf_offlineRegcodesFile());
    }
    // Empty only when the download failed and the user's folder held no files.
    if (g_regcodeErrors.empty()) {
        return;
    }
    // With an error code a failed creation does not throw, and the write below is attempted
    // anyway.
    std::error_code ignored;
    std::filesystem::create_directories(g_outputInfoFolder, ignored);
    gf_writeLines(g_regcodeErrors, lf_offlineRegcodesFile());
    gf_logLine(fmt::format("Offline regcode files processed, results can be found in \"{}\"",
                           lf_offlineRegcodesFile().string()));
    if (!g_specialLiveries.empty()) {
        gf_logLine(fmt::format("{} special liveries", g_specialLiveries.size()));
    }
}

// Appends the titles of the entries without registrations; the number appended.
long long lf_appendDontUseTitles(const std::vector<RegcodeEntry>& entries)
{
    long long count = 0;
    for (const auto& entry : entries) {
        // A text line with just a title gives such an entry, while "title;D-ABCD" does not.
        if (entry.regcodes.empty()) {
            g_dontUseTitles.push_back(entry.title);
            ++count;
        }
    }
    return count;
}

}  // namespace

void gf_buildRegcodeTables()
{
    // Neither g_regcodeLiveries nor g_specialLiveries is cleared first, so a second call would
    // append the special titles again.
    lf_readInlineRegcodes();
    lf_processRegcodeFiles();
}

void gf_readAigDontUseTitles(const std::filesystem::path& file)
{
    std::vector<RegcodeEntry> entries;
    // The result can be ignored: if the file can't be parsed, the list stays empty and zero titles
    // are logged.
    gf_readAigRegcodes(file, entries);
    const long long count = lf_appendDontUseTitles(entries);
    gf_logLine(fmt::format("{} don't use title{} read", count, gf_plural(count)));
}

void gf_readMyDontUseTitles()
{
    std::vector<RegcodeEntry> entries;
    // Entries read despite an error elsewhere still count. A missing folder gives a warning and
    // zero titles, because the reader catches the exception itself.
    gf_readRegcodeTextFiles(g_myRegcodesFolder, entries);
    const long long count = lf_appendDontUseTitles(entries);
    gf_logLine(fmt::format("{} don't use title{} read from files in {}", count, gf_plural(count),
                           g_myRegcodesFolder.string()));
}

}  // namespace vrx
