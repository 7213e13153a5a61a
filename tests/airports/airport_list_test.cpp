/*
 * Checks how airports_p3d.xml becomes g_airports and how that list is then searched. The
 * AirportList tests write small lists to the working folder, load them with gf_readAirports and
 * look at the order, the parsed numbers, the error texts and the state left after a failure. The
 * ClosestAirport tests skip the XML and fill g_airports directly, because the order of the entries
 * decides which airport becomes the neighbour whose stand file is compared. The last test opens
 * the shipped list with pugixml alone, without the fixture or the reader.
 */
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "airports/airports_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using testing::kMeta;
using testing::logEntries;
using testing::logHas;
using testing::writeText;

const fs::path kList = fs::path("input") / "airports_p3d.xml";

// The altitude is passed as text so that a test can also write one that is not a number or is out
// of range.
std::string airportXml(const std::string& code, const std::string& iata, double lat, double lon, const std::string& alt)
{
    return fmt::format("\t<airport code=\"{}\" iata=\"{}\" lat=\"{:.9f}\" lon=\"{:.9f}\" alt=\"{}\" />\n", code, iata,
                       lat, lon, alt);
}

// The argument goes between the root tags unchanged, so elements other than airports can be mixed
// in.
void writeList(const std::string& airports) { writeText(kList, "<?xml version=\"1.0\"?>\n<airports>\n" + airports + "</airports>\n"); }

// A position due north of the point at exactly the distance (NM) as gf_distanceNm measures it.
double latitudeAt(double lat, double lon, double nm)
{
    // The bracket starts at the point itself, where the distance is 0, and ends at twice the
    // expected span, as one NM is about one minute of latitude: 5 NM gives 10/60 = 0.167 degrees.
    double low = lat;
    double high = lat + 2 * nm / 60.0;
    // Far more halvings than a double can resolve: after about 45 to 50 of them low and high are
    // neighbouring values, and further rounds change nothing.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (gf_distanceNm(LatLon{lat, lon}, LatLon{mid, lon}) <= nm ? low : high) = mid;
    }
    // The lower end is returned because its measured distance is at most nm, while the next double
    // to the north is already beyond it; the test of the 5 NM bound relies on this.
    return low;
}

class AirportList : public testing::AirportsTest {};

TEST_F(AirportList, LabelsGiveTheCodeAndTheIataCodeWhenThereIsOne)
{
    EXPECT_EQ((Airport{"EHAM", "AMS", 0, 0, 0}).label(), "EHAM (AMS)");
    EXPECT_EQ((Airport{"EHAM", "", 0, 0, 0}).label(), "EHAM");
    EXPECT_EQ((Airport{"", "AMS", 0, 0, 0}).label(), "? (AMS)");
    EXPECT_EQ((Airport{"", "", 0, 0, 0}).label(), "?");
}

TEST_F(AirportList, ReadOncePerProcessSortedByCode)
{
    // Written out of order to show the sorting: the airport without a code comes first, then EGLL,
    // then EHAM. The runway element is not counted. The number " 1.5x" is read as 1.5, since
    // leading blanks and trailing text are accepted.
    writeList(airportXml("EHAM", "AMS", 52.308601, 4.76389, "-11") + airportXml("EGLL", "LHR", 51.470748, -0.459909, "83") +
              "\t<runway code=\"XXXX\" />\n" + "\t<airport lat=\" 1.5x\" lon=\"+2\" alt=\"12.3\" />\n");
    EXPECT_TRUE(gf_readAirports());
    ASSERT_EQ(g_airports.size(), 3u);
    EXPECT_EQ(g_airports[0].code, "");
    EXPECT_EQ(g_airports[1].code, "EGLL");
    EXPECT_EQ(g_airports[2].code, "EHAM");
    // The altitude passes through a float, and 12.3 has no exact float value, so the stored double
    // differs from 12.3. The -11 below is exact in both types.
    EXPECT_EQ(g_airports[0].alt, static_cast<double>(12.3f));
    EXPECT_NE(g_airports[0].alt, 12.3);
    EXPECT_EQ(g_airports[0].lat, 1.5);
    EXPECT_EQ(g_airports[0].lon, 2.0);
    EXPECT_EQ(g_airports[0].iata, "");
    EXPECT_EQ(g_airports[2].alt, -11.0);
    EXPECT_TRUE(g_airportsLoaded);
    EXPECT_TRUE(logHas("3 airports read from \"input/airports_p3d.xml\""));

    // A second call reads nothing, even with the file gone.
    fs::remove(kList);
    EXPECT_TRUE(gf_readAirports());
    EXPECT_EQ(g_airports.size(), 3u);
    // Still the single entry of the first call, so the second one logged nothing.
    EXPECT_EQ(logEntries().size(), 1u);

    EXPECT_EQ(gf_findAirport("EGLL")->iata, "LHR");
    // The lookup needs the exact code: neither another case nor a prefix matches, while an empty
    // code finds the entry that has none.
    EXPECT_FALSE(gf_findAirport("egll").has_value());
    EXPECT_FALSE(gf_findAirport("EGL").has_value());
    EXPECT_EQ(gf_findAirport("")->lat, 1.5);
}

