/*
 * Wraps libzip handles in two owning classes, one for reading and one for writing. A reader gets
 * entries, each with its archive index, from entries() and passes them back to the read methods,
 * which open the entry by that index. A writer collects entries in memory, and commit() puts them
 * on disk. A null m_zip marks an archive that is not open, has been moved from or is already
 * committed, and the methods check it before they call libzip.
 */
#include "foundation/zip_archive.h"

#include <memory>
#include <utility>

#include <zip.h>

#include "platform/platform.h"

namespace vrx {

namespace {

std::string lf_errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which may free the text.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Closes an opened entry on every way out of the read methods, early returns included.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& path)
{
    int code = 0;
    m_zip = zip_open(platform::utf8FromPath(path).c_str(), ZIP_RDONLY, &code);
    if (!m_zip) {
        m_error = lf_errorText(code);
        return;
    }
    zip_set_default_password(m_zip, "");
}

// The source is left with a null handle, so its destructor does not close the archive a second
// time.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : m_zip{std::exchange(other.m_zip, nullptr)}, m_error{std::move(other.m_error)}
{
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept
{
    // Without this test a self-move would discard the archive and then keep the dead handle.
    if (this != &other) {
        if (m_zip) zip_discard(m_zip);
        m_zip = std::exchange(other.m_zip, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

ZipArchive::~ZipArchive()
{
    // Read-only: nothing to write back.
    if (m_zip) zip_discard(m_zip);
}

std::vector<ZipEntry> ZipArchive::entries() const
{
    std::vector<ZipEntry> list;
    if (!m_zip) return list;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            // Skipped entries leave gaps: if entry 1 of three has no name, the list holds the
            // indexes 0 and 2. Use entry.index, not the position in the list.
            continue;
        }
        ZipEntry entry;
        entry.index = static_cast<std::uint64_t>(i);
        entry.name = stat.name;
        // 0 also stands for an unknown size, so it does not prove that an entry is empty.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        list.push_back(std::move(entry));
    }
    return list;
}

int ZipArchive::readInChunks(const ZipEntry& entry, const ChunkSink& sink, std::size_t chunkBytes,
                             std::uint64_t maxBytes) const
{
    if (!m_zip) return ZIP_ER_INVAL;
    // A read of zero bytes would look like the end of the entry and pass for success.
    if (chunkBytes == 0) chunkBytes = 0x80000;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size is asked of the archive, not taken from entry.size, which a caller may have left at
    // 0. If this query fails, opening the entry below decides.
    if (zip_stat_index(m_zip, entry.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes) {
        return kEntryTooLarge;
    }
    ZipFilePtr file{zip_fopen_index(m_zip, entry.index, 0)};
    if (!file) return zip_error_code_zip(zip_get_error(m_zip));
    std::unique_ptr<char[]> buffer{new char[chunkBytes]};
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.get(), chunkBytes);
        if (got < 0) return zip_error_code_zip(zip_file_get_error(file.get()));
        if (got == 0) break;
        // The stated size may lie: the bytes themselves are counted too.
        total += static_cast<std::uint64_t>(got);
        // Tested before the sink is called: with a limit of 1000 and chunks of 600, the sink gets
        // the first 600 bytes, then the total of 1200 ends the read. Exactly maxBytes is still
        // allowed.
        if (total > maxBytes) return kEntryTooLarge;
        if (!sink(buffer.get(), static_cast<std::size_t>(got))) return ZIP_ER_WRITE;
    }
    return ZIP_ER_OK;
}

int ZipArchive::readToStream(const ZipEntry& entry, std::ostream& out, std::size_t chunkBytes,
                             std::uint64_t maxBytes) const
{
    return readInChunks(
        entry,
        [&out](const char* data, std::size_t size) {
            out.write(data, static_cast<std::streamsize>(size));
            return static_cast<bool>(out);
        },
        chunkBytes, maxBytes);
}

std::optional<std::string> ZipArchive::readText(const ZipEntry& entry) const
{
    if (!m_zip) return std::nullopt;
    ZipFilePtr file{zip_fopen_index(m_zip, entry.index, 0)};
    if (!file) return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        // Text gathered before an error is dropped, so a caller never gets part of an entry.
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

std::optional<std::string> ZipArchive::readText(std::string_view name) const
{
    if (!m_zip) return std::nullopt;
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(m_zip, key.c_str(), 0);
    if (index < 0) return std::nullopt;
    ZipEntry entry;
    // The index alone selects the entry in the other readText; the size stays 0 and is not used.
    entry.index = static_cast<std::uint64_t>(index);
    entry.name = key;
    return readText(entry);
}

ZipWriter::ZipWriter(const std::filesystem::path& path)
{
    int code = 0;
    m_zip = zip_open(platform::utf8FromPath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
}

ZipWriter::~ZipWriter()
{
    // Drops whatever was added but not committed; after commit() the handle is null and nothing
    // happens.
    if (m_zip) zip_discard(m_zip);
}

bool ZipWriter::addFile(const std::string& name, std::string content)
{
    if (!m_zip) return false;
    // libzip does not copy the buffer and reads it only in zip_close, so the bytes must stay at
    // their address until then. A deque keeps its elements in place as it grows; a vector could
    // move short strings along with their characters.
    m_contents.push_back(std::move(content));
    const std::string& data = m_contents.back();
    zip_source_t* source = zip_source_buffer(m_zip, data.data(), data.size(), 0);
    if (!source) return false;
    if (zip_file_add(m_zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // The archive owns the source once it was added; only after a failure must it be freed
        // here.
        zip_source_free(source);
        return false;
    }
    return true;
}

bool ZipWriter::addDirectory(const std::string& name)
{
    if (!m_zip) return false;
    return zip_dir_add(m_zip, name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
}

bool ZipWriter::commit()
{
    if (!m_zip) return false;
    const bool written = zip_close(m_zip) == 0;
    if (!written) {
        // A failed zip_close leaves the handle open, so it still has to be released.
        zip_discard(m_zip);
    }
    m_zip = nullptr;
    // Only now does libzip no longer need the buffers.
    m_contents.clear();
    return written;
}

}  // namespace vrx
