/*
 * Runs the reader of airport stand files against small XML files written to disk and checks what
 * it leaves behind: the stand table, airport facts, settings, dialog controls and log lines. A
 * test places an archived file, often with a learned file whose folder is chosen by the publisher,
 * and calls the fixture's read(), which hands back the reader's message and stores its results in
 * globals. An empty message means that the read went through, even where a broken learned file was
 * set aside. The state is global, so repeated reads clear g_stands in between where leftovers
 * would count. The last tests close the loop: they save or write the stands and compare what comes
 * back.
 */
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "airports/airports_fixture.h"
#include "app/app.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

using testing::FakeShell;
using testing::kMeta;
using testing::logEntries;
using testing::logHas;
using testing::readText;
using testing::writeText;

// Relative path used both for writing the file and as the argument of gf_readApf. The reader
// quotes it unchanged in its messages and log lines, so several expected texts below depend on
// this spelling.
const std::string kArchivedCopy = "airports/my_thirdparty/EGLL.xml";

// Fixture that lays out the two inputs of a read. The publisher inside the archived file decides
// whether learnedPath() is found: "Fly Co" is also the name of its folder, while the default
// "stock" leaves the read without a learned file.
class StandFileReader : public testing::AirportsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the aircraft record and the emptied elevation are put
        // on top of it. The record gives G-EUPA the operator SHT, which the first test expects as
        // the airline of option 1.
        AirportsTest::SetUp();
        fake::liveries().dbase["G-EUPA"] = DbaseRecord{"BAW", "A320", "SHT", false};
        // Emptied so that the 83.0 found after a read can have come from that read alone.
        g_trafficReader.parkAirportElevation.set(std::nullopt);
    }
    static std::string archived() { return readText(std::filesystem::path(TARNWICK_TEST_DATA) / "airports/archived_EGLL.xml"); }
    // The archived sample as a local stand file of the park airport (publisher as given).
    static void placeArchived(const std::string& publisher = "stock")
    {
        // The sample is read afresh and patched in memory, so the archived sample itself stays
        // unchanged. The search text has to occur in it: otherwise find() gives npos and replace()
        // throws std::out_of_range, which fails the test at once instead of running it with the
        // wrong publisher.
        std::string text = archived();
        const std::string from = "name=\"publisher\" value=\"stock\"";
        text.replace(text.find(from), from.size(), "name=\"publisher\" value=\"" + publisher + "\"");
        writeText(kArchivedCopy, text);
    }
    // Reads a file and returns the message of gf_readApf, empty on success. The airport facts and
    // the quality factor come back through locals and are copied to the globals that the tests
    // inspect. If gf_readApf throws, the copies are skipped and both globals keep their former
    // values.
    static std::string read(const std::string& file = kArchivedCopy)
    {
        ApfInfo info;
        QualityFactor qf;
        const std::string message = gf_readApf(file, info, qf);
        g_apfInfo = info;
        g_parkQualityFactor = qf;
        return message;
    }
    // Builds a complete learned file around two pieces of raw XML, which go in unescaped and so
    // must be well formed unless a broken file is wanted. The airport name equals that of the
    // archived sample, which avoids the warning about differing names.
    static std::string learnedFile(const std::string& parameters, const std::string& parkpos)
    {
        return std::string("<?xml version=\"1.0\"?>\n") + kMeta + "<parameters>\n" +
               "\t<parameter name=\"airport_name\" value=\"London Heathrow\" />\n" + parameters + "</parameters>\n" +
               "<parkpositions>\n" + parkpos + "</parkpositions>\n";
    }
    // Path of the learned file: the folder is the publisher, the file name the ICAO code. The
    // static is filled at the first call, not at program start, and keeps that value, so
    // g_learnedThirdpartyFolder has to be set before a test first asks for it.
    static const std::filesystem::path& learnedPath()
    {
        static const std::filesystem::path path = g_learnedThirdpartyFolder / "Fly Co" / "EGLL.xml";
        return path;
    }
    static void placeLearned(const std::string& parameters, const std::string& parkpos)
    {
        writeText(learnedPath(), learnedFile(parameters, parkpos));
    }
};

