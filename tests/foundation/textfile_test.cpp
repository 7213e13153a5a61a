// Reading text files of every encoding into UTF-8 lines, and the text-mode writers.
#include <cerrno>
#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fndb_test_util.h"
#include "foundation/foundation.h"
#include "support/fake_shell.h"

namespace vrx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeShell;
using testing::LogCapture;
using testing::ScratchFolder;
using testing::readBytes;
using testing::writeBytes;

// UTF-16 bytes of a text, with or without the byte order mark.
std::string utf16(std::u16string_view text, bool bigEndian, bool mark = true)
{
    std::string bytes;
    // Shifts split the unit by value, so the bytes do not depend on the machine's own byte order.
    // U+20AC is stored as AC 20 in little endian and 20 AC in big endian.
    auto put = [&](char16_t unit) {
        const char high = static_cast<char>((unit >> 8) & 0xFF);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    if (mark) put(u'\xFEFF');
    // Units are written without pairing surrogates, which lets the tests build broken UTF-16 on
    // purpose.
    for (char16_t unit : text) put(unit);
    return bytes;
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The top bits of the lead byte tell how many bytes follow, and its low bits begin the
        // code point. A stray continuation byte such as 0x80 fits none of the patterns and is
        // rejected.
        if ((c >> 5) == 0x6) {
            extra = 1;
            codePoint = c & 0x1Fu;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
            codePoint = c & 0x0Fu;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
            codePoint = c & 0x07u;
        } else {
            return false;
        }
        // i + extra is the index of the last byte needed. For E2 82 at the end of a text that is
        // index 2 with only 2 bytes there, so the sequence is cut off.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Indexed by the number of following bytes, this is the lowest code point that needs that
        // length. C0 80 decodes to 0, which is below 0x80, so it counts as overlong.
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[extra] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// One file's content with everything expected from it. The lines are compared even when result is
// false, because a failed conversion still delivers the lines before the bad one.
struct ReadCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    bool result;
    std::vector<std::string> lines;
    const char* status;  // status text shown, or nullptr for none
};

class TextFileRead : public ::testing::Test {
protected:
    // The fake shell is one shared instance, so events recorded by an earlier test have to be
    // dropped first.
    void SetUp() override { FakeShell::instance().reset(); }
    ScratchFolder scratch;
};

TEST_F(TextFileRead, EveryEncodingReadsIntoUtf8Lines)
{
    // The code is the C runtime's EILSEQ (84 on Linux, 42 on Windows).
    const std::string illegalSequence = fmt::format("conversion from error from utf16 to utf8, code: {}", EILSEQ);
    // Detection goes by the first bytes alone: unmarked UTF-8 is reported as ANSI and passed
    // through, and EF BB is enough for UTF8_with_BOM. Removing that mark takes up to three bytes
    // off the first line, so the short line EF BB becomes empty. Only one carriage return directly
    // before a line feed is removed. A lone UTF-8 mark gives one empty line, while a lone UTF-16
    // mark gives none.
    const std::vector<ReadCase> cases = {
        {"empty file", "", TextEncoding::ANSI, true, {}, nullptr},
        {"one byte", "a", TextEncoding::ANSI, true, {"a"}, nullptr},
        {"LF lines", "a\nb\n", TextEncoding::ANSI, true, {"a", "b"}, nullptr},
        {"CR LF lines", "a\r\nb\r\n", TextEncoding::ANSI, true, {"a", "b"}, nullptr},
        {"last line without line end", "a\r\nb", TextEncoding::ANSI, true, {"a", "b"}, nullptr},
        {"blank line kept", "a\r\n\r\nb\n", TextEncoding::ANSI, true, {"a", "", "b"}, nullptr},
        {"line feed alone", "\n", TextEncoding::ANSI, true, {""}, nullptr},
        {"carriage return inside a line kept", "a\rb\r\r\n", TextEncoding::ANSI, true, {"a\rb\r"}, nullptr},
        {"8-bit bytes as they are", "caf\xE9\r\n\xFF\xFE", TextEncoding::ANSI, true, {"caf\xE9", "\xFF\xFE"}, nullptr},
        {"mark bytes later in the file are data", "x\xFF\xFE\n", TextEncoding::ANSI, true, {"x\xFF\xFE"}, nullptr},
        {"UTF-8 without mark byte for byte", "caf\xC3\xA9\n\xE2\x82\xAC", TextEncoding::ANSI, true,
         {"caf\xC3\xA9", "\xE2\x82\xAC"}, nullptr},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xEF\xBB\xBFz", TextEncoding::UTF8_with_BOM, true,
         {"caf\xC3\xA9", "\xEF\xBB\xBFz"}, nullptr},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", TextEncoding::UTF8_with_BOM, true, {""}, nullptr},
        {"UTF-8 two mark bytes and a short line", "\xEF\xBB\nx", TextEncoding::UTF8_with_BOM, true, {"", "x"}, nullptr},
        {"UTF-16 LE CR LF", utf16(u"a\r\nb\r\n", false), TextEncoding::Unicode, true, {"a", "b"}, nullptr},
        {"UTF-16 LE LF", utf16(u"a\nb\n", false), TextEncoding::Unicode, true, {"a", "b"}, nullptr},
        {"UTF-16 LE blank line", utf16(u"a\r\n\r\nb", false), TextEncoding::Unicode, true, {"a", "", "b"}, nullptr},
        {"UTF-16 BE CR LF", utf16(u"a\r\nb\r\n", true), TextEncoding::Unicode_big_endian, true, {"a", "b"}, nullptr},
        {"UTF-16 BE blank line", utf16(u"a\r\n\r\nb", true), TextEncoding::Unicode_big_endian, true, {"a", "", "b"},
         nullptr},
        {"UTF-16 LE beyond ASCII", utf16(u"caf\u00E9 \u20AC\r\n\U0001F600", false), TextEncoding::Unicode, true,
         {"caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9F\x98\x80"}, nullptr},
        {"UTF-16 BE beyond ASCII", utf16(u"caf\u00E9 \u20AC\r\n\U0001F600", true), TextEncoding::Unicode_big_endian,
         true, {"caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9F\x98\x80"}, nullptr},
        {"UTF-16 units holding 0x0A bytes are no line feeds", utf16(u"\u0A41\u410A\n", false), TextEncoding::Unicode,
         true, {"\xE0\xA9\x81\xE4\x84\x8A"}, nullptr},
        {"UTF-16 mark alone", utf16(u"", false), TextEncoding::Unicode, true, {}, nullptr},
        {"UTF-16 carriage return inside a line kept", utf16(u"a\rb\r\n", false), TextEncoding::Unicode, true,
         {"a\rb"}, nullptr},
        {"UTF-16 lone high surrogate", utf16(u"a\r\nb\xD800" u"c\r\nd", false), TextEncoding::Unicode, false, {"a"},
         illegalSequence.c_str()},
        {"UTF-16 lone low surrogate", utf16(u"a\n\xDC00\n", true), TextEncoding::Unicode_big_endian, false, {"a"},
         illegalSequence.c_str()},
        {"UTF-16 high surrogate before the line end", utf16(u"a\xD83D\nb", false), TextEncoding::Unicode, false, {},
         illegalSequence.c_str()},
        {"UTF-16 truncated to an odd length", utf16(u"a\r\nbc", false).substr(0, 9), TextEncoding::Unicode, false,
         {"a"}, illegalSequence.c_str()},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Status events pile up across cases, and the check below expects exactly one for a
        // failing case.
        FakeShell::instance().reset();
        const auto path = scratch / "file.txt";
        writeBytes(path, c.bytes);
        EXPECT_EQ(gf_detectEncoding(path), c.encoding);
        std::vector<std::string> lines;
        // UTF-16 has to be split by whole units, not bytes: U+0A41 U+410A is stored as 41 0A 0A 41
        // in little endian and holds no line feed. In the truncated case, 9 bytes are the mark,
        // "a", CR, LF and half of "b", so line "a" arrives before the failure.
        EXPECT_EQ(gf_readExtTextFileToStringVector(path, lines), c.result);
        EXPECT_EQ(lines, c.lines);
        const auto events = FakeShell::instance().statusEvents();
        if (c.status == nullptr) {
            EXPECT_THAT(events, IsEmpty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].text, c.status);
            EXPECT_TRUE(events[0].log);
        }
    }
}

