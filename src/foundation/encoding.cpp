// Encoding detection and the readers that turn text files of every encoding into UTF-8 lines.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/log.h"
#include "foundation/textfile.h"
#include "foundation/textfile_bytes.h"

namespace vrx {

namespace {

// A UTF-16 text that is no valid UTF-16, with the system's error code.
class Utf16ConversionError : public std::runtime_error {
public:
    explicit Utf16ConversionError(int errorCode)
        : std::runtime_error("invalid UTF-16 sequence"), code(errorCode)
    {
    }
    int code;
};

// UTF-16 to UTF-8, one line at a time. Strict: a lone surrogate or a final odd byte is an error;
// replacing: each becomes U+FFFD and is counted.
class Utf16LineDecoder {
public:
    Utf16LineDecoder(const unsigned char* bytes, std::size_t size, bool bigEndian, std::size_t* replaced)
        : m_bytes(bytes), m_size(size), m_bigEndian(bigEndian), m_replaced(replaced)
    {
    }

    bool atEnd() const { return m_pos >= m_size; }

    // Converts up to the next line feed (consumed, not kept) into the start of buffer, which only
    // grows, and returns the line's length; throws Utf16ConversionError.
    std::size_t nextLine(std::string& line)
    {
        if (line.size() < 64) line.resize(64);
        char* out = line.data();
        char* limit = out + line.size();
        const std::size_t lineStart = m_pos;
        for (;;) {
            if (static_cast<std::size_t>(limit - out) < 16) {
                const std::size_t used = static_cast<std::size_t>(out - line.data());
                line.resize(line.size() * 2);
                out = line.data() + used;
                limit = line.data() + line.size();
            }
            // Four ASCII units without a line feed at a time.
            if (m_pos + 8 <= m_size) {
                std::uint64_t word;
                std::memcpy(&word, m_bytes + m_pos, 8);
                if (m_bigEndian) word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
                const std::uint64_t lineFeeds = word ^ 0x000A000A000A000Aull;
                const bool noLineFeed = ((lineFeeds - 0x0001000100010001ull) & ~lineFeeds & 0x8000800080008000ull) == 0;
                if ((word & 0xFF80FF80FF80FF80ull) == 0 && noLineFeed) {
                    out[0] = static_cast<char>(word);
                    out[1] = static_cast<char>(word >> 16);
                    out[2] = static_cast<char>(word >> 32);
                    out[3] = static_cast<char>(word >> 48);
                    out += 4;
                    m_pos += 8;
                    continue;
                }
            }
            if (m_pos >= m_size) break;
            if (m_pos + 1 >= m_size) {
                lf_invalid(out);
                m_pos = m_size;
                break;
            }
            const std::uint32_t unit = lf_unit(m_pos);
            m_pos += 2;
            if (unit == 0x0A) break;
            if (unit < 0x80) {
                *out++ = static_cast<char>(unit);
            } else if (unit < 0x800) {
                *out++ = static_cast<char>(0xC0 | (unit >> 6));
                *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            } else if (unit < 0xD800 || unit > 0xDFFF) {
                *out++ = static_cast<char>(0xE0 | (unit >> 12));
                *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                // A high surrogate followed by a low one is one code point above U+FFFF.
                // A lone surrogate is replaced alone; the unit after it is read as itself.
                if (unit > 0xDBFF || m_pos + 1 >= m_size) {
                    lf_invalid(out);
                    continue;
                }
                const std::uint32_t next = lf_unit(m_pos);
                if (next < 0xDC00 || next > 0xDFFF) {
                    lf_invalid(out);
                    continue;
                }
                m_pos += 2;
                const std::uint32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
                *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
            }
        }
        if ((m_pos - lineStart) / 2 > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("UTF-16 line too long");
        std::size_t length = static_cast<std::size_t>(out - line.data());
        if (length > 0 && line[length - 1] == '\r') --length;
        return length;
    }

private:
    // An invalid unit: the error of the strict decoder, or U+FFFD.
    void lf_invalid(char*& out)
    {
        if (m_replaced == nullptr) throw Utf16ConversionError(EILSEQ);
        ++*m_replaced;
        *out++ = static_cast<char>(0xEF);
        *out++ = static_cast<char>(0xBF);
        *out++ = static_cast<char>(0xBD);
    }

    std::uint32_t lf_unit(std::size_t at) const
    {
        const unsigned char first = m_bytes[at];
        const unsigned char second = m_bytes[at + 1];
        return m_bigEndian ? (static_cast<std::uint32_t>(first) << 8) | second
                           : (static_cast<std::uint32_t>(second) << 8) | first;
    }

    const unsigned char* m_bytes;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_bigEndian;
    std::size_t* m_replaced;
};

// Appends every line of a UTF-16 stream, converted to UTF-8. The byte order comes from the mark at
// the start (which is consumed), else from the encoding asked for. A line feed alone ends a line;
// the carriage return before it is removed after the conversion.
void lf_readUtf16LinesAsUtf8(std::istream& in, bool bigEndianWithoutMark, std::vector<std::string>& lines,
                             std::size_t* replaced)
{
    const FileBytes file = gf_readRemainingBytes(in);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data.get());
    std::size_t start = 0;
    bool bigEndian = bigEndianWithoutMark;
    if (file.size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        start = 2;
    } else if (file.size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        start = 2;
    }
    Utf16LineDecoder decoder(bytes + start, file.size - start, bigEndian, replaced);
    std::string buffer;
    while (!decoder.atEnd()) {
        const std::size_t length = decoder.nextLine(buffer);
        lines.emplace_back(buffer.data(), length);
    }
}

}  // namespace

TextEncoding gf_detectEncoding(const std::filesystem::path& path)
{
    std::ifstream in;
    std::error_code error;
    int errorNumber = 0;
    if (std::filesystem::is_directory(path, error)) {
        errorNumber = EISDIR;
    } else {
        errno = 0;
        in.open(path, std::ios::in | std::ios::binary);
        if (!in.is_open()) errorNumber = errno != 0 ? errno : ENOENT;
    }
    if (errorNumber != 0) {
        gf_logLine(fmt::format("cannot open file {} for character encoding, err: {}", path.string(), errorNumber));
        return TextEncoding::none_found;
    }
    unsigned char mark[2] = {0, 0};
    in.read(reinterpret_cast<char*>(mark), 2);
    const std::streamsize count = in.gcount();
    in.close();
    if (count < 2) return TextEncoding::ANSI;
    if (mark[0] == 0xFF && mark[1] == 0xFE) return TextEncoding::Unicode;
    if (mark[0] == 0xFE && mark[1] == 0xFF) return TextEncoding::Unicode_big_endian;
    if (mark[0] == 0xEF && mark[1] == 0xBB) return TextEncoding::UTF8_with_BOM;
    return TextEncoding::ANSI;
}

namespace {

bool lf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path, std::vector<std::string>& lines,
                            std::size_t* replaced)
{
    switch (encoding) {
    case TextEncoding::ANSI:
    case TextEncoding::UTF8_without_BOM:
    case TextEncoding::UTF8_with_BOM: {
        TextFileReader reader;
        if (!reader.open(path)) return false;
        const std::size_t first = lines.size();
        reader.readLines(lines);
        // The mark is the first three bytes of this file's first line (a shorter line becomes empty).
        if (encoding == TextEncoding::UTF8_with_BOM && lines.size() > first) {
            std::string& line = lines[first];
            line.erase(0, std::min<std::size_t>(3, line.size()));
        }
        return true;
    }
    case TextEncoding::Unicode:
    case TextEncoding::Unicode_big_endian: {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return false;
        std::ifstream in(path, std::ios::in | std::ios::binary);
        if (!in.is_open()) return false;
        try {
            lf_readUtf16LinesAsUtf8(in, encoding == TextEncoding::Unicode_big_endian, lines, replaced);
        } catch (const Utf16ConversionError& conversion) {
            gf_showStatus(fmt::format("conversion from error from utf16 to utf8, code: {}", conversion.code), true);
            return false;
        } catch (const std::runtime_error& failure) {
            gf_showStatus(std::string("conversion from error from utf16 to utf8: ") + failure.what(), true);
            return false;
        }
        return true;
    }
    case TextEncoding::none_found:
        break;
    }
    return false;
}

}  // namespace

bool gf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path, std::vector<std::string>& lines)
{
    return lf_readLinesByEncoding(encoding, path, lines, nullptr);
}

bool gf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path, std::vector<std::string>& lines,
                            std::size_t& replaced)
{
    replaced = 0;
    return lf_readLinesByEncoding(encoding, path, lines, &replaced);
}

bool gf_readExtTextFileToStringVector(const std::filesystem::path& path, std::vector<std::string>& lines)
{
    try {
        const TextEncoding encoding = gf_detectEncoding(path);
        if (encoding == TextEncoding::none_found) return false;
        return gf_readLinesByEncoding(encoding, path, lines);
    } catch (const std::exception& failure) {
        // The lines read so far stay; the failure is reported as one.
        gf_logLine(fmt::format("gf_readExtTextFileToStringVector {}", failure.what()));
        return false;
    }
}

}  // namespace vrx
