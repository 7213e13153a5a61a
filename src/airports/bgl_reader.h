// Scenery BGL files as the airports scan reads them: the whole file as 32-bit little-endian words,
// every field read through bounds-checked accessors, and the decoders of packed values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// A read outside the word array of a BGL file.
class BglReadError : public std::out_of_range {
public:
    BglReadError(std::uint64_t offset, std::uint64_t length, std::uint64_t size);
    // A file whose structure asks for more work than its size allows.
    explicit BglReadError(const std::string& message);
};

// A BGL file in memory: word i holds bytes 4i..4i+3, a trailing partial word is padded with zero
// bytes. Offsets are byte offsets in 64 bits; every accessor checks offset + length against the
// array's size first and throws BglReadError past it, so no offset from the file reads outside.
class BglWords {
public:
    BglWords() = default;
    // count words, uninitialised but for the last one (zero, the padding of a partial word).
    explicit BglWords(std::size_t count);
    static BglWords fromBytes(std::string_view bytes);
    // The whole file; nullopt when it cannot be opened or read.
    static std::optional<BglWords> readFile(const std::filesystem::path& path);

    std::size_t wordCount() const { return m_count; }
    std::uint64_t byteSize() const { return static_cast<std::uint64_t>(m_count) * 4; }
    // True when length bytes from offset lie inside the array.
    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= byteSize() && length <= byteSize() - offset;
    }

    std::uint32_t word(std::uint64_t index) const;
    std::uint8_t u8(std::uint64_t offset) const;
    std::uint16_t u16(std::uint64_t offset) const;
    std::uint32_t u32(std::uint64_t offset) const;
    std::int32_t i32(std::uint64_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    float f32(std::uint64_t offset) const;

private:
    void check(std::uint64_t offset, std::uint64_t length) const;
    std::uint8_t byteAt(std::uint64_t offset) const
    {
        return static_cast<std::uint8_t>(m_words[offset / 4] >> (8 * (offset % 4)));
    }

    std::unique_ptr<std::uint32_t[]> m_words;
    std::size_t m_count = 0;
};

// The file layout the decoder reads.
inline constexpr std::uint32_t BGL_HEADER_SIZE = 56;
inline constexpr std::uint32_t BGL_SECTION_ENTRY_SIZE = 20;
inline constexpr std::uint32_t BGL_SECTION_AIRPORT = 3;
inline constexpr std::uint32_t BGL_SECTION_LARGE_HEADERS = 0x10000;  // size flag: 20-byte subsection headers
inline constexpr std::uint16_t BGL_AIRPORT_OLD = 0x003C;
inline constexpr std::uint16_t BGL_AIRPORT_NEW = 0x00AB;
inline constexpr std::uint16_t BGL_NAME = 0x0019;
inline constexpr std::uint16_t BGL_HELIPAD = 0x0026;
inline constexpr std::uint16_t BGL_PARKING_OLD = 0x003D;
inline constexpr std::uint16_t BGL_PARKING_NEW = 0x00AD;
inline constexpr std::uint32_t BGL_AIRPORT_SUBRECORDS_OLD = 56;
inline constexpr std::uint32_t BGL_AIRPORT_SUBRECORDS_NEW = 60;
inline constexpr std::uint32_t BGL_SPOT_SIZE_OLD = 36;  // plus 4 bytes per airline code
inline constexpr std::uint32_t BGL_SPOT_SIZE_NEW = 40;
inline constexpr std::size_t BGL_MAX_NAME = 45;

// Degrees of a packed longitude and latitude (raw taken as unsigned 32-bit).
inline double gf_bglLongitude(std::uint32_t raw) { return raw * (360.0 / (3.0 * 268435456.0)) - 180.0; }
inline double gf_bglLatitude(std::uint32_t raw) { return 90.0 - raw * (180.0 / 536870912.0); }
// False outside -90..90 / -180..180 and in the box 0..0.0009 / 0..0.05 that zero fields give.
bool gf_isPossibleBglPosition(double lat, double lon);

// 8-bit Windows text (code page 1252) as UTF-8; the five unassigned bytes become U+FFFD.
std::string gf_windows1252ToUtf8(std::string_view text);

}  // namespace vrx
