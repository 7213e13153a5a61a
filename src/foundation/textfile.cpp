/*
 * Reads text files whole into memory and splits them into lines, and writes texts with carriage
 * return and line feed as line end. The streams are opened in binary mode, so the line ends are
 * converted here and do not depend on the system. A reader method takes everything from the
 * current position to the end, which normally leaves nothing for a second call on the same open
 * file. The reads share one size limit, held in an atomic. A writer reports a failed write only
 * through close(), so the helper functions return its result.
 */
#include "foundation/textfile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "foundation/textfile_bytes.h"

namespace vrx {

namespace {

// 0 means that no other limit is set; gf_textFileLimit then answers g_maxTextFileBytes.
std::atomic<std::uint64_t> s_textFileLimit{0};

// Appends the lines of a text as a text-mode line reader gives them.
template <typename Container>
void lf_appendLines(std::string_view text, Container& lines)
{
    const char* cursor = text.data();
    const char* const end = text.data() + text.size();
    while (cursor < end) {
        const char* lineFeed = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor)));
        // The rest behind the last line feed is a line too. It keeps a final carriage return,
        // because no line feed follows: "a\r\nb\r" gives "a" and "b\r".
        if (lineFeed == nullptr) {
            lines.emplace_back(cursor, static_cast<std::size_t>(end - cursor));
            break;
        }
        const char* lineEnd = lineFeed;
        // The test against cursor keeps the look back inside this line. Only one carriage return
        // goes, so "a\r\r\n" gives "a\r".
        if (lineEnd > cursor && lineEnd[-1] == '\r') --lineEnd;
        lines.emplace_back(cursor, static_cast<std::size_t>(lineEnd - cursor));
        cursor = lineFeed + 1;
    }
}

std::size_t lf_countLines(std::string_view text)
{
    if (text.empty()) return 0;
    // Text behind the last line feed counts as one more line: "a\nb" has 2 lines, "a\n" has 1.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.back() == '\n' ? 0 : 1);
}

}  // namespace

std::uint64_t gf_textFileLimit()
{
    const std::uint64_t limit = s_textFileLimit.load();
    return limit == 0 ? g_maxTextFileBytes : limit;
}

// The size found by seeking is only a first guess for the buffer; the read loop decides where the
// data ends. This also serves streams that cannot seek, for which expected stays 0. The limit is
// loaded once, so a change during the read does not affect it.
FileBytes gf_readRemainingBytes(std::istream& in)
{
    const std::uint64_t limit = gf_textFileLimit();
    std::uint64_t expected = 0;
    const std::streampos here = in.tellg();
    if (here != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streampos last = in.tellg();
        if (last != std::streampos(-1) && last >= here) expected = static_cast<std::uint64_t>(last - here);
        in.clear();
        in.seekg(here);
    }
    in.clear();
    auto tooLarge = [limit] { return std::length_error(fmt::format("text file larger than {} bytes", limit)); };
    // A file known to be too large is refused before any buffer is allocated.
    if (expected > limit) throw tooLarge();

    // One byte more than expected, so that the end of the file is met in the first read.
    std::size_t capacity = static_cast<std::size_t>(std::max<std::uint64_t>(expected + 1, 4096));
    FileBytes bytes;
    bytes.data = std::make_unique_for_overwrite<char[]>(capacity);
    for (;;) {
        in.read(bytes.data.get() + bytes.size, static_cast<std::streamsize>(capacity - bytes.size));
        bytes.size += static_cast<std::size_t>(in.gcount());
        if (bytes.size > limit) throw tooLarge();
        // A read that does not fill the buffer has met the end. A full buffer says nothing about
        // the end, so the loop goes on.
        if (bytes.size < capacity) break;
        // The file grew or its size was unknown: read on in a larger buffer.
        const std::size_t larger = static_cast<std::size_t>(std::min<std::uint64_t>(capacity * 2ull, limit + 1));
        // The new buffer is larger than the old one: a full buffer above the limit has already
        // thrown, so capacity is at most limit here. The cap of limit + 1 leaves room for the one
        // byte that proves the file too large.
        auto grown = std::make_unique_for_overwrite<char[]>(larger);
        std::memcpy(grown.get(), bytes.data.get(), bytes.size);
        bytes.data = std::move(grown);
        capacity = larger;
    }
    // The short read at the end sets the end and fail bits, which would make later operations on
    // the stream fail.
    in.clear();
    return bytes;
}

