/*
 * Checks how gf_checkParkAirport chooses, loads, replaces and leaves the park airport as the user
 * aircraft moves. The fixture writes small stand files and an airport table, and each test places
 * the user through the shared globals and then calls the check step by step. One call chooses an
 * airport and a later one loads its stands, so the number of calls matters. Results are read from
 * those globals, the status text, the log and the park airport list, in memory and on disk.
 */
#include <filesystem>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/stand_fixture.h"
#include "support/fake_liveries.h"
#include "support/parameters_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using namespace standtest;
using testing::readFileBytes;
using testing::writeFileBytes;

// Park airport EHAM at the origin; EDDM 10 NM east (no stand file); LFPG 10 NM north (stand file).
const LatLon kEham = g_origin;
// The arguments are metres and a bearing from the origin: 10 NM are 18520 m, and 0 degrees is
// north.
const LatLon kLfpg = at(10.0 * 1852.0, 0.0);
const LatLon kEddm = at(10.0 * 1852.0, 90.0);

// What a test can vary in a stand file. Without qfReal neither quality factor is written, which
// differs from writing a value of 0.
struct FileSpec {
    int stands = 4;
    std::optional<int> qfReal;
    bool duplicateId = false;
};

// A small stand file in airports\my_thirdparty: stands A1, A2 ... 40 m apart northwards of the airport.
void writeStandFile(const std::string& icao, LatLon airport, const FileSpec& spec = {})
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    // In this helper a failed ASSERT returns only from the helper; the calling test goes on
    // without a complete file.
    ASSERT_TRUE(gf_writeMeta(document));
    pugi::xml_node parameters = document.append_child("parameters");
    gf_appendStringParameter(parameters, "airport_name", icao + " Airport");
    gf_appendStringParameter(parameters, "publisher", "Fly Co");
    gf_appendIntParameter(parameters, "altitude", 12);
    gf_appendIntParameter(parameters, "num_parkpos", spec.stands);
    if (spec.qfReal) {
        gf_appendIntParameter(parameters, "Qf_real", *spec.qfReal);
        gf_appendIntParameter(parameters, "Qf_soft", 0);
    }
    pugi::xml_node positions = document.append_child("parkpositions");
    // Counting from 1 puts A1 at 40 m and A2 at 80 m, so no stand lies on the airport's own
    // position. With a radius of 25 m, neighbouring stands overlap a little, but the centre of one
    // is outside the next.
    for (int i = 1; i <= spec.stands; ++i) {
        const LatLon p = at(40.0 * i, 0.0, airport);
        pugi::xml_node stand = positions.append_child("parkpos");
        // With duplicateId the ids run A1, A1, A3, A4 while num_parkpos still agrees with the
        // number of stands, so the repeated id is the only fault in the file.
        stand.append_attribute("id") = (spec.duplicateId && i == 2 ? std::string("A1") : fmt::format("A{}", i)).c_str();
        stand.append_attribute("latitude") = fmt::format("{:.6f}", p.lat).c_str();
        stand.append_attribute("longitude") = fmt::format("{:.6f}", p.lon).c_str();
        stand.append_attribute("heading") = "90.0";
        stand.append_attribute("radius") = "25.0";
        stand.append_attribute("cargo") = "false";
        stand.append_attribute("ramp") = "false";
    }
    ASSERT_TRUE(document.save_file((g_myThirdpartyFolder / (icao + ".xml")).c_str()));
}

