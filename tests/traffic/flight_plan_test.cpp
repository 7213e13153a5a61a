/*
 * Checks how a live aircraft's route becomes a plan file, reaches the simulator and is cleaned up
 * again. The plain fixture calls the folder and file functions directly and compares files byte
 * for byte. The derived fixture first connects a simulated simulator, then drives setFlightPlan
 * and gf_objectRemoved and reads the call journal and the shell's status events. The tests share
 * the global live list and g_flightPlanFolder, whose path is in place once
 * gf_createFlightPlanFolder has run, so that call comes before files are put there.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::identity;
using coretest::point;

// Binary mode keeps the CR LF pairs that planText expects; text mode would turn them into LF on
// Windows. A file that cannot be opened gives an empty string, so the comparison fails instead of
// the read.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The codes go in unchanged, so a caller expecting escaped output must pass the escaped text
// itself.
std::string planText(const char* rules, const char* departure, const char* destination)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
                       "<FlightPlan.FlightPlan>\r\n"
                       "<FPType>") +
           rules + "</FPType>\r\n<DepartureID>" + departure + "</DepartureID>\r\n<DestinationID>" + destination +
           "</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n</SimBase.Document>\r\n";
}

class FlightPlanTest : public coretest::CoreTest {
protected:
    // Each aircraft gets hexid 20001, so a test that loops clears g_liveAircraft before the next
    // call. The object id matters most here: it names the plan file, as in 1205.pln.
    LiveAircraft& flight(const char* origin, const char* destination, AircraftCategory category, std::uint32_t objectId)
    {
        FlightIdentity id = identity("BAW117", "BAW", "B744", "GCIVA");
        id.origin = origin;
        id.destination = destination;
        LiveAircraft& a = addLive(20001, id, point(51.47, -0.45, 0, 0, false, 0), AircraftState::CreationRequested, objectId);
        a.category = category;
        return a;
    }
};

TEST_F(FlightPlanTest, FolderIsCreatedInTheProgramsApplicationDataFolder)
{
    EXPECT_FALSE(std::filesystem::exists(g_dataFolder));
    EXPECT_TRUE(gf_createFlightPlanFolder());
    EXPECT_EQ(g_flightPlanFolder, g_dataFolder / "orig_dest");
    EXPECT_TRUE(std::filesystem::is_directory(g_flightPlanFolder));
    EXPECT_TRUE(gf_createFlightPlanFolder());  // already there

    // With a file inside, removal has to delete the contents too; removing just an empty folder
    // would not pass.
    std::ofstream(g_flightPlanFolder / "7.pln") << "x";
    EXPECT_TRUE(gf_removeFlightPlanFolder());
    EXPECT_FALSE(std::filesystem::exists(g_flightPlanFolder));
    const auto logSize = coretest::logText().size();
    EXPECT_TRUE(gf_removeFlightPlanFolder());  // a missing folder: true, nothing logged
    EXPECT_EQ(coretest::logText().size(), logSize);
    EXPECT_EQ(gf_flightPlanFileName(2417), std::filesystem::path("2417.pln"));
}

TEST_F(FlightPlanTest, FileByteForByte)
{
    struct Case {
        AircraftCategory category;
        const char* rules;
    };
    // The split does not follow speed: Buzjets fly IFR while HighPerf flies VFR.
    const Case cases[] = {{AircraftCategory::Heavy, "IFR"},  {AircraftCategory::Large, "IFR"},
                          {AircraftCategory::Buzjets, "IFR"}, {AircraftCategory::Light, "VFR"},
                          {AircraftCategory::HighPerf, "VFR"}, {AircraftCategory::Rotorcraft, "VFR"}};
    ASSERT_TRUE(gf_createFlightPlanFolder());
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        LiveAircraft& a = flight("EGLL", "KJFK", c.category, 1205);
        // The six cases write the same path, so each write must replace the previous content;
        // appending would fail from the second case on.
        const auto path = g_flightPlanFolder / gf_flightPlanFileName(1205);
        ASSERT_TRUE(gf_writeFlightPlanFile(path, a));
        EXPECT_EQ(fileBytes(path), planText(c.rules, "EGLL", "KJFK")) << c.rules;
    }
}

// Codes from the feed cannot change the XML document.
TEST_F(FlightPlanTest, CodesFromTheFeedAreEscaped)
{
    ASSERT_TRUE(gf_createFlightPlanFolder());
    // The two codes together hold the five characters XML escapes. The ampersand has to be
    // replaced first or in a single pass, or the "&lt;" made from "<" would end up as "&amp;lt;".
    LiveAircraft& a = flight("A<B&", "</DestinationID>\"'", AircraftCategory::Large, 1206);
    const auto path = g_flightPlanFolder / gf_flightPlanFileName(1206);
    ASSERT_TRUE(gf_writeFlightPlanFile(path, a));
    EXPECT_EQ(fileBytes(path), planText("IFR", "A&lt;B&amp;", "&lt;/DestinationID&gt;&quot;&apos;"));
}

TEST_F(FlightPlanTest, UnwritableFileIsReported)
{
    LiveAircraft& a = flight("EGLL", "KJFK", AircraftCategory::Heavy, 1205);
    // The parent folder does not exist, and the writer reports false rather than creating it.
    EXPECT_FALSE(gf_writeFlightPlanFile(g_dataFolder / "missing" / "1205.pln", a));
}

class FlightPlanSimTest : public FlightPlanTest {
protected:
    void SetUp() override
    {
        FlightPlanTest::SetUp();
        connectSimulator();
        // A fatal failure in SetUp keeps the test body from running, so the tests below can rely
        // on the folder.
        ASSERT_TRUE(gf_createFlightPlanFolder());
    }
    int planCalls() const { return journalCount("SimConnect_AISetAircraftFlightPlan"); }
};

TEST_F(FlightPlanSimTest, PlanIsHandedToTheSimulatorAndItsFileDeletedWithTheObject)
{
    LiveAircraft& a = flight("EGLL", "KJFK", AircraftCategory::Heavy, 1205);
    a.setFlightPlan();
    EXPECT_TRUE(a.flightPlanSet);
    // Fatal on purpose: the search below dereferences its result, which needs a matching journal
    // entry.
    ASSERT_EQ(planCalls(), 1);
    const auto journal = sim->journal();
    const auto call = std::find_if(journal.begin(), journal.end(),
                                   [](const SimJournalEntry& e) { return e.call == "SimConnect_AISetAircraftFlightPlan"; });
    EXPECT_NE(call->args.find("1205.pln"), std::string::npos) << call->args;
    EXPECT_NE(call->args.find(fmt::format("\"request\":{}", static_cast<int>(REQUEST_AI_FLIGHT_PLAN))), std::string::npos);
    const auto file = g_flightPlanFolder / "1205.pln";
    EXPECT_TRUE(std::filesystem::exists(file));
    // The state is set by hand because nothing here asked for the removal. Afterwards the entry is
    // gone from the list, so a must not be used again.
    a.state = AircraftState::Removing;
    gf_objectRemoved(1205);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(g_liveAircraft.empty());
}

TEST_F(FlightPlanSimTest, NoPlanWithoutOriginAndDestination)
{
    // One missing end is enough: the origin is set, yet no file, call or status message may
    // result.
    LiveAircraft& a = flight("EDDF", "", AircraftCategory::Large, 1207);
    a.setFlightPlan();
    EXPECT_FALSE(a.flightPlanSet);
    EXPECT_EQ(planCalls(), 0);
    EXPECT_FALSE(std::filesystem::exists(g_flightPlanFolder / "1207.pln"));
    EXPECT_TRUE(testing::FakeShell::instance().statusEvents().empty());

    // Removing the object of an aircraft without a plan deletes nothing.
    std::ofstream(g_flightPlanFolder / "1207.pln") << "someone else's";
    gf_objectRemoved(1207);
    EXPECT_TRUE(std::filesystem::exists(g_flightPlanFolder / "1207.pln"));
}

TEST_F(FlightPlanSimTest, FailuresAreShownAndLogged)
{
    struct Case {
        bool folderMissing;
        bool refused;
    };
    // The first case fails while writing the file; in the second the file can be written and the
    // simulator refuses the call. Both must lead to the same single message.
    const Case cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        testing::FakeShell::instance().reset();
        g_liveAircraft.clear();
        if (c.folderMissing) {
            std::filesystem::remove_all(g_flightPlanFolder);
        } else {
            // Brings back the folder that the first case deleted.
            ASSERT_TRUE(gf_createFlightPlanFolder());
            sim->refuseNextCall("SimConnect_AISetAircraftFlightPlan");
        }
        LiveAircraft& a = flight("EGLL", "KJFK", AircraftCategory::Heavy, 1208);
        a.setFlightPlan();
        EXPECT_FALSE(a.flightPlanSet);
        const auto status = testing::FakeShell::instance().statusEvents();
        ASSERT_EQ(status.size(), 1U);
        EXPECT_EQ(status[0].text, "BAW117   GCIVA BAW B744 creating a flight plan failed !");
        EXPECT_TRUE(status[0].log);
    }
}

}  // namespace
}  // namespace vrx
