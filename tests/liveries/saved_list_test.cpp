/*
 * Tests of saving the livery list as XML in g_liveriesScannedFile and reading it back into the
 * global g_liveries. The reader returns true with a filled list, returns false for a file that
 * cannot be parsed, and throws a UserErrorException with a numbered text when the file is missing
 * or has no usable liveries. The tests make the file through gf_writeLiveriesScanned or as plain
 * XML text, call the reader, then check the list and the log.
 */
#include <gtest/gtest.h>

#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

class SavedListTest : public LiveriesFixture {
protected:
    // Gives the text of the UserErrorException, or an empty string when the reader ends without
    // one. The bool result is dropped, and other exceptions pass on to the test.
    std::string readFailure()
    {
        try {
            gf_readLiveriesScanned();
        } catch (const UserErrorException& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(SavedListTest, RoundTripKeepsEveryTextAndDropsThePriority)
{
    // The titles carry what XML has to escape or encode: quotes of both kinds, &, <, > and
    // non-ASCII UTF-8. An empty type is kept, while an empty airline or title would make the
    // reader skip the entry.
    const std::vector<LiveryData> written = {
        {"BAW", "A320", "British Airways \"Chelsea Rose\" & Co", "G-EUPA", 3, false},
        {"DLH", "B744", "Lufthansa Cargo <Boeing 747-400F>", "", 2, true},
        {"ZZZ", "C172", "Cessna 172 Sk\xC3\xBDhawk \xE6\x97\xA5\xE6\x9C\xAC 'quoted'", "N12345", 1, false},
        {"PVT", "", "No type", "", 1, false},
    };
    g_liveries = written;
    gf_writeLiveriesScanned();
    EXPECT_TRUE(logHas("4 liveries in " + g_liveriesScannedFile.string()));
    const std::string file = readFileBytes(g_liveriesScannedFile);
    EXPECT_NE(file.find("&amp; Co"), std::string::npos);
    EXPECT_NE(file.find("cargo=\"true\""), std::string::npos);
    // The attribute is left out for a livery that is not cargo, and the reader takes a missing one
    // as false.
    EXPECT_EQ(file.find("cargo=\"false\""), std::string::npos);
    EXPECT_LT(file.find("<meta"), file.find("<liveries"));

    g_liveries.clear();
    gf_readLiveriesScanned();
    ASSERT_EQ(g_liveries.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // This holds although the priorities differ, 3 against 0 for the first livery: operator==
        // leaves the priority out, so it needs the check of its own below.
        EXPECT_EQ(g_liveries[i], written[i]) << i;
        EXPECT_EQ(g_liveries[i].priority, 0);
    }
    EXPECT_TRUE(logHas("No scan done, 4 liveries read from " + g_liveriesScannedFile.string()));
}

TEST_F(SavedListTest, AnEmptyListWritesNothing)
{
    gf_writeLiveriesScanned();
    EXPECT_FALSE(std::filesystem::exists(g_liveriesScannedFile));
    EXPECT_FALSE(logContains("liveries in"));
}

TEST_F(SavedListTest, CargoValuesMissingAttributesAndOtherChildren)
{
    writeTextFile(g_liveriesScannedFile,
                  "<?xml version=\"1.0\"?><liveries>"
                  "<liv airl=\"A\" type=\"T\" cargo=\"1\" title=\"one\" atcid=\"X\"/>"
                  "<liv airl=\"A\" type=\"T\" cargo=\"yes\" title=\"yes\"/>"
                  "<liv airl=\"A\" type=\"T\" cargo=\"True\" title=\"True\"/>"
                  "<liv airl=\"A\" type=\"T\" cargo=\"false\" title=\"false\"/>"
                  "<liv airl=\"A\" type=\"T\" cargo=\"0\" title=\"zero\"/>"
                  "<other airl=\"B\"/>"
                  "<liv airl=\"A\" title=\"bare\"/>"
                  "</liveries>");
    EXPECT_TRUE(gf_readLiveriesScanned());
    ASSERT_EQ(g_liveries.size(), 6u);
    // In file order: 1, yes and True count as cargo; false, 0 and a missing attribute do not. The
    // <other> element takes no place in the list, so "bare" has index 5.
    const std::vector<bool> cargo = {true, true, true, false, false, false};
    for (std::size_t i = 0; i < cargo.size(); ++i) {
        EXPECT_EQ(g_liveries[i].cargo, cargo[i]) << g_liveries[i].title;
    }
    EXPECT_EQ(g_liveries[0].atc_id, "X");
    EXPECT_EQ(g_liveries[1].atc_id, "");
    EXPECT_EQ(g_liveries[5].type, "");
    EXPECT_TRUE(logHas("===> meta data incorrect?"));  // no meta block: read all the same
}

// An entry without airline or title would put an unusable livery into the tables: it is skipped,
// with a warning naming the file and the entry, and the others are read.
TEST_F(SavedListTest, EntriesWithoutAirlineOrTitleAreSkipped)
{
    const std::string path = g_liveriesScannedFile.string();
    writeTextFile(g_liveriesScannedFile,
                  "<?xml version=\"1.0\"?><liveries>"
                  "<liv airl=\"DLH\" type=\"A320\" title=\"kept\" atcid=\"\"/>"
                  "<liv airl=\"\" type=\"A320\" title=\"no airline\" atcid=\"\"/>"
                  "<liv type=\"B738\" title=\"airline missing\"/>"
                  "<liv airl=\"BAW\" type=\"A319\" title=\"\"/>"
                  "<liv airl=\"EWG\" type=\"A319\"/>"
                  "<liv airl=\"BAW\" type=\"A320\" title=\"kept too\"/>"
                  "</liveries>");
    EXPECT_TRUE(gf_readLiveriesScanned());
    ASSERT_EQ(g_liveries.size(), 2u);
    EXPECT_EQ(g_liveries[0].title, "kept");
    EXPECT_EQ(g_liveries[1].title, "kept too");
    // The number is the position among the entries, from 1 and with skipped ones counted, so "kept
    // too" would be liv 6. A missing attribute is reported like an empty one.
    const std::vector<std::string> warnings = {
        path + ": liv 2 (airl \"\", type \"A320\", title \"no airline\") has no airline, skipped",
        path + ": liv 3 (airl \"\", type \"B738\", title \"airline missing\") has no airline, skipped",
        path + ": liv 4 (airl \"BAW\", type \"A319\", title \"\") has no title, skipped",
        path + ": liv 5 (airl \"EWG\", type \"A319\", title \"\") has no title, skipped",
    };
    for (const auto& warning : warnings) EXPECT_TRUE(logHas("===> " + warning)) << warning;
    EXPECT_TRUE(logHas("No scan done, 2 liveries read from " + path));

    // Nothing usable at all is a list without liveries.
    writeTextFile(g_liveriesScannedFile, "<liveries><liv airl=\"\" title=\"x\"/><liv airl=\"DLH\"/></liveries>");
    EXPECT_EQ(readFailure(), "533: " + path + " does not contain liveries");
}

TEST_F(SavedListTest, Errors)
{
    const std::string path = g_liveriesScannedFile.string();
    EXPECT_EQ(readFailure(), "51: File " + path + " not found");
    // A list cut short is no missing list: it is reported as unreadable and the reader says so.
    writeTextFile(g_liveriesScannedFile, "<liveries><liv airl=\"DLH\" title=\"x\"/><liv title=\"y\"");
    // The complete DLH entry before the cut is not kept either: a partial list would pass for a
    // whole one.
    EXPECT_FALSE(gf_readLiveriesScanned());
    EXPECT_TRUE(g_liveries.empty());
    EXPECT_TRUE(logContains("File " + path + " cannot be read ("));
    // Holds because error 51 above came as an exception and left no such line in the log.
    EXPECT_FALSE(logContains("File " + path + " not found"));
    // A file that parses but has no <liveries> is error 52; with the section there but no usable
    // entry in it, the error is 533.
    writeTextFile(g_liveriesScannedFile, "<?xml version=\"1.0\"?><meta/>");
    EXPECT_EQ(readFailure(), "52: " + path + " does not contain a <liveries> section");
    writeTextFile(g_liveriesScannedFile, "<?xml version=\"1.0\"?><meta/><liveries><other/></liveries>");
    EXPECT_EQ(readFailure(), "533: " + path + " does not contain liveries");
    EXPECT_TRUE(g_liveries.empty());
}

}  // namespace
}  // namespace vrx::testing
