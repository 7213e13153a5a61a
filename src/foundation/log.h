// Log.txt: one diagnostic log for every thread, its line writers and the backup rotation.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace vrx {

inline constexpr std::string_view g_warningPrefix = "===> ";
inline constexpr std::string_view g_indentPrefix = "          ";
inline constexpr std::string_view g_logFileName = "Log.txt";

// The one log object; its stream opens with gf_openLog and closes with gf_closeLog or at process exit.
class Logger {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    virtual ~Logger();

    std::mutex mutex;
    std::ofstream stream;
    // The stream holds Log.txt; read and written under the mutex only.
    bool isOpen = false;
};

extern Logger g_logger;

// Rotates the backups of Log.txt, opens it empty in the working folder and writes the header line.
// Throws SysErrorException 40 when the file cannot be opened.
void gf_openLog();
// Writes the UTC time as the last line and closes Log.txt; later writes do nothing.
void gf_closeLog();
// True while Log.txt is open.
bool gf_logIsOpen();

// Writers: one entry each, under the log mutex, flushed at once; nothing while the log is closed.
void gf_logLine(std::string_view text);
void gf_logString(const std::string& text);
void gf_logWarning(std::string_view text);
void gf_logIndented(std::string_view text);

// Keeps two older copies of a file: name0 (name with "0" before the last '.') is copied over name00,
// then the file over name0. A path without '.' is left alone. Copy failures throw filesystem_error.
void gf_rotateBackups(const std::filesystem::path& file);

// A banner line: count + extra stars (made even), with the title centred between blanks when it fits.
std::string gf_banner(int count, int extra, bool leadingLineFeed, bool trailingLineFeed, std::string_view title);

}  // namespace vrx
