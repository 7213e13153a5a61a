// BGL airport decoding: header and probe, airport records of both layouts, names, helipads, parking
// spots and their checks, duplicates, elevations, positions, and files cut short or hostile.
#include <cmath>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using testing::CollectingSink;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Metres in a nautical mile. Decoded stand radii are in nautical miles, so the tests multiply by
// this to compare them with the metres put into the file.
constexpr double k_nm = 1852.0;

// Six decimals, the form in which the decoder's log messages print a position. The helipad test
// compares whole log lines, so the two formats must agree.
std::string positionText(double lat, double lon) { return fmt::format("{:.6f},{:.6f}", lat, lon); }
// Only a label here: the bytes are decoded from memory and no such file is opened. The decoder
// puts this text into its log messages, which is why the expected messages end with it.
const std::string k_path = "D:\\Scenery\\EGLL\\scenery\\AP_EGLL.bgl";

// Each test describes airports as structs, turns them into file bytes with the bgl helpers, may
// patch those bytes, and decodes them into a sink that collects the airports and links. The scan
// log from the base fixture shows what was skipped and why.
class BglDecoder : public testing::ScanFixture {
protected:
    CollectingSink decode(const std::vector<bgl::Airport>& airports, const bgl::FileOptions& options = {})
    {
        return decodeBytes(bgl::fileBytes(airports, options));
    }
    // A BglReadError passes straight through to the caller, which the tests on damaged files count
    // on. The sink is local, so airports collected before the exception are lost with it.
    CollectingSink decodeBytes(const std::string& bytes)
    {
        CollectingSink sink;
        lf_decodeBglWords(BglWords::fromBytes(bytes), k_path, sink);
        return sink;
    }
    // The one airport of a file with these spots.
    AirportFile decodeSpots(const std::vector<bgl::ParkingSpot>& spots, bgl::Layout layout = bgl::Layout::Newer)
    {
        bgl::Airport airport = egll();
        airport.parking = spots;
        airport.layout = layout;
        const CollectingSink sink = decode({airport});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one. The next line therefore has to handle the empty sink
        // itself, as front() on an empty vector is undefined.
        EXPECT_EQ(sink.airports.size(), 1u);
        return sink.airports.empty() ? AirportFile{} : sink.airports.front();
    }
    static bgl::Airport egll()
    {
        bgl::Airport airport;
        airport.icao = "EGLL";
        airport.name = "London Heathrow";
        airport.elevationMetres = 25.0;
        return airport;
    }
    // Fields not set here keep the defaults of bgl::ParkingSpot. With those a spot is valid and
    // its id is "g" plus the number, so spot(1) decodes as "g1".
    static bgl::ParkingSpot spot(int number, double lat = 51.47, double lon = -0.45)
    {
        bgl::ParkingSpot s;
        s.number = number;
        s.lat = lat;
        s.lon = lon;
        return s;
    }
    static std::vector<std::string> ids(const AirportFile& airport)
    {
        std::vector<std::string> out;
        for (const Stand& s : airport.stands) out.push_back(s.id);
        return out;
    }
};