// Every test begins without a park airport and with fresh files for EHAM and LFPG, so a test that
// needs another layout overwrites these files or the airport table first.
class ParkAirportChoiceTest : public testing::ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        resetParkState();
        fake::resetLiveries();
        fs::remove_all(g_airportsFolder);
        fs::create_directories(g_myThirdpartyFolder);
        fs::create_directories(g_learnedStockFolder);
        fs::create_directories(g_learnedSimaddonFolder);
        fs::create_directories(g_learnedThirdpartyFolder);
        g_airports = {{"EDDM", "MUC", kEddm.lat, kEddm.lon, 1487},
                      {"EHAM", "AMS", kEham.lat, kEham.lon, -11},
                      {"LFPG", "CDG", kLfpg.lat, kLfpg.lon, 392}};
        writeStandFile("EHAM", kEham);
        writeStandFile("LFPG", kLfpg);
        g_userAircraftCopy = UserAircraftState{};
        // The limits that the positions in the tests are measured against: 10 NM is in sight and
        // 25 NM is not, and a height of 18001 is one too many.
        AIRPORT_RANGE.value = 20;
        AIRPORT_HEIGHT.value = 18000;
        gf_clearErrorAndStatus();
    }
    void TearDown() override
    {
        // Leaving may still save a learned file, so it has to come before the airports folder is
        // deleted.
        if (!g_parkAirportIcao.empty()) {
            gf_leaveParkAirport();
        }
        resetParkState();
        g_airports.clear();
        fs::remove_all(g_airportsFolder);
        ParametersFixture::TearDown();
    }

    // Stands in for the simulator's position report. The position is marked as known each time, so
    // a test that expects no reaction gets it from the coordinates and not from a missing report.
    static void userAt(LatLon p, bool onGround, double height = 0.0)
    {
        g_userAircraftCopy.lat = p.lat;
        g_userAircraftCopy.lon = p.lon;
        g_userAircraftCopy.heightAboveGround = height;
        g_userAircraftCopy.groundSpeed = 0.0;
        g_userOnGround = onGround;
        g_userPositionKnown = true;
    }
    static std::string status() { return gf_statusSnapshot().infoText; }
    // The first list entry as ICAO code, comma and stand. An entry without a stand therefore reads
    // "LFPG,", and an empty list gives an empty text. The list is shared, hence the lock.
    static std::string head()
    {
        std::lock_guard lock(g_parkAirportMutex);
        return g_parkAirports.empty() ? std::string() : g_parkAirports.front().icao + "," + g_parkAirports.front().stand;
    }
    // Two checks: the first chooses, the second loads.
    static void chooseAndLoad()
    {
        gf_checkParkAirport(false);
        gf_checkParkAirport(false);
    }
};

TEST_F(ParkAirportChoiceTest, NothingBeforeTheSimulatorGaveAPosition)
{
    // Points this close to latitude and longitude zero are taken as no position yet: no airport is
    // chosen and no status is shown.
    for (LatLon p : {LatLon{0.0, 0.0}, LatLon{0.0009, 0.05}, LatLon{0.0005, 0.01}}) {
        userAt(p, true);
        gf_checkParkAirport(false);
        EXPECT_EQ(g_parkAirportIcao, "");
        EXPECT_EQ(status(), "");
    }
    // A latitude just below zero already counts as a real position, although it is smaller in size
    // than the 0.0005 and 0.0009 above.
    userAt(LatLon{-0.0001, 0.01}, true);
    gf_checkParkAirport(false);
    EXPECT_EQ(status(), "User aircraft on the ground, no airport in sight");
}

TEST_F(ParkAirportChoiceTest, OnTheGround)
{
    userAt(kEddm, true);
    gf_checkParkAirport(false);
    EXPECT_EQ(status(), "User aircraft on the ground at EDDM, no airport file found");
    EXPECT_EQ(g_parkAirportIcao, "");

    userAt(at(40.0, 0.0, kEham), true);  // on stand A1
    gf_checkParkAirport(true);
    EXPECT_EQ(g_parkAirportIcao, "EHAM");
    // The first check has only chosen the airport and marked the static parking as busy; the
    // stands are read by the next one.
    EXPECT_TRUE(g_parkAirportChosen);
    EXPECT_TRUE(g_staticParkingBusy.load());
    EXPECT_TRUE(logHas("User aircraft on the ground at EHAM"));
    EXPECT_TRUE(logHas("The park airport is EHAM (AMS)"));
    EXPECT_EQ(status(), "Calculating static parked aircraft ...");

    gf_checkParkAirport(false);
    EXPECT_FALSE(g_parkAirportChosen);
    EXPECT_EQ(g_stands.size(), 4u);
    // Room for exactly the four stands of the file, with nothing spare.
    EXPECT_EQ(g_stands.capacity(), 4u);
    EXPECT_TRUE(g_shownApfLoaded.load());
    EXPECT_EQ(g_shownAirportName.get(), "EHAM Airport");
    EXPECT_EQ(head(), "EHAM,A1") << "the user's stand is recorded in a new head entry";
    EXPECT_EQ(readFileBytes(g_parkAirportsFile), "EHAM,A1\r\n");
    EXPECT_EQ(g_reservedStand, "A1");
    EXPECT_TRUE(g_shownReservedStandFound.load());

    // Never left on the ground, however far the user goes.
    userAt(kLfpg, true);
    gf_checkParkAirport(false);
    EXPECT_EQ(g_parkAirportIcao, "EHAM");
}

