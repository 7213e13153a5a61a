// Text files of every encoding the program meets, read into UTF-8 lines; text-mode writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// The encoding of a text file; the enumerator names are also the display names.
enum class TextEncoding : int {
    ANSI = 0,                // no byte order mark: bytes taken as they are (UTF-8 without a mark too)
    Unicode = 1,             // UTF-16 little-endian, FF FE
    Unicode_big_endian = 2,  // UTF-16 big-endian, FE FF
    UTF8_with_BOM = 3,       // EF BB
    UTF8_without_BOM = 4,    // never detected
    none_found = 5,          // the file cannot be opened
};

const char* gf_encodingName(TextEncoding encoding);

// The encoding from the first two bytes; none_found (after a log line) when the file cannot be opened.
TextEncoding gf_detectEncoding(const std::filesystem::path& path);
// Appends the file's lines as UTF-8; false when the file cannot be opened or a UTF-16 line cannot be
// converted (the lines before it stay, the status line tells).
bool gf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path, std::vector<std::string>& lines);
// The same, but every UTF-16 unit that cannot be converted (a lone surrogate, a final odd byte)
// becomes U+FFFD and is counted in `replaced`.
bool gf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path, std::vector<std::string>& lines,
                            std::size_t& replaced);
// Detection, then gf_readLinesByEncoding; false when the file cannot be opened or reading fails.
bool gf_readExtTextFileToStringVector(const std::filesystem::path& path, std::vector<std::string>& lines);

// Reads lines as a Windows text-mode stream does: a carriage return before a line feed is dropped,
// a last line without a line feed is kept, an empty file has no line.
class TextFileReader {
public:
    TextFileReader() = default;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;
    virtual ~TextFileReader();

    bool open(const std::filesystem::path& path);
    bool isOpen() const;
    // Appends every remaining line, then clears the stream's state.
    void readLines(std::vector<std::string>& lines);
    void readLinesToList(std::list<std::string>& lines);
    // Every remaining byte (what readLines splits); throws std::length_error above the size limit.
    std::string readAll();

private:
    std::ifstream m_stream;
};

// Replaces a file's content, writing every line feed as carriage return and line feed.
class TextFileWriter {
public:
    TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    virtual ~TextFileWriter();

    // Opens for writing, truncating; true when open.
    bool open(const std::filesystem::path& path);
    bool isOpen() const;
    void write(std::string_view text);
    void writeLine(std::string_view line);
    // Flushes and closes; false when a write or the close failed.
    bool close();

private:
    std::ofstream m_stream;
};

struct TextFile {
    std::filesystem::path path;
    std::vector<std::string> lines;

    // Reserves room for the expected number, reads every line of path (no encoding detection) and
    // returns the lines; nullptr when the file cannot be opened or has no line.
    const std::vector<std::string>* readLines(std::size_t expectedLines);
};

// Replaces the file with the text, plus one line end when endLine is set; false when it cannot be opened.
bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path, bool endLine);
// Replaces the file with the lines, each followed by a line end; false when it cannot be opened.
bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path);

// Largest text file the readers take whole (bytes); a larger file fails with std::length_error.
inline constexpr std::uint64_t g_maxTextFileBytes = 0x7FFFFFFF;

namespace seam {
// Replaces the size limit of the readers (0 restores g_maxTextFileBytes).
void setTextFileLimit(std::uint64_t bytes);
}  // namespace seam

}  // namespace vrx