TEST_F(BglDecoder, IdentifiersAreValidOnlyWithFourCharactersAndNoBlank)
{
    struct Case {
        std::uint32_t value;
        std::string text;
        bool valid;
    };
    // Above the low five bits the value is a number in base 38, with E as 16 and L as 23. In the
    // "E6LL" row that number is 880293: the remainders by 38 are 23, 23 and 1, and 16 is left
    // over. Adding 53 gives the characters, so 1 becomes 54, which is '6'.
    const std::vector<Case> cases = {
        {bgl::packIdent("EGLL"), "EGLL", true},
        {bgl::packIdent("K2A0"), "K2A0", true},
        {bgl::packIdent("Z9Z9"), "Z9Z9", true},
        {bgl::packIdent("EGL"), "EGL", false},       // three letters
        {bgl::packIdent("EGLLX"), "EGLLX", false},   // five
        {bgl::packIdent("EG L"), "EG L", false},     // a blank digit
        {37u << 5, "", false},                       // v <= 37 from the start: empty
        {(37u << 5) | 31u, "", false},               // the low five bits are not part of it
        {((((16u * 38 + 1) * 38 + 23) * 38 + 23) << 5), "E6LL", true},  // digit 1 becomes '6'
        {0xFFFFFFFFu, "", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so a decoder that forgets to set the flag
        // fails the check.
        bool valid = !c.valid;
        const std::string text = lf_decodeIdentifierOrRegionCode(c.value, valid);
        // For the all-ones value only the invalid flag is required; the text that comes with it is
        // left open.
        if (c.value != 0xFFFFFFFFu) {
            EXPECT_EQ(text, c.text) << c.value;
        }
        EXPECT_EQ(valid, c.valid) << c.value;
    }
}

TEST_F(BglDecoder, AnAirportWithAnInvalidCodeIsSkippedSilently)
{
    bgl::Airport bad = egll();
    bad.icao = "EGL";
    bgl::Airport blank = egll();
    blank.icao = "EG L";
    bgl::Airport good = egll();
    good.icao = "EGKK";
    // Only this airport reaches the sink, and it brings exactly one link with it. The two skipped
    // ones must leave neither an airport, a link nor a log line.
    good.parking = {spot(1)};
    const CollectingSink sink = decode({bad, blank, good});
    ASSERT_EQ(sink.airports.size(), 1u);
    EXPECT_EQ(sink.airports[0].icao, "EGKK");
    EXPECT_EQ(sink.links.size(), 1u);
    EXPECT_THAT(scanLog(), IsEmpty());
}

TEST_F(BglDecoder, ProbeNeedsAHeaderASectionTableBeforeTheEndAndAnAirportSection)
{
    const std::string good = bgl::fileBytes({egll()});
    std::string noSections = good;
    // Byte 20 is the low byte of the section count, so the single section of this file becomes
    // none.
    noSections[20] = 0;
    // The header takes 56 bytes and each section entry 20, so the table of one section ends at
    // byte 76. A file of 76 bytes is refused while 77 are enough: the probe needs a byte after the
    // table but does not look at the section's data.
    std::string tableToEnd = good.substr(0, 56 + 20);  // the table ends where the file does
    std::string otherSections = bgl::fileBytes({egll()}, {{0x22, 0x2B}});
    // The type is the first field of each entry, at bytes 56, 76 and 96. The three types become
    // 0x20, 0x21 and 0x22, which also overwrites the airport type 3 of the last entry.
    for (std::size_t i = 0; i < 3; ++i) otherSections[56 + 20 * i] = static_cast<char>(0x20 + i);  // no type 3
    struct Case {
        std::string name;
        std::string bytes;
        bool airport;
    };
    const std::vector<Case> cases = {
        {"valid", good, true},
        {"airport section third of three", bgl::fileBytes({egll()}, {{0x22, 0x2B}}), true},
        {"empty", "", false},
        {"14 bytes", good.substr(0, 14), false},
        {"15 bytes", good.substr(0, 15), false},  // shorter than the header: no airport file
        {"55 bytes", good.substr(0, 55), false},
        {"the header alone", good.substr(0, 56), false},
        {"no sections", noSections, false},
        {"table up to the end", tableToEnd, false},
        {"table and one byte", good.substr(0, 56 + 20 + 1), true},
        {"no airport section", otherSections, false},
    };
    for (const Case& c : cases) {
        // The probe takes a path and not bytes, so each case is written to a file of its own.
        const fs::path path = root() / (c.name + ".bgl");
        testing::writeText(path, c.bytes);
        EXPECT_EQ(lf_hasAirportSection(path), c.airport) << c.name;
    }
    // A file that cannot be opened counts as having no airports; the probe must not throw for it.
    EXPECT_FALSE(lf_hasAirportSection(root() / "missing.bgl"));
}

TEST_F(BglDecoder, HeaderAndSectionCasesDecideWhatIsDecoded)
{
    bgl::Airport airport = egll();
    airport.parking = {spot(1)};
    const std::string good = bgl::fileBytes({airport});
    std::string otherHeaderSize = good;
    // The decoder accepts only the expected value at byte 4. Any other start gives an empty result
    // and no exception, unlike a file that is too short to read.
    otherHeaderSize[4] = 0x3C;
    EXPECT_EQ(decodeBytes(good).airports.size(), 1u);
    EXPECT_THAT(decodeBytes(otherHeaderSize).airports, IsEmpty());
    EXPECT_THAT(decodeBytes(good.substr(0, 56)).airports, IsEmpty());  // 14 words: nothing
    EXPECT_THROW(decodeBytes(good.substr(0, 4)), BglReadError);        // fewer than 2 words
    // Bytes are grouped into words of four and the last word is padded. Five bytes therefore make
    // two words, enough for the first check, which ends quietly; four bytes make one word and
    // throw.
    EXPECT_THAT(decodeBytes(good.substr(0, 5)).airports, IsEmpty());
    // 20-byte subsection headers are not decoded; other sections and records are passed over.
    EXPECT_THAT(decode({airport}, {.leadingSectionTypes = {}, .airportSizeFlag = 0x10001, .leadingUnknownRecord = false}).airports, IsEmpty());
    // The airport section is now the third, and its record list starts with a record of another
    // kind. Finding the airport proves that both are stepped over by their sizes.
    EXPECT_EQ(decode({airport}, {.leadingSectionTypes = {0x22, 0x2B}, .airportSizeFlag = 1, .leadingUnknownRecord = true}).airports.size(), 1u);
}

// Both limits are excluded: 1.0 and 200.0 are dropped, 1.1 and 199.9 are kept. NaN fails every
// comparison, so it must end up on the skipping side. Of eight spots five are skipped, each with a
// log line.
TEST_F(BglDecoder, SpotRadiusMustLieStrictlyBetweenOneAndTwoHundredMetres)
{
    const std::vector<std::pair<float, bool>> cases = {
        {1.0f, false}, {1.1f, true}, {30.0f, true}, {199.9f, true}, {200.0f, false}, {0.0f, false}, {-5.0f, false},
        {std::nanf(""), false}};
    std::vector<bgl::ParkingSpot> spots;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The number is the case index plus one, so the surviving ids name the cases: g2, g3 and
        // g4 are 1.1, 30 and 199.9 metres.
        bgl::ParkingSpot s = spot(static_cast<int>(i) + 1);
        s.radiusMetres = cases[i].first;
        spots.push_back(s);
    }
    const AirportFile airport = decodeSpots(spots);
    EXPECT_THAT(ids(airport), ElementsAre("g2", "g3", "g4"));
    // The file stores the radius as a float and it is converted to nautical miles and back, so the
    // comparison needs a tolerance.
    EXPECT_NEAR(airport.stands[0].radius * k_nm, 1.1, 1e-5);
    EXPECT_NEAR(airport.stands[2].radius * k_nm, 199.9, 1e-4);
    EXPECT_TRUE(scanLogHas("skipped position with radius 1.0 meters, in " + k_path));
    EXPECT_TRUE(scanLogHas("skipped position with radius 200.0 meters, in " + k_path));
    EXPECT_TRUE(scanLogHas("skipped position with radius -5.0 meters, in " + k_path));
    EXPECT_EQ(scanLogCount("skipped position with radius"), 5);
}

