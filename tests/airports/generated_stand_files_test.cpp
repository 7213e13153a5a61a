// Linked and generated stand files: the publisher of a BGL path, links to archived files, the
// generation decision and the generated files, through the decoding task of real BGL files.
#include <algorithm>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "scan_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GeneratedStandFiles : public testing::ScanFixture {
protected:
    void SetUp() override
    {
        ScanFixture::SetUp();
        g_publishers = {{"Aerosoft"}, {"Big Sim Co", "bigsim"}, {"", "Nameless"}, {"FlyTampa", "FT_"}};
        g_simaddonsP3D = {"EGKK", "YSSY"};
        g_thirdparties = {{"Aerosoft", {"EDDF120"}}, {"Big Sim Co", {"EHAX3", "EHAM 80", "EHAM99"}}, {"FlyTampa", {"KBOS"}}};
    }

    // A BGL file under the folder with one airport of n parking stands (and helipads); its task run.
    fs::path scanAirport(const std::string& folder, const std::string& icao, int parking, int helipads = 0,
                         int copies = 1)
    {
        bgl::Airport airport;
        airport.icao = icao;
        airport.name = icao + " Airport";
        airport.elevationMetres = 10.0;
        for (int i = 0; i < parking; ++i) {
            bgl::ParkingSpot spot;
            spot.number = parking - i;  // written in falling order, generated sorted
            spot.lat = 52.3 + i * 0.0005;
            spot.lon = 4.76;
            airport.parking.push_back(spot);
        }
        for (int i = 0; i < helipads; ++i) airport.helipads.push_back({52.2 + i * 0.001, 4.7, 20.0f, 0.0f});
        const fs::path path = root() / "addons" / folder / ("AP_" + icao + ".bgl");
        EXPECT_TRUE(bgl::writeFile(path, std::vector<bgl::Airport>(static_cast<std::size_t>(copies), airport)));
        g_runningTasks = 1;
        lf_toParkingPositions(path, root() / "addons");
        EXPECT_EQ(g_runningTasks, 0);
        return path;
    }
    static std::vector<std::string> standIds(const fs::path& file)
    {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(file.c_str())) << file;
        std::vector<std::string> ids;
        for (const auto& parkpos : document.child("parkpositions").children("parkpos")) ids.emplace_back(parkpos.attribute("id").value());
        return ids;
    }
};

TEST_F(GeneratedStandFiles, PublisherComesFromTheFileName)
{
    struct Case {
        std::string path;
        std::string publisher;
    };
    const std::vector<Case> cases = {
        {"D:\\Scenery\\ORBX\\EGKK\\ap.bgl", "simaddon"},
        {"D:\\Scenery\\orbx\\ap.bgl", "simaddon"},
        {"D:\\Scenery\\Orbx_FTX\\ap.bgl", "simaddon"},
        {"D:\\Aerosoft\\EDDF\\ap.bgl", "Aerosoft"},
        {"D:\\aerosoft\\EDDF\\ap.bgl", "Aerosoft"},
        {"D:\\BigSim\\EHAM\\ap.bgl", "Big Sim Co"},  // a later name of the group gives the first
        {"D:\\Nameless\\ap.bgl", ""},                // the group's first name is empty
        {"D:\\Other\\ap.bgl", "unknown"},            // an empty name matches nothing
        {"D:\\FT_KBOS (1+1)\\ap.bgl", "FlyTampa"},
        {"", "unknown"},
    };
    // Each path's scenery root is its first folder.
    for (const Case& c : cases) {
        const std::string root = c.path.substr(0, c.path.find('\\', 3));
        EXPECT_EQ(gf_publisherFromFileName(c.path, root), c.publisher) << c.path;
    }
    EXPECT_EQ(scanLogCount("from filename => publisher  simaddon"), 3);
}

