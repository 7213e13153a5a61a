#include "app/downloads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "app/status.h"
#include "foundation/foundation.h"
#include "platform/platform.h"

// Last: on Windows it brings the Windows headers, whose macros must not meet the headers above.
#include <curl/curl.h>

#ifndef TARNWICK_DOWNLOAD_BASE_DEFAULT
#define TARNWICK_DOWNLOAD_BASE_DEFAULT "https://download.tarnwick-p3d.org/"
#endif

namespace vrx {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramName = "Tarnwick_P3D";
constexpr std::string_view kWebSite = "https://www.tarnwick-p3d.org";
constexpr std::string_view kVersionFile = "version.json";
constexpr std::string_view kInstallerFile = "install_new_version.exe";
constexpr std::size_t kInstallerChunk = 0x80000;

std::mutex l_limitsMutex;
seam::TransferLimits l_limits;

std::atomic<unsigned> l_tempCounter{0};

// What the write callback writes to.
struct WriteTarget {
    std::FILE* file = nullptr;
    bool textMode = false;
    bool lastWasCr = false;
    std::size_t written = 0;
};

// Writes one received block; in text mode a line feed not preceded by a carriage return gets one.
// Returning less than the block size ends the transfer with a write error.
std::size_t lf_writeBytes(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    const std::size_t bytes = size * count;
    if (!target->textMode) {
        const std::size_t put = std::fwrite(data, 1, bytes, target->file);
        target->written += put;
        return put;
    }
    std::string converted;
    converted.reserve(bytes + bytes / 16);
    for (std::size_t i = 0; i < bytes; ++i) {
        const char c = data[i];
        if (c == '\n' && !target->lastWasCr) converted.push_back('\r');
        converted.push_back(c);
        target->lastWasCr = c == '\r';
    }
    if (std::fwrite(converted.data(), 1, converted.size(), target->file) != converted.size()) {
        return 0;
    }
    target->written += converted.size();
    return bytes;
}

// A name next to the target that no other transfer of this process uses.
fs::path lf_temporaryPath(const fs::path& path)
{
    fs::path temp = path;
    temp += fmt::format(".part-{}-{}", platform::processId(), l_tempCounter.fetch_add(1));
    return temp;
}

void lf_removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

void lf_applyOptions(CURL* handle, const std::string& url, WriteTarget& target)
{
    const seam::TransferLimits limits = seam::transferLimits();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "TRWK");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &lf_writeBytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(1, limits.lowSpeedTime.count())));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.overallTimeout.count()));
}

bool lf_transfer(CURL* handle, const std::string& url, const fs::path& path, bool binary)
{
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        // The old file would be read as if it were the new one.
        gf_logWarning(fmt::format("could not replace {}: {}", path.string(), error.message()));
        return false;
    }
    const fs::path temp = lf_temporaryPath(path);
    WriteTarget target;
    target.textMode = !binary;
    target.file = platform::openFile(temp, "wb");
    if (!target.file) {
        gf_logLine(fmt::format("could not open output file: {}", path.string()));
        return false;
    }
    CURLcode result = CURLE_OK;
    try {
        lf_applyOptions(handle, url, target);
        result = curl_easy_perform(handle);
    } catch (...) {
        std::fclose(target.file);
        lf_removeQuietly(temp);
        throw;
    }
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    const bool closed = std::fclose(target.file) == 0;
    bool complete = result == CURLE_OK && closed && target.written > 0;
    if (result != CURLE_OK) {
        gf_logLine(fmt::format("downloading {} failed: {}", url, curl_easy_strerror(result)));
    } else if (target.written == 0) {
        gf_logLine(fmt::format("downloading {} gave no data", url));
    }
    if (complete) {
        fs::rename(temp, path, error);
        if (error) {
            gf_logWarning(fmt::format("could not store {}: {}", path.string(), error.message()));
            complete = false;
        }
    }
    if (!complete) {
        lf_removeQuietly(temp);
    }
    return complete;
}

