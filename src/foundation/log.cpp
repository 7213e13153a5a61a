/*
 * Writes the shared diagnostic log and keeps its older copies. The public writers pass a prefix
 * and a text to one helper that takes the mutex, and a second helper that expects the mutex to be
 * held does the output. Opening and closing hold the mutex themselves and therefore call the
 * second helper directly. The isOpen flag decides whether an entry is written or dropped, so
 * logging before the opening or after the closing does no harm.
 */
#include "foundation/log.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/exceptions.h"
#include "foundation/files.h"
#include "foundation/clock.h"
#include "foundation/time.h"
#include "foundation/version.h"
#include "platform/platform.h"

namespace vrx {

Logger g_logger;

Logger::~Logger()
{
    std::lock_guard lock(mutex);
    if (isOpen) {
        stream.close();
        isOpen = false;
    }
}

namespace {

// The file is written in binary mode; line ends become CR LF as in a Windows text-mode file.
void lf_insertText(std::ofstream& stream, std::string_view text)
{
    std::size_t start = 0;
    for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', start)) {
        // A CR already before the line feed is left out of the piece, or "a\r\n" would end in CR
        // CR LF. When pos equals start the character before is the previous line feed, so the
        // length cannot drop below 0.
        const bool hasCr = pos > 0 && text[pos - 1] == '\r';
        stream.write(text.data() + start, static_cast<std::streamsize>(pos - start - (hasCr ? 1 : 0)));
        stream.write("\r\n", 2);
        start = pos + 1;
    }
    stream.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

// Caller holds the log mutex.
void lf_writeLocked(std::string_view prefix, std::string_view text)
{
    if (!g_logger.isOpen) {
        return;
    }
    lf_insertText(g_logger.stream, prefix);
    lf_insertText(g_logger.stream, text);
    g_logger.stream.write("\r\n", 2);
    // Flushing after every entry hands the text to the system at once, so a later crash of the
    // program does not lose it.
    g_logger.stream.flush();
}

void lf_writeEntry(std::string_view prefix, std::string_view text)
{
    std::lock_guard lock(g_logger.mutex);
    lf_writeLocked(prefix, text);
}

}  // namespace

void gf_openLog()
{
    // Has to come before the opening, which truncates the file and would leave nothing to back up.
    // When a copy fails the exception leaves here and the log is not reopened.
    gf_rotateBackups(std::filesystem::path(g_logFileName));
    std::lock_guard lock(g_logger.mutex);
    if (g_logger.isOpen) {
        g_logger.stream.close();
        g_logger.isOpen = false;
    }
    g_logger.stream.clear();
    g_logger.stream.open(std::string(g_logFileName), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!g_logger.stream.is_open()) {
        g_logger.stream.clear();
        throw SysErrorException(sys_err::fileWrite, g_logFileName);
    }
    // Set before the header line, because lf_writeLocked drops text while the flag is false.
    // lf_writeEntry would not do here: it locks the same non-recursive mutex again.
    g_logger.isOpen = true;
    lf_writeLocked("", fmt::format("{} (utc) {} version {} for {}", gf_utcText(gf_pcTimeNow()), "Tarnwick_P3D",
                                   g_programVersion.toString(), "Prepar3D v5/v6"));
}

void gf_closeLog()
{
    std::lock_guard lock(g_logger.mutex);
    if (!g_logger.isOpen) {
        return;
    }
    lf_writeLocked("", gf_utcText(gf_pcTimeNow()));
    g_logger.stream.close();
    g_logger.isOpen = false;
}

bool gf_logIsOpen()
{
    std::lock_guard lock(g_logger.mutex);
    return g_logger.isOpen;
}

void gf_logLine(std::string_view text)
{
    lf_writeEntry("", text);
}

void gf_logString(const std::string& text)
{
    lf_writeEntry("", text);
}

void gf_logWarning(std::string_view text)
{
    lf_writeEntry(g_warningPrefix, text);
}

void gf_logIndented(std::string_view text)
{
    lf_writeEntry(g_indentPrefix, text);
}

void gf_rotateBackups(const std::filesystem::path& file)
{
    const std::string text = platform::utf8FromPath(file);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos) {
        return;
    }
    const std::filesystem::path name0 = platform::pathFromUtf8(text.substr(0, dot) + "0" + text.substr(dot));
    const std::filesystem::path name00 = platform::pathFromUtf8(text.substr(0, dot) + "00" + text.substr(dot));
    // The older copy moves on first, otherwise the newer one would overwrite it. For "Log.txt",
    // Log0.txt goes to Log00.txt and then Log.txt to Log0.txt.
    if (std::filesystem::exists(name0)) {
        gf_copyFileOver(name0, name00);
    }
    if (std::filesystem::exists(file)) {
        gf_copyFileOver(file, name0);
    }
}

std::string gf_banner(int count, int extra, bool leadingLineFeed, bool trailingLineFeed, std::string_view title)
{
    int n = count + extra;
    if (n % 2 != 0) {
        ++n;
    }
    std::string line = leadingLineFeed ? "\n" : "";
    const auto length = static_cast<int>(title.size());
    if (title.empty()) {
        // A negative number would become a huge count in the unsigned type, so it is held at 0.
        line.append(static_cast<std::size_t>(std::max(n, 0)), '*');
    } else if (n > length + 2) {
        // The blanks take the place of one star on each side: with n = 20 and a title of 4
        // characters there are 9 stars on either side and the line is 24 long. A title that does
        // not fit stands alone.
        const std::string stars(static_cast<std::size_t>(n / 2 - 1), '*');
        line += stars + " " + std::string(title) + " " + stars;
    } else {
        line += title;
    }
    if (trailingLineFeed) {
        line += '\n';
    }
    return line;
}

}  // namespace vrx