TEST_F(GeneratedStandFiles, PublisherComesFromTheSceneryPartOfThePathAndShortNamesAreWords)
{
    g_publishers = {{"Aerosoft", "AS"}, {"FlyTampa", "FT_"}, {"Taxi2Gate", "T2G"}};
    SIM_INSTALL_PATH.value = std::string("E:\\Aerosoft Games\\Prepar3D v5");
    struct Case {
        std::string root;  // the folder the scenery list names
        std::string below;  // the BGL file's path below it
        std::string publisher;
    };
    const std::vector<Case> cases = {
        // A short alias inside a word (a user's name, "base") is no publisher.
        {"C:\\Users\\Lukas\\Documents\\Prepar3D v5 Add-ons\\Scenery\\X", "scenery\\AP_X.bgl", "unknown"},
        {"C:\\Users\\Thomas\\Addons\\base", "scenery\\AP_LFPG.bgl", "unknown"},
        {"D:\\Addons\\EDDM by Lukas", "AP_EDDM.bgl", "unknown"},
        {"D:\\Addons\\Lufthansa Basis", "AP_EDDM.bgl", "unknown"},
        // ... but a word of its own, in any letter case and next to digits, blanks or marks.
        {"D:\\Addons\\AS_LSZH", "scenery\\AP_LSZH.bgl", "Aerosoft"},
        {"D:\\Addons\\Mega Airport as", "AP_EDDK.bgl", "Aerosoft"},
        {"D:\\Addons\\EDDF", "AS2\\AP_EDDF.bgl", "Aerosoft"},
        {"D:\\Addons\\t2g-EGPH", "AP_EGPH.bgl", "Taxi2Gate"},
        {"D:\\Addons\\FT_KBOS (1+1)", "AP_KBOS.bgl", "FlyTampa"},  // the alias ends in a mark itself
        {"D:\\Addons\\SOFT_FT", "AP_KBOS.bgl", "unknown"},
        // A longer name inside a longer folder name, in any letter case.
        {"D:\\Addons\\AerosoftMegaAirportFrankfurtProfessional", "AP_EDDF.bgl", "Aerosoft"},
        {"D:\\Addons\\KBOS_flytampa_v2", "AP_KBOS.bgl", "FlyTampa"},
        // Nothing above the scenery root counts: the user's home, the folders around it.
        {"C:\\Users\\FlyTampaFan\\Documents\\EGLL", "scenery\\AP_EGLL.bgl", "unknown"},
        {"D:\\Aerosoft\\EDDF", "scenery\\AP_EDDF.bgl", "unknown"},
        {"C:\\Users\\orbx\\EGLC", "AP_EGLC.bgl", "unknown"},
        // An add-on's "scenery" folder is named by the add-on's folder.
        {"C:\\Users\\Thomas\\Documents\\Aerosoft EDDF\\Scenery", "AP_EDDF.bgl", "Aerosoft"},
        // Inside the simulator's folder, what lies below it counts, and nothing of the folder itself.
        {"E:\\Aerosoft Games\\Prepar3D v5\\Addon Scenery\\EGLL", "scenery\\AP_EGLL.bgl", "unknown"},
        {"E:\\Aerosoft Games\\Prepar3D v5\\ORBX\\FTX_EU\\EGLC", "scenery\\AP_EGLC.bgl", "simaddon"},
        {"e:\\aerosoft games\\prepar3d v5\\orbx\\FTX_EU\\EGKK", "AP_EGKK.bgl", "simaddon"},
        {"E:\\Aerosoft Games\\Prepar3D v5", "FT_KBOS\\AP_KBOS.bgl", "FlyTampa"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_publisherFromFileName(c.root + "\\" + c.below, c.root), c.publisher) << c.root;
        // Separators as this system writes them, and a root with a trailing one.
        std::string root = c.root + "/";
        std::replace(root.begin(), root.end(), '\\', '/');
        std::string path = root + c.below;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(gf_publisherFromFileName(path, root), c.publisher) << path;
    }
    // A path outside the root it is said to be found in is searched whole.
    EXPECT_EQ(gf_publisherFromFileName("D:\\Aerosoft\\EDDF\\AP_EDDF.bgl", "D:\\Other"), "Aerosoft");
    SIM_INSTALL_PATH.value = std::string();
}

