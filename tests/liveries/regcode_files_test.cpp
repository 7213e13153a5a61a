/*
 * Tests of the two readers of aircraft registrations: semicolon-separated text files and the file
 * AIG-regcodes.xml. Each test writes or builds its input, calls a reader, then compares the
 * appended entries, the bool result and the log. The table test feeds single lines to
 * gf_parseRegcodeLine, and the folder test covers whole files. In the backup test the order of
 * writes and reads matters, since the backups depend on what was read before.
 */
#include <gtest/gtest.h>

#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

class RegcodeFilesTest : public LiveriesFixture {};

// One line with what parsing it must give. The entry counts when appended is true, and result is
// independent of that: "T;ABC,ABCDEFGHIJKLM,XYZ" appends ABC and XYZ but still ends with false.
struct LineCase {
    std::string line;
    bool appended;
    RegcodeEntry entry;
    bool result;
    std::string warning;  // a log line, "" for none
};

TEST_F(RegcodeFilesTest, LineTable)
{
    const std::string file = "input/my_regcodes/a.TXT";
    // Fields are split at semicolons and trimmed; registrations come out sorted and without
    // duplicates, so "T ; DEF , ABC " gives ABC, DEF. An entry is special when its line names a
    // single registration or has # as third field: "T;ABC" and "T;ABC,DEF;#" are, "T;ABC,DEF;x" is
    // not. Twelve characters are accepted as a registration, thirteen are refused.
    const std::vector<LineCase> cases = {
        {"", false, {}, true, ""},
        {"Title Only", true, {"Title Only", {}, false}, true, ""},
        {"Title Only;", true, {"Title Only", {}, false}, true, ""},
        {"  ;", false, {}, true, ""},
        {"T;ABC", true, {"T", {"ABC"}, true}, true, ""},
        {"T ; DEF , ABC ", true, {"T", {"ABC", "DEF"}, false}, true, ""},
        {"T;ABC,DEF;#", true, {"T", {"ABC", "DEF"}, true}, true, ""},
        {"T;ABC,DEF;x", true, {"T", {"ABC", "DEF"}, false}, true, ""},
        {"T;ABC,ABC", true, {"T", {"ABC"}, true}, true, ""},
        {";ABC,DEF", true, {"", {"ABC", "DEF"}, false}, true, ""},
        {"T;ABCDEFGHIJKLM", false, {}, false, "===> wrong regcode length \"ABCDEFGHIJKLM\" in " + file},
        {"T;ABCDEFGHIJKL", true, {"T", {"ABCDEFGHIJKL"}, true}, true, ""},
        {"T;ABC,ABCDEFGHIJKLM,XYZ", true, {"T", {"ABC", "XYZ"}, false}, false,
         "===> wrong regcode length \"ABCDEFGHIJKLM\" in " + file},
        {"T;ABCDEFGHIJKLM,NOPQRSTUVWXYZ1", false, {}, false, "===> " + file + " ; regs empty? "},
        {"T;;", false, {}, true, ""},
        // The registration is measured, not the field; an empty one is refused.
        {"T;D-BBBB,D-BBBB", true, {"T", {"D-BBBB"}, true}, true, ""},
        {"T;ABCDEFGHIJKL, ABCDEFGHIJKL", true, {"T", {"ABCDEFGHIJKL"}, true}, true, ""},
        {"T;,", false, {}, false, "===> wrong regcode length \",\" in " + file},
        {"T; , ,;#", false, {}, false, "===> wrong regcode length \", ,\" in " + file},
        // One registration left of two is not made special by that.
        {";,,l#", true, {"", {"l#"}, false}, false, "===> wrong regcode length \"\" in " + file},
        {"T;A;#;x", false, {}, false, "===> " + file + ": wrong format \"T;A;#;x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<RegcodeEntry> entries;
        bool result = true;
        gf_parseRegcodeLine(file, entries, result, c.line);
        EXPECT_EQ(result, c.result);
        // A wrong count has to end the test here, since the checks below index entries[0].
        ASSERT_EQ(entries.size(), c.appended ? 1u : 0u);
        if (c.appended) {
            EXPECT_EQ(entries[0].title, c.entry.title);
            EXPECT_EQ(entries[0].regcodes, c.entry.regcodes);
            EXPECT_EQ(entries[0].special, c.entry.special);
        }
        if (!c.warning.empty()) {
            EXPECT_TRUE(logHas(c.warning));
        }
    }
}

TEST_F(RegcodeFilesTest, TextFilesOfEveryEncoding)
{
    const auto folder = g_myRegcodesFolder;
    writeTextFile(folder / "plain.TXT", "Plain One;D-ABCD\r\nPlain Two\r\n");
    // UTF-8 with a byte order mark. The hex escape stops before "Marked" because M is no hex
    // digit; a title starting with A to F would be drawn into the escape.
    writeTextFile(folder / "marked.txt", "\xEF\xBB\xBFMarked Title;G-EUPA,G-EUPB;#\n");
    // UTF-16 little-endian with its mark: "Ünicode;OE-LBA\n".
    const std::u16string text = u"\u00DCnicode;OE-LBA\n";
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : text) {
        // Low byte first: U+00DC becomes DC 00, and n becomes 6E 00.
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    writeTextFile(folder / "wide.Txt", utf16);
    writeTextFile(folder / "other.csv", "Not Read;ABC\n");
    writeTextFile(folder / "sub" / "deep.TXT", "Not Read Either;ABC\n");
    // Three semicolons make four fields, a wrong format: the line appends nothing and makes the
    // result for the whole folder false, while the other files still deliver their entries.
    writeTextFile(folder / "bad.txt", "A;B;C;D\n");

    std::vector<RegcodeEntry> entries;
    EXPECT_FALSE(gf_readRegcodeTextFiles(folder, entries));
    // The order of files in a directory is not defined, so entries are looked up by title and not
    // by index.
    std::map<std::string, RegcodeEntry> byTitle;
    for (const auto& e : entries) {
        byTitle[e.title] = e;
    }
    ASSERT_EQ(byTitle.size(), 4u);
    EXPECT_EQ(byTitle.at("Plain One").regcodes, std::vector<std::string>{"D-ABCD"});
    EXPECT_TRUE(byTitle.at("Plain Two").regcodes.empty());
    EXPECT_TRUE(byTitle.at("Marked Title").special);  // the mark does not spoil the title
    EXPECT_EQ(byTitle.at("\xC3\x9Cnicode").regcodes, std::vector<std::string>{"OE-LBA"});
    EXPECT_TRUE(logHas("4 liveries read"));
    EXPECT_TRUE(logHas("Processing regcodes file \"" + (folder / "plain.TXT").string() + "\""));
    EXPECT_FALSE(logContains("other.csv"));

    std::vector<RegcodeEntry> none;
    // A missing folder is a logged failure and not an exception. The check stops before the
    // reason, whose wording can differ between systems.
    EXPECT_FALSE(gf_readRegcodeTextFiles("no/such/folder", none));
    EXPECT_TRUE(logContains("===> Error in reading regcode file no/such/folder, what: "));
}

TEST_F(RegcodeFilesTest, AigFileAndItsBackupsReadTwice)
{
    const auto file = g_inputFolder / "AIG-regcodes.xml";
    const auto backup0 = g_inputFolder / "AIG-regcodes0.xml";
    const auto backup00 = g_inputFolder / "AIG-regcodes00.xml";
    // Six liveries go in and five come out: the one with the empty title is dropped, so the
    // indexes after it move down by one. The third value is the text of the special flag: "true"
    // and "Yes" set it, "" and "no" do not.
    const std::string first = aigRegcodesXml({
        {"AIG A320 Lufthansa", {"D-AIZA", "D-AIPA"}, "true", false},
        {"AIG B738 Ryanair", {"EI-DCL"}, "", false},
        {"", {"D-XXXX"}, "1", false},
        {"AIG Do Not Use", {}, "", true},
        {"AIG Yes", {"G-ABCD"}, "Yes", false},
        {"AIG No", {"G-ABCE"}, "no", false},
    });
    writeTextFile(file, first);
    std::vector<RegcodeEntry> entries;
    ASSERT_TRUE(gf_readAigRegcodes(file, entries));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].title, "AIG A320 Lufthansa");
    EXPECT_EQ(entries[0].regcodes.size(), 2u);
    EXPECT_TRUE(entries[0].special);
    EXPECT_FALSE(entries[1].special);
    EXPECT_EQ(entries[1].regcodes, std::vector<std::string>{"EI-DCL"});
    EXPECT_TRUE(entries[2].regcodes.empty());  // no reg: a title not to be used
    EXPECT_TRUE(entries[3].special);
    EXPECT_FALSE(entries[4].special);
    EXPECT_TRUE(logHas("Reading " + file.string()));
    EXPECT_TRUE(logHas("5 liveries read"));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(readFileBytes(backup0), first);
    EXPECT_FALSE(std::filesystem::exists(backup00));

    // On the second read the old backup 0 has to move to backup 00 before the new file is copied
    // to backup 0; in the other order both would hold the second text.
    const std::string second = aigRegcodesXml({{"AIG Second", {"N12345"}, "", false}});
    writeTextFile(file, second);
    std::vector<RegcodeEntry> again;
    ASSERT_TRUE(gf_readAigRegcodes(file, again));
    EXPECT_EQ(again.size(), 1u);
    EXPECT_TRUE(logHas("1 liverie read"));
    EXPECT_EQ(readFileBytes(backup0), second);
    EXPECT_EQ(readFileBytes(backup00), first);

    // Cut inside a tag, so loading fails. Backups are made after a successful load, or a broken
    // file would push out a good copy.
    writeTextFile(file, "<AIG-regcodes><livery");
    std::vector<RegcodeEntry> broken;
    EXPECT_FALSE(gf_readAigRegcodes(file, broken));
    EXPECT_TRUE(logHas("===> Failed to load " + file.string()));
    EXPECT_EQ(readFileBytes(backup0), second);  // no backups of a broken file
}