// Types 1 to 11 give stands, while 0 and 12 to 15 are dropped. Type 5 is the only cargo stand and
// is a ramp as well; types 8 to 11 are kept but are neither.
TEST_F(BglDecoder, SpotTypesGiveRampsCargoOrNothing)
{
    std::vector<bgl::ParkingSpot> spots;
    for (int type = 0; type <= 15; ++type) {
        // Adding 100 to the type keeps the ids unique, so no relettering happens and each id still
        // tells its type. Type 1 is the first one kept, hence the index type - 1 below.
        bgl::ParkingSpot s = spot(type + 100);
        s.type = type;
        spots.push_back(s);
    }
    const AirportFile airport = decodeSpots(spots);
    ASSERT_EQ(airport.stands.size(), 11u);
    for (int type = 1; type <= 11; ++type) {
        const Stand& s = airport.stands[static_cast<std::size_t>(type - 1)];
        EXPECT_EQ(s.id, "g" + std::to_string(type + 100));
        EXPECT_EQ(s.cargo, type == 5) << type;
        EXPECT_EQ(s.ramp, type <= 7) << type;
        EXPECT_FALSE(s.heli);
    }
    EXPECT_THAT(scanLog(), IsEmpty());  // skipped without a message
}

TEST_F(BglDecoder, NameCodesGiveTheTextBeforeTheNumber)
{
    // From code 12 on the text is the single character code + 53: 12 gives 65, 'A', and 37 gives
    // 90, 'Z'. The codes after 37 simply run on through the character table, so 38 gives '['.
    const std::map<int, std::string> expected = {
        {0, ""},    {1, "r"},   {2, "p"},  {3, "np"}, {4, "ep"}, {5, "sep"}, {6, "sp"},
        {7, "swp"}, {8, "wp"},  {9, "nwp"}, {10, "g"}, {11, ""},  {12, "A"},  {37, "Z"},
        {38, "["},  {44, "a"},  {63, "t"}};
    for (const auto& [code, text] : expected) EXPECT_EQ(lf_parkingNameText(static_cast<std::uint8_t>(code)), text) << code;
    // The result is a string of one zero character, which is not equal to an empty string: 203 +
    // 53 is 256 and wraps to 0.
    EXPECT_EQ(lf_parkingNameText(203), std::string(1, '\0'));  // code + 53 modulo 256

    std::vector<bgl::ParkingSpot> spots;
    for (const int code : {0, 9, 10, 11, 12, 37}) {
        // Codes 0 and 11 both give an empty text. With the number 5 both spots would get the id
        // "5" and one would be relettered, so code 11 takes another number.
        bgl::ParkingSpot s = spot(code == 11 ? 4095 : 5);
        s.nameCode = code;
        s.lat += code * 0.001;
        spots.push_back(s);
    }
    EXPECT_THAT(ids(decodeSpots(spots)), ElementsAre("5", "nwp5", "g5", "4095", "A5", "Z5"));
}

