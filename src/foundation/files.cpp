/*
 * Counts, lists and empties a single folder level, and replaces a file by way of a temporary copy.
 * The copy with an error code does the work, and the throwing overload turns its result into an
 * exception. A missing folder counts as 0 and needs no emptying, but it makes the listing throw.
 */
#include "foundation/files.h"

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "platform/platform.h"

namespace vrx {

int gf_countFiles(const std::filesystem::path& folder)
{
    if (!std::filesystem::exists(folder)) return 0;
    int count = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (std::filesystem::is_regular_file(entry.status())) ++count;
    }
    return count;
}

std::vector<std::string> gf_listIcaoXmlFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    names.reserve(512);
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (!std::filesystem::is_regular_file(entry.status())) continue;
        const std::filesystem::path& path = entry.path();
        if (!gf_upperEquals(".XML", path.extension().string())) continue;
        std::string stem = path.stem().string();
        // The length is that of the narrow string without the extension, so "EDDF.xml" gives
        // "EDDF" and "EDDF_2.xml" is passed over.
        if (stem.size() == 4) names.push_back(std::move(stem));
    }
    return names;
}

void gf_emptyFolder(const std::filesystem::path& folder)
{
    try {
        if (!std::filesystem::exists(folder) || !std::filesystem::is_directory(folder)) return;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
            // symlink_status looks at the link itself, so a link whose target is gone still gets
            // removed.
            if (!std::filesystem::exists(entry.symlink_status())) continue;
            if (!std::filesystem::remove(entry.path())) gf_logLine(entry.path().string() + " could not be removed");
        }
    } catch (const std::exception& failure) {
        throw UserErrorException(user_err::emptyFolder, failure.what());
    }
}

void gf_copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    std::filesystem::path temp = to;
    temp += ".copy" + std::to_string(platform::processId()) + ".tmp";
    // Removing a missing file is no error, but copy_file without options fails on an existing
    // target, so a leftover temporary file has to go first.
    std::filesystem::remove(temp, error);
    if (!error) std::filesystem::copy_file(from, temp, error);
    if (error) {
        // The clean-up has its own error code, so the first failure stays in the one the caller
        // sees.
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return;
    }
    if (!platform::replaceFile(temp, to)) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        error = std::make_error_code(std::errc::io_error);
    }
}

void gf_copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    gf_copyFileOver(from, to, error);
    if (error) throw std::filesystem::filesystem_error("cannot copy file", from, to, error);
}

}  // namespace vrx