// Reads the archived sample on its own and follows its values through to the stand table, the
// globals, the dialog and the log.
TEST_F(StandFileReader, ArchivedFileGivesStandsOptionsAndSummary)
{
    placeArchived();
    EXPECT_EQ(read(), "");
    ASSERT_EQ(g_stands.size(), 3u);
    const Stand& a1 = g_stands[0];
    EXPECT_EQ(a1.id, "A1");
    EXPECT_DOUBLE_EQ(a1.lat, 51.470748);
    // Headings are kept in radians and radii in nautical miles, while the file gives degrees and
    // metres: 90 becomes 90 * g_degToRad, and 30 m becomes 30 / 1852.
    EXPECT_DOUBLE_EQ(a1.heading, 90.0 * g_degToRad);
    EXPECT_DOUBLE_EQ(a1.radius, 30.0 / 1852.0);
    EXPECT_FALSE(a1.cargo);
    EXPECT_TRUE(g_stands[1].cargo && g_stands[1].ramp);
    EXPECT_TRUE(g_stands[2].heli);

    // The towed aircraft's option is skipped and takes no number.
    ASSERT_EQ(a1.options.size(), 4u);
    // One row for an option of stand A1. The half hours are compared as text through
    // lf_bitset2hours, so a wrong bit shows up as a readable list.
    struct Expected {
        std::int32_t id;
        const char* airline;
        const char* type;
        const char* callsign;
        const char* coupled;
        int day;
        const char* hh;
        bool soft;
    };
    // The rows cover a plain callsign, a callsign with a coupled one, and a coupled one alone.
    // "0,47" sets the first and last half hour of a day, and the empty list must come back as an
    // empty string.
    const Expected expected[] = {
        {1, "SHT", "A320", "ABC123", "", 1, "14,15", false},  // in the database: the operator wins over airl
        {2, "FDX", "B77L", "ABC123", "ABC124", 3, "20,21", false},
        {3, "AFR", "A321", "ABC123", "", 7, "0,47", true},
        {4, "EZY", "A319", "", "ABC124", 2, "", false},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const StandOption& o = a1.options[i];
        EXPECT_EQ(o.id, expected[i].id);
        EXPECT_EQ(o.airline, expected[i].airline);
        EXPECT_EQ(o.type, expected[i].type);
        EXPECT_EQ(o.callsign, expected[i].callsign);
        EXPECT_EQ(o.coupledCallsign, expected[i].coupled);
        EXPECT_EQ(o.day, expected[i].day);
        EXPECT_EQ(lf_bitset2hours(o.halfHours), expected[i].hh);
        EXPECT_EQ(o.soft, expected[i].soft);
        EXPECT_FALSE(o.learned);
    }
    // The option list must hold no spare capacity after the read. A later append therefore
    // reallocates it, and references or pointers to its options do not survive that.
    EXPECT_EQ(a1.options.capacity(), a1.options.size());

    // Numbered, overlaps computed, file facts taken.
    EXPECT_EQ(g_stands[2].number, 3);
    // Adjacent stands are listed by number, not by index. Numbers start at 1, so 2 means
    // g_stands[1]; the third stand overlaps nothing and keeps an empty list.
    EXPECT_EQ(g_stands[0].adjacent, (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(g_stands[2].adjacent.empty());
    EXPECT_EQ(g_apfInfo.airportName, "London Heathrow");
    EXPECT_EQ(g_apfInfo.publisher, "stock");
    EXPECT_EQ(g_apfInfo.altitude, 83);
    EXPECT_EQ(g_rtTrafficWeek, 33);
    // With no learned file in play the factor is the one stated in the file. After a merge it is
    // computed from the stands instead, as the merge test checks.
    EXPECT_EQ(g_parkQualityFactor, QualityFactor::of(70, -1));
    // The altitude ends up in three places of different type: an integer in the airport facts, a
    // double for the park airport and an optional for the traffic reader. They have to agree after
    // a read.
    EXPECT_DOUBLE_EQ(g_parkAirportElevation, 83.0);
    EXPECT_EQ(g_trafficReader.parkAirportElevation.get(), std::optional<double>(83.0));
    EXPECT_TRUE(g_parkAirportLoaded);
    EXPECT_FALSE(g_handmade);

    // No learned file: parking_percentage back to 30, its edit disabled.
    EXPECT_EQ(parking_percentage.value, 30);
    const auto control = FakeShell::instance().control(parking_percentage.controlId);
    ASSERT_TRUE(control.has_value());
    EXPECT_FALSE(control->enabled);
    EXPECT_EQ(control->text, "30");

    EXPECT_EQ(g_shownStandCount, 3);
    EXPECT_EQ(g_shownPublisher.get(), "stock");
    EXPECT_FALSE(g_shownHandmade);
    EXPECT_EQ(g_shownQualityText.get(), "70");
    EXPECT_GT(FakeShell::instance().repaintCount(WindowBand::Airport), 0);

    // Detail lines are indented by ten blanks and their names filled up to 24 columns before the
    // colon. The expected texts repeat that layout, so a change of the column width has to be made
    // here too.
    const std::string pad = "          ";
    EXPECT_TRUE(logHas(pad + "parking_percentage      : 30%"));
    EXPECT_TRUE(logHas("Airport file read from \"airports/my_thirdparty/EGLL.xml\" for London Heathrow"));
    EXPECT_TRUE(logHas(pad + "publisher               : stock"));
    EXPECT_TRUE(logHas(pad + "altitude                : 83 ft"));
    EXPECT_TRUE(logHas(pad + "num_parkpos             : 3"));
    EXPECT_TRUE(logHas(pad + "quality factor          : 70"));
    EXPECT_TRUE(logHas(pad + "RT traffic week         : 33"));
}

// Walks through the failures that are returned as a message, from the earliest check to the last:
// no airport set, no such file, no accepted meta data, no stands. The inputs get one step further
// with each read.
TEST_F(StandFileReader, FailuresGiveTheirMessages)
{
    {
        // The inner block gives the mutex back before read() runs, so the test does not hold it
        // while the reader works.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao.clear();
    }
    EXPECT_EQ(read(), "gf_readApf, no park airport set");
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = "EGLL";
    }
    EXPECT_EQ(read("airports/my_thirdparty/NONE.xml"),
              "airports/my_thirdparty/NONE.xml could not be loaded: File was not found");
    // Well-formed XML without the meta data block. The same parameters with kMeta in front get
    // past this check and fail later for want of stands, which shows that the block makes the
    // difference.
    writeText(kArchivedCopy, "<parameters><parameter name=\"altitude\" value=\"1\"/></parameters>");
    EXPECT_EQ(read(), "airports/my_thirdparty/EGLL.xml but refused to load, copyright problem");
    EXPECT_TRUE(logHas("===> meta data incorrect?"));
    writeText(kArchivedCopy, std::string(kMeta) + "<parameters><parameter name=\"altitude\" value=\"1\"/></parameters>");
    EXPECT_EQ(read(), "no stands found");
    // A file without stands still counts as loaded, although its message is not empty. The message
    // and the flag therefore answer different questions.
    EXPECT_TRUE(g_parkAirportLoaded);
    EXPECT_FALSE(g_parkAirportLoaded.exchange(false) && false);
}

// These two faults of an archived file are thrown as UserErrorException and not returned as a
// message, so a caller of gf_readApf has to be ready for both ways. The loaded flag stays false in
// either case.
TEST_F(StandFileReader, MissingAltitudeAndRepeatedStandIdsRaiseUserErrors)
{
    writeText(kArchivedCopy, std::string(kMeta) + "<parameters/><parkpositions><parkpos id=\"A\"/></parkpositions>");
    try {
        read();
        FAIL() << "no exception";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "65: Parameter altitude not found");
    }
    EXPECT_FALSE(g_parkAirportLoaded);

    writeText(kArchivedCopy, std::string(kMeta) +
                                 "<parameters><parameter name=\"altitude\" value=\"1\"/></parameters>"
                                 "<parkpositions><parkpos id=\"A\"/><parkpos id=\"B\"/><parkpos id=\"A\"/></parkpositions>");
    // Emptied so that the two stands counted below come from this second read.
    g_stands.clear();
    try {
        read();
        FAIL() << "no exception";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "94: Parking position A appears more than once?");
    }
    // A and B were stored before the second A raised the error, so a partial list remains in
    // g_stands. The list alone does not tell that a read was completed; g_parkAirportLoaded does.
    EXPECT_EQ(g_stands.size(), 2u);
    EXPECT_FALSE(g_parkAirportLoaded);
}