TEST_F(BglDecoder, RepeatedIdsAreReletteredByRadiusLargestFirst)
{
    const auto withRadius = [](int number, float radius, double lat) {
        bgl::ParkingSpot s = spot(number, lat);
        s.radiusMetres = radius;
        return s;
    };
    {
        // The letters go by radius, but the stands stay in file order: the 15 m spot is still
        // first and gets the letter, while the 30 m spot behind it keeps the plain id.
        const AirportFile two = decodeSpots({withRadius(12, 15, 51.1), withRadius(12, 30, 51.2)});
        ASSERT_EQ(two.stands.size(), 2u);
        EXPECT_EQ(two.stands[0].id, "g12a");  // 15 m
        EXPECT_EQ(two.stands[1].id, "g12");   // 30 m
    }
    {
        const AirportFile three =
            decodeSpots({withRadius(12, 15, 51.1), withRadius(12, 30, 51.2), withRadius(7, 20, 51.3), withRadius(12, 40, 51.4)});
        // Looked up by id, so the check does not depend on the order of the stands. Of the three
        // spots numbered 12, 40 m stays g12, 30 m becomes g12a and 15 m becomes g12b; g7 has no
        // twin and is left alone.
        std::map<std::string, double> radiusOf;
        for (const Stand& s : three.stands) radiusOf[s.id] = s.radius * k_nm;
        EXPECT_NEAR(radiusOf.at("g12"), 40, 1e-4);
        EXPECT_NEAR(radiusOf.at("g12a"), 30, 1e-4);
        EXPECT_NEAR(radiusOf.at("g12b"), 15, 1e-4);
        EXPECT_NEAR(radiusOf.at("g7"), 20, 1e-4);
        // The mark for a renamed duplicate must not be set on the finished stands.
        for (const Stand& s : three.stands) EXPECT_FALSE(s.renamedDuplicate);
    }
    {
        std::vector<bgl::ParkingSpot> eight;
        // Radii run from 10 to 17 m. An id may occur seven times, plain and with the letters a to
        // f. The limit is applied in file order before the sorting by radius, so the last spot is
        // lost although it is the largest.
        for (int i = 0; i < 8; ++i) eight.push_back(withRadius(3, 10.0f + i, 51.0 + i * 0.01));
        const AirportFile airport = decodeSpots(eight);
        EXPECT_THAT(ids(airport), ::testing::UnorderedElementsAre("g3", "g3a", "g3b", "g3c", "g3d", "g3e", "g3f"));
        // The eighth (17 m) is skipped; the largest of the rest (16 m) keeps the plain id.
        for (const Stand& s : airport.stands) {
            if (s.id == "g3") {
                EXPECT_NEAR(s.radius * k_nm, 16, 1e-4);
            } else if (s.id == "g3f") {
                EXPECT_NEAR(s.radius * k_nm, 10, 1e-4);
            }
        }
        EXPECT_THAT(scanLog(), ElementsAre("===> Warning more then 6 the same ids g3, in " + k_path));
    }
}

TEST_F(BglDecoder, BothLayoutsWithTheirSpotStrides)
{
    for (const bgl::Layout layout : {bgl::Layout::Older, bgl::Layout::Newer}) {
        std::vector<bgl::ParkingSpot> spots;
        for (int i = 0; i < 5; ++i) {
            bgl::ParkingSpot s = spot(i + 1, 51.0 + i * 0.01, -0.4 - i * 0.01);
            // The varying number of codes makes the spots differ in length. A wrong stride for
            // either layout would misread the position and heading of the spots that follow.
            s.airlineCodes = i % 3 == 0 ? 0 : i;  // 0, 1, 2, 0, 4 codes after the spot
            s.headingDegrees = 10.0f * static_cast<float>(i + 1);
            spots.push_back(s);
        }
        bgl::Airport airport = egll();
        airport.layout = layout;
        airport.parking = spots;
        airport.helipads = {{51.5, -0.5, 30.0f, 45.0f}};
        // The second record is the one checked below, as it is only found when the first was
        // stepped over by its exact size. Both are delivered although they have the same code:
        // only a record list reached again is left out, not an airport that repeats.
        const CollectingSink sink = decode({airport, airport});  // two records in a row
        ASSERT_EQ(sink.airports.size(), 2u);
        const AirportFile& decoded = sink.airports[1];
        EXPECT_EQ(decoded.airportName, "London Heathrow");
        EXPECT_THAT(ids(decoded), ElementsAre("helipad1", "g1", "g2", "g3", "g4", "g5"));
        for (int i = 0; i < 5; ++i) {
            // Index 0 is the helipad, so spot i is at i + 1. Headings are given in degrees and
            // come back in radians: 10 degrees is about 0.1745.
            const Stand& s = decoded.stands[static_cast<std::size_t>(i) + 1];
            EXPECT_NEAR(s.lat, 51.0 + i * 0.01, 1e-6);
            EXPECT_NEAR(s.heading, (10.0 * (i + 1)) * g_degToRad, 1e-6);
        }
    }
}

TEST_F(BglDecoder, AParkingListEndsTheAirportsSubrecords)
{
    bgl::Airport airport = egll();
    airport.parking = {spot(1)};
    airport.helipads = {{51.5, -0.5, 30.0f, 45.0f}};
    airport.extraParkingLists = {{spot(2)}};
    airport.parkingFirst = true;
    // The helipad and the second list follow the first parking list here and are not read. With
    // parkingFirst off the helipad comes before the list and is found, but the second list stays
    // unread.
    EXPECT_THAT(ids(decode({airport}).airports.at(0)), ElementsAre("g1"));
    airport.parkingFirst = false;
    EXPECT_THAT(ids(decode({airport}).airports.at(0)), ElementsAre("helipad1", "g1"));
}

