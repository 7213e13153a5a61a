#include "app/downloads.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include "app/exit.h"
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

// The temporary files that exist now, so that the end of the program removes what a transfer still
// held (a detached thread may be inside one when the process ends).
std::mutex l_partsMutex;
std::set<fs::path> l_parts;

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

// A temporary file next to its target: removed when it goes out of scope unless moved into place.
class PartFile {
public:
    explicit PartFile(const fs::path& target) : m_path(lf_temporaryPath(target))
    {
        std::lock_guard lock(l_partsMutex);
        l_parts.insert(m_path);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile()
    {
        if (!m_moved) lf_removeQuietly(m_path);
        std::lock_guard lock(l_partsMutex);
        l_parts.erase(m_path);
    }
    const fs::path& path() const { return m_path; }
    // Renames the file to the target; the error when that failed (the file is then removed later).
    std::error_code moveTo(const fs::path& target)
    {
        std::error_code error;
        fs::rename(m_path, target, error);
        m_moved = !error;
        return error;
    }

private:
    const fs::path m_path;
    bool m_moved = false;
};

// A transfer ends at once when the program is asked to stop or restart.
int lf_abortWhenExiting(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_exitRequested.load() || g_userClosed.load() ? 1 : 0;
}

bool lf_isLoopbackHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// Files come over https; http only from this computer and file only from a local folder (tests and
// a local download folder).
bool lf_allowedAddress(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    std::string scheme;
    std::string host;
    bool hostGiven = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            scheme = part;
            curl_free(part);
        }
        part = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            host = part;
            hostGiven = !host.empty();
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    const bool allowed = scheme == "https" || (scheme == "http" && lf_isLoopbackHost(host)) ||
                         (scheme == "file" && (!hostGiven || host == "localhost"));
    if (!allowed) {
        gf_logWarning(fmt::format("download address refused, https only (http or file only on this computer): {}", url));
    }
    return allowed;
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
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &lf_abortWhenExiting);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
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
    PartFile temp(path);
    WriteTarget target;
    target.textMode = !binary;
    target.file = platform::openFile(temp.path(), "wb");
    if (!target.file) {
        gf_logLine(fmt::format("could not open output file: {}", path.string()));
        return false;
    }
    CURLcode result = CURLE_OK;
    try {
        if (lf_allowedAddress(url)) {
            lf_applyOptions(handle, url, target);
            result = curl_easy_perform(handle);
        } else {
            result = CURLE_UNSUPPORTED_PROTOCOL;
        }
    } catch (...) {
        std::fclose(target.file);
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
        error = temp.moveTo(path);
        if (error) {
            gf_logWarning(fmt::format("could not store {}: {}", path.string(), error.message()));
            complete = false;
        }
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

// The warning for an entry that could not be unpacked.
void lf_warnEntry(int code, const ZipEntry& entry, const fs::path& archivePath)
{
    if (code == ZipArchive::kEntryTooLarge) {
        gf_logWarning(fmt::format("{} in {} is larger than {} bytes, not unpacked", entry.name, archivePath.string(),
                                  seam::transferLimits().maxZipEntryBytes));
    } else {
        gf_logWarning(fmt::format("unzipping error code : {}", code));
    }
}

// Unpacks one installer entry to install_new_version.exe through a temporary file; true only when
// its SHA-256 is the one the version file states.
bool lf_unzipInstallerEntry(const ZipArchive& archive, const ZipEntry& entry, const fs::path& archivePath,
                            const std::string& sha256)
{
    const fs::path installer{kInstallerFile};
    PartFile temp(installer);
    Sha256 hash;
    std::uint64_t bytes = 0;
    int code = 0;
    {
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        if (!out) {
            gf_logWarning(fmt::format("could not open output file: {}", installer.string()));
            return false;
        }
        code = archive.readInChunks(
            entry,
            [&](const char* data, std::size_t size) {
                hash.update(data, size);
                bytes += size;
                out.write(data, static_cast<std::streamsize>(size));
                return static_cast<bool>(out);
            },
            kInstallerChunk, seam::transferLimits().maxZipEntryBytes);
        out.close();
        if (code == 0 && !out) code = ZIP_ER_WRITE;
    }
    if (code != 0) {
        lf_warnEntry(code, entry, archivePath);
        return false;
    }
    if (bytes == 0) {
        gf_logWarning(fmt::format("{} in {} is empty", entry.name, archivePath.string()));
        return false;
    }
    const std::string got = hash.hexDigest();
    if (got != sha256) {
        gf_logWarning(fmt::format("{} in {} has the SHA-256 {}, the version file states {}: not offered", entry.name,
                                  archivePath.string(), got, sha256));
        return false;
    }
    lf_removeIfExists(installer);
    if (const std::error_code error = temp.moveTo(installer)) {
        gf_logWarning(fmt::format("could not store {}: {}", installer.string(), error.message()));
        return false;
    }
    gf_logLine(fmt::format("{} unzipped to {}", archivePath.string(), installer.string()));
    return true;
}

bool lf_downloadInstaller(const Version& version, const std::string& sha256)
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
                result = lf_unzipInstallerEntry(archive, entry, archivePath, sha256) || result;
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

// Writes the text of the archive's last file entry to the target, streamed through a temporary file
// (text mode) with the entry size limit; false, with the target untouched, when the archive cannot
// be opened, an entry cannot be read or is too large, or there is no file entry.
bool lf_extractLastFileEntry(const fs::path& archivePath, const fs::path& target)
{
    const ZipArchive archive(archivePath);
    if (!archive.isOpen()) return false;
    std::unique_ptr<PartFile> last;  // (an optional draws a false uninitialised-use warning at -O3)
    for (const ZipEntry& entry : archive.entries()) {
        if (entry.isDirectory()) continue;
        last.reset();
        last = std::make_unique<PartFile>(target);
        TextFileWriter writer;
        if (!writer.open(last->path())) return false;
        const int code = archive.readInChunks(
            entry,
            [&writer](const char* data, std::size_t size) {
                writer.write(std::string_view(data, size));
                return true;
            },
            kInstallerChunk, seam::transferLimits().maxZipEntryBytes);
        const bool closed = writer.close();
        if (code != 0) {
            lf_warnEntry(code, entry, archivePath);
            return false;
        }
        if (!closed) return false;
    }
    return last && !last->moveTo(target);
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
        result = lf_extractLastFileEntry(archivePath, target);
        if (!result) {
            lf_removeQuietly(target);
            gf_logWarning(what.unzipWarning);
        }
    }
    lf_removeIfExists(archivePath);
    return result;
}

