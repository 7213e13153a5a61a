/*
 * Checks how the list of park airports moves between my_park_airports.txt, the third-party folder
 * and the global list in memory. A typical test writes raw bytes to the file, calls one function
 * and compares both the entries in memory and the bytes on disk, since the two may differ in
 * order. The tests share the program's globals, so the fixture resets them before and after a
 * test. Later tests build on the head of the list: it is the entry that gets written, that
 * receives the user's stand and that may replace the reserved stand on a re-read.
 */
#include <filesystem>

#include "airports/stand_fixture.h"
#include "support/parameters_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using namespace standtest;
using testing::readFileBytes;
using testing::writeFileBytes;

class ParkAirportsTest : public testing::ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        resetParkState();
        fs::remove_all(g_airportsFolder);
        fs::create_directories(g_myThirdpartyFolder);
        // The airports known to the tests. A code missing here, such as XXXX or the lower case
        // eham, gets no entry in the list, and positions come from this table because the file
        // holds none.
        g_airports = {{"EDDF", "FRA", 50.03, 8.57, 364}, {"EDDM", "MUC", 48.35, 11.79, 1487},
                      {"EHAM", "AMS", 52.31, 4.76, -11},  {"LFPG", "CDG", 49.01, 2.55, 392},
                      {"LOWI", "INN", 47.26, 11.34, 1906}};
        gf_clearErrorAndStatus();
    }
    void TearDown() override
    {
        resetParkState();
        g_airports.clear();
        fs::remove_all(g_airportsFolder);
        ParametersFixture::TearDown();
    }

    static void writeList(std::string_view bytes) { writeFileBytes(g_parkAirportsFile, bytes); }
    static std::string list() { return readFileBytes(g_parkAirportsFile); }
    // Copies code and stand under the lock, so the comparison and any failure message run without
    // holding it. Position and distance are left out.
    static std::vector<std::pair<std::string, std::string>> entries()
    {
        std::lock_guard lock(g_parkAirportMutex);
        std::vector<std::pair<std::string, std::string>> result;
        for (const ParkAirport& p : g_parkAirports) {
            result.emplace_back(p.icao, p.stand);
        }
        return result;
    }
    using Entries = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(ParkAirportsTest, ReadingTheFile)
{
    struct Case {
        const char* name;
        const char* file;
        bool result;
        Entries expected;
        const char* logged;  // a line of Log.txt, or nullptr
        const char* status;  // the status text, or nullptr
    };
    // A line with three fields or a repeated airport is skipped and the result stays true; an
    // unknown airport turns the result false, yet the known ones beside it are still loaded. Of
    // two EHAM lines the first wins, so E5 is dropped.
    const Case cases[] = {
        {"trimmed fields", "EHAM, E17 \r\n\r\n  LFPG\t\r\n", true, {{"EHAM", "E17"}, {"LFPG", ""}},
         "2 park airports read from \"my_park_airports.txt\"", nullptr},
        {"three fields skipped", "EHAM,E17,X\nLFPG\n", true, {{"LFPG", ""}},
         "===> my_park_airports.txt:EHAM,E17,X wrong syntax, skipped", nullptr},
        {"double skipped", "EHAM\nEHAM,E5\n", true, {{"EHAM", ""}}, "===> my_park_airports.txt:EHAM double, skipped",
         nullptr},
        {"lower case is unknown", "eham\nEDDM,1\n", false, {{"EDDM", "1"}},
         "1 park airport read from \"my_park_airports.txt\"", "airport eham is unknown"},
        {"an empty stand", "EDDF,\n", true, {{"EDDF", ""}}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeList(c.file);
        // Clears the status per case; otherwise the text about the unknown airport would still
        // stand when the next case expects none.
        gf_clearErrorAndStatus();
        EXPECT_EQ(gf_readParkAirports(), c.result);
        EXPECT_EQ(entries(), c.expected);
        if (c.logged != nullptr) {
            EXPECT_TRUE(logHas(c.logged));
        }
        EXPECT_EQ(gf_statusSnapshot().infoText, c.status == nullptr ? "" : c.status);
    }
    // The last case left EDDF at the front. Its latitude is the one from g_airports.
    std::lock_guard lock(g_parkAirportMutex);
    EXPECT_DOUBLE_EQ(g_parkAirports.front().lat, 50.03);
    EXPECT_DOUBLE_EQ(g_parkAirports.front().distance, 0.0);
}

TEST_F(ParkAirportsTest, ThirdPartyFileStemsAreAddedOnce)
{
    writeList("LFPG\n");
    // The content "x" is no valid XML, so the file name alone decides. LOWI counts once despite
    // two files, LFPG is already listed, and readme and XXXX are not known airports.
    for (const char* name : {"LOWI.xml", "LOWI.txt", "readme.txt", "LFPG.xml", "XXXX.xml"}) {
        writeFileBytes(g_myThirdpartyFolder / name, "x");
    }
    // A folder named after a known airport must not add an entry; only files do.
    fs::create_directories(g_myThirdpartyFolder / "EDDF");
    EXPECT_TRUE(gf_readParkAirports());
    EXPECT_EQ(entries(), (Entries{{"LFPG", ""}, {"LOWI", ""}}));
    EXPECT_TRUE(logHas("1 park airport added from my_thirdparty folder(-s) "));

    // Without the list file reading still succeeds, and LFPG now comes from its own file in the
    // folder, which makes two added airports instead of one.
    fs::remove(g_parkAirportsFile);
    EXPECT_TRUE(gf_readParkAirports());
    EXPECT_TRUE(logHas((g_parkAirportsFile.string() + " not found")));
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_TRUE(logHas("2 park airports added from my_thirdparty folder(-s) "));
}

TEST_F(ParkAirportsTest, WritingTheHeadEntry)
{
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        ParkAirport head;
        const char* written;
        const char* logged;
    };
    // The lines are sorted by bytes: the empty line comes first and "eham" last, as lower case
    // letters follow upper case ones. An empty stand keeps the comma when it replaces K34, but a
    // new entry without a stand is the bare code. With two EDDF lines the first is replaced, and
    // sorting then puts EDDF,B before EDDF,C.
    const Case cases[] = {
        {"empty stand replaces K34", "EHAM\r\nLFPG,K34\r\n", {"LFPG", "", 0, 0, 0}, "EHAM\r\nLFPG,\r\n",
         "my_park_airports.txt:LFPG, updated stand"},
        {"new entry, sorted, skipped lines kept", "LFPG\r\neham\r\nEHAM,E1,X\r\n\r\n", {"EDDM", "", 0, 0, 0},
         "\r\nEDDM\r\nEHAM,E1,X\r\nLFPG\r\neham\r\n", "my_park_airports.txt:EDDM new entry"},
        {"first of two lines", "EDDF,A\r\nEDDF,B\r\n", {"EDDF", "C", 0, 0, 0}, "EDDF,B\r\nEDDF,C\r\n",
         "my_park_airports.txt:EDDF,C updated stand"},
        {"created", nullptr, {"EDDM", "V1", 0, 0, 0}, "EDDM,V1\r\n", "my_park_airports.txt created with EDDM,V1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(g_parkAirportsFile);
        if (c.file != nullptr) {
            writeList(c.file);
        }
        {
            std::lock_guard lock(g_parkAirportMutex);
            // LOWI,Z stands second and appears in none of the expected files, which proves that
            // only the head is written.
            g_parkAirports = {c.head, ParkAirport{"LOWI", "Z", 0, 0, 0}};
        }
        gf_writeParkAirports();
        EXPECT_EQ(list(), c.written);
        EXPECT_TRUE(logHas(c.logged));
    }
    // Any plain file other than the list fails the test, so a write must not leave a helper file
    // in the folder.
    for (const auto& entry : fs::directory_iterator(g_airportsFolder)) {
        EXPECT_TRUE(entry.path().filename() == "my_park_airports.txt" || entry.is_directory())
            << "left behind: " << entry.path();
    }
}

TEST_F(ParkAirportsTest, PutFirstMovesOrAdds)
{
    writeList("LFPG\r\nEHAM,E17\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    gf_putParkAirportFirst("EHAM", LatLon{52.31, 4.76});
    // Moving a known airport keeps its stand E17; a new one such as EDDM below starts with an
    // empty stand and is also added to the file.
    EXPECT_EQ(entries(), (Entries{{"EHAM", "E17"}, {"LFPG", ""}}));
    EXPECT_EQ(list(), "LFPG\r\nEHAM,E17\r\n") << "a known airport does not touch the file";
    gf_putParkAirportFirst("EDDM", LatLon{48.35, 11.79});
    EXPECT_EQ(entries(), (Entries{{"EDDM", ""}, {"EHAM", "E17"}, {"LFPG", ""}}));
    EXPECT_EQ(list(), "EDDM\r\nEHAM,E17\r\nLFPG\r\n");

    // From the window thread the request waits for the start-up thread.
    gf_requestParkAirportFirst("LFPG", LatLon{49.01, 2.55});
    // The request alone changes nothing; the head moves when gf_applyParkAirportRequests runs. A
    // second call with no new request leaves LFPG in front.
    EXPECT_EQ(entries().front().first, "EDDM");
    gf_applyParkAirportRequests();
    EXPECT_EQ(entries().front().first, "LFPG");
    gf_applyParkAirportRequests();
    EXPECT_EQ(entries().front().first, "LFPG");
}

TEST_F(ParkAirportsTest, TheUsersStandIsStoredOnlyAtTheParkAirportAndOnlyWhenTheFileCanHoldIt)
{
    writeList("EHAM,E17\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    EXPECT_FALSE(gf_storeReservedStandOfParkAirport("E20")) << "no park airport";
    g_parkAirportIcao = "EHAM";
    // These characters would break the format: "EHAM,E,1" has three fields and would be skipped on
    // reading, and a line break would split the entry in two. The refusal must leave file and
    // memory unchanged.
    for (const char* bad : {"E,1", "E\n1", "E\r1"}) {
        EXPECT_FALSE(gf_storeReservedStandOfParkAirport(bad));
    }
    EXPECT_EQ(list(), "EHAM,E17\r\n");
    EXPECT_EQ(entries().front().second, "E17");
    EXPECT_TRUE(gf_storeReservedStandOfParkAirport("E20"));
    EXPECT_EQ(list(), "EHAM,E20\r\n");
    g_parkAirportIcao = "LFPG";
    EXPECT_FALSE(gf_storeReservedStandOfParkAirport("E21")) << "the head is not the park airport";
}

TEST_F(ParkAirportsTest, RereadTakesOverTheReservedStand)
{
    struct Case {
        const char* name;
        bool positionKnown;
        bool busy;
        const char* park;
        const char* userStand;
        const char* fileStand;
        bool takesOver;
    };
    // The first case meets all conditions for the take-over, and every later one changes a single
    // value of it, so a failure points to the condition that was missed.
    const Case cases[] = {
        {"taken over", true, false, "EHAM", "", "B12", true},
        {"position unknown", false, false, "EHAM", "", "B12", false},
        {"static parking busy", true, true, "EHAM", "", "B12", false},
        {"head is not the park airport", true, false, "LFPG", "", "B12", false},
        {"user on a stand", true, false, "EHAM", "C1", "B12", false},
        {"no stand in the file", true, false, "EHAM", "", "", false},
        {"unchanged", true, false, "EHAM", "", "A3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The change object lives until the closing brace and so spans the clear and both
            // additions. A3 becomes index 0 and B12 index 1, as the checks below expect.
            const StandTableChange change;
            g_stands.clear();
            addStand("A3", at(50.0), 20.0).reserved = true;
            addStand("B12", at(100.0), 20.0);
        }
        // An empty fileStand gives "EHAM" without a comma, B12 gives "EHAM,B12".
        writeList(std::string("EHAM") + (*c.fileStand != 0 ? std::string(",") + c.fileStand : "") + "\r\n");
        // Set again per case, because the first case leaves B12 reserved. It has to agree with the
        // reserved flag given to A3 above.
        g_reservedStand = "A3";
        g_userPositionKnown = c.positionKnown;
        g_staticParkingBusy = c.busy;
        g_parkAirportIcao = c.park;
        g_userStand = std::string(c.userStand);
        std::string message;
        ASSERT_TRUE(gf_rereadParkAirports(true, message));
        if (c.takesOver) {
            EXPECT_EQ(message, "reserved stand changed from \"A3\" to \"B12\"");
            EXPECT_EQ(g_reservedStand, "B12");
            EXPECT_FALSE(g_stands[0].reserved);
            EXPECT_TRUE(g_stands[1].reserved);
        } else {
            EXPECT_EQ(message, "park airports and stands are okay");
            EXPECT_EQ(g_reservedStand, "A3");
            EXPECT_TRUE(g_stands[0].reserved);
            EXPECT_FALSE(g_stands[1].reserved);
        }
    }
    writeList("eham\r\n");
    std::string message = "kept";
    // On a failed read the caller's message is left as it was.
    EXPECT_FALSE(gf_rereadParkAirports(true, message));
    EXPECT_EQ(message, "kept");
}

TEST_F(ParkAirportsTest, SortByDistanceIsStable)
{
    std::lock_guard lock(g_parkAirportMutex);
    // B and D share distance 1, A and C share 3. Equal distances keep their order, hence BDAC; an
    // unstable sort could swap either pair.
    g_parkAirports = {{"A", "", 0, 0, 3.0}, {"B", "", 0, 0, 1.0}, {"C", "", 0, 0, 3.0}, {"D", "", 0, 0, 1.0}};
    gf_sortParkAirportsByDistance();
    std::string order;
    for (const ParkAirport& p : g_parkAirports) {
        order += p.icao;
    }
    EXPECT_EQ(order, "BDAC");
}

}  // namespace
}  // namespace vrx