TEST_F(BglDecoder, NamesAreCutAt45BytesAndContradictingNamesEmptyIt)
{
    const std::string fifty(50, 'N');
    struct Case {
        std::string first;
        std::vector<std::string> more;
        std::string expected;
    };
    // A repeated equal name changes nothing, and a different one empties the name. An empty name
    // is filled by the next one, which is why "Gatwick", "London Gatwick", "Crawley" ends as
    // "Crawley".
    const std::vector<Case> cases = {
        {fifty, {}, std::string(45, 'N')},
        {"Gatwick", {"Gatwick"}, "Gatwick"},
        {"Gatwick", {"London Gatwick"}, ""},
        {"Gatwick", {"London Gatwick", "Crawley"}, "Crawley"},
        {"", {}, ""},
        {"A", {}, "A"},
    };
    for (const Case& c : cases) {
        bgl::Airport airport = egll();
        airport.name = c.first;
        airport.extraNames = c.more;
        EXPECT_EQ(decode({airport}).airports.at(0).airportName, c.expected) << c.first;
    }
    // 8-bit Windows text becomes UTF-8.
    bgl::Airport zurich = egll();
    // The bytes are Windows-1252: FC is a u with umlaut and 80 the euro sign. 81 has no character
    // there and becomes U+FFFD, the replacement character. The length 10 is the count of raw
    // bytes.
    zurich.rawName = std::string("Z\xFCrich \x80 \x81", 10);
    EXPECT_EQ(decode({zurich}).airports.at(0).airportName, "Z\xC3\xBCrich \xE2\x82\xAC \xEF\xBF\xBD");
}

TEST_F(BglDecoder, ANameShorterThanItsHeaderIsEmpty)
{
    bgl::Airport airport = egll();
    airport.name.clear();
    airport.parking = {spot(1)};
    std::string bytes = bgl::fileBytes({airport});
    // 60 bytes before the first subrecord, 8 for the emptied name and 40 for a list of one spot.
    // The airport's record is the last thing in the file, so its start is found by counting back
    // from the end.
    const std::size_t recordSize = 60 + 8 + 40;
    const std::size_t record = bytes.size() - recordSize;
    // A NAME of size 4 (its length would be -2), then an empty subrecord of id 0 whose first bytes
    // complete the NAME's size field, then the parking list.
    const std::size_t at = record + 60;
    // A subrecord has a two-byte id and a four-byte size, so a name is its size minus 6 bytes
    // long. The length 12 must be passed because the literal contains zero bytes, where a plain C
    // string would end.
    bytes.insert(at, std::string("\x19\x00\x04\x00" "\x00\x00\x08\x00\x00\x00\x00\x00", 12));
    const std::uint32_t size = recordSize + 12;
    // The record's own size is a little-endian value at offset 2. It has to grow with the
    // insertion, from 108 to 120, so that the record still covers its whole parking list.
    for (int i = 0; i < 4; ++i) bytes[record + 2 + i] = static_cast<char>(size >> (8 * i));
    const CollectingSink sink = decodeBytes(bytes);
    ASSERT_EQ(sink.airports.size(), 1u);
    EXPECT_EQ(sink.airports[0].airportName, "");
    EXPECT_THAT(ids(sink.airports[0]), ElementsAre("g1"));
    EXPECT_EQ(lf_decodeAirportNAME(BglWords::fromBytes(bytes), at), "");
    // A NAME whose bytes run past the file gives what was read.
    EXPECT_EQ(lf_decodeAirportNAME(BglWords::fromBytes(std::string("\x19\x00\x30\x00\x00\x00" "Abc", 9)), 0), "Abc");
    // The size 0x30 promises 42 bytes of name and only three exist. The name decoder keeps those
    // three and logs the failure instead of letting BglReadError end the whole file.
    EXPECT_TRUE(logHas("lf_decodeAirportNAMEEXCEPTION"));
}

TEST_F(BglDecoder, ElevationIsRoundedToFeetWithinItsBounds)
{
    // The limits of -20 and 10000 feet apply to the rounded value and are included. -3000 mm is
    // -9.84 ft and gives -10; -6400 mm rounds to -21 and 3048200 mm to 10001, so both become 0.
    // The smallest 32-bit value must give 0 too.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
        {-3000, -10}, {3100000, 0}, {0, 0}, {25000, 82}, {-6096, -20}, {-6400, 0}, {3048000, 10000}, {3048200, 0},
        {std::numeric_limits<std::int32_t>::min(), 0}};
    for (const auto& [mm, feet] : cases) {
        bgl::Airport airport = egll();
        // Takes precedence over the 25 metres that egll() sets.
        airport.elevationMillimetres = mm;
        EXPECT_EQ(decode({airport}).airports.at(0).altitude, feet) << mm;
    }
}

