// Transfers from the download server: one file at a time into a local file, the update check and the
// zip downloads of the database and the registration codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/version.h"

// The transfer library's handle type (its header, which brings the Windows headers on Windows, is
// included by the transfer code only).
typedef void CURL;

namespace vrx {

// Cleans a transfer handle up (null does nothing).
void gf_curlCleanup(CURL* handle);
struct CurlCleanup {
    void operator()(CURL* handle) const { gf_curlCleanup(handle); }
};
// A transfer handle owned for one operation; cleaned up when it goes out of scope.
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;
// A new transfer handle; null when the transfer library cannot make one.
CurlHandle gf_curlInit();

// Downloads the address into the file at path (text mode writes every lone line feed as CR LF).
// The old file is removed first and the transfer goes to a temporary file of its own next to it,
// renamed into place only when complete: true only then. A transfer that fails, ends with an HTTP
// status of 400 or more, or yields no byte leaves no file. Every transfer has a connect time-out, a
// low-speed limit and an overall bound, with TLS verification on. Callable from any thread, each
// with its own handle.
bool gf_downloadFile(CURL* handle, const std::string& url, const std::filesystem::path& path, bool binary);

// The download server's base address, ending in "/": TARNWICK_DOWNLOAD_BASE when set, else the
// address the program was built with.
std::string gf_downloadBaseUrl();
// The base address followed by "P3D/": the prefix of the archived stand files.
std::string gf_getP3dDownloadUrl();

// The version named by the remote version file ("version.json" in the working folder, removed
// after reading); 0.0.0 when it could not be fetched.
Version gf_downloadVersion(CURL* handle, const std::string& url);
// Checks for a newer program version; throws UserErrorException 99 when its installer was unpacked
// to install_new_version.exe in the working folder. The installer is fetched only when the version
// file states its SHA-256 (a member "sha256" of the JSON object, or a line "sha256: <hex>" after the
// version line) and kept only when the unpacked file has that digest.
void gf_checkForUpdate();

// Download "dbase.zip" (or "AIG-regcodes.zip") into the working folder and write the text of its
// file entry to the target (with several, the last one); the archive is removed in every case.
// False, with the target removed, when the download fails, the archive cannot be read or holds no
// file entry.
bool gf_downloadDbase(const std::filesystem::path& target);
bool gf_downloadAigRegcodes(const std::filesystem::path& target);

// Removes the temporary files of transfers and unpackings still under way (the end of the program,
// while a detached thread may still be inside one). Any thread.
void gf_removeTransferLeftovers();

namespace seam {
// The bounds of every transfer. Defaults: connect 15 s; slower than 1 byte/s for 30 s ends it;
// 10 minutes overall; an archive entry is unpacked only up to 256 MiB (several times the largest
// database).
struct TransferLimits {
    std::chrono::milliseconds connectTimeout{15000};
    long lowSpeedBytesPerSecond = 1;
    std::chrono::seconds lowSpeedTime{30};  // at least 1 s
    std::chrono::milliseconds overallTimeout{600000};
    std::uint64_t maxZipEntryBytes = std::uint64_t{256} << 20;
};
void setTransferLimits(const TransferLimits& limits);
TransferLimits transferLimits();
// Back to the defaults.
void resetTransferLimits();
}  // namespace seam

}  // namespace vrx