TEST_F(GeneratedStandFiles, TheScanDecidesThePublisherBelowTheFolderItWalks)
{
    // A user folder that holds a publisher's name above the scenery the list names.
    g_publishers = {{"FlyTampa"}, {"Big Sim Co", "bigsim"}};
    g_thirdparties = {{"Big Sim Co", {"EHAM 80"}}, {"FlyTampa", {"EHAM 80"}}};
    const fs::path folder = root() / "FlyTampa fan" / "Addons" / "bigsim EHAM";
    ASSERT_TRUE(bgl::writeFile(folder / "scenery" / "AP_EHAM.bgl", {testing::airportWith("EHAM", 95)}));
    lf_scanFolderForAirports(folder.string());
    EXPECT_EQ(testing::readText(g_myThirdpartyFolder / "EHAM.txt"), "archive/thirdparty/Big%20Sim%20Co/EHAM.xml\r\n");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file((g_myThirdpartyFolder / "EHAM.xml").c_str()));
    const auto publisher = document.child("parameters").find_child_by_attribute("parameter", "name", "publisher");
    EXPECT_STREQ(publisher.attribute("value").value(), "Big Sim Co");
}

TEST_F(GeneratedStandFiles, SimaddonAirportsAreLinkedWhenArchivedElseGenerated)
{
    scanAirport("ORBX\\EGKK", "EGKK", 40);
    EXPECT_EQ(testing::readText(g_myOrbxFolder / "EGKK.txt"), "archive/simaddon/EGKK.xml\r\n");
    EXPECT_FALSE(fs::exists(g_myOrbxFolder / "EGKK.xml"));  // whatever the number of stands
    EXPECT_TRUE(g_scanProducedOutput);
    EXPECT_THAT(scanLog(), ElementsAre("from filename => publisher  simaddon",
                                       "simaddon airport EGKK linked to archive/simaddon/EGKK.xml"));

    resetScanState();
    g_simaddonsP3D = {"YSSY"};
    scanAirport("orbx_ftx", "EGLL", 2, 0, 2);  // two records of the airport in the file
    EXPECT_FALSE(fs::exists(g_myOrbxFolder / "EGLL.txt"));
    EXPECT_THAT(standIds(g_myOrbxFolder / "EGLL.xml"), ElementsAre("g1", "g2"));
    EXPECT_EQ(scanLogCount("from filename => publisher  simaddon"), 2);
    EXPECT_EQ(scanLogCount("EGLL does not exist as simaddon"), 2);
    EXPECT_EQ(scanLogCount("parkpos while archived"), 0);
    EXPECT_TRUE(g_scanProducedOutput);
}

TEST_F(GeneratedStandFiles, ThirdpartyAirportsWithMoreStandsThanTheArchiveGetBoth)
{
    struct Case {
        int parking;
        bool generated;
    };
    for (const Case c : {Case{95, true}, Case{80, false}, Case{12, false}}) {
        resetScanState();
        fs::remove_all(g_myThirdpartyFolder);
        g_publishers = {{"Big Sim Co", "bigsim"}};
        g_thirdparties = {{"Big Sim Co", {"EHAX3", "EHAM 80", "EHAM99"}}};
        scanAirport("Big Sim Co EHAM", "EHAM", c.parking);
        EXPECT_EQ(testing::readText(g_myThirdpartyFolder / "EHAM.txt"), "archive/thirdparty/Big%20Sim%20Co/EHAM.xml\r\n");
        EXPECT_EQ(fs::exists(g_myThirdpartyFolder / "EHAM.xml"), c.generated) << c.parking;
        EXPECT_TRUE(scanLogHas("thirdparty airport EHAM linked to archive/thirdparty/Big%20Sim%20Co/EHAM.xml"));
        EXPECT_EQ(scanLogHas(fmt::format("===> EHAM has {} parkpos while archived one has 80", c.parking)), c.generated);
        EXPECT_EQ(scanLogHas(fmt::format("Generated EHAM.xml: {} positions", c.parking)), c.generated);
    }
}