// The base address with "/" at its end.
std::string lf_withSlash(std::string base)
{
    if (base.empty() || base.back() != '/') base.push_back('/');
    return base;
}

// Removes a file when it exists; a failure raises the file-system error.
void lf_removeIfExists(const fs::path& path)
{
    if (fs::exists(path)) fs::remove(path);
}

// Unpacks one installer entry to install_new_version.exe through a temporary file; true when done.
bool lf_unzipInstallerEntry(const ZipArchive& archive, const ZipEntry& entry, const fs::path& archivePath)
{
    const fs::path installer{kInstallerFile};
    const fs::path temp = lf_temporaryPath(installer);
    int code = 0;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            gf_logWarning(fmt::format("could not open output file: {}", installer.string()));
            return false;
        }
        code = archive.readToStream(entry, out, kInstallerChunk);
        out.close();
        if (code == 0 && !out) code = ZIP_ER_WRITE;
    }
    if (code != 0) {
        lf_removeQuietly(temp);
        gf_logWarning(fmt::format("unzipping error code : {}", code));
        return false;
    }
    if (fs::file_size(temp) == 0) {
        lf_removeQuietly(temp);
        gf_logWarning(fmt::format("{} in {} is empty", entry.name, archivePath.string()));
        return false;
    }
    lf_removeIfExists(installer);
    fs::rename(temp, installer);
    gf_logLine(fmt::format("{} unzipped to {}", archivePath.string(), installer.string()));
    return true;
}

bool lf_downloadInstaller(const Version& version)
{
    const fs::path archivePath{fmt::format("setup_{}_d_v{}.zip", kProgramName, version.toString())};
    const CurlHandle handle = gf_curlInit();
    bool result = false;
    if (!gf_downloadFile(handle.get(), gf_downloadBaseUrl() + "release/" + archivePath.string(), archivePath, true)) {
        gf_showStatus(fmt::format("Downloading program installer file version {} failed", version.toString()), true);
    } else {
        gf_logLine(fmt::format("downloaded {}", archivePath.string()));
        const ZipArchive archive(archivePath);
        if (!archive.isOpen()) {
            gf_logWarning(fmt::format("could not open {}", archivePath.string()));
        } else {
            for (const ZipEntry& entry : archive.entries()) {
                if (entry.isDirectory()) continue;
                result = lf_unzipInstallerEntry(archive, entry, archivePath) || result;
            }
        }
    }
    lf_removeIfExists(archivePath);
    return result;
}

struct ZipDownload {
    std::string_view archive;
    std::string_view downloadWarning;
    std::string_view unzipWarning;
};

// The text of the archive's last file entry; nothing when it cannot be opened, an entry cannot be
// read, or there is no file entry.
std::optional<std::string> lf_lastFileEntryText(const fs::path& archivePath)
{
    const ZipArchive archive(archivePath);
    if (!archive.isOpen()) return std::nullopt;
    std::optional<std::string> text;
    for (const ZipEntry& entry : archive.entries()) {
        if (entry.isDirectory()) continue;
        text = archive.readText(entry);
        if (!text) return std::nullopt;
    }
    return text;
}

// Replaces the target with the text through a temporary file; true when in place.
bool lf_writeTarget(const std::string& text, const fs::path& target)
{
    const fs::path temp = lf_temporaryPath(target);
    if (!gf_writeTextFile(text, temp, false)) {
        lf_removeQuietly(temp);
        return false;
    }
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) {
        lf_removeQuietly(temp);
        return false;
    }
    return true;
}

bool lf_downloadZipText(const ZipDownload& what, const fs::path& target)
{
    const fs::path archivePath{what.archive};
    const CurlHandle handle = gf_curlInit();
    bool result = false;
    if (!gf_downloadFile(handle.get(), gf_downloadBaseUrl() + std::string(what.archive), archivePath, true)) {
        gf_logWarning(what.downloadWarning);
        lf_removeQuietly(target);
    } else {
        const std::optional<std::string> text = lf_lastFileEntryText(archivePath);
        result = text && lf_writeTarget(*text, target);
        if (!result) {
            lf_removeQuietly(target);
            gf_logWarning(what.unzipWarning);
        }
    }
    lf_removeIfExists(archivePath);
    return result;
}

}  // namespace

