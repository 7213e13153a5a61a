// Internal to src/liveries: the line rules, report appenders, task bodies and steps that the
// aircraft.cfg reader, the IVAO reader, the folder walk and the scan driver share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/textfile.h"
#include "liveries/liveries.h"

namespace vrx {

// A key line: optional blanks, the key (any letter case), optional blanks, "=", optional blanks,
// the value, optional blanks, as a whole line. The value runs from the first to the last non-blank
// character after "=" and holds no line-end character. Matched by hand, so a line of any length
// costs no stack and nothing is compiled.
struct KeyPattern {
    std::string_view key;
};
inline constexpr KeyPattern g_titleKey{"title"};
inline constexpr KeyPattern g_parkingCodesKey{"atc_parking_codes"};
inline constexpr KeyPattern g_parkingTypesKey{"atc_parking_types"};
inline constexpr KeyPattern g_atcIdKey{"atc_id"};
inline constexpr KeyPattern g_modelKey{"model"};
inline constexpr KeyPattern g_simKey{"sim"};
inline constexpr KeyPattern g_textureKey{"texture"};
inline constexpr KeyPattern g_atcModelKey{"atc_model"};

// The value of the line when it is a key line of the pattern, else the empty text.
std::string lf_keyValue(std::string_view line, KeyPattern pattern);
// True and value := the key's value when the line is that key's line; false, value untouched, otherwise.
bool lf_extractTitle(std::string_view line, std::string& value);
bool lf_extractModel(std::string_view line, std::string& value);
bool lf_extractSim(std::string_view line, std::string& value);
bool lf_extractTexture(std::string_view line, std::string& value);
bool lf_extractAtcId(std::string_view line, std::string& value);
bool lf_extractParkingTypes(std::string_view line, std::string& value);
bool lf_extractParkingCodes(std::string_view line, std::string& value);
std::string lf_extractAtcModel(std::string_view line);
// Plain, case-sensitive substring tests for a repeated key.
bool lf_hasAtcIdKey(std::string_view line);
bool lf_hasParkingTypesKey(std::string_view line);
bool lf_hasParkingCodesKey(std::string_view line);

// The number text of a [fltsim.N] header line, "10000" for a header without a number, empty for a
// line that is no header.
std::string lf_fltsimNumber(std::string_view line);
// A line holding nothing, or only a carriage return.
bool lf_isEmptyLine(std::string_view line);
// True when the headers are numbered exactly 0 to k-1 (or there is none; the file is then listed in
// g_noFltsimFiles); otherwise reports the file and returns false.
bool lf_checkFltsimNumbering(const std::vector<std::string>& lines, const std::string& file);
// Reads the lines of a configuration file; UTF-16 units that cannot be converted become U+FFFD,
// with a warning and a report line that name the file. False when the file cannot be read.
bool lf_readCfgLines(TextEncoding encoding, const std::filesystem::path& file, std::vector<std::string>& lines);
// The type code from the file's first atc_model line (valid, or corrected by the model fixes);
// empty, with a report line, otherwise.
std::string lf_typeFromAtcModel(const std::string& file, const std::vector<std::string>& lines);
// The title is one of g_dontUseTitles.
bool lf_isDontUseTitle(const std::string& title);
// Removes the trailing lines of a section that are empty or begin with "//".
void lf_dropTrailingLines(std::vector<std::string>& section);

// Appenders, each under its collection's mutex.
void lf_collectCodeFix(std::string line);
void lf_collectInvalidCfgFile(std::string line);
void lf_collectIncompleteSection(std::string line);
void lf_collectNoFltsimFile(std::string line);
// "{:12} in {} " with the code and the file, then the extra text.
void lf_collectInvalidAirline(const std::string& code, const std::string& file, const std::string& extra);
// "{:16} in {}" with the code and the file.
void lf_collectInvalidAircraft(const std::string& code, const std::string& file);

// How a place named by a section (model folder, texture folder, .air file) is looked up: the name is
// joined to the folder of the cfg file (either separator), each part matched regardless of letter
// case where the exact spelling is missing, as on Windows. Returns the status of what was found
// (not_found when nothing is); a status query that fails otherwise throws filesystem_error "status".
std::filesystem::file_status lf_placeStatus(const std::filesystem::path& folder, std::string_view name);
// The text of folder joined with the name, as the report lines show it.
std::string lf_placeText(const std::filesystem::path& folder, std::string_view name);

// The full path of the first missing place of a section: the model folder ("model." and the value,
// "model" when empty), the texture folder (likewise), the flight-model file (the sim value and
// ".air"), tested in this order, or with the .air file second; empty when all exist.
std::string lf_missingPlace(const std::filesystem::path& folder, const std::string& model, const std::string& sim,
                            const std::string& texture, bool airBeforeTexture);

// Ends a scan task's count when the body that holds it returns or throws.
struct TaskCountEnd {
    TaskCountEnd() = default;
    TaskCountEnd(const TaskCountEnd&) = delete;
    TaskCountEnd& operator=(const TaskCountEnd&) = delete;
    ~TaskCountEnd();
};

// Task bodies: the records of one file, in section order; each ends the task's count on every way
// out (gf_taskFinished).
std::list<LiveryData> lf_searchLiveriesinFile(std::int32_t priority, const std::filesystem::path& file);
std::list<LiveryData> lf_searchIvaoLiveriesinFile(std::int32_t priority, const std::filesystem::path& file);
// The records of one [fltsim.N] section of an aircraft.cfg or sim.cfg; trims the section's tail.
std::list<LiveryData> lf_procesFltSimSection(std::int32_t priority, std::vector<std::string>& section,
                                             const std::string& type, const std::string& file,
                                             const std::string& folder);
// The type of an IVAO file from its path (...\IVAO_MTL\IVAO_<type>\aircraft.cfg, either separator).
std::string lf_ivaoTypeFromPath(const std::string& file);
// The record of one IVAO section; the unmade record when the section gives none.
LiveryData lf_procesIvaoFltSimSection(std::int32_t priority, std::vector<std::string>& section,
                                      const std::string& type, const std::string& file, const std::string& folder);

// Scan driver steps.
void lf_readDontUseTitles();
void lf_applyDbaseToLivery(LiveryData& livery);
std::int64_t lf_skipLiveriesOnPriority();
// Add-on package lists: append the SimObjects folders they name to the folder list.
void lf_readAddonsCfg(std::vector<std::string>& folders);
void lf_readSimobjectsCfg(std::vector<std::string>& folders);
// Reports: removed at the start of a scan, written after the priority step.
void lf_deleteScanReports();
void lf_writeScanReports();

// A folder or file text of a simulator list or setting as a path of this system: backslashes
// become separators; a leading "C:\ProgramData" is the common-data folder.
std::filesystem::path lf_simTextPath(std::string_view text);
// A simulator path text that names its place without a base: a drive letter and ':', or a leading
// separator.
bool lf_isAbsoluteSimText(std::string_view text);
// A path of the program's folders as its log lines show it: relative, with backslashes.
std::string lf_programPathText(const std::filesystem::path& path);

namespace seam {
// One scan task: the packaged body and its arguments, run once on a thread of its own.
struct ScanTask {
    std::packaged_task<std::list<LiveryData>(std::int32_t, const std::filesystem::path&)> body;
    std::int32_t priority = 0;
    std::filesystem::path file;
};
// Starts a task on a new, detached thread; throws when the thread cannot be started (the task is
// then destroyed unrun and its future holds a broken promise).
using TaskLauncher = void (*)(ScanTask task);
using TaskBody = std::list<LiveryData> (*)(std::int32_t priority, const std::filesystem::path& file);
// Tests: replace the launcher or the two task bodies; nullptr restores the real ones.
void setTaskLauncher(TaskLauncher launcher);
void setTaskBodies(TaskBody cfgBody, TaskBody ivaoBody);
}  // namespace seam

}  // namespace vrx