const char* gf_encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::ANSI: return "ANSI";
    case TextEncoding::Unicode: return "Unicode";
    case TextEncoding::Unicode_big_endian: return "Unicode_big_endian";
    case TextEncoding::UTF8_with_BOM: return "UTF8_with_BOM";
    case TextEncoding::UTF8_without_BOM: return "UTF8_without_BOM";
    case TextEncoding::none_found: return "none_found";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "none_found";
}

TextFileReader::~TextFileReader()
{
    try {
        if (m_stream.is_open()) m_stream.close();
    } catch (...) {
        // A failed close changes nothing for the reader.
    }
}

bool TextFileReader::open(const std::filesystem::path& path)
{
    std::error_code error;
    // On some systems a stream opens a directory and fails only when reading. The error_code
    // overload does not throw, and errno tells the caller the reason.
    if (std::filesystem::is_directory(path, error)) {
        errno = EISDIR;
        return false;
    }
    m_stream.open(path, std::ios::in | std::ios::binary);
    return m_stream.is_open();
}

bool TextFileReader::isOpen() const { return m_stream.is_open(); }

void TextFileReader::readLines(std::vector<std::string>& lines)
{
    if (!m_stream.is_open()) return;
    const FileBytes bytes = gf_readRemainingBytes(m_stream);
    // Counting first costs a second pass over the bytes but spares the vector from growing line by
    // line.
    lines.reserve(lines.size() + lf_countLines(bytes.view()));
    lf_appendLines(bytes.view(), lines);
    m_stream.clear();
}

void TextFileReader::readLinesToList(std::list<std::string>& lines)
{
    if (!m_stream.is_open()) return;
    const FileBytes bytes = gf_readRemainingBytes(m_stream);
    lf_appendLines(bytes.view(), lines);
    m_stream.clear();
}

std::string TextFileReader::readAll()
{
    if (!m_stream.is_open()) return {};
    const FileBytes bytes = gf_readRemainingBytes(m_stream);
    m_stream.clear();
    return std::string(bytes.view());
}

TextFileWriter::~TextFileWriter()
{
    try {
        if (m_stream.is_open()) {
            m_stream.flush();
            m_stream.close();
        }
    } catch (...) {
        // Errors of the final flush and close are not reported.
    }
}

bool TextFileWriter::open(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        errno = EISDIR;
        return false;
    }
    m_stream.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    return m_stream.is_open();
}

bool TextFileWriter::isOpen() const { return m_stream.is_open(); }

void TextFileWriter::write(std::string_view text)
{
    // Pieces between line feeds are written unchanged, so the text should carry bare line feeds: a
    // carriage return already in front of one is kept and a second one added.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lineFeed = text.find('\n', start);
        if (lineFeed == std::string_view::npos) {
            m_stream.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
            return;
        }
        m_stream.write(text.data() + start, static_cast<std::streamsize>(lineFeed - start));
        m_stream.write("\r\n", 2);
        start = lineFeed + 1;
    }
}

void TextFileWriter::writeLine(std::string_view line)
{
    write(line);
    m_stream.write("\r\n", 2);
}

bool TextFileWriter::close()
{
    if (!m_stream.is_open()) return false;
    m_stream.flush();
    // Tested after the flush, so that errors of buffered data show up here too.
    const bool written = m_stream.good();
    m_stream.close();
    return written && !m_stream.fail();
}

const std::vector<std::string>* TextFile::readLines(std::size_t expectedLines)
{
    lines.clear();
    TextFileReader reader;
    if (!reader.open(path)) return nullptr;
    lines.reserve(expectedLines);
    reader.readLines(lines);
    // The pointer refers to the member lines, so it is valid only as long as this object, and the
    // next call replaces the content.
    return lines.empty() ? nullptr : &lines;
}

bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path, bool endLine)
{
    TextFileWriter writer;
    if (!writer.open(path)) return false;
    writer.write(text);
    // write turns this into carriage return and line feed.
    if (endLine) writer.write("\n");
    return writer.close();
}

bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path)
{
    TextFileWriter writer;
    if (!writer.open(path)) return false;
    for (const std::string& line : lines) writer.writeLine(line);
    return writer.close();
}

namespace seam {
// Takes effect with the next read that starts.
void setTextFileLimit(std::uint64_t bytes) { s_textFileLimit.store(bytes); }
}  // namespace seam

}  // namespace vrx