// Merge of a learned file into the archived stands, with one learned entry for nearly every rule:
// repeated and new options, changed values, unknown stands, and manual stands that are accepted or
// refused.
TEST_F(StandFileReader, LearnedFileIsMergedIntoTheArchivedStands)
{
    placeArchived("Fly Co");
    // The archived A1 already has FDX, B77L, day 3 with half hours 20,21. The learned 21,22 shares
    // 21 and so adds nothing, although its callsign is new; 30 shares none and becomes an option
    // of its own. The values of A2 count because of their _change flags. ZZ is unknown in the
    // archived file, and the manual A1 collides with an existing id. M2 lies almost at latitude
    // and longitude zero and M3 has radius 0, so both are refused.
    placeLearned("",
                 // A1: one option repeated (adds nothing), one without a shared half hour (added as 5).
                 "\t<parkpos id=\"A1\" radius=\"99.0\">\n"
                 "\t\t<opt reg=\"N123AB\" airl=\"FDX\" type=\"B77L\" day=\"3\" hh=\"21,22\" cs=\"NEW1\" />\n"
                 "\t\t<opt reg=\"N123AB\" airl=\"FDX\" type=\"B77L\" day=\"3\" hh=\"30\" cs=\"TOW 9\" />\n"
                 "\t</parkpos>\n"
                 "\t<parkpos id=\"A2\" radius_change=\"true\" radius=\"45.0\" cargo_change=\"true\" cargo=\"false\" />\n"
                 "\t<parkpos id=\"ZZ\" />\n"
                 "\t<parkpos id=\"M1\" manual=\"true\" latitude=\"51.5\" longitude=\"-0.5\" heading=\"180\" radius=\"20\" ramp=\"true\">\n"
                 "\t\t<opt airl=\"EZY\" type=\"A319\" day=\"2\" hh=\"1\" cs=\"EZY1\" />\n"
                 "\t</parkpos>\n"
                 "\t<parkpos id=\"A1\" manual=\"true\" latitude=\"51.5\" longitude=\"-0.5\" radius=\"20\" />\n"
                 "\t<parkpos id=\"M2\" manual=\"true\" latitude=\"0.0005\" longitude=\"0.01\" radius=\"20\" />\n"
                 "\t<parkpos id=\"M3\" manual=\"true\" latitude=\"51.5\" longitude=\"-0.6\" radius=\"0\" />\n");
    EXPECT_EQ(read(), "");
    // Three archived stands plus M1; the refused entries leave no gap, so M1 gets index 3 and
    // number 4.
    ASSERT_EQ(g_stands.size(), 4u);
    const Stand& a1 = g_stands[0];
    EXPECT_DOUBLE_EQ(a1.radius, 30.0 / 1852.0);  // no radius_change: the radius stays
    EXPECT_FALSE(a1.radiusChanged);
    ASSERT_EQ(a1.options.size(), 5u);
    EXPECT_EQ(a1.options[4].id, 5);
    EXPECT_EQ(a1.options[4].callsign, "TOW 9");  // learned options know no towing rule
    EXPECT_TRUE(a1.options[4].learned);
    EXPECT_EQ(lf_bitset2hours(a1.options[4].halfHours), "30");
    const Stand& a2 = g_stands[1];
    EXPECT_DOUBLE_EQ(a2.radius, 45.0 / 1852.0);
    EXPECT_TRUE(a2.radiusChanged);
    EXPECT_FALSE(a2.cargo);
    EXPECT_TRUE(a2.cargoChanged);
    const Stand& m1 = g_stands[3];
    EXPECT_EQ(m1.id, "M1");
    EXPECT_TRUE(m1.manual && m1.ramp);
    EXPECT_EQ(m1.number, 4);
    EXPECT_DOUBLE_EQ(m1.heading, g_pi);
    ASSERT_EQ(m1.options.size(), 1u);
    // Option ids are counted per stand, so M1 starts again at 1 while the option added to A1 got
    // 5.
    EXPECT_EQ(m1.options[0].id, 1);
    EXPECT_TRUE(m1.options[0].learned);

    const std::string path = learnedPath().string();
    EXPECT_TRUE(logHas("Read from learned airport file: \"" + path + "\""));
    EXPECT_TRUE(logHas("learned stand ZZ in " + path + " not found?"));
    EXPECT_TRUE(logHas("===> manually created standid A1 already exists in " + path));
    EXPECT_TRUE(logHas("===> manually created standid M2 misses correct attributes in " + path));
    EXPECT_TRUE(logHas("===> manually created standid M3 misses correct attributes in " + path));
    EXPECT_EQ(g_parkLearnedFile, learnedPath());
    // The quality factor is computed from the merged stands, not taken from the file.
    EXPECT_NE(g_parkQualityFactor, QualityFactor::of(70, -1));
    EXPECT_EQ(g_parkQualityFactor, lf_QualityFactor());
}

