/*
 * Checks the way from an airport code to its stand data: finding a reference, turning it into a
 * server address or local path, reading the file, and saving what was learned. The reference from
 * gf_findAirportFile is passed to gf_readApf, which fills the global stand table and notes where
 * learned data belongs. Codes, publisher names and link files become parts of paths, so many cases
 * check that such text cannot lead outside its folder. The download server is a folder reached by
 * a file address, and in one test a loopback HTTP server. Tests share the working folder, which
 * the fixture tidies before each one.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "airports/airports_fixture.h"
#include "support/loopback_http_server.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using testing::kMeta;
using testing::logHas;
using testing::readText;
using testing::writeText;

TEST(StandFileNames, SafeIcaoCodesAndPathComponents)
{
    // Accepted are three or four characters, upper-case letters and digits only. Dots, separators,
    // blanks and line breaks fail because the code becomes a file name.
    for (const char* good : {"EGLL", "K1G4", "EHA", "5A8"}) EXPECT_TRUE(gf_isSafeIcao(good)) << good;
    for (const char* bad : {"", "EG", "EGLLX", "egll", "EG/L", "..", "EG.L", "EG\nL", "EGL ", "/EGL"}) {
        EXPECT_FALSE(gf_isSafeIcao(bad)) << bad;
    }
    for (const char* good : {"Fly Co", "Orbx", "FSDreamTeam", "a.b", "x%20y"}) EXPECT_TRUE(gf_isSafePathComponent(good)) << good;
    // Besides separators and control characters, a colon is refused, as it could name a drive, and
    // so are two dots at either end. A single dot inside a name is fine.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:", "..x", "x..", "a\tb", "a\x7f"}) {
        EXPECT_FALSE(gf_isSafePathComponent(bad)) << bad;
    }
    // Letters, digits and the four marks ~ _ . - stay. The slash is encoded too, so the function
    // is meant for one path component and not for a whole path.
    EXPECT_EQ(gf_percentEncode("Fly Co & Sons/1~_.-"), "Fly%20Co%20%26%20Sons%2F1~_.-");
    EXPECT_EQ(gf_serverKey("stock", "EGLL"), "archive/stock/EGLL.xml");
    EXPECT_EQ(gf_serverKey("simaddon", "EGLL"), "archive/simaddon/EGLL.xml");
    // A publisher other than stock and simaddon gets a folder of its own below thirdparty, with
    // its name encoded.
    EXPECT_EQ(gf_serverKey("Fly Co", "EGLL"), "archive/thirdparty/Fly%20Co/EGLL.xml");
    // An empty key means refused, whether the publisher or the airport code is at fault.
    EXPECT_EQ(gf_serverKey("../x", "EGLL"), "");
    EXPECT_EQ(gf_serverKey("Fly Co", "../EG"), "");
}

TEST(StandFileNames, LearnedPathTable)
{
    struct Case {
        std::string reference;
        std::string publisher;
        std::string expected;  // "" : refused
    };
    // For an archive key the folder comes from the key: Fly%20Co is decoded to Fly Co even if the
    // file calls its publisher FlyCo Ltd, and a stock or simaddon key ignores the publisher. A
    // local thirdparty file has no such name in its path, so the publisher passed in is used and
    // has to be a valid path component. ORBX files go to simaddon.
    const std::vector<Case> cases = {
        {"archive/stock/EGLL.xml", "stock", "airports/learned/stock/EGLL.xml"},
        {"archive/simaddon/EGLL.xml", "Orbx", "airports/learned/simaddon/EGLL.xml"},
        {"archive/thirdparty/Fly%20Co/EGLL.xml", "Fly Co", "airports/learned/thirdparty/Fly Co/EGLL.xml"},
        {"archive/thirdparty/Fly%20Co/EGLL.xml", "FlyCo Ltd", "airports/learned/thirdparty/Fly Co/EGLL.xml"},
        {"airports/my_thirdparty/EGLL.xml", "Fly Co", "airports/learned/thirdparty/Fly Co/EGLL.xml"},
        {"airports\\my_thirdparty\\EGLL.xml", "Fly Co", "airports/learned/thirdparty/Fly Co/EGLL.xml"},
        {"airports/my_thirdparty2024/EGLL.xml", "Fly Co", "airports/learned/thirdparty/Fly Co/EGLL.xml"},
        {"airports/my_ORBX/EGLL.xml", "Orbx", "airports/learned/simaddon/EGLL.xml"},
        // Short references stay as they are, which is no learned folder.
        {"EGLL", "stock", ""},
        {"airport", "stock", ""},
        {"", "stock", ""},
        // Nothing outside a publisher folder of airports/learned.
        {"archive/stock/../../../EGLL.xml", "stock", ""},
        {"archive/thirdparty/../../EGLL.xml", "x", ""},
        {"archive/thirdparty/a%20b/../EGLL.xml", "x", ""},
        {"airports/my_thirdparty/EGLL.xml", "../../..", ""},
        {"airports/my_thirdparty/EGLL.xml", "a/b", ""},
        {"airports/my_thirdparty/EGLL.xml", "C:", ""},
        {"airports/my_thirdparty/EGLL.xml", "", ""},
        {"airports/my_thirdparty/EGLL.xml", "bad\x01", ""},
        {"airports/my_thirdparty/../EGLL.xml", "x", ""},
        {"airports/other/EGLL.xml", "x", ""},
        {"/etc/archive/passwd", "x", ""},
        {"archive/stock/passwd", "stock", ""},
    };
    for (const Case& c : cases) {
        // An expected empty string becomes an empty path, which is how a refusal is returned.
        EXPECT_EQ(gf_learnedApfPath(c.reference, c.publisher), fs::path(c.expected)) << c.reference << " / " << c.publisher;
    }
}

// The two stands differ by 0.01 degrees of latitude, about 0.6 NM, so a position near one clearly
// belongs to it. The soft factor of 20 and the 12 weeks are just enough for offline learning.
const std::string kStandFile = std::string("<?xml version=\"1.0\"?>\n") + kMeta +
                               "<parameters>\n"
                               "\t<parameter name=\"airport_name\" value=\"London Heathrow\" />\n"
                               "\t<parameter name=\"publisher\" value=\"Fly Co\" />\n"
                               "\t<parameter name=\"altitude\" value=\"83\" />\n"
                               "\t<parameter name=\"Qf_real\" value=\"-1\" />\n"
                               "\t<parameter name=\"Qf_soft\" value=\"20\" />\n"
                               "\t<parameter name=\"WEEK\" value=\"12\" />\n"
                               "</parameters>\n<parkpositions>\n"
                               "\t<parkpos id=\"A1\" latitude=\"51.470000\" longitude=\"-0.460000\" radius=\"30\" />\n"
                               "\t<parkpos id=\"A2\" latitude=\"51.480000\" longitude=\"-0.460000\" radius=\"30\" />\n"
                               "</parkpositions>\n";

// A download server in a folder, reached through a file:// base address.
class StandFileLookup : public testing::AirportsTest {
protected:
    void SetUp() override
    {
        AirportsTest::SetUp();
        // A file address needs an absolute path.
        server = fs::absolute("server");
        // Files published by an earlier test would otherwise still be found.
        fs::remove_all(server);
        fs::create_directories(server / "P3D");
        ::setenv("TARNWICK_DOWNLOAD_BASE", ("file://" + server.string()).c_str(), 1);
        for (const auto& entry : fs::directory_iterator(".")) {
            // An XML file can remain from an earlier test, such as airport.xml, which stays after
            // a successful lookup, and would then count as stray.
            if (entry.path().extension() == ".xml") fs::remove(entry.path());
        }
    }
    void TearDown() override
    {
        ::unsetenv("TARNWICK_DOWNLOAD_BASE");
        AirportsTest::TearDown();
    }
    // Keys are relative to the P3D folder, which the code under test puts between the base address
    // and the key.
    void publish(const std::string& key, const std::string& text) const { writeText(server / "P3D" / key, text); }
    // Files in the working folder other than the test's own.
    static std::vector<std::string> strayFiles()
    {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name != "Log.txt" && name != "airports" && name != "server" && name != "no_server" && !name.starts_with("Log")) stray.push_back(name);
        }
        return stray;
    }
    fs::path server;
};

// Starts with the lowest source and adds a higher one at each step, so each new file must take
// over from those already there. The result goes folder by folder: my_thirdparty before my_ORBX,
// in each the link file before the XML file, and the stock archive last.
TEST_F(StandFileLookup, LinkFilesComeFirstThenLocalFilesThenTheStockArchive)
{
    EXPECT_EQ(gf_findAirportFile("EGLL"), "");
    EXPECT_FALSE(gf_airportFileAvailable("EGLL"));

    publish("archive/stock/EGLL.xml", kStandFile);
    EXPECT_EQ(gf_findAirportFile("EGLL"), "archive/stock/EGLL.xml");
    EXPECT_TRUE(gf_airportFileAvailable("EGLL"));
    // Asking the archive must not leave a downloaded file in the working folder.
    EXPECT_TRUE(strayFiles().empty());

    writeText("airports/my_ORBX/EGLL.xml", kStandFile);
    EXPECT_EQ(gf_findAirportFile("EGLL"), "airports/my_ORBX/EGLL.xml");
    // The link file beats the XML file beside it, and the result is the key it contains, not the
    // path of the link file.
    writeText("airports/my_ORBX/EGLL.txt", "archive/simaddon/EGLL.xml\n");
    EXPECT_EQ(gf_findAirportFile("EGLL"), "archive/simaddon/EGLL.xml");
    writeText("airports/my_thirdparty/EGLL.xml", kStandFile);
    EXPECT_EQ(gf_findAirportFile("EGLL"), "airports/my_thirdparty/EGLL.xml");
    // Only the first line counts, and the carriage return and blanks at its end are dropped.
    writeText("airports/my_thirdparty/EGLL.txt", "archive/thirdparty/Fly%20Co/EGLL.xml\r   \nsecond line\n");
    EXPECT_EQ(gf_findAirportFile("EGLL"), "archive/thirdparty/Fly%20Co/EGLL.xml");
    // An empty link file is passed over.
    writeText("airports/my_thirdparty/EGLL.txt", "");
    EXPECT_EQ(gf_findAirportFile("EGLL"), "airports/my_thirdparty/EGLL.xml");
    // A first line without the letter l gives the empty reference, and the search ends there.
    writeText("airports/my_thirdparty/EGLL.txt", "nothing\n");
    EXPECT_EQ(gf_findAirportFile("EGLL"), "");
}

TEST_F(StandFileLookup, AvailabilityNeedsOnlyALinkFile)
{
    // The check looks only for the presence of the link file. A true answer therefore does not
    // promise a usable reference, as the search passes over an empty link file.
    writeText("airports/my_ORBX/EGKK.txt", "");
    EXPECT_TRUE(gf_airportFileAvailable("EGKK"));
    EXPECT_FALSE(gf_airportFileAvailable("EGLC"));
}

TEST_F(StandFileLookup, ArchivedFilesAreFetchedByTheirPercentEncodedAddress)
{
    // The folder on the server has a plain blank while the link file says %20, so the address must
    // be decoded exactly once on the way.
    publish("archive/thirdparty/Fly Co/EGLL.xml", kStandFile);
    writeText("airports/my_thirdparty/EGLL.txt", "archive/thirdparty/Fly%20Co/EGLL.xml\n");
    const std::string file = gf_findAirportFile("EGLL");
    ApfInfo info;
    QualityFactor qf;
    // An empty string means success; otherwise the text describes the failure.
    EXPECT_EQ(gf_readApf(file, info, qf), "");
    EXPECT_EQ(g_stands.size(), 2u);
    // The fetched file is kept under this fixed name, whatever airport it belongs to.
    std::string copy = readText("airports/park_airport.xml");
    std::erase(copy, '\r');  // fetched in text mode
    EXPECT_EQ(copy, kStandFile);
    EXPECT_EQ(g_parkLearnedFile, fs::path("airports/learned/thirdparty/Fly Co/EGLL.xml"));

    // A key that is not on the server.
    const std::string address = "file://" + server.string() + "/P3D/archive/stock/EGKK.xml";
    // The message names the full address, and the same text goes to the log.
    EXPECT_EQ(gf_readApf("archive/stock/EGKK.xml", info, qf), "failed to download: \"" + address + "\"");
    EXPECT_TRUE(logHas("failed to download: \"" + address + "\""));
}

TEST_F(StandFileLookup, LearnedDataSavedIsReadBackWhenTheFilesPublisherDiffersFromItsKey)
{
    // The key names the publisher "Fly Co", the file itself "FlyCo Ltd": the learned file is saved
    // where the next reading looks for it.
    std::string text = kStandFile;
    const std::string from = "value=\"Fly Co\"";
    // Only the publisher inside the file changes; the key it is stored under still says Fly Co.
    text.replace(text.find(from), from.size(), "value=\"FlyCo Ltd\"");
    publish("archive/thirdparty/Fly Co/EGLL.xml", text);
    ApfInfo info;
    QualityFactor qf;
    ASSERT_EQ(gf_readApf("archive/thirdparty/Fly%20Co/EGLL.xml", info, qf), "");
    // The saving takes no arguments and works on global state, so the header data just read, the
    // new option and the update count are put there first.
    g_apfInfo = info;
    StandOption learned;
    learned.airline = "BAW";
    learned.type = "A320";
    learned.day = 2;
    learned.halfHours.set(20);
    learned.callsign = "BAW9";
    learned.id = 1;
    learned.learned = true;
    g_stands[0].options.push_back(learned);
    g_learnedUpdates = 1;
    lf_saveLearnedApf();
    EXPECT_TRUE(fs::exists("airports/learned/thirdparty/Fly Co/EGLL.xml"));
    // A folder named after the publisher in the file would not be searched by the next reading,
    // which goes by the key.
    EXPECT_FALSE(fs::exists("airports/learned/thirdparty/FlyCo Ltd"));

    // With the table emptied, the option found below can only have come from the saved file.
    g_stands.clear();
    ASSERT_EQ(gf_readApf("archive/thirdparty/Fly%20Co/EGLL.xml", info, qf), "");
    ASSERT_EQ(g_stands[0].options.size(), 1u);
    EXPECT_EQ(g_stands[0].options[0].callsign, "BAW9");
    EXPECT_TRUE(g_stands[0].options[0].learned);
}

TEST_F(StandFileLookup, ChecksDownloadToTemporaryFilesOfTheirOwn)
{
    // A user's own EGLL.xml in the working folder is neither read nor removed.
    writeText("EGLL.xml", "mine");
    publish("archive/stock/EGLL.xml", kStandFile);
    // Both checks have to look at the archived file, whose name equals that of the user's own
    // file, so a download into the working folder would overwrite it.
    EXPECT_TRUE(gf_stockArchiveExists("EGLL"));
    EXPECT_TRUE(gf_suitableForOfflineLearning("EGLL"));
    EXPECT_EQ(readText("EGLL.xml"), "mine");
    fs::remove("EGLL.xml");
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(StandFileLookup, OfflineLearningNeedsAQualityFactorAndTwelveWeeks)
{
    struct Case {
        const char* qfReal;
        const char* qfSoft;
        const char* week;
        bool suitable;
    };
    // One factor other than -1 is enough, and the weeks must be a number of at least 12. So -1/20
    // with 12 weeks passes, with 11 it fails, and a WEEK of "true" fails like a missing one. Good
    // factors do not make up for missing weeks.
    for (const Case c : {Case{"-1", "20", "12", true}, Case{"-1", "20", "11", false}, Case{"-1", "20", "true", false},
                         Case{"5", "-1", "40", true}, Case{"-1", "-1", "40", false}, Case{nullptr, nullptr, "40", false},
                         Case{"50", "50", nullptr, false}}) {
        std::string text = std::string(kMeta) + "<parameters>\n";
        // A null value leaves the parameter out altogether, which is a different case from -1.
        if (c.qfReal) text += std::string("<parameter name=\"Qf_real\" value=\"") + c.qfReal + "\"/>\n";
        if (c.qfSoft) text += std::string("<parameter name=\"Qf_soft\" value=\"") + c.qfSoft + "\"/>\n";
        if (c.week) text += std::string("<parameter name=\"WEEK\" value=\"") + c.week + "\"/>\n";
        publish("archive/stock/EGLL.xml", text + "</parameters>\n");
        EXPECT_EQ(gf_suitableForOfflineLearning("EGLL"), c.suitable)
            << (c.qfReal ? c.qfReal : "-") << " " << (c.qfSoft ? c.qfSoft : "-") << " " << (c.week ? c.week : "-");
    }
    // No file is published for this airport, so the answer is false and the log says so.
    EXPECT_FALSE(gf_suitableForOfflineLearning("EGKK"));
    EXPECT_TRUE(logHas("===> EGKK Not suitable for offline learning"));
    EXPECT_FALSE(gf_suitableForOfflineLearning("../X"));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(StandFileLookup, TraversalAttemptsAreRefusedAndWriteNothingOutside)
{
    publish("archive/stock/EGLL.xml", kStandFile);
    // Lies beside the working folder, where the keys with parent steps below would lead if they
    // were followed. It is removed first, so its presence at the end could only come from this
    // test.
    const fs::path outside = fs::absolute("..") / "i13_outside_marker";
    fs::remove_all(outside);
    for (const std::string icao : {"../EGLL", "EG/L", "/tmp", "EG\nL", "..", "C:EG"}) {
        EXPECT_EQ(gf_findAirportFile(icao), "") << icao;
        EXPECT_FALSE(gf_airportFileAvailable(icao)) << icao;
        EXPECT_FALSE(gf_stockArchiveExists(icao)) << icao;
    }
    // Link files naming keys that leave the archive, and local references that leave airports/.
    ApfInfo info;
    QualityFactor qf;
    // The keys go wrong in different ways: plain parent steps, parent steps hidden as %2F, one
    // folder too many, a wrong extension, a path outside the archive, and an escape that is not
    // hexadecimal.
    for (const std::string key :
         {"archive/stock/../../../i13_outside_marker/EGLL.xml", "archive/thirdparty/..%2F..%2Fx/EGLL.xml",
          "archive/thirdparty/a/b/EGLL.xml", "archive/stock/EGLL.txt", "../../etc/passwd", "archive/thirdparty/%zz/EGLL.xml"}) {
        writeText("airports/my_thirdparty/EGLL.txt", key + "\n");
        const std::string file = gf_findAirportFile("EGLL");
        // The refusal may come from the search or from the reading, as an empty reference is an
        // error as well. What counts is that the two together do not succeed.
        EXPECT_NE(gf_readApf(file, info, qf), "") << key;
        // A refused reference must not leave stands in the table.
        EXPECT_TRUE(g_stands.empty()) << key;
    }
    // These skip the link file and go to the reader directly, so it has to check local paths
    // itself: parent steps, an empty component and a control character.
    for (const std::string file : {"airports/../../i13_outside_marker/x.xml", "airports//x.xml", "airports/\x01/x.xml"}) {
        EXPECT_NE(gf_readApf(file, info, qf), "") << file;
    }
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(StandFileLookup, NearestStandOfAnAirport)
{
    writeText("airports/my_thirdparty/EGLL.xml", kStandFile);
    std::string id = "none";
    Airport egll{"EGLL", "LHR", 51.47, -0.46, 83};
    // The position is 0.001 degrees south of A2, which is 0.06 NM, and 0.009 degrees or 0.54 NM
    // north of A1.
    const double d = gf_readDestApfForClosestStand(egll, LatLon{51.479, -0.46}, id);
    EXPECT_EQ(id, "A2");
    EXPECT_NEAR(d, 0.06, 0.001);
    // A stand 100 NM or more away is no stand: 100 and the id unchanged.
    id = "none";
    // 100 is the answer for no stand, so a caller has to check the distance before it uses the id.
    EXPECT_EQ(gf_readDestApfForClosestStand(egll, LatLon{10.0, 10.0}, id), 100.0);
    EXPECT_EQ(id, "none");
    Airport egkk{"EGKK", "", 51.15, -0.18, 202};
    // Without any file for the airport the answer is the same 100, not an error.
    EXPECT_EQ(gf_readDestApfForClosestStand(egkk, LatLon{51.15, -0.18}, id), 100.0);
    // Archived: fetched into airport.xml, which stays; a broken one is removed again.
    publish("archive/stock/EGKK.xml", kStandFile);
    // The published file has the Heathrow stands, and the position is exactly on A1. Only the
    // given position counts here, not the airport's own.
    EXPECT_LT(gf_readDestApfForClosestStand(egkk, LatLon{51.47, -0.46}, id), 0.001);
    EXPECT_EQ(id, "A1");
    EXPECT_TRUE(fs::exists("airport.xml"));
    publish("archive/stock/EGKK.xml", "<broken");
    EXPECT_EQ(gf_readDestApfForClosestStand(egkk, LatLon{51.47, -0.46}, id), 100.0);
    EXPECT_FALSE(fs::exists("airport.xml"));
}

TEST_F(StandFileLookup, LoopbackServerGivesTheSameOrder)
{
    testing::LoopbackHttpServer http;
    ::setenv("TARNWICK_DOWNLOAD_BASE", http.baseUrl().c_str(), 1);
    // The server has no such path yet, but the question still reaches it and is the first request
    // counted below.
    EXPECT_EQ(gf_findAirportFile("EGLL"), "");
    http.set("/P3D/archive/stock/EGLL.xml", {200, kStandFile});
    EXPECT_EQ(gf_findAirportFile("EGLL"), "archive/stock/EGLL.xml");
    http.set("/P3D/archive/thirdparty/Fly%20Co/EGLL.xml", {200, kStandFile});
    writeText("airports/my_thirdparty/EGLL.txt", "archive/thirdparty/Fly%20Co/EGLL.xml\n");
    ApfInfo info;
    QualityFactor qf;
    EXPECT_EQ(gf_readApf(gf_findAirportFile("EGLL"), info, qf), "");
    EXPECT_EQ(g_stands.size(), 2u);
    // A server error has to count as no file, even though the reply has a body.
    http.set("/P3D/archive/stock/EGKK.xml", {500, "oops"});
    EXPECT_FALSE(gf_stockArchiveExists("EGKK"));
    const auto requests = http.requests();
    // One request each for the failed search, the successful search, the fetch and the last check.
    // The search that ends at a link file asks nothing, otherwise there would be five.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/P3D/archive/stock/EGLL.xml");
    // The blank goes out as %20, neither decoded nor encoded a second time to %2520.
    EXPECT_EQ(requests[2].path, "/P3D/archive/thirdparty/Fly%20Co/EGLL.xml");
    EXPECT_EQ(requests[3].path, "/P3D/archive/stock/EGKK.xml");
    EXPECT_EQ(requests[0].userAgent, "TRWK");
    EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
}  // namespace vrx