// The installer's checksum in the version file: the member "sha256" of a JSON object, or a line
// "sha256: <hex>" (or "sha256=<hex>") after a version line; 64 hexadecimal digits, in lower case.
// Empty when there is none.
std::string lf_installerSha256(const std::string& content)
{
    std::string text;
    try {
        const nlohmann::json document = nlohmann::json::parse(content);
        if (document.is_object() && document.contains("sha256") && document["sha256"].is_string()) {
            text = document["sha256"].get<std::string>();
        }
    } catch (const std::exception&) {
        std::size_t at = content.find("sha256");
        while (at != std::string::npos && at > 0 && content[at - 1] != '\n') {
            at = content.find("sha256", at + 1);
        }
        if (at != std::string::npos) {
            std::size_t i = at + 6;
            while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
            if (i < content.size() && (content[i] == ':' || content[i] == '=')) {
                ++i;
                while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
                const std::size_t end = content.find_first_of("\r\n", i);
                text = content.substr(i, end == std::string::npos ? std::string::npos : end - i);
                while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            }
        }
    }
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool hex = text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
                         return std::isdigit(c) || (c >= 'a' && c <= 'f');
                     });
    return hex ? text : std::string();
}

struct RemoteVersion {
    Version version;
    std::string sha256;  // of the installer; empty when the file states none
};

RemoteVersion lf_downloadVersionFile(CURL* handle, const std::string& url)
{
    const fs::path file{kVersionFile};
    if (!gf_downloadFile(handle, url, file, false)) {
        gf_logWarning(fmt::format("downloading \"{}\" failed", url));
        return {Version(std::string_view{}), {}};
    }
    std::string content;
    {
        TextFileReader reader;
        if (!reader.open(file)) return {};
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
    return {first.isEmpty() ? Version(std::string_view{content}) : first, lf_installerSha256(content)};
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
    return lf_downloadVersionFile(handle, url).version;
}

void gf_checkForUpdate()
{
    RemoteVersion file;
    {
        const CurlHandle handle = gf_curlInit();
        file = lf_downloadVersionFile(handle.get(), gf_downloadBaseUrl() + "release/version_P3D.json");
    }
    const Version& remote = file.version;
    if (remote.isEmpty()) {
        gf_logWarning("Program Version file not found?");
        return;
    }
    if (g_programVersion >= remote) return;
    // An installer is run as administrator: only one whose checksum the version file states.
    if (file.sha256.empty()) {
        gf_logWarning(fmt::format("The version file names no SHA-256 of the installer of version {}", remote.toString()));
    } else if (lf_downloadInstaller(remote, file.sha256)) {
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

void gf_removeTransferLeftovers()
{
    std::lock_guard lock(l_partsMutex);
    for (const fs::path& part : l_parts) {
        lf_removeQuietly(part);
    }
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
