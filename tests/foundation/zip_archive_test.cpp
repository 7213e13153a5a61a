// The zip archive wrapper: entries in order, text and stream reads, damaged and missing archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <zip.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Archives are written into the working folder with ZipWriter and read back through ZipArchive,
// whole, in chunks or into a stream. A writer sits in an inner block, so it is committed and
// destroyed before a reader opens the same path. The damage tests load the finished file as raw
// bytes with this helper, cut or alter them and write them out again. The tests use different file
// names, so none depends on another having run.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ZipArchive, ListsEntriesInOrderAndReadsThemAsTextOrIntoAStream)
{
    const fs::path path = "three.zip";
    const std::string big(300000, 'b');
    {
        ZipWriter writer(path);
        ASSERT_TRUE(writer.isOpen());
        EXPECT_TRUE(writer.addDirectory("folder"));
        EXPECT_TRUE(writer.addFile("folder/a.txt", "alpha\nline"));
        EXPECT_TRUE(writer.addFile("big.bin", big));
        ASSERT_TRUE(writer.commit());
    }
    const ZipArchive archive(path);
    ASSERT_TRUE(archive.isOpen()) << archive.error();
    const std::vector<ZipEntry> entries = archive.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "folder/");
    EXPECT_TRUE(entries[0].isDirectory());
    EXPECT_EQ(entries[1].name, "folder/a.txt");
    EXPECT_FALSE(entries[1].isDirectory());
    EXPECT_EQ(entries[2].size, big.size());

    EXPECT_EQ(archive.readText(entries[1]), "alpha\nline");
    EXPECT_EQ(archive.readText("big.bin"), big);
    // An absent name gives nullopt, which a caller can tell apart from an empty text.
    EXPECT_EQ(archive.readText("absent.txt"), std::nullopt);

    std::ostringstream out;
    // All 300000 bytes arrive although 4096 is far smaller, so that argument does not cap the
    // total.
    EXPECT_EQ(archive.readToStream(entries[2], out, 4096), 0);
    EXPECT_EQ(out.str(), big);
    ZipEntry bad;
    // The archive holds three entries, so index 99 is past its end; both ways of reading must
    // report that instead of returning data.
    bad.index = 99;
    EXPECT_EQ(archive.readText(bad), std::nullopt);
    EXPECT_NE(archive.readToStream(bad, out), 0);
}

TEST(ZipArchive, AnEntryAboveTheLimitIsRefusedBeforeAByteIsHandedOn)
{
    const fs::path path = "bomb.zip";
    const std::string zeros(2000000, '\0');  // compresses to a few kilobytes
    {
        ZipWriter writer(path);
        ASSERT_TRUE(writer.addFile("dbase.xml", zeros));
        ASSERT_TRUE(writer.commit());
    }
    EXPECT_LT(readBytes(path).size(), 20000u);
    const ZipArchive archive(path);
    ASSERT_TRUE(archive.isOpen());
    const ZipEntry entry = archive.entries().at(0);
    struct Case {
        std::uint64_t limit;
        int result;
        std::size_t handedOn;
    };
    // The limit counts uncompressed bytes and is inclusive: 2000000 passes, 1999999 is refused.
    // The zero counts matter as much as the result: a check made only while reading could hand on
    // 30 chunks of 65536, or 1966080 bytes, before noticing the excess.
    const Case cases[] = {
        {zeros.size() - 1, ZipArchive::kEntryTooLarge, 0},
        {1000, ZipArchive::kEntryTooLarge, 0},
        {zeros.size(), 0, zeros.size()},
    };
    for (const Case& c : cases) {
        std::size_t handedOn = 0;
        const int result = archive.readInChunks(
            entry,
            [&handedOn](const char*, std::size_t size) {
                handedOn += size;
                return true;
            },
            65536, c.limit);
        EXPECT_EQ(result, c.result) << "limit " << c.limit;
        EXPECT_EQ(handedOn, c.handedOn) << "limit " << c.limit;
    }
    // A sink that fails ends the read.
    EXPECT_EQ(archive.readInChunks(entry, [](const char*, std::size_t) { return false; }, 65536), ZIP_ER_WRITE);
}

TEST(ZipArchive, AMissingTruncatedOrForeignFileDoesNotOpen)
{
    {
        ZipWriter writer("whole.zip");
        ASSERT_TRUE(writer.addFile("entry.txt", std::string(5000, 'e')));
        ASSERT_TRUE(writer.commit());
    }
    const std::string whole = readBytes("whole.zip");
    // A zip's central directory stands at its end, so the front half lacks it. The temporary
    // stream is closed at the end of the statement, before the file is opened below.
    std::ofstream("half.zip", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream("text.zip", std::ios::binary) << "plain text, no archive";
    for (const char* name : {"missing.zip", "half.zip", "text.zip"}) {
        const ZipArchive archive(name);
        EXPECT_FALSE(archive.isOpen()) << name;
        EXPECT_FALSE(archive.error().empty()) << name;
        // Listing entries must also work on an archive that failed to open, and gives an empty
        // list.
        EXPECT_TRUE(archive.entries().empty()) << name;
    }
    ZipArchive moved{ZipArchive("whole.zip")};
    EXPECT_TRUE(moved.isOpen());
    EXPECT_EQ(moved.entries().size(), 1u);
}

TEST(ZipArchive, ADamagedEntryFailsToRead)
{
    {
        ZipWriter writer("damaged.zip");
        ASSERT_TRUE(writer.addFile("entry.txt", std::string(20000, 'd')));
        ASSERT_TRUE(writer.commit());
    }
    // The name "entry.txt" takes 9 bytes, so the data cannot start before offset 39. XOR with a
    // nonzero value changes each byte it touches.
    std::string bytes = readBytes("damaged.zip");
    // Flip bytes inside the compressed data (after the 30-byte local header and the name).
    for (std::size_t i = 60; i < 70 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    std::ofstream("damaged.zip", std::ios::binary | std::ios::trunc) << bytes;
    const ZipArchive archive("damaged.zip");
    // The damage leaves the archive able to open and list its entry; it shows only when the
    // entry's data is read.
    ASSERT_TRUE(archive.isOpen());
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_EQ(archive.readText(archive.entries()[0]), std::nullopt);
    std::ostringstream out;
    EXPECT_NE(archive.readToStream(archive.entries()[0], out), 0);
}

}  // namespace
}  // namespace vrx
