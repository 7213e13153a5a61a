/*
 * Writes airport files with AirportFile::write and compares them with stored golden texts or reads
 * them back through pugixml. sampleFile fills the file data around the stands of sampleStands, and
 * the second argument of write picks the learned or the generated form. The globals g_handmade and
 * MAX_LIVE also shape the output, so a test that depends on them sets them before it writes. The
 * golden comparisons take the meta block out of the written text first; a test of its own checks
 * that block. The last test looks at how an existing file is replaced.
 */
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "airports/airports_fixture.h"

namespace vrx {
namespace {

using testing::readText;
using testing::writeText;
using testing::withoutMeta;

// Every option made here is marked learned, so a test tells options apart by id, soft and the
// fields left empty. An empty half hour list leaves the option without a time.
StandOption opt(std::string airline, std::string type, std::string registration, std::string callsign,
                std::string coupled, int day, std::initializer_list<int> halfHours, int id, bool soft = false)
{
    StandOption o;
    o.airline = std::move(airline);
    o.type = std::move(type);
    o.registration = std::move(registration);
    o.callsign = std::move(callsign);
    o.coupledCallsign = std::move(coupled);
    o.day = day;
    for (int h : halfHours) o.halfHours.set(static_cast<std::size_t>(h));
    o.id = id;
    o.soft = soft;
    o.learned = true;
    return o;
}

// Five stands that show every form: a bare stand with options, a helipad with a learned radius, a
// cargo stand whose cargo flag was learned, a stand added by hand, a stand without anything learned.
std::vector<Stand> sampleStands()
{
    std::vector<Stand> stands;
    // Three kinds of option on one stand: one with both callsigns, a soft one without registration
    // at the two ends of the day (47 and 0), and one with id 0.
    stands.emplace_back("A1",
                        std::vector<StandOption>{opt("BAW", "A320", "G-EUPA", "BAW123", "BAW124", 1, {14, 15}, 1),
                                                 opt("AFR", "A321", "", "", "", 7, {47, 0}, 2, true),
                                                 opt("KLM", "B738", "PH-BXA", "KLM1", "", 1, {3}, 0)},
                        StandPosition{51.470748, -0.459909, g_pi / 2}, 30.0, false, false, false);
    stands.emplace_back("B2", std::vector<StandOption>{}, StandPosition{51.5, -0.45, 0.0}, 15.0, false, false, true);
    // The constructor takes the cargo, ramp and heli flags but not the learned marks, so these are
    // set on the stand just appended, before the next emplace_back changes what back() means.
    stands.back().radiusChanged = true;
    // The heading lies just below a full circle: 359.94 rounds to 359.9 with one decimal but to
    // 360 without any.
    stands.emplace_back("C3", std::vector<StandOption>{opt("FDX", "B77L", "N123AB", "FDX1", "", 3, {20}, 1)},
                        StandPosition{51.471, -0.461, 359.94 * g_degToRad}, 65.5, true, true, false);
    stands.back().cargoChanged = true;
    // This option has no half hour at all, so the writer also has to cope with an empty time list.
    stands.emplace_back("M4", std::vector<StandOption>{opt("EZY", "A319", "", "EZY1", "", 2, {}, 1)},
                        StandPosition{51.46, -0.47, g_pi}, 40.0, false, true, false);
    stands.back().manual = true;
    // The single option has id 0, and none of the changed or manual marks is set.
    stands.emplace_back("D5", std::vector<StandOption>{opt("KLM", "B738", "", "", "", 1, {3}, 0)},
                        StandPosition{51.3, -0.4, g_pi / 4}, 24.0, false, false, false);
    return stands;
}

// The publisher is a parameter because the choice of parameters written depends on it; the other
// values are fixed so that the golden texts can hold them.
AirportFile sampleFile(const std::string& publisher)
{
    AirportFile file;
    file.icao = "EGLL";
    file.airportName = "London Heathrow";
    // The ampersand and the quotes have to be escaped inside an XML attribute, so a path pasted in
    // raw would give a file that does not parse.
    file.bglPath = "C:\\Scenery\\EGLL & \"x\".bgl";
    file.publisher = publisher;
    file.rtTrafficWeek = 33;
    file.qfReal = 40;
    file.qfSoft = 12;
    file.altitude = 83;
    file.stands = sampleStands();
    return file;
}

class StandFileWriter : public testing::AirportsTest {
protected:
    void SetUp() override
    {
        AirportsTest::SetUp();
        // Added after the base set-up, so nothing done there can remove it. The airline and type
        // agree with the G-EUPA option of stand A1.
        fake::liveries().dbase["G-EUPA"] = DbaseRecord{"BAW", "A320", "", false};
    }
    static std::string golden(const char* name)
    {
        // Read with the same helper as the written file, so both sides of a comparison are treated
        // alike.
        return readText(std::filesystem::path(TARNWICK_TEST_DATA) / "airports" / name);
    }
};

TEST_F(StandFileWriter, GeneratedFileHoldsEveryStandInFullAndNoOption)
{
    // ASSERT stops the test when writing fails; otherwise a file left from an earlier run could be
    // compared instead.
    ASSERT_TRUE(sampleFile("unknown").write("gen.xml", false));
    EXPECT_EQ(withoutMeta(readText("gen.xml")), golden("generated_EGLL.xml"));
}

TEST_F(StandFileWriter, LearnedFileHoldsPartialBareAndManualStandsWithTheirOptions)
{
    ASSERT_TRUE(sampleFile("Fly Co").write("learned.xml", true));
    EXPECT_EQ(withoutMeta(readText("learned.xml")), golden("learned_EGLL.xml"));
}

TEST_F(StandFileWriter, HandmadeLearnedFileHoldsEveryStandInFullWithAllOptions)
{
    // The stands and the learned argument are those of the test before. The changed globals must
    // be in place before write, because the output is made from their values at that moment.
    g_handmade = true;
    MAX_LIVE.value = 0;
    ASSERT_TRUE(sampleFile("stock").write("handmade.xml", true));
    EXPECT_EQ(withoutMeta(readText("handmade.xml")), golden("handmade_EGLL.xml"));
}

TEST_F(StandFileWriter, MetaBlockComesFirstAndIsAccepted)
{
    ASSERT_TRUE(sampleFile("stock").write("meta.xml", false));
    const std::string text = readText("meta.xml");
    // Checked on the raw text, because the parsed document no longer shows line breaks and by
    // default leaves out the XML declaration. That is also why first_child() below is meta and not
    // the declaration.
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\"?>\n<meta>\n"));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file("meta.xml"));
    EXPECT_TRUE(gf_checkMeta(document));
    EXPECT_EQ(std::string(document.first_child().name()), "meta");
    EXPECT_EQ(std::string(document.first_child().next_sibling().name()), "parameters");
    EXPECT_EQ(std::string(document.last_child().name()), "parkpositions");
}