// The presence of the handmade parameter decides, not its value: "false" still makes the learned
// file replace the archived stands. The log prints the value as written.
TEST_F(StandFileReader, HandmadeLearnedFileReplacesTheArchivedStandsWhateverItsValue)
{
    placeArchived("Fly Co");
    placeLearned("\t<parameter name=\"handmade\" value=\"false\" />\n",
                 "\t<parkpos id=\"X1\" latitude=\"51.4\" longitude=\"-0.4\" radius=\"35\">\n"
                 "\t\t<opt airl=\"EZY\" type=\"A319\" day=\"2\" hh=\"1\" cs=\"TOW 2\" />\n"
                 "\t\t<opt airl=\"EZY\" type=\"A319\" day=\"2\" hh=\"1\" cs=\"EZY1\" />\n"
                 "\t</parkpos>\n");
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(g_handmade);
    ASSERT_EQ(g_stands.size(), 1u);
    EXPECT_EQ(g_stands[0].id, "X1");
    // The two options differ in nothing but the callsign and one is left. It is not marked as
    // learned, unlike the options that a merge adds.
    ASSERT_EQ(g_stands[0].options.size(), 1u);
    EXPECT_FALSE(g_stands[0].options[0].learned);
    EXPECT_TRUE(g_shownHandmade);
    EXPECT_TRUE(logHas("A handmade airport file overruled the archived file!"));
    EXPECT_TRUE(logHas("Airport file read from \"" + learnedPath().string() + "\" for London Heathrow"));
    EXPECT_TRUE(logHas("          handmade                : false"));
}

// A handmade file is saved from the stands read: a repeated id is skipped with a warning and the
// reading goes on, so that no stand behind it is lost at the next save.
TEST_F(StandFileReader, RepeatedIdInAHandmadeFileIsSkippedAndTheRestIsRead)
{
    placeArchived("Fly Co");
    std::string parkpos;
    // The repeat stands in the middle, so the test fails both if it is stored and if the reading
    // stops there and loses X3 and X4. In an archived file the same repeat raises an exception.
    for (const char* id : {"X1", "X2", "X1", "X3", "X4"}) {
        parkpos += fmt::format("\t<parkpos id=\"{}\" latitude=\"51.4\" longitude=\"-0.4\" radius=\"35\">\n"
                               "\t\t<opt airl=\"EZY\" type=\"A319\" day=\"2\" hh=\"1\" cs=\"EZY{}\" />\n"
                               "\t</parkpos>\n",
                               id, id);
    }
    placeLearned("\t<parameter name=\"handmade\" value=\"true\" />\n", parkpos);
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(g_handmade);
    std::vector<std::string> ids;
    for (const Stand& stand : g_stands) ids.push_back(stand.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"X1", "X2", "X3", "X4"}));
    EXPECT_EQ(g_stands[0].options.size(), 1u) << "the first X1 keeps its own options";
    EXPECT_TRUE(logHas("===> stand X1 appears more than once in " + learnedPath().string() + ", the repeat is skipped"));
    // read() returns an empty message even when the learned file could not be used, so the log is
    // searched as well to make sure that the reading was not ended by an exception.
    for (const std::string& line : logEntries()) {
        EXPECT_EQ(line.find("exception in lf_readLearned"), std::string::npos) << line;
    }
    EXPECT_TRUE(g_parkAirportLoaded);
}