TEST_F(ParkAirportChoiceTest, InFlightTheHeadIsTakenAtMostAtAirportHeight)
{
    // In flight the candidates come from this list, so it has to be filled before the first check.
    writeFileBytes(g_parkAirportsFile, "EHAM\r\nLFPG\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    const LatLon near = at(5.0 * 1852.0, 180.0, kEham);
    userAt(near, false, 18001.0);
    gf_checkParkAirport(false);
    EXPECT_EQ(g_parkAirportIcao, "") << "one foot above AIRPORT_HEIGHT";
    // One metre beyond 5 NM makes 9261 m, or 5.0005 NM, which the log rounds to 5.0. The height is
    // now exactly the limit, and the limit itself is still allowed.
    userAt(at(5.0 * 1852.0 + 1.0, 180.0, kEham), false, 18000.0);
    gf_checkParkAirport(false);
    EXPECT_EQ(g_parkAirportIcao, "EHAM");
    EXPECT_TRUE(logHas("EHAM in sight at 5.0 nm")) << "shown and logged; disabling the parking controls clears it";
    gf_checkParkAirport(false);
    EXPECT_TRUE(g_shownApfLoaded.load());

    // Out of sight: left.
    userAt(at(25.0 * 1852.0, 180.0, kEham), false, 3000.0);
    gf_checkParkAirport(false);
    EXPECT_EQ(g_parkAirportIcao, "");
    EXPECT_TRUE(g_stands.empty());
}

TEST_F(ParkAirportChoiceTest, InFlightAnEquallyFarHeadInSightReplacesTheParkAirport)
{
    // Latitudes whose differences are exact in binary, so that both distances are equal to the bit.
    const LatLon south{49.875, 8.0};
    const LatLon north{50.125, 8.0};
    g_airports = {{"EHAM", "AMS", south.lat, south.lon, 0}, {"LFPG", "CDG", north.lat, north.lon, 0}};
    writeStandFile("EHAM", south);
    writeStandFile("LFPG", north);
    writeFileBytes(g_parkAirportsFile, "EHAM\r\nLFPG\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    // EHAM is 0.025 degrees away and LFPG 0.225, so EHAM is clearly the nearer one and gets
    // loaded.
    userAt(LatLon{49.9, 8.0}, false, 2000.0);
    chooseAndLoad();
    ASSERT_EQ(g_parkAirportIcao, "EHAM");
    // Halfway between the two: 0.125 degrees of latitude to each, at 60 NM per degree the 7.5 NM
    // of the message.
    userAt(LatLon{50.0, 8.0}, false, 2000.0);
    // Guards the test itself. If the two distances differed in the last bit, the checks below
    // would no longer cover the case of equality.
    ASSERT_EQ(gf_distanceNm(LatLon{50.0, 8.0}, south), gf_distanceNm(LatLon{50.0, 8.0}, north));
    gf_checkParkAirport(false);  // the stable sort keeps EHAM first: nothing changes
    EXPECT_EQ(g_parkAirportIcao, "EHAM");
    gf_putParkAirportFirst("LFPG", north);
    // With a destination set the list is not sorted by distance, so LFPG stays at its head where
    // the call before put it.
    DESTINATION.value = std::string("LFPG");
    // The change takes two checks: this one removes EHAM and leaves no park airport, the next one
    // chooses LFPG.
    gf_checkParkAirport(false);
    EXPECT_EQ(g_parkAirportIcao, "") << "equal distance counts as not farther: left";
    EXPECT_TRUE(logContains("LFPG is in sight (7.5 nm), parked aircraft at EHAM (AMS) will be removed first"));
    gf_checkParkAirport(false);
    EXPECT_EQ(g_parkAirportIcao, "LFPG");
}

TEST_F(ParkAirportChoiceTest, ADestinationKeepsTheOrderOfTheList)
{
    writeFileBytes(g_parkAirportsFile, "EHAM\r\nLFPG\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    gf_putParkAirportFirst("LFPG", kLfpg);
    DESTINATION.value = std::string("LFPG");
    // One NM south of EHAM is 11 NM from LFPG. Both are within range, so the order of the list
    // decides.
    userAt(at(1852.0, 180.0, kEham), false, 2000.0);
    gf_checkParkAirport(false);
    EXPECT_EQ(head(), "LFPG,");
    EXPECT_EQ(g_parkAirportIcao, "LFPG") << "the destination heads the list though EHAM is nearer";
    {
        std::lock_guard lock(g_parkAirportMutex);
        EXPECT_DOUBLE_EQ(g_parkAirports.back().distance, 0.0) << "no distances while a destination is set";
    }
}

TEST_F(ParkAirportChoiceTest, SoftLearningByQualityAndSize)
{
    struct Case {
        int qfReal;
        int stands;
        bool allowed;
    };
    // Soft learning is refused only where both values are high: 45 with 20 stands fails, while one
    // less in either of them passes.
    const Case cases[] = {{44, 20, true}, {45, 20, false}, {45, 19, true}, {-1, 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("Qf_real {} with {} stands", c.qfReal, c.stands));
        // A refused case counts as a parameter change, so leaving writes a learned file, which
        // would otherwise still be there in the next pass.
        fs::remove_all(g_learnedFolder);
        fs::create_directories(g_learnedThirdpartyFolder);
        writeStandFile("EHAM", kEham, FileSpec{c.stands, c.qfReal});
        LEARN_SOFT.value = true;
        g_apfParamsChanged = false;
        // Five metres east of the airport is about 40 m from A1 and outside its radius of 25 m, so
        // no stand of the user's plays a part here.
        userAt(at(5.0, 90.0, kEham), true);
        chooseAndLoad();
        ASSERT_EQ(g_parkAirportIcao, "EHAM");
        ASSERT_TRUE(g_shownApfLoaded.load());
        EXPECT_EQ(g_learnSoftAllowed, c.allowed);
        EXPECT_EQ(LEARN_SOFT.value.load(), c.allowed);
        EXPECT_EQ(g_apfParamsChanged.load(), !c.allowed);
        gf_leaveParkAirport();
    }
}

TEST_F(ParkAirportChoiceTest, TheUsersStandReplacesTheReservedStandOfTheList)
{
    writeFileBytes(g_parkAirportsFile, "EHAM,A3\r\nLFPG\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    userAt(at(80.0, 0.0, kEham), true);  // on A2
    chooseAndLoad();
    EXPECT_EQ(head(), "EHAM,A2");
    // Only the stand of the first entry changes on disk; the LFPG entry is kept as it was.
    EXPECT_EQ(readFileBytes(g_parkAirportsFile), "EHAM,A2\r\nLFPG\r\n");
    EXPECT_EQ(g_reservedStand, "A2");
    EXPECT_TRUE(g_shownReservedStandFound.load());
}

TEST_F(ParkAirportChoiceTest, AnUnknownReservedStandIsNotReserved)
{
    writeFileBytes(g_parkAirportsFile, "EHAM,Z9\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    // Set beforehand, so that the false expected below proves that loading clears it.
    g_shownReservedStandFound = true;
    userAt(at(60.0, 180.0, kEham), true);  // on no stand
    chooseAndLoad();
    ASSERT_TRUE(g_shownApfLoaded.load());
    EXPECT_EQ(g_reservedStand, "");
    EXPECT_FALSE(g_shownReservedStandFound.load());
    // The list keeps the user's entry although the file has no such stand; only the reservation is
    // dropped.
    EXPECT_EQ(head(), "EHAM,Z9");
}

TEST_F(ParkAirportChoiceTest, ABrokenStandFileIsALoadFailureNotTheEndOfTheThread)
{
    writeStandFile("EHAM", kEham, FileSpec{.stands = 4, .qfReal = std::nullopt, .duplicateId = true});
    userAt(at(5.0, 90.0, kEham), true);
    // Choosing EHAM does not stumble over the repeated id. It comes to light in the second check,
    // when the stands are loaded.
    gf_checkParkAirport(false);
    ASSERT_EQ(g_parkAirportIcao, "EHAM");
    EXPECT_NO_THROW(gf_checkParkAirport(false));
    EXPECT_EQ(status(), "94: Parking position A1 appears more than once?");
    EXPECT_EQ(g_parkAirportIcao, "") << "reset: the next check starts again";
    EXPECT_TRUE(g_stands.empty());
    EXPECT_FALSE(g_shownApfLoaded.load());
}

}  // namespace
}  // namespace vrx