TEST_F(TextFileRead, MissingFileOrFolderIsNoneFoundWithOneLogLine)
{
    LogCapture log;
    const auto missing = scratch / "missing.txt";
    std::vector<std::string> lines;
    EXPECT_FALSE(gf_readExtTextFileToStringVector(missing, lines));
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(gf_detectEncoding(scratch.path()), TextEncoding::none_found);
    // Error 2 is ENOENT and 21 is EISDIR. The failed read adds a single entry, the one from
    // detecting the encoding. The entries are compared before the calls below, so those are judged
    // by their results only.
    EXPECT_THAT(log.entries(), ElementsAre("cannot open file " + missing.string() + " for character encoding, err: 2",
                                           "cannot open file " + scratch.path().string() +
                                               " for character encoding, err: 21"));
    // Here the caller names the encoding, so each way of reading has to notice the missing file
    // itself.
    EXPECT_FALSE(gf_readLinesByEncoding(TextEncoding::ANSI, missing, lines));
    EXPECT_FALSE(gf_readLinesByEncoding(TextEncoding::Unicode, missing, lines));
    EXPECT_FALSE(gf_readLinesByEncoding(TextEncoding::none_found, missing, lines));
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(TextFileRead, AFailureWhileReadingIsReportedAsFailure)
{
    LogCapture log;
    const auto path = scratch / "big.txt";
    // Two lines of 12 bytes make 24, which is over the limit of 16 set next.
    writeBytes(path, "0123456789\r\n0123456789\r\n");
    seam::setTextFileLimit(16);
    std::vector<std::string> lines{"kept"};
    const bool result = gf_readExtTextFileToStringVector(path, lines);
    // The limit outlives the call, so it is put back right after the read and before any check.
    // With 0 the same file reads again.
    seam::setTextFileLimit(0);
    EXPECT_FALSE(result);
    // The first line would have fitted within 16 bytes, yet nothing is added: this failure leaves
    // the caller's list as it was, unlike a failed UTF-16 conversion.
    EXPECT_THAT(lines, ElementsAre("kept"));
    EXPECT_THAT(log.entries(), ElementsAre("gf_readExtTextFileToStringVector text file larger than 16 bytes"));
    // Within the limit the same file reads.
    EXPECT_TRUE(gf_readExtTextFileToStringVector(path, lines));
    EXPECT_THAT(lines, ElementsAre("kept", "0123456789", "0123456789"));
}

TEST_F(TextFileRead, LinesAreAppendedAndTheMarkComesOffThisFilesFirstLine)
{
    const auto path = scratch / "bom.txt";
    writeBytes(path, "\xEF\xBB\xBF" "abc\r\ndef");
    // The line already present shows that the mark is taken off the first line added by this file,
    // not off the first line of the list.
    std::vector<std::string> lines{"earlier line"};
    EXPECT_TRUE(gf_readLinesByEncoding(TextEncoding::UTF8_with_BOM, path, lines));
    EXPECT_THAT(lines, ElementsAre("earlier line", "abc", "def"));

    const auto wide = scratch / "wide.txt";
    // Without a mark, the encoding passed in is what decides the byte order.
    writeBytes(wide, utf16(u"x\r\ny", true, false));
    EXPECT_TRUE(gf_readLinesByEncoding(TextEncoding::Unicode_big_endian, wide, lines));
    EXPECT_THAT(lines, ElementsAre("earlier line", "abc", "def", "x", "y"));
    // A mark in the file decides the byte order over the encoding asked for.
    writeBytes(wide, utf16(u"le", false));
    // Taken as big endian, the "l" stored as 6C 00 would become U+6C00, so getting "le" proves
    // that the mark won.
    EXPECT_TRUE(gf_readLinesByEncoding(TextEncoding::Unicode_big_endian, wide, lines));
    EXPECT_EQ(lines.back(), "le");
}

TEST_F(TextFileRead, ReaderClassesSplitLikeATextModeStream)
{
    const auto path = scratch / "plain.txt";
    writeBytes(path, "one\r\ntwo\n\nthree");
    {
        TextFileReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_TRUE(reader.isOpen());
        std::list<std::string> list{"first"};
        reader.readLinesToList(list);
        EXPECT_THAT(list, ElementsAre("first", "one", "two", "", "three"));
        // Everything was read; a second call adds nothing.
        std::vector<std::string> rest;
        reader.readLines(rest);
        EXPECT_THAT(rest, IsEmpty());
    }
    TextFile file{path, {}};
    // The argument only reserves room; the file has four lines. The result points at the object's
    // own list, so it is valid only as long as the object, and a later call changes what it shows.
    const std::vector<std::string>* lines = file.readLines(8);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines, &file.lines);
    EXPECT_THAT(*lines, ElementsAre("one", "two", "", "three"));
    EXPECT_GE(file.lines.capacity(), 8u);

    // The plain reader takes a UTF-16 file byte for byte (no detection).
    writeBytes(path, utf16(u"a", false));
    // Unlike the readers above, this call replaces the earlier lines instead of adding to them.
    ASSERT_NE(file.readLines(1), nullptr);
    // The explicit length of 4 keeps the zero byte. The literal is split because "\xFEa" would be
    // read as one hex escape.
    EXPECT_THAT(file.lines, ElementsAre(std::string("\xFF\xFE" "a\0", 4)));

    writeBytes(path, "");
    // A null result means that there are no lines, for an empty file as well as for a missing one.
    EXPECT_EQ(file.readLines(4), nullptr);
    TextFile missing{scratch / "missing.txt", {"stale"}};
    EXPECT_EQ(missing.readLines(4), nullptr);
    // Old lines are cleared even when the file cannot be opened, so stale content does not pass
    // for a result.
    EXPECT_THAT(missing.lines, IsEmpty());
    TextFileReader folderReader;
    EXPECT_FALSE(folderReader.open(scratch.path()));
}

