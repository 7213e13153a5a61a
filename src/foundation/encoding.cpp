// Encoding detection and the readers that turn text files of every encoding into UTF-8 lines.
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

// Converts the code units of one line to UTF-8 into out (replaced); strict: a lone surrogate or a
// line of an odd number of bytes throws Utf16ConversionError.
void lf_utf16LineToUtf8(const unsigned char* bytes, std::size_t byteCount, bool bigEndian, std::string& out)
{
    if (byteCount % 2 != 0) throw Utf16ConversionError(EILSEQ);
    const std::size_t units = byteCount / 2;
    if (units > static_cast<std::size_t>(INT_MAX)) throw std::overflow_error("UTF-16 line too long");
    out.resize(units * 3);
    char* o = out.data();
    const int high = bigEndian ? 0 : 1;
    const int low = bigEndian ? 1 : 0;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char* p = bytes + 2 * i;
        const std::uint32_t unit = (static_cast<std::uint32_t>(p[high]) << 8) | p[low];
        if (unit < 0x80) {
            *o++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
            *o++ = static_cast<char>(0xC0 | (unit >> 6));
            *o++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *o++ = static_cast<char>(0xE0 | (unit >> 12));
            *o++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // A high surrogate followed by a low one is one code point above U+FFFF.
            if (unit > 0xDBFF || i + 1 >= units) throw Utf16ConversionError(EILSEQ);
            const unsigned char* q = p + 2;
            const std::uint32_t next = (static_cast<std::uint32_t>(q[high]) << 8) | q[low];
            if (next < 0xDC00 || next > 0xDFFF) throw Utf16ConversionError(EILSEQ);
            const std::uint32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            *o++ = static_cast<char>(0xF0 | (codePoint >> 18));
            *o++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (codePoint & 0x3F));
            ++i;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// Appends every line of a UTF-16 stream, converted to UTF-8. The byte order comes from the mark at
// the start (which is consumed), else from the encoding asked for. A line feed alone ends a line;
// the carriage return before it is removed after the conversion.
void lf_readUtf16LinesAsUtf8(std::istream& in, bool bigEndianWithoutMark, std::vector<std::string>& lines)
{
    const FileBytes file = gf_readRemainingBytes(in);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data.get());
    const std::size_t size = file.size;
    std::size_t pos = 0;
    bool bigEndian = bigEndianWithoutMark;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        pos = 2;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        pos = 2;
    }
    const unsigned char lineFeedHigh = 0x00;
    const unsigned char lineFeedLow = 0x0A;
    std::string line;
    while (pos < size) {
        // The next line feed code unit; it starts at an even offset from pos.
        std::size_t end = pos;
        bool lineFeed = false;
        while (end + 1 < size) {
            const unsigned char first = bytes[end];
            const unsigned char second = bytes[end + 1];
            if (bigEndian ? (first == lineFeedHigh && second == lineFeedLow) : (first == lineFeedLow && second == lineFeedHigh)) {
                lineFeed = true;
                break;
            }
            end += 2;
        }
        if (!lineFeed) end = size;
        lf_utf16LineToUtf8(bytes + pos, end - pos, bigEndian, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = lineFeed ? end + 2 : size;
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

bool gf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path, std::vector<std::string>& lines)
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
            lf_readUtf16LinesAsUtf8(in, encoding == TextEncoding::Unicode_big_endian, lines);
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
