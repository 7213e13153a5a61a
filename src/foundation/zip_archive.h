// Zip archives through libzip: a read-only archive (list entries, read an entry as text or into a
// stream) and a small writer for making archives.
#pragma once

#include <cstddef>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace vrx {

struct ZipEntry {
    std::uint64_t index = 0;
    std::string name;
    std::uint64_t size = 0;  // uncompressed bytes
    // The name ends in "/".
    bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

// A zip archive opened read-only, without a consistency check and with an empty password. Closed by
// the destructor. Movable, not copyable.
class ZipArchive {
public:
    // Opens the archive; isOpen() tells whether it worked, error() why not.
    explicit ZipArchive(const std::filesystem::path& path);
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    bool isOpen() const { return m_zip != nullptr; }
    // libzip's description of the failure to open; empty when open.
    const std::string& error() const { return m_error; }

    // Every entry in archive order; empty when not open.
    std::vector<ZipEntry> entries() const;
    // The entry's whole content; nothing when it cannot be read (a damaged entry, a bad index).
    std::optional<std::string> readText(const ZipEntry& entry) const;
    // The entry of that exact name, read whole; nothing when there is none or it cannot be read.
    std::optional<std::string> readText(std::string_view name) const;
    // The result of a read whose entry is larger than its limit (outside libzip's error codes).
    static constexpr int kEntryTooLarge = 1000;
    // Hands the entry's content to the sink in chunks of the given size, never more than maxBytes in
    // all: an entry that states a larger size is refused before a byte is read, one that yields more
    // stops at the limit. 0 on success, kEntryTooLarge, ZIP_ER_WRITE when the sink returned false,
    // else libzip's error code.
    using ChunkSink = std::function<bool(const char* data, std::size_t size)>;
    int readInChunks(const ZipEntry& entry, const ChunkSink& sink, std::size_t chunkBytes = 0x80000,
                     std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max()) const;
    // readInChunks into the stream.
    int readToStream(const ZipEntry& entry, std::ostream& out, std::size_t chunkBytes = 0x80000,
                     std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max()) const;

private:
    zip* m_zip = nullptr;
    std::string m_error;
};

// Writes a new zip archive (replacing the file) when commit() is called; nothing is written
// without it.
class ZipWriter {
public:
    explicit ZipWriter(const std::filesystem::path& path);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    bool isOpen() const { return m_zip != nullptr; }
    // Adds a file entry with the content; false on failure.
    bool addFile(const std::string& name, std::string content);
    // Adds a folder entry ("name/"); false on failure.
    bool addDirectory(const std::string& name);
    // Writes the archive and closes it; false when writing failed.
    bool commit();

private:
    zip* m_zip = nullptr;
    std::deque<std::string> m_contents;  // kept in place until the archive is written
};

}  // namespace vrx
