/*
 * Loads a scenery file into an array of 32-bit words and gives out its fields by byte offset.
 * Reads of 1, 2 or 4 bytes are tested against the array's size before the unchecked byte access
 * takes place, and a failure raises BglReadError with the offset and length asked for. Two free
 * functions serve the decoder: one sorts out impossible positions, the other turns Windows text
 * into UTF-8. A loaded array is not changed by any accessor.
 */
#include "airports/bgl_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace vrx {

BglReadError::BglReadError(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
    : std::out_of_range(fmt::format("BGL read of {} byte{} at offset {} beyond the file's {} bytes", length,
                                    length == 1 ? "" : "s", offset, size))
{
}

BglReadError::BglReadError(const std::string& message) : std::out_of_range(message) {}

BglWords::BglWords(std::size_t count) : m_words(new std::uint32_t[count]), m_count(count)
{
    if (count > 0) m_words[count - 1] = 0;
}

// Rounds up to whole words: 5 bytes take 2 words. The first byte goes into the lowest bits on any
// machine, so bytes 38 00 00 00 (hex) read as 56.
BglWords BglWords::fromBytes(std::string_view bytes)
{
    BglWords words((bytes.size() + 3) / 4);
    // Needed because the constructor leaves words uninitialised and the loop below only ORs bits
    // in.
    std::fill_n(words.m_words.get(), words.m_count, 0u);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        words.m_words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
    }
    return words;
}

std::optional<BglWords> BglWords::readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    // tellg gives -1 on failure.
    if (size < 0) return std::nullopt;
    stream.seekg(0, std::ios::beg);
    // One read straight into the words; the padding of a partial last word stays zero.
    BglWords words((static_cast<std::uint64_t>(size) + 3) / 4);
    // An empty file is no failure: it gives an array without words, which lf_decodeBglWords then
    // rejects.
    if (size > 0 && !stream.read(reinterpret_cast<char*>(words.m_words.get()), size)) return std::nullopt;
    // The bytes were read as they lie in the file, in little-endian order, so a big-endian machine
    // has to swap each word.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < words.m_count; ++i) {
            std::uint32_t& w = words.m_words[i];
            w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
        }
    }
    return words;
}

void BglWords::check(std::uint64_t offset, std::uint64_t length) const
{
    if (!holds(offset, length)) throw BglReadError(offset, length, byteSize());
}

std::uint32_t BglWords::word(std::uint64_t index) const
{
    // Takes a word index, while the exception reports bytes, hence the factor 4.
    if (index >= m_count) throw BglReadError(index * 4, 4, byteSize());
    return m_words[index];
}

std::uint8_t BglWords::u8(std::uint64_t offset) const
{
    check(offset, 1);
    return byteAt(offset);
}

std::uint16_t BglWords::u16(std::uint64_t offset) const
{
    // Both bytes are checked at once, as byteAt does no check; they may lie in two different
    // words.
    check(offset, 2);
    return static_cast<std::uint16_t>(byteAt(offset) | (byteAt(offset + 1) << 8));
}

std::uint32_t BglWords::u32(std::uint64_t offset) const
{
    check(offset, 4);
    // Aligned fields are one array access. Record sizes lie 2 bytes after a word boundary and take
    // the loop below.
    if (offset % 4 == 0) return m_words[offset / 4];
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byteAt(offset + i)) << (8 * i);
    return value;
}

float BglWords::f32(std::uint64_t offset) const
{
    const std::uint32_t bits = u32(offset);
    float value;
    // Copies the bit pattern without breaking aliasing rules: 0x41200000 becomes 10.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool gf_isPossibleBglPosition(double lat, double lon)
{
    // Negated range tests, so NaN is refused too; the limits themselves are allowed.
    if (!(lat >= -90.0 && lat <= 90.0) || !(lon >= -180.0 && lon <= 180.0)) return false;
    return !(lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05);
}

// Bytes below 0x80 are copied, the others become two or three bytes: 0xE9 gives C3 A9, and 0x80,
// the euro sign, gives E2 82 AC.
std::string gf_windows1252ToUtf8(std::string_view text)
{
    // Code points of 0x80..0x9F; 0 marks the unassigned bytes.
    static constexpr char16_t k_high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        // From 0xA0 on the byte equals its code point; below that the table decides.
        char32_t cp = byte >= 0xA0 ? byte : k_high[byte - 0x80];
        if (cp == 0) cp = 0xFFFD;
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes suffice, since the table holds 16-bit values.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace vrx