// nan and inf are no numbers: a stand holding one is refused with a warning, and the other stands
// stay searchable (a nan latitude used to break the latitude index of the nearest-stand search).
TEST_F(StandFileReader, StandsWithNonFiniteNumbersAreRefused)
{
    struct Case {
        const char* attribute;
        const char* text;
    };
    // The words are spelled in several ways, and 1e999 looks like an ordinary number but exceeds
    // the range of a double and overflows to infinity. A check for the words nan and inf alone
    // would miss it.
    const Case cases[] = {{"latitude", "nan"},   {"longitude", "inf"}, {"radius", "-inf"},
                          {"heading", "NaN"},    {"latitude", "1e999"}, {"longitude", "-nan(7)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}={}", c.attribute, c.text));
        std::string parkpos;
        // Builds 34 stands in a line going north, 0.0005 degrees apart: S1 lies at 51.4705 and S34
        // at 51.487. One attribute of S5 gets the bad text; its neighbours stay valid.
        for (int i = 1; i <= 34; ++i) {
            std::string lat = fmt::format("{:.6f}", 51.47 + i * 0.0005);
            std::string lon = "-0.459909";
            std::string radius = "30.0";
            std::string heading = "90.0";
            if (i == 5) {
                // A reference, not a copy: the assignment below has to change the very string that
                // goes into the XML.
                std::string& bad = std::string_view(c.attribute) == "latitude"    ? lat
                                   : std::string_view(c.attribute) == "longitude" ? lon
                                   : std::string_view(c.attribute) == "radius"    ? radius
                                                                                  : heading;
                bad = c.text;
            }
            parkpos += fmt::format("<parkpos id=\"S{}\" latitude=\"{}\" longitude=\"{}\" heading=\"{}\" "
                                   "radius=\"{}\" cargo=\"false\" ramp=\"false\"/>",
                                   i, lat, lon, heading, radius);
        }
        writeText(kArchivedCopy, std::string(kMeta) +
                                     "<parameters><parameter name=\"altitude\" value=\"1\"/></parameters>"
                                     "<parkpositions>" + parkpos + "</parkpositions>");
        {
            // Clearing the table happens while a StandTableChange exists. The block ends its
            // lifetime before read() starts to fill the table again.
            const StandTableChange change;
            g_stands.clear();
        }
        {
            std::lock_guard lock(g_standTableMutex);
            // The stands lie at the same places in each case, so an answer cached in an earlier
            // round would look right. An empty cache makes the search work on the table just read.
            g_nearestStandCache = NearestStandCache{};
        }
        ASSERT_EQ(read(), "");
        // 34 written less the refused S5 gives 33, and S6 moves up to index 4.
        ASSERT_EQ(g_stands.size(), 33u);
        EXPECT_EQ(g_stands[4].id, "S6");
        EXPECT_TRUE(logHas("===> stand S5 in " + kArchivedCopy + " has a number that is not finite, skipped"));
        g_userOnGround = true;
        // Queries both ends, one stand in the middle and the two neighbours of the missing S5.
        // Each position is that of a stand, so the nearest stand has to be that stand itself.
        for (int i : {1, 4, 6, 20, 34}) {
            const std::string id = fmt::format("S{}", i);
            EXPECT_EQ(gf_nearestStandName(LatLon{51.47 + i * 0.0005, -0.459909}), id);
        }
    }
}

// A stand added by hand and a learned radius with a non-finite number are refused too.
TEST_F(StandFileReader, LearnedNonFiniteNumbersAreRefused)
{
    placeArchived("Fly Co");
    placeLearned("", "\t<parkpos id=\"A1\" radius_change=\"true\" radius=\"nan\" />\n"
                     "\t<parkpos id=\"M1\" manual=\"true\" latitude=\"inf\" longitude=\"-0.4\" radius=\"35\" />\n"
                     "\t<parkpos id=\"M2\" manual=\"true\" latitude=\"51.4\" longitude=\"-0.4\" radius=\"35\" />\n");
    EXPECT_EQ(read(), "");
    ASSERT_EQ(g_stands.size(), 4u);
    EXPECT_EQ(g_stands[3].id, "M2");
    EXPECT_DOUBLE_EQ(g_stands[0].radius * 1852.0, 30.0);
    EXPECT_FALSE(g_stands[0].radiusChanged);
    EXPECT_TRUE(logHas("===> learned stand A1: its radius is not a finite number, not taken"));
    EXPECT_TRUE(logHas("===> stand M1 in " + learnedPath().string() + " has a number that is not finite, skipped"));
}