TEST_F(BglDecoder, PositionsComeBackToAMillionthOfADegree)
{
    const std::vector<std::pair<double, double>> positions = {
        {51.470022, -0.454295}, {-33.946111, 151.177222}, {89.999, 179.999}, {-89.999, -179.999}, {0.5, 0.5},
        {40.639751, -73.778925}};
    bgl::Airport airport = egll();
    int n = 1;
    for (const auto& [lat, lon] : positions) {
        airport.parking.push_back(spot(n++, lat, lon));
        airport.helipads.push_back({lat, lon, 10.0f, 90.0f});
    }
    const AirportFile decoded = decode({airport}).airports.at(0);
    // Each position is used for a spot and a helipad, and both survive: a spot is not a duplicate
    // of a helipad. The helipads come first, so the spot for position i is at positions.size() +
    // i. A millionth of a degree is about 11 cm of latitude.
    ASSERT_EQ(decoded.stands.size(), 2 * positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (const Stand* s : {&decoded.stands[i], &decoded.stands[positions.size() + i]}) {
            EXPECT_NEAR(s->lat, positions[i].first, 1e-6);
            EXPECT_NEAR(s->lon, positions[i].second, 1e-6);
        }
    }
}

TEST_F(BglDecoder, HelipadsAreNumberedSkippingImpossibleAndRepeatedOnes)
{
    bgl::Airport airport = egll();
    // The fields are latitude, longitude, width in metres and heading in degrees. The third pad
    // differs from the first in width and heading but is still a repeat, because only the position
    // counts. Numbers go to accepted pads alone, so the fourth becomes helipad2.
    airport.helipads = {
        {51.1, -0.1, 30.0f, 0.0f},   // heading 0 becomes 2 pi
        {0.0005, 0.01, 30.0f, 10.0f},  // the zero box
        {51.1, -0.1, 20.0f, 10.0f},  // the same position again
        {51.2, -0.2, 24.0f, 270.0f},
    };
    airport.parking = {spot(1, 0.0005, 0.01), spot(2, 51.3, -0.3)};
    airport.parking[1].headingDegrees = 0.0f;
    const AirportFile decoded = decode({airport}).airports.at(0);
    EXPECT_THAT(ids(decoded), ElementsAre("helipad1", "helipad2", "g2"));
    EXPECT_DOUBLE_EQ(decoded.stands[0].heading, g_twoPi);
    EXPECT_NEAR(decoded.stands[0].radius * k_nm, 15.0, 1e-9);  // half the width
    EXPECT_TRUE(decoded.stands[0].heli);
    EXPECT_FALSE(decoded.stands[0].ramp);
    EXPECT_FALSE(decoded.stands[0].cargo);
    EXPECT_NEAR(decoded.stands[1].heading, 270.0 * g_degToRad, 1e-9);
    EXPECT_DOUBLE_EQ(decoded.stands[2].heading, g_twoPi);
    // The log shows the position as it comes out of the file's packed form, not the literal 0.0005
    // and 0.01. Packing and unpacking here gives the same rounding.
    const std::string zero = positionText(decoded.stands.empty() ? 0 : gf_bglLatitude(bgl::packLatitude(0.0005)),
                                             gf_bglLongitude(bgl::packLongitude(0.01)));
    EXPECT_THAT(scanLog(), ElementsAre("lat/lon helipad incorrect (skipped): " + zero,
                                       "double helipad London Heathrow (skipped) " + positionText(decoded.stands[0].lat, decoded.stands[0].lon),
                                       "lat/lon: " + zero + ", incorrect (skipped) "));
}

TEST_F(BglDecoder, ImpossiblePositionsTable)
{
    // Positions just north and east of 0,0 are refused: latitude from 0 to below 0.001 together
    // with a small longitude, where 0.05 is still inside and 0.06 is not. A slightly negative
    // latitude is outside this box. The limits of 90 and 180 degrees are allowed, and NaN is
    // refused.
    const std::vector<std::tuple<double, double, bool>> cases = {
        {0.0, 0.0, false},    {0.0009, 0.05, false}, {0.0005, 0.06, true}, {-0.0001, 0.01, true},
        {0.001, 0.01, true},  {90.0, 0.0, true},     {-90.0, 180.0, true}, {90.5, 0.0, false},
        {0.0, -180.5, false}, {std::nan(""), 0.0, false}};
    for (const auto& [lat, lon, possible] : cases) EXPECT_EQ(gf_isPossibleBglPosition(lat, lon), possible) << lat << "," << lon;
}