TEST_F(TextFileRead, BadBytesNeverCrashAndGiveOnlyUtf8Lines)
{
    // With a fixed seed this generator yields the same numbers everywhere, so a reported round can
    // be repeated.
    std::mt19937 generator(20240601);
    const std::vector<std::string> marks = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF", "\xEF\xBB"};
    const auto path = scratch / "noise.txt";
    for (int round = 0; round < 400; ++round) {
        // The five beginnings take turns, which gives each of them 80 of the 400 rounds, followed
        // by 0 to 63 random bytes.
        std::string bytes = marks[static_cast<std::size_t>(round) % marks.size()];
        const std::size_t length = generator() % 64;
        for (std::size_t i = 0; i < length; ++i) {
            // Mostly line ends, surrogate halves and zero bytes, so the edges are met often.
            static const unsigned char pool[] = {0x00, 0x0A, 0x0D, 0xD8, 0xDC, 0xDF, 0x41, 0xFF, 0xFE, 0xC3};
            bytes += static_cast<char>(pool[generator() % sizeof(pool)]);
        }
        writeBytes(path, bytes);
        FakeShell::instance().reset();
        std::vector<std::string> lines;
        const TextEncoding encoding = gf_detectEncoding(path);
        const bool result = gf_readExtTextFileToStringVector(path, lines);
        const bool wide = encoding == TextEncoding::Unicode || encoding == TextEncoding::Unicode_big_endian;
        std::size_t total = 0;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find('\n'), std::string::npos);
            // Only UTF-16 input is converted. Other files pass their bytes through, so their lines
            // may be invalid UTF-8.
            if (wide) {
                EXPECT_TRUE(isUtf8(line)) << "round " << round;
            }
            total += line.size();
        }
        // A byte file is only split, so reading it cannot fail on content, and its lines never
        // hold more bytes than the file. UTF-16 has no such bound, because one two-byte unit can
        // turn into three bytes of UTF-8.
        if (!wide) {
            EXPECT_TRUE(result);
            EXPECT_LE(total, bytes.size());
        }
        // A failure always tells the user; a success never does.
        EXPECT_EQ(FakeShell::instance().statusEvents().empty(), result) << "round " << round;
    }
}