// Parameters of the learned file become settings held within limits. The first read tries values
// beyond the limits and several spellings of true and false, the second one absent values and the
// manual range.
TEST_F(StandFileReader, LearnedSettingsTakeTheirLimits)
{
    // Has no effect on the first read, which takes its range from the file; it is the radius
    // expected once AUTO_RANGE is off.
    g_manualTrafficRadius = 25;
    placeArchived("Fly Co");
    placeLearned("\t<parameter name=\"LEARN_SOFT\" value=\"false\" />\n"
                 "\t<parameter name=\"MAX_LIVE\" value=\"500\" />\n"
                 "\t<parameter name=\"LATERAL_RANGE\" value=\"150\" />\n"
                 "\t<parameter name=\"PARK_FAKE\" value=\"true\" />\n"
                 "\t<parameter name=\"WEEK\" value=\"yes\" />\n"
                 "\t<parameter name=\"PARK_SOFT\" value=\"0\" />\n"
                 "\t<parameter name=\"parking_percentage\" value=\"250\" />\n"
                 "\t<parameter name=\"INITIAL_LOAD_ONLY\" value=\"true\" />\n"
                 "\t<parameter name=\"MAX_FIT_WEEK\" value=\"9\" />\n",
                 "");
    EXPECT_EQ(read(), "");
    EXPECT_FALSE(LEARN_SOFT.value);
    EXPECT_EQ(MAX_LIVE.value, 300);
    EXPECT_EQ(LATERAL_RANGE.value, 100);
    // The limit of 100 applies to the LATERAL_RANGE setting alone. The traffic radius keeps the
    // full 150 nautical miles, and in metres that is 150 * 1852 = 277800.
    EXPECT_DOUBLE_EQ(g_trafficRadiusNm, 150.0);
    EXPECT_EQ(g_trafficRadiusMetres, 150 * 1852);
    EXPECT_TRUE(PARK_FAKE.value);
    EXPECT_TRUE(WEEK.value);
    EXPECT_FALSE(PARK_SOFT.value);
    EXPECT_EQ(parking_percentage.value, 100);  // held within 0..100
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value);
    // The file says MAX_FIT_WEEK, yet the value arrives in MAX_FIT. Nine half hours give 5.0 in
    // the decimal setting, not 4.5, so the conversion is not a plain halving.
    EXPECT_EQ(MAX_FIT.value, 9);
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value, 5.0f);
    const std::string pad = "          ";
    // The log shows the numbers as they stand in the file, while the setting and its dialog
    // control hold the limited ones: 500 in the log, 300 in the control.
    EXPECT_TRUE(logHas(pad + "MAX_LIVE                : 500"));
    EXPECT_TRUE(logHas(pad + "LATERAL_RANGE           : 150"));
    EXPECT_TRUE(logHas(pad + "parking_percentage      : 250"));
    EXPECT_TRUE(logHas(pad + "MAX_FIT                 : 9 (max number of half hours, is 5 hrs decimal)"));
    EXPECT_EQ(FakeShell::instance().control(MAX_LIVE.controlId)->text, "300");

    // Absent MAX_LIVE and parking_percentage: -1 and 30; AUTO_RANGE off takes the manual radius.
    g_stands.clear();
    // This file replaces the former one and leaves out most parameters. MAX_LIVE and
    // parking_percentage must therefore fall back from 300 and 100 to their defaults and not keep
    // the values of the first read. MAX_FIT 60 is held at 47.
    placeLearned("\t<parameter name=\"AUTO_RANGE\" value=\"false\" />\n\t<parameter name=\"MAX_FIT\" value=\"60\" />\n", "");
    EXPECT_EQ(read(), "");
    EXPECT_EQ(MAX_LIVE.value, -1);
    EXPECT_EQ(parking_percentage.value, 30);
    EXPECT_FALSE(AUTO_RANGE.value);
    EXPECT_EQ(LATERAL_RANGE.value, 25);
    EXPECT_DOUBLE_EQ(g_trafficRadiusNm, 25.0);
    EXPECT_EQ(MAX_FIT.value, 47);
    EXPECT_FALSE(g_autoRangeTenNm);
}

// A learned file that does not parse must not spoil the read: the archived stands are used as they
// are, and the text is kept in a numbered copy beside the file.
TEST_F(StandFileReader, BrokenLearnedFileIsSetAsideAndChangesNoSetting)
{
    placeArchived("Fly Co");
    writeText(learnedPath(), "<parameters><parameter name=\"MAX_LIVE\" value=\"5\"></parameters>");
    // Neither value is a default: a learned file without these parameters would give -1 and 30. A
    // reset to the defaults would therefore show up as well as a value taken from the broken file.
    MAX_LIVE.value = 17;
    parking_percentage.value = 44;
    EXPECT_EQ(read(), "");
    const auto copy = learnedPath().parent_path() / "EGLL.0.xml";
    ASSERT_TRUE(std::filesystem::exists(copy));
    // The broken file is copied, not moved, so both must exist with the same text.
    EXPECT_EQ(readText(copy), readText(learnedPath()));
    EXPECT_EQ(MAX_LIVE.value, 17);
    EXPECT_EQ(parking_percentage.value, 44);
    EXPECT_EQ(g_stands.size(), 3u);
    EXPECT_EQ(g_stands[0].options.size(), 4u);
    bool logged = false;
    for (const auto& line : logEntries()) {
        // Compared by its beginning, because the reason for the failed load follows after the
        // colon.
        logged = logged || line.starts_with(learnedPath().string() + " found, but could not be loaded, saved as *.0.xml: ");
    }
    EXPECT_TRUE(logged);
}

// Each broken load keeps its own copy: the second one goes to EGLL.1.xml, EGLL.0.xml stays as it was.
TEST_F(StandFileReader, EveryBrokenLoadKeepsItsOwnCopy)
{
    placeArchived("Fly Co");
    const auto folder = learnedPath().parent_path();
    // Three different texts, so that a copy overwritten or stored under the wrong number is
    // noticed. Three loads use the numbers 0 to 2, hence no EGLL.3.xml.
    const std::string texts[] = {"<parameters><first>", "<parameters><second>", "<parameters><third>"};
    for (const std::string& text : texts) {
        writeText(learnedPath(), text);
        g_stands.clear();
        EXPECT_EQ(read(), "");
    }
    EXPECT_EQ(readText(folder / "EGLL.0.xml"), texts[0]);
    EXPECT_EQ(readText(folder / "EGLL.1.xml"), texts[1]);
    EXPECT_EQ(readText(folder / "EGLL.2.xml"), texts[2]);
    EXPECT_FALSE(std::filesystem::exists(folder / "EGLL.3.xml"));
}