TEST_F(BglDecoder, EveryPrefixOfAFileDecodesWithinItsBytes)
{
    bgl::Airport airport = egll();
    airport.helipads = {{51.5, -0.5, 30.0f, 45.0f}, {51.6, -0.6, 30.0f, 45.0f}};
    for (int i = 0; i < 6; ++i) airport.parking.push_back(spot(i + 1, 51.0 + i * 0.01));
    // Two airline codes lengthen the third spot, so cuts also fall inside a spot of another
    // length.
    airport.parking[2].airlineCodes = 2;
    bgl::Airport older = airport;
    older.icao = "EGKK";
    older.layout = bgl::Layout::Older;
    const std::string bytes = bgl::fileBytes({airport, older}, {.leadingSectionTypes = {0x22}, .airportSizeFlag = 1, .leadingUnknownRecord = false});
    int failed = 0;
    // One more than any length tried, so a file that never decodes whole cannot pass the last
    // check.
    std::size_t firstWhole = bytes.size() + 1;
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        // A cut file may throw BglReadError or deliver less; both are accepted. Any other
        // exception leaves the loop and fails the test. Whole means two airports with two helipads
        // and six spots each.
        try {
            const CollectingSink sink = decodeBytes(bytes.substr(0, n));
            const bool whole = sink.airports.size() == 2 && sink.airports[0].stands.size() == 8
                && sink.airports[1].stands.size() == 8;
            if (whole) firstWhole = std::min(firstWhole, n);
        } catch (const BglReadError&) {
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);
    // Only the whole file decodes whole (the bytes of its last word read as padding when cut).
    EXPECT_EQ(firstWhole, bytes.size() - 3);
}

TEST_F(BglDecoder, HostileOffsetsAndSizesNeverReadOutsideTheFile)
{
    bgl::Airport airport = egll();
    airport.parking = {spot(1)};
    const std::string good = bgl::fileBytes({airport});
    // Returns a changed copy with one little-endian 32-bit value replaced, so the cases do not
    // affect each other.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // With a single section its subsection header starts at byte 76, and after its 16 bytes the
    // airport record starts at 92.
    const std::size_t subsection = 56 + 20;
    const std::size_t record = subsection + 16;
    // Offsets beyond the file fail the decoding.
    EXPECT_THROW(decodeBytes(patched(56 + 12, 0xFFFFFFF0u)), BglReadError);     // subsection header
    EXPECT_THROW(decodeBytes(patched(subsection + 8, 0xFFFFFFFCu)), BglReadError);  // data offset
    EXPECT_THROW(decodeBytes(patched(20, 0xFFFFFFFFu)), BglReadError);          // section count
    // "London Heathrow" has 15 characters; with 6 header bytes that is 21, padded to 24. The
    // parking list follows, with its spot count at offset 6. A count of 65535 runs far past the
    // end of the file.
    EXPECT_THROW(decodeBytes(patched(record + 60 + 24 + 6, 0xFFFFu)), BglReadError);  // spot count
    // A record size past the file: the subrecord walk runs out of the file (no parking list ends it).
    bgl::Airport pads = egll();
    // A helipad and no parking spots, since a parking list would end the walk before it could
    // reach the end of the file.
    pads.helipads = {{51.5, -0.5, 30.0f, 45.0f}};
    std::string padsOnly = bgl::fileBytes({pads});
    for (int i = 0; i < 4; ++i) padsOnly[record + 2 + i] = static_cast<char>(0x7FFFFFF0u >> (8 * i));
    EXPECT_THROW(decodeBytes(padsOnly), BglReadError);
    // A record size of 0 or below: the airport has no subrecords and the walk ends.
    for (const std::uint32_t size : {0u, 4u, 0x80000000u, 0xFFFFFFFCu}) {
        const CollectingSink sink = decodeBytes(patched(record + 2, size));
        ASSERT_EQ(sink.airports.size(), 1u) << size;
        EXPECT_THAT(sink.airports[0].stands, IsEmpty()) << size;
    }
    // A subrecord size below 4 ends the subrecord walk.
    const CollectingSink small = decodeBytes(patched(record + 60 + 2, 3));
    ASSERT_EQ(small.airports.size(), 1u);
    EXPECT_THAT(small.airports[0].stands, IsEmpty());
}

// Many section entries that lead to one record list: the list is walked once, its airports
// decoded once, whether the entries share the subsection or point into the list further on.
TEST_F(BglDecoder, ARecordListThatManyEntriesLeadToIsWalkedOnce)
{
    bgl::Airport first = egll();
    first.parking = {spot(1), spot(2, 51.471)};
    bgl::Airport second = egll();
    second.icao = "EGKK";
    second.parking = {spot(3)};
    constexpr std::size_t leading = 60;
    bgl::FileOptions options;
    options.leadingSectionTypes.assign(leading, 7);
    std::string bytes = bgl::fileBytes({first, second}, options);
    const auto u32At = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return v;
    };
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    const std::size_t airportEntry = 56 + 20 * leading;
    // Confirms the computed place of the airport entry before its fields are used for patching: 56
    // + 20 * 60 is 1256.
    ASSERT_EQ(u32At(airportEntry), 3u);
    const std::uint32_t subsection = u32At(airportEntry + 12);
    const std::uint32_t records = u32At(subsection + 8);
    // The second record lies behind the first by the first one's size, cut down to whole four-byte
    // words.
    const std::uint32_t secondRecord = records + u32At(records + 2) / 4 * 4;
    // Every leading entry becomes an airport section: the even ones share the airport subsection,
    // the odd ones get their own subsection pointing at the second airport's record.
    for (std::size_t i = 0; i < leading; ++i) {
        const std::size_t entry = 56 + 20 * i;
        put(entry, 3);
        // The size flag is copied as well, because subsections whose flag stands for 20-byte
        // headers are not decoded and the entry would test nothing.
        put(entry + 4, u32At(airportEntry + 4));
        if (i % 2 == 0) {
            put(entry + 12, subsection);
        } else {
            put(u32At(entry + 12) + 8, secondRecord);
        }
    }
    // Without the check for lists already walked, 31 entries would deliver both airports and 30
    // the second one alone, 92 in all. Entry 0 comes first and walks the full list, which fixes
    // the order EGLL, EGKK.
    const CollectingSink sink = decodeBytes(bytes);
    std::vector<std::string> icaos;
    for (const AirportFile& airport : sink.airports) icaos.push_back(airport.icao);
    EXPECT_THAT(icaos, ElementsAre("EGLL", "EGKK"));
    EXPECT_EQ(sink.links.size(), 2u);
    ASSERT_EQ(sink.airports.size(), 2u);
    EXPECT_EQ(sink.airports[0].stands.size(), 2u);
}