// The text uses plain line feeds, and bytes is what must be on disk afterwards. endLine asks for
// one more line end after the text.
struct WriteCase {
    const char* name;
    std::string text;
    bool endLine;
    std::string bytes;
};

TEST(TextFileWrite, WritersReplaceTheFileWithCrLfLineEnds)
{
    ScratchFolder scratch;
    const auto path = scratch / "out.txt";
    const std::vector<WriteCase> cases = {
        {"no final line end", "abc", false, "abc"},
        {"final line end", "abc", true, "abc\r\n"},
        {"inner line feeds", "a\nb\n", false, "a\r\nb\r\n"},
        {"empty text with line end", "", true, "\r\n"},
        {"empty text", "", false, ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is longer than any result in the table, so leftovers would show if the
        // file were overwritten without being cut.
        writeBytes(path, "previous content that is longer");
        EXPECT_TRUE(gf_writeTextFile(c.text, path, c.endLine));
        EXPECT_EQ(readBytes(path), c.bytes);
    }
    // Every line gets its own line end, the last one too. An empty list still creates the file,
    // with nothing in it.
    EXPECT_TRUE(gf_writeLines({"x", "", "y z"}, path));
    EXPECT_EQ(readBytes(path), "x\r\n\r\ny z\r\n");
    EXPECT_TRUE(gf_writeLines({}, path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(readBytes(path), "");

    // What is written reads back as the same lines.
    const std::vector<std::string> lines = {"first", "", "caf\xC3\xA9", "last"};
    ASSERT_TRUE(gf_writeLines(lines, path));
    std::vector<std::string> back;
    // The written file has no mark, so it is read as ANSI and the UTF-8 bytes come back unchanged.
    // The final line end does not produce a fifth, empty line.
    EXPECT_TRUE(gf_readExtTextFileToStringVector(path, back));
    EXPECT_EQ(back, lines);
}

TEST(TextFileWrite, FailuresAreReportedAndLeaveTheFileAlone)
{
    ScratchFolder scratch;
    // Missing parent folders are not created; the write fails and leaves nothing behind.
    const auto missingFolder = scratch / "no" / "such" / "file.txt";
    EXPECT_FALSE(gf_writeTextFile("x", missingFolder, true));
    EXPECT_FALSE(gf_writeLines({"x"}, missingFolder));
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
    EXPECT_FALSE(gf_writeTextFile("x", scratch.path(), true));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path()));
    // This device exists on Linux but not on Windows, hence the guard.
    if (std::filesystem::exists("/dev/full")) {
        // Opens, but every write fails: not a success.
        EXPECT_FALSE(gf_writeTextFile(std::string(100000, 'x'), "/dev/full", true));
        // One short line may stay in a buffer until the file is flushed or closed, so success can
        // be decided only after that.
        EXPECT_FALSE(gf_writeLines({"x"}, "/dev/full"));
    }
    TextFileWriter writer;
    EXPECT_FALSE(writer.isOpen());
    // Closing a writer that was never opened reports failure, so a false result does not always
    // mean lost data.
    EXPECT_FALSE(writer.close());
}

TEST(TextEncodingNames, EveryEncodingHasItsDisplayName)
{
    EXPECT_STREQ(gf_encodingName(TextEncoding::ANSI), "ANSI");
    EXPECT_STREQ(gf_encodingName(TextEncoding::Unicode), "Unicode");
    EXPECT_STREQ(gf_encodingName(TextEncoding::Unicode_big_endian), "Unicode_big_endian");
    EXPECT_STREQ(gf_encodingName(TextEncoding::UTF8_with_BOM), "UTF8_with_BOM");
    EXPECT_STREQ(gf_encodingName(TextEncoding::UTF8_without_BOM), "UTF8_without_BOM");
    EXPECT_STREQ(gf_encodingName(TextEncoding::none_found), "none_found");
    // Pins the number behind none_found, so a change to it, for example from an encoding added
    // ahead of it, is noticed here.
    EXPECT_EQ(static_cast<int>(TextEncoding::none_found), 5);
}

}  // namespace
}  // namespace vrx