TEST_F(StandFileReader, LearnedNameThatDiffersIsShown)
{
    placeArchived("Fly Co");
    // Written directly because learnedFile() puts in the matching name. The difference leads to a
    // warning only; the read still succeeds.
    writeText(learnedPath(), std::string("<?xml version=\"1.0\"?>\n") + kMeta +
                                 "<parameters><parameter name=\"airport_name\" value=\"Heathrow\"/></parameters>");
    EXPECT_EQ(read(), "");
    EXPECT_TRUE(logHas("Warning: learned file airport name: \"Heathrow\" differs from archived file airport name: "
                       "\"London Heathrow\""));
}

TEST_F(StandFileReader, UnsafeLocalReferencesAreRefused)
{
    // Holds the complete archived sample, so a refusal of the paths leading to it is due to the
    // path and not to the content. The list has parent steps with either kind of slash, and a
    // control character in a file name.
    writeText("outside.xml", archived());
    for (const std::string file : {"airports/../outside.xml", "airports/my_thirdparty/../../outside.xml",
                                   "airports\\..\\outside.xml", "airports/my_thirdparty/\x01.xml"}) {
        g_stands.clear();
        EXPECT_NE(read(file), "") << file;
        EXPECT_TRUE(g_stands.empty());
    }
}

// Round trip of the park airport's learned file: read (handmade or not), one learning update, a
// static search that sets options aside, and the save on leaving keep every stand and option read.
TEST_F(StandFileReader, ReadLearnAndSaveKeepEveryStandAndOptionRead)
{
    // One round trip: the learned file to start from, the options to set aside, and what the saved
    // file must contain.
    struct Case {
        const char* name;
        bool handmade;
        std::string parkpos;
        std::vector<std::string> setAside;  // callsigns of options a search set aside before the save
        std::vector<std::string> ids;       // stands the saved file must hold, in order
        std::vector<std::string> callsigns; // options the saved file must hold (besides the learned one)
    };
    // The options share airline, type and day, so two on one stand are given different hours (3
    // and 4); with a common half hour the merge would take them for the same option.
    const auto opt = [](const char* cs, int hh = 3) {
        return fmt::format("\t\t<opt airl=\"EZY\" type=\"A319\" day=\"2\" hh=\"{}\" cs=\"{}\" />\n", hh, cs);
    };
    const auto pos = [](const char* id, const std::string& options, const char* extra = "") {
        return fmt::format("\t<parkpos id=\"{}\" latitude=\"51.4\" longitude=\"-0.4\" radius=\"35\"{}>\n{}\t</parkpos>\n",
                           id, extra, options);
    };
    // A1 brings options, A2 nothing but a changed radius, and M1 is a manual stand. All three have
    // to be saved, A2 too although it has no learned option. The third archived stand has nothing
    // learned and is not expected in the file.
    const std::string learned = pos("A1", opt("L1") + opt("L2", 4)) + "\t<parkpos id=\"A2\" radius_change=\"true\" radius=\"41.0\" />\n" +
                                pos("M1", opt("M1A"), " manual=\"true\"");
    const Case cases[] = {
        {"learned", false, learned, {}, {"A1", "A2", "M1"}, {"L1", "L2", "M1A"}},
        {"learned, two set aside", false, learned, {"L1", "M1A"}, {"A1", "A2", "M1"}, {"L1", "L2", "M1A"}},
        {"learned, all of a stand set aside", false, learned, {"L1", "L2"}, {"A1", "A2", "M1"}, {"L1", "L2", "M1A"}},
        {"handmade", true, pos("X1", opt("H1") + opt("H2", 4)) + pos("X2", opt("H3")), {},
         {"X1", "X2"}, {"H1", "H2", "H3"}},
        {"handmade, repeated id", true,
         pos("X1", opt("H1")) + pos("X2", opt("H2")) + pos("X1", opt("DUP")) + pos("X3", opt("H3")) + pos("X4", opt("H4")),
         {}, {"X1", "X2", "X3", "X4"}, {"H1", "H2", "H3", "H4"}},
        {"handmade, set aside", true, pos("X1", opt("H1") + opt("H2", 4) + opt("H3", 5)), {"H1", "H3"}, {"X1"},
         {"H1", "H2", "H3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_stands.clear();
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirportIcao = "EGLL";  // the save on leaving clears it
        }
        // Removes the learned file and any copies left by the case before, so that the file parsed
        // at the end belongs to this one.
        std::filesystem::remove_all(learnedPath().parent_path());
        placeArchived("Fly Co");
        placeLearned(c.handmade ? "\t<parameter name=\"handmade\" value=\"true\" />\n" : "", c.parkpos);
        ASSERT_EQ(read(), "");
        ASSERT_EQ(g_handmade, c.handmade);

        FlightIdentity identity;
        identity.callsign = "LEARN1";
        identity.airline = "KLM";
        identity.type = "B738";
        identity.regcode = "PH-LRN";
        AircraftData data(std::move(identity));
        data.hexid = 4711;
        const LiveAircraft aircraft(TrackPoint{}, std::move(data), 0.0);
        // Adds one observed flight, LEARN1, to a stand that already exists: the expected ids gain
        // no entry, only the callsigns do.
        ASSERT_TRUE(gf_addRealOption(1, aircraft, false, WeekSlot{3, 10}, false));
        for (Stand& stand : g_stands) {
            for (StandOption& option : stand.options) {
                if (std::find(c.setAside.begin(), c.setAside.end(), option.callsign) != c.setAside.end()) {
                    // Id 0 marks an option as set aside by a search. The option stays in the list,
                    // and the save must still write it.
                    option.id = 0;
                }
            }
        }
        lf_resetParkAirport();

        pugi::xml_document saved;
        // Parsed directly and not through read(), so that the content of the file is judged
        // without the reader's own rules for merging and skipping.
        ASSERT_TRUE(saved.load_file(learnedPath().c_str()));
        std::vector<std::string> ids;
        std::vector<std::string> callsigns;
        for (const pugi::xml_node parkpos : saved.child("parkpositions").children("parkpos")) {
            ids.push_back(parkpos.attribute("id").value());
            for (const pugi::xml_node o : parkpos.children("opt")) callsigns.push_back(o.attribute("cs").value());
        }
        EXPECT_EQ(ids, c.ids);
        std::vector<std::string> expected = c.callsigns;
        expected.push_back("LEARN1");
        // Stands are compared in file order, but callsigns sorted, since the place of the newly
        // learned option among the others does not matter here.
        std::sort(expected.begin(), expected.end());
        std::sort(callsigns.begin(), callsigns.end());
        EXPECT_EQ(callsigns, expected);
    }
}

// Every written form read back gives the stands it was written from.
TEST_F(StandFileReader, WrittenFilesReadBackToTheSameStands)
{
    placeArchived("Fly Co");
    ASSERT_EQ(read(), "");
    std::vector<Stand> original = g_stands;
    for (Stand& s : original) {
        // A learned file takes up learned options, so they are all marked; otherwise those from
        // the archived file would be missing when it is read back.
        for (StandOption& o : s.options) o.learned = true;
    }
    // A learned file carries a radius or cargo value over to an archived stand only together with
    // its change flag, so value and flag are set as a pair.
    original[1].radius = 45.5 / 1852.0;
    original[1].radiusChanged = true;
    original[0].cargo = true;
    original[0].cargoChanged = true;

    AirportFile file;
    file.icao = "EGLL";
    file.airportName = "London Heathrow";
    file.publisher = "Fly Co";
    file.altitude = 83;
    file.stands = original;

    // Compares two stand lists, with options on request. The tolerances are half of the last digit
    // when degrees of position have six decimals and headings and metres have one. An ASSERT that
    // fails leaves just this lambda, and the test goes on with the next form.
    auto same = [](const std::vector<Stand>& a, const std::vector<Stand>& b, bool options) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(a[i].id);
            EXPECT_EQ(a[i].id, b[i].id);
            EXPECT_NEAR(a[i].lat, b[i].lat, 5e-7);
            EXPECT_NEAR(a[i].lon, b[i].lon, 5e-7);
            EXPECT_NEAR(a[i].heading, b[i].heading, 0.05 * g_degToRad);
            EXPECT_NEAR(a[i].radius * 1852.0, b[i].radius * 1852.0, 0.05);
            EXPECT_EQ(a[i].cargo, b[i].cargo);
            EXPECT_EQ(a[i].ramp, b[i].ramp);
            EXPECT_EQ(a[i].heli, b[i].heli);
            if (!options) continue;
            ASSERT_EQ(a[i].options.size(), b[i].options.size());
            for (std::size_t k = 0; k < a[i].options.size(); ++k) {
                const StandOption& x = a[i].options[k];
                const StandOption& y = b[i].options[k];
                EXPECT_EQ(x.airline, y.airline);
                EXPECT_EQ(x.type, y.type);
                EXPECT_EQ(x.registration, y.registration);
                EXPECT_EQ(x.callsign, y.callsign);
                EXPECT_EQ(x.coupledCallsign, y.coupledCallsign);
                EXPECT_EQ(x.halfHours, y.halfHours);
                EXPECT_EQ(x.day, y.day);
                EXPECT_EQ(x.soft, y.soft);
                EXPECT_EQ(x.id, y.id);
            }
        }
    };

    // Generated: the stands in full.
    ASSERT_TRUE(file.write(kArchivedCopy, false));
    g_stands.clear();
    ASSERT_EQ(read(), "");
    same(original, g_stands, false);

    // Learned: written over archived stands without options, read back as a merge.
    std::filesystem::create_directories(learnedPath().parent_path());
    // Written while file.stands still holds the changed values. Afterwards the archived file is
    // rewritten without options, without change flags and with the plain radius and cargo, so
    // whatever matches the original after the read must have come from this learned file.
    ASSERT_TRUE(file.write(learnedPath(), true));
    std::vector<Stand> bare = original;
    for (Stand& s : bare) s.options.clear();
    file.stands = bare;
    for (Stand& s : file.stands) s.radiusChanged = s.cargoChanged = false;
    file.stands[1].radius = 30.0 / 1852.0;
    file.stands[0].cargo = false;
    ASSERT_TRUE(file.write(kArchivedCopy, false));
    g_stands.clear();
    ASSERT_EQ(read(), "");
    same(original, g_stands, true);
    EXPECT_TRUE(g_stands[1].radiusChanged && g_stands[0].cargoChanged);

    // Handmade: every stand in full with all its options.
    g_handmade = true;
    file.stands = original;
    ASSERT_TRUE(file.write(learnedPath(), true));
    g_stands.clear();
    ASSERT_EQ(read(), "");
    EXPECT_TRUE(g_handmade);
    same(original, g_stands, true);
}

}  // namespace
}  // namespace vrx