TEST_F(GeneratedStandFiles, UnknownAndUnarchivedAirportsAreGeneratedInThirdparty)
{
    const fs::path bgl = scanAirport("Other", "LFPG", 1, 1);
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "LFPG.txt"));
    // A generated file of the stand file format: its parameters carry the BGL path.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file((g_myThirdpartyFolder / "LFPG.xml").c_str()));
    std::map<std::string, std::string> parameters;
    for (const auto& p : document.child("parameters").children("parameter")) parameters[p.attribute("name").value()] = p.attribute("value").value();
    EXPECT_EQ(parameters["publisher"], "unknown");
    EXPECT_EQ(parameters["BGLpath"], bgl.string());
    EXPECT_EQ(parameters["airport_name"], "LFPG Airport");
    EXPECT_EQ(parameters["altitude"], "33");
    EXPECT_EQ(parameters["num_parkpos"], "2");
    EXPECT_TRUE(document.child("meta"));
    EXPECT_THAT(standIds(g_myThirdpartyFolder / "LFPG.xml"), ElementsAre("g1", "helipad1"));
    EXPECT_THAT(scanLog(), ElementsAre("===> LFPG has 2 parkpos while archived one has 0",
                                       "Generated LFPG.xml: 2 positions, of which 1 helipad"));

    resetScanState();
    g_publishers = {{"Aerosoft"}};
    g_thirdparties = {{"Aerosoft", {"EDDF120"}}};
    scanAirport("Aerosoft EDDM", "EDDM", 1);
    EXPECT_THAT(scanLog(), ElementsAre("thirdparty Aerosoft EDDM does not exist",
                                       "===> EDDM has 1 parkpos while archived one has 0",
                                       "Generated EDDM.xml: 1 position"));
    EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / "EDDM.xml"));
}

TEST_F(GeneratedStandFiles, AnAirportWithoutStandsWritesNothing)
{
    scanAirport("Other", "LFPO", 0);
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "LFPO.xml"));
    EXPECT_THAT(scanLog(), IsEmpty());
    EXPECT_FALSE(g_scanProducedOutput);
}

TEST_F(GeneratedStandFiles, GeneratedStandsAreSortedById)
{
    scanAirport("Other", "LEMD", 12, 2);
    EXPECT_THAT(standIds(g_myThirdpartyFolder / "LEMD.xml"),
                ElementsAre("g1", "g10", "g11", "g12", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9", "helipad1", "helipad2"));
}

TEST_F(GeneratedStandFiles, ALinkFileThatCannotBeWrittenDoesNotCount)
{
    g_publishers = {{"Big Sim Co"}};
    g_thirdparties = {{"Big Sim Co", {"EHAM 80"}}};
    fs::create_directories(g_myThirdpartyFolder / "EHAM.txt");  // a folder where the link goes
    scanAirport("Big Sim Co", "EHAM", 3);
    EXPECT_TRUE(scanLogHas(fmt::format("===> link file {} could not be written", (g_myThirdpartyFolder / "EHAM.txt").string())));
    EXPECT_FALSE(scanLogHas("thirdparty airport EHAM linked to archive/thirdparty/Big%20Sim%20Co/EHAM.xml"));
    // Not linked: the airport gets its generated file.
    EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / "EHAM.xml"));
}

TEST_F(GeneratedStandFiles, PublishersThatWouldLeaveTheirPartOfTheKeyAreRefused)
{
    for (const std::string publisher : {"..", "a/b", "../../evil", "x\\y", "C:evil"}) {
        resetScanState();
        std::int32_t count = 0;
        g_thirdparties = {{publisher, {"EHAM 80"}}};
        EXPECT_FALSE(lf_linkThirdparty(publisher, "EHAM", count)) << publisher;
        EXPECT_TRUE(scanLogHas("===> publisher \"" + publisher + "\" refused for the server key of EHAM")) << publisher;
        EXPECT_EQ(count, 0);
    }
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "EHAM.txt"));
    // Through a scan: not linked, so generated, in the program's folder.
    resetScanState();
    g_publishers = {{"Evil..Co"}};
    g_thirdparties = {{"Evil..Co", {"EHAM 80"}}};
    scanAirport("Evil..Co", "EHAM", 2);
    EXPECT_FALSE(fs::exists(g_myThirdpartyFolder / "EHAM.txt"));
    EXPECT_TRUE(fs::exists(g_myThirdpartyFolder / "EHAM.xml"));
    EXPECT_TRUE(scanLogHas("===> EHAM has 2 parkpos while archived one has 0"));
}

}  // namespace
}  // namespace vrx