// The work of one file is bounded by its size: a well-formed file of many airports, spots,
// helipads and other records stays within the bound, and decoding the same bytes again and again
// (as overlapping crafted records would make the decoder do) ends with BglReadError.
TEST_F(BglDecoder, DecodingWorkIsBoundedByTheFileSize)
{
    std::vector<bgl::Airport> airports;
    for (int a = 0; a < 12; ++a) {
        bgl::Airport airport = egll();
        airport.icao = fmt::format("EG{:02}", a);
        // Padding, helipads and many spots make the file large in different ways. A bound that is
        // too tight would throw here, or lose stands from the last airport: 300 spots and 2
        // helipads make 302.
        airport.otherSubrecordBytes = 4096;
        airport.helipads = {{51.5, -0.5, 30.0f, 45.0f}, {51.6, -0.5, 30.0f, 45.0f}};
        for (int k = 1; k <= 300; ++k) airport.parking.push_back(spot(k, 51.47 + k * 1e-4));
        airports.push_back(airport);
    }
    bgl::FileOptions options;
    options.leadingSectionTypes = {7, 8};
    options.otherSectionBytes = 20000;
    const std::string bytes = bgl::fileBytes(airports, options);
    const CollectingSink sink = decodeBytes(bytes);
    ASSERT_EQ(sink.airports.size(), 12u);
    EXPECT_EQ(sink.airports[11].stands.size(), 302u);

    const BglWords words = BglWords::fromBytes(bgl::fileBytes({airports[0]}));
    const std::uint64_t record = 56 + 20 + 16;
    // Makes sure that the computed offset, 56 + 20 + 16, really is the start of an airport record,
    // since the decoder is called on it directly below.
    ASSERT_EQ(words.u16(record), BGL_AIRPORT_NEW);
    const std::uint64_t size = words.u32(record + 2);
    // One budget for all the calls. It is sized from the file and used up by each pass over the
    // record, so the repeated passes must exhaust it.
    BglWorkBudget budget(words);
    CollectingSink repeated;
    int decoded = 0;
    EXPECT_THROW(
        {
            for (; decoded < 1000; ++decoded) {
                lf_decodeAirport(record, words, true, size, "EGLL", k_path, repeated, &budget);
            }
        },
        BglReadError);
    // The counter rises only after a call has finished, so it holds the number of complete passes.
    // At least one must fit, or ordinary files would fail; the 1000 in the loop only ends the test
    // if no bound applies.
    EXPECT_GE(decoded, 1);
    EXPECT_LE(decoded, 3) << "the bound is about twice the file's words";
}

TEST_F(BglDecoder, TheTaskReadsItsFileAndCountsItselfOnce)
{
    // Set by hand, as if two tasks had been started. The task lowers the count but does not raise
    // it, so each call must take off exactly one, whether it returns or throws.
    g_runningTasks = 2;
    lf_toParkingPositions(root() / "missing.bgl", root());  // no file: no message
    EXPECT_EQ(g_runningTasks, 1);
    EXPECT_FALSE(logContains("Exception"));

    bgl::Airport airport = egll();
    airport.parking = {spot(1)};
    const std::string bytes = bgl::fileBytes({airport});
    const fs::path cut = root() / "cut.bgl";
    // The missing 20 bytes belong to the only spot, so reading it runs out of the file.
    testing::writeText(cut, bytes.substr(0, bytes.size() - 20));
    EXPECT_THROW(lf_toParkingPositions(cut, root()), BglReadError);
    EXPECT_EQ(g_runningTasks, 0);
    // The exception is logged with the file's path and then still reaches the caller, and the
    // count was lowered on that way too.
    EXPECT_TRUE(logHas("===> Exception in lf_toParkingPositions: " + cut.string()));
}

}  // namespace
}  // namespace vrx