void gf_curlCleanup(CURL* handle)
{
    if (handle) curl_easy_cleanup(handle);
}

CurlHandle gf_curlInit()
{
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return CurlHandle{};
    return CurlHandle{curl_easy_init()};
}

bool gf_downloadFile(CURL* handle, const std::string& url, const fs::path& path, bool binary)
{
    if (!handle) return false;
    try {
        return lf_transfer(handle, url, path, binary);
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("downloader exception: \"{}\", {} => {}", e.what(), url, path.string()));
        return false;
    }
}

std::string gf_downloadBaseUrl()
{
    if (const std::string value = platform::environmentText("TARNWICK_DOWNLOAD_BASE"); !value.empty()) {
        return lf_withSlash(value);
    }
    return lf_withSlash(TARNWICK_DOWNLOAD_BASE_DEFAULT);
}

std::string gf_getP3dDownloadUrl()
{
    return gf_downloadBaseUrl() + "P3D/";
}

Version gf_downloadVersion(CURL* handle, const std::string& url)
{
    const fs::path file{kVersionFile};
    if (!gf_downloadFile(handle, url, file, false)) {
        gf_logWarning(fmt::format("downloading \"{}\" failed", url));
        return Version(std::string_view{});
    }
    std::string content;
    {
        TextFileReader reader;
        if (!reader.open(file)) return Version{};
        content = reader.readAll();
    }
    fs::remove(file);
    std::vector<std::string> lines;
    {
        std::string line;
        for (const char c : content) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(std::move(line));
                line.clear();
            } else {
                line.push_back(c);
            }
        }
        if (!line.empty()) lines.push_back(std::move(line));
    }
    const Version first(lines.empty() ? std::string_view{} : std::string_view{lines.front()});
    // A JSON object written over several lines has no version on its first line.
    return first.isEmpty() ? Version(std::string_view{content}) : first;
}

void gf_checkForUpdate()
{
    Version remote;
    {
        const CurlHandle handle = gf_curlInit();
        remote = gf_downloadVersion(handle.get(), gf_downloadBaseUrl() + "release/version_P3D.json");
    }
    if (remote.isEmpty()) {
        gf_logWarning("Program Version file not found?");
        return;
    }
    if (g_programVersion >= remote) return;
    if (lf_downloadInstaller(remote)) {
        // The installer lies in the program's own folder, the working folder, whatever
        // PROGRAM_INSTALL_PATH held before this start-up stored it.
        const fs::path installer = fs::current_path() / kInstallerFile;
        throw UserErrorException(user_err::newVersion, remote.toString(), installer.string());
    }
    gf_showStatus(fmt::format("Downloading or unzipping of new version {} failed, you may download it by hand from {}",
                              remote.toString(), kWebSite),
                  true);
}

bool gf_downloadDbase(const fs::path& target)
{
    return lf_downloadZipText({"dbase.zip", "downloading dbase failed?", "unzipping dbase failed?"}, target);
}

bool gf_downloadAigRegcodes(const fs::path& target)
{
    return lf_downloadZipText({"AIG-regcodes.zip", "downloading AIG-regcodes failed?", "unzipping AIG-regcodes failed?"},
                              target);
}

namespace seam {
void setTransferLimits(const TransferLimits& limits)
{
    std::lock_guard lock(l_limitsMutex);
    l_limits = limits;
}

TransferLimits transferLimits()
{
    std::lock_guard lock(l_limitsMutex);
    return l_limits;
}

void resetTransferLimits() { setTransferLimits(TransferLimits{}); }
}  // namespace seam

}  // namespace vrx
