// The airports scan of add-on scenery: its scan log, the TBLO folder of generated stand files that
// still need offline learning, and what the scan produced.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// The lines of AirportsScanLog.txt (g_airportsScanLogFile) in the order added; guarded by
// g_scanLogMutex, held for one append.
extern std::vector<std::string> g_scanLog;
extern std::mutex g_scanLogMutex;
// Appends a line to the scan log; callable from every task.
void gf_addScanLogLine(std::string_view line);

// An airport was linked to an archived stand file or a generated stand file was written since the
// process started; never cleared.
extern std::atomic<bool> g_scanProducedOutput;
// Held while one task links one airport.
extern std::mutex g_archiveLinkMutex;

// The TBLO folder under the program's folder (PROGRAM_INSTALL_PATH, else the working folder).
std::filesystem::path gf_tbloPath();
// The maker's support address named in the request to send the TBLO folder.
inline constexpr std::string_view g_supportMailAddress = "support@tarnwick-p3d.example";

namespace seam {
// Tests: called on the scanning thread after each decoding task was started, with its BGL path.
// nullptr: nobody is told.
using ScanTaskObserver = void (*)(const std::filesystem::path& bglPath);
void setScanTaskObserver(ScanTaskObserver observer);
}  // namespace seam

}  // namespace vrx