TEST_F(AirportList, EmptyListIsReadButAnswersFalse)
{
    writeText(kList, "<airports/>");
    // The return value tells whether there are airports, g_airportsLoaded whether the list was
    // read; here the two differ.
    EXPECT_FALSE(gf_readAirports());
    EXPECT_TRUE(g_airportsLoaded);
    EXPECT_FALSE(gf_readAirports());
}

TEST_F(AirportList, FailuresAreUserErrorsWithTheProgramsTexts)
{
    struct Case {
        std::string content;  // "" : no file
        std::string message;
    };
    // Altitudes fail with the stof texts and coordinates with the stod ones. 1e50 would fit a
    // double but exceeds a float, and a missing alt attribute acts like text that is not a number.
    const std::vector<Case> cases = {
        {"", "88: input/airports_p3d.xml not loaded File was not found"},
        {"<airports><airport", "88: input/airports_p3d.xml not loaded Error parsing start element tag"},
        {"<list/>", "88: input/airports_p3d.xml not found"},
        {"<airports>" + airportXml("EGLL", "", 1, 2, "x") + "</airports>", "88: invalid stof argument"},
        {"<airports><airport code=\"EGLL\" lat=\"1\" lon=\"2\"/></airports>", "88: invalid stof argument"},
        {"<airports>" + airportXml("EGLL", "", 1, 2, "1e50") + "</airports>", "88: stof argument out of range"},
        {"<airports><airport code=\"EGLL\" lat=\"north\" lon=\"2\" alt=\"1\"/></airports>", "88: invalid stod argument"},
        {"<airports><airport code=\"EGLL\" lat=\"1\" lon=\"1e999\" alt=\"1\"/></airports>", "88: stod argument out of range"},
        {"<airports><airport code=\"EGLL\" lat=\"1\" lon=\"--2\" alt=\"1\"/></airports>", "88: invalid stod argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        gf_resetAirportList();
        fs::remove(kList);
        if (!c.content.empty()) {
            // A good airport first, so that a failure has something appended before it.
            std::string content = c.content;
            // The 10 is the length of the tag, so the good airport lands directly behind it. The
            // list element has no such tag and stays as it is.
            if (const auto at = content.find("<airports>"); at != std::string::npos) {
                content.insert(at + 10, airportXml("EHAM", "AMS", 52.3, 4.7, "-11"));
            }
            writeText(kList, content);
        }
        try {
            gf_readAirports();
            ADD_FAILURE() << "no exception";
        } catch (const UserErrorException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A failed read must leave nothing behind, or the airport inserted first would appear
        // twice after the next attempt.
        EXPECT_FALSE(g_airportsLoaded);
        EXPECT_TRUE(g_airports.empty());
    }
    // A retry after the file is mended reads every airport once.
    writeList(airportXml("EHAM", "AMS", 52.3, 4.7, "-11"));
    EXPECT_TRUE(gf_readAirports());
    EXPECT_EQ(g_airports.size(), 1u);
}

TEST_F(AirportList, XPathErrorsAreUserError87)
{
    // Null at first because the constructor throws before the assignment; the delete further down
    // then does nothing.
    pugi::xpath_query* query = nullptr;
    try {
        query = new pugi::xpath_query("/airports[");
    } catch (const pugi::xpath_exception& e) {
        const UserErrorException error = lf_airportListError(e);
        EXPECT_EQ(std::string(error.what()), std::string("87: ") + e.what());
    }
    delete query;
    const UserErrorException other = lf_airportListError(std::runtime_error("x"));
    EXPECT_STREQ(other.what(), "88: x");
}

class ClosestAirport : public testing::AirportsTest {
protected:
    // The vector is taken in the given order, without sorting, so a test chooses which airport is
    // scanned first.
    static void setList(std::vector<Airport> airports)
    {
        gf_resetAirportList();
        g_airports = std::move(airports);
    }
    // Writes a file with one stand, named after the airport with a 1 appended, such as BBBB1.
    static void standFile(const std::string& icao, double lat, double lon)
    {
        writeText(g_myThirdpartyFolder / (icao + ".xml"),
                  std::string("<?xml version=\"1.0\"?>\n") + kMeta + "<parkpositions>\n" +
                      fmt::format("\t<parkpos id=\"{}1\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" />\n", icao, lat, lon) +
                      "</parkpositions>\n");
    }
    // The log line about the neighbour is the visible sign that a neighbour was considered.
    // Entries add up during a test, so a false answer is meaningful only before the first such
    // line.
    static bool consulted()
    {
        for (const auto& line : logEntries()) {
            if (line.find("is closest, neighbour is") != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(ClosestAirport, NearerAirportLaterInCodeOrderDisplacesTheEarlierOne)
{
    const LatLon user{50.0, 8.0};
    const double a = latitudeAt(50.0, 8.0, 2.0);
    const double b = latitudeAt(50.0, 8.0, 3.0);
    // A (2 NM) before B (3 NM): B is scanned after A and never becomes the neighbour.
    setList({{"AAAA", "", a, 8.0, 0}, {"BBBB", "", b, 8.0, 0}});
    EXPECT_EQ(gf_closestAirport(user)->code, "AAAA");
    EXPECT_FALSE(consulted());

    // B (3 NM) before A (2 NM): A closest, B the neighbour, both stand files consulted.
    setList({{"BBBB", "", b, 8.0, 0}, {"CCCC", "", a, 8.0, 0}});
    EXPECT_EQ(gf_closestAirport(user)->code, "CCCC");  // no stand file anywhere: both 100 NM
    EXPECT_TRUE(logHas("Airport CCCC is closest, neighbour is BBBB"));

    // At 50 degrees north 0.01 degrees of longitude is about 700 m and 0.001 about 70 m, so the
    // stand at BBBB wins although its airport is 3 NM away and CCCC only 2 NM.
    standFile("CCCC", 50.0, 8.01);
    standFile("BBBB", 50.0, 8.001);
    EXPECT_EQ(gf_closestAirport(user)->code, "BBBB");
    bool told = false;
    for (const auto& line : logEntries()) {
        told = told || (line.starts_with("Airport CCCC is closest, but stand BBBB1 at neighbouring airport BBBB is closest at ") &&
                        line.ends_with(" meters ..."));
    }
    EXPECT_TRUE(told);
    // Equal distances keep the closest airport.
    standFile("CCCC", 50.0, 8.001);
    EXPECT_EQ(gf_closestAirport(user)->code, "CCCC");
}

TEST_F(ClosestAirport, FiveNauticalMilesIsTheBound)
{
    const double at5 = latitudeAt(50.0, 8.0, 5.0);
    ASSERT_LE(gf_distanceNm(LatLon{50.0, 8.0}, LatLon{at5, 8.0}), 5.0);
    setList({{"EDDF", "FRA", at5, 8.0, 364}});
    EXPECT_EQ(gf_closestAirport(LatLon{50.0, 8.0})->label(), "EDDF (FRA)");
    // One double further north is the smallest possible step over the bound, and it is enough to
    // get no airport.
    setList({{"EDDF", "FRA", std::nextafter(at5, 90.0), 8.0, 364}});
    EXPECT_GT(gf_distanceNm(LatLon{50.0, 8.0}, LatLon{g_airports[0].lat, 8.0}), 5.0);
    EXPECT_FALSE(gf_closestAirport(LatLon{50.0, 8.0}).has_value());
    setList({});
    EXPECT_FALSE(gf_closestAirport(LatLon{50.0, 8.0}).has_value());
}

TEST(ShippedAirportList, IsReadableAndKnowsTheLargeAirports)
{
    pugi::xml_document document;
    const fs::path shipped = fs::path(TARNWICK_TEST_DATA).parent_path().parent_path() / "input" / "airports_p3d.xml";
    ASSERT_TRUE(document.load_file(shipped.c_str()));
    std::size_t count = 0;
    bool eham = false;
    for (const pugi::xml_node airport : document.child("airports").children("airport")) {
        ++count;
        EXPECT_TRUE(gf_isSafeIcao(airport.attribute("code").value()));
        // Both codes have to match in the same entry.
        eham = eham || (std::string(airport.attribute("code").value()) == "EHAM" &&
                        std::string(airport.attribute("iata").value()) == "AMS");
    }
    EXPECT_GT(count, 4000u);
    EXPECT_TRUE(eham);
}

}  // namespace
}  // namespace vrx