// A stored registration longer than the scrambler's 24 positions loses its whole entry (without its
// registrations it would name a title not to be used), with a warning naming the file and the
// entry; the rest of the file is read and its backups are made.
TEST_F(RegcodeFilesTest, AnAigEntryWithAnOverlongRegistrationIsSkipped)
{
    const auto file = g_inputFolder / "AIG-regcodes.xml";
    // One character over the limit. It is stored without gf_encryptRegcode, as its length alone
    // gets it refused.
    const std::string overlong(25, 'Q');
    // "Long" starts with a valid registration, which shows that the whole entry goes and not just
    // the overlong part.
    const std::string text = "<?xml version=\"1.0\"?><AIG-regcodes>"
                             "<livery title=\"Before\" reg=\"" + gf_encryptRegcode("D-AAAA") + "\"/>"
                             "<livery title=\"Long\" reg=\"" + gf_encryptRegcode("D-BBBB") + "," + overlong + "\"/>"
                             "<livery title=\"Do Not Use\"/>"
                             "<livery title=\"After\" reg=\"" + gf_encryptRegcode("D-CCCC") + "\"/>"
                             "</AIG-regcodes>";
    writeTextFile(file, text);
    std::vector<RegcodeEntry> entries;
    // A skipped entry is no failure: the result stays true, unlike for a bad line in a text file.
    ASSERT_TRUE(gf_readAigRegcodes(file, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].regcodes, std::vector<std::string>{"D-AAAA"});
    EXPECT_EQ(entries[1].title, "Do Not Use");
    EXPECT_EQ(entries[2].regcodes, std::vector<std::string>{"D-CCCC"});
    EXPECT_TRUE(logHas("===> " + file.string() + ": livery \"Long\" skipped, registration \"" + overlong +
                       "\" has more than 24 characters"));
    EXPECT_TRUE(logHas("3 liveries read"));
    EXPECT_EQ(readFileBytes(g_inputFolder / "AIG-regcodes0.xml"), text);

    // The scan's reading of the titles not to be used takes the same file without the entry.
    g_dontUseTitles.clear();
    gf_readAigDontUseTitles(file);
    EXPECT_EQ(g_dontUseTitles, std::vector<std::string>{"Do Not Use"});
    g_dontUseTitles.clear();
}

}  // namespace
}  // namespace vrx::testing