TEST_F(StandFileWriter, ParameterConditions)
{
    // Both lists are checked by name alone; the values written are left to the golden texts.
    struct Case {
        const char* what;
        std::string publisher;
        bool learned;
        bool handmade;
        std::int32_t maxLive;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // MAX_LIVE is left out at -1 but written at 0, so zero counts as a real setting. The altitude
    // is missing from plain learned files and present in generated and handmade ones.
    const std::vector<Case> cases = {
        {"MAX_LIVE -1", "stock", true, false, -1, {"LEARN_SOFT", "MAX_FIT"}, {"MAX_LIVE", "altitude", "Qf_real", "Qf_soft", "handmade"}},
        {"MAX_LIVE 0", "stock", true, false, 0, {"MAX_LIVE"}, {"altitude"}},
        {"generated", "Unknown", false, false, 0, {"altitude", "num_parkpos"}, {"BGLpath", "MAX_LIVE", "LATERAL_RANGE", "handmade"}},
        {"unknown publisher", "unknown", true, false, 5, {"BGLpath", "MAX_LIVE"}, {"altitude"}},
        {"handmade", "simaddon", true, true, -1, {"handmade", "altitude", "Qf_real", "Qf_soft"}, {"MAX_LIVE", "BGLpath"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew in each round, so no case inherits the globals of the one before.
        g_handmade = c.handmade;
        MAX_LIVE.value = c.maxLive;
        // Every case writes to the same name, so from the second round on the file of the case
        // before is replaced.
        ASSERT_TRUE(sampleFile(c.publisher).write("params.xml", c.learned));
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file("params.xml"));
        for (const auto& name : c.present) EXPECT_TRUE(lf_stringParameter(document, name).has_value()) << name;
        for (const auto& name : c.absent) EXPECT_FALSE(lf_stringParameter(document, name).has_value()) << name;
    }
}

TEST_F(StandFileWriter, ReplacesTheFileAtomically)
{
    // A second name of the old file keeps the old bytes: the new file is a new file renamed into place.
    std::filesystem::remove("atomic_old.xml");
    writeText("atomic.xml", "old");
    // Creating a link fails if its name is taken, hence the removal above. Both names now share
    // one file: writing into it in place would change the text under both.
    std::filesystem::create_hard_link("atomic.xml", "atomic_old.xml");
    ASSERT_TRUE(sampleFile("stock").write("atomic.xml", true));
    EXPECT_EQ(readText("atomic_old.xml"), "old");
    EXPECT_NE(readText("atomic.xml"), "old");
    // A temporary file left behind after the rename would show up in this folder.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    // A folder that does not exist is a failure, and nothing is made.
    EXPECT_FALSE(sampleFile("stock").write("missing_folder/EGLL.xml", true));
    EXPECT_FALSE(std::filesystem::exists("missing_folder"));
}

}  // namespace
}  // namespace vrx
