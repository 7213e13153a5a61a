// Leaving the park airport: static and grounded live aircraft removed by phase, the park airport
// state reset, MAX_LIVE restored, and the learned file saved in its form with its message.
#include <gtest/gtest.h>

#include <filesystem>

#include "static_fixture.h"
#include "support/parameters_fixture.h"

namespace vrx::statictest {
namespace {

namespace fs = std::filesystem;

// Each test starts in the loaded state of a park airport with three stands, set by hand instead of
// by a real load. The tests then call gf_leaveParkAirport or its save step lf_saveLearnedApf and
// look at the files, the status messages and the globals that are left.
class LeaveParkAirport : public StaticTest {
protected:
    void SetUp() override
    {
        StaticTest::SetUp();
        fs::remove_all(g_airportsFolder);
        // Only the three learned folders are made here. A publisher's own folder below the
        // thirdparty one does not exist yet, so the save has to create it.
        for (const fs::path& folder : {g_learnedStockFolder, g_learnedSimaddonFolder, g_learnedThirdpartyFolder}) {
            fs::create_directories(folder);
        }
        g_apfInfo = ApfInfo{"Schiphol", "stock", -11};
        // The save writes to this path, so a test that changes the publisher must derive it again;
        // g_apfInfo alone does not move the file.
        g_parkLearnedFile = gf_learnedApfPath("archive/stock/EHAM.xml", "stock");
        g_parkAirportLoaded = true;
        g_shownApfLoaded = true;
        g_shownAirportName = std::string("Schiphol");
        g_shownPublisher = std::string("stock");
        // A stand with only archived options, one with a learned option, one whose radius was learned.
        addStand("A1", {{.callsign = "KLM1"}});
        addStand("A2", {{.callsign = "KLM2"}, {.callsign = "KLM3", .learned = true}});
        // No options at all: only the changed radius gives the save a reason to write this stand.
        addStand("A3").radiusChanged = true;
    }

    void TearDown() override
    {
        fs::remove_all(g_airportsFolder);
        StaticTest::TearDown();
    }

    // Keeps the texts that were meant for the log and are not empty, so an event that merely
    // clears the status line does not count as a message. The order is kept, so back() is the
    // latest one.
    static std::vector<std::string> statusTexts()
    {
        std::vector<std::string> texts;
        for (const auto& e : testing::FakeShell::instance().statusEvents()) {
            if (e.log && !e.text.empty()) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }

    // The state that leaving has to restore whatever became of the save. The tests with a failed
    // save call it as well, which shows that a failure does not cut the reset short.
    static void expectResetDone()
    {
        EXPECT_TRUE(g_stands.empty());
        EXPECT_TRUE(g_parkAirportIcao.empty());
        EXPECT_FALSE(g_parkAirportLoaded.load());
        EXPECT_FALSE(g_shownApfLoaded.load());
        EXPECT_TRUE(g_shownAirportName.empty());
        EXPECT_TRUE(g_shownPublisher.empty());
        EXPECT_EQ(g_learnedUpdates, 0);
        EXPECT_FALSE(g_apfParamsChanged.load());
        EXPECT_FALSE(g_trafficReader.parkAirportElevation.get().has_value());
    }
};

TEST_F(LeaveParkAirport, NothingLearnedWritesNoFileAndShowsNoMessage)
{
    // The fixture sets neither an update count nor the parameter flag, so there is no reason to
    // save, although A2 and A3 carry learned data.
    gf_leaveParkAirport();
    EXPECT_FALSE(fs::exists(g_learnedStockFolder / "EHAM.xml"));
    EXPECT_TRUE(statusTexts().empty());
    expectResetDone();
}

TEST_F(LeaveParkAirport, LearnedStandsOfAStockAirportAreSavedWithOneUpdate)
{
    // The number in the message is this counter, not a count of stands: A2 and A3 are both
    // written, yet the text says 1 update.
    g_learnedUpdates = 1;
    gf_leaveParkAirport();

    const fs::path file = g_learnedStockFolder / "EHAM.xml";
    ASSERT_TRUE(fs::exists(file));
    const std::string text = testing::readFileBytes(file);
    // The quotes belong to the search, so that only a complete id matches and not a longer text
    // that contains it.
    EXPECT_EQ(text.find("\"A1\""), std::string::npos) << "a stand with only archived options is left out";
    EXPECT_NE(text.find("\"A2\""), std::string::npos);
    EXPECT_NE(text.find("\"A3\""), std::string::npos) << "a learned radius is written without options";
    EXPECT_NE(text.find("KLM3"), std::string::npos);
    EXPECT_EQ(text.find("KLM2"), std::string::npos) << "archived options are not saved";
    // The text ends in a blank when no parameter changed, because the part about parameter changes
    // would follow it. The comparison is exact, blank included.
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"12:00:00 \"" + g_parkLearnedFile.string() +
                                                      "\" saved with 1 update "});
    expectResetDone();
}

TEST_F(LeaveParkAirport, MessagesCountUpdatesAndParameterChanges)
{
    struct Case {
        int updates;
        bool paramsChanged;
        std::string tail;
    };
    // The first case shows that a parameter change alone is saved and that zero takes the plural.
    const Case cases[] = {{0, true, "saved with 0 updates and one or more parameter changes"},
                          {3, false, "saved with 3 updates "},
                          {2, true, "saved with 2 updates and one or more parameter changes"}};
    for (const Case& c : cases) {
        testing::FakeShell::instance().reset();
        g_apfParamsChanged = c.paramsChanged;
        g_learnedUpdates = c.updates;
        // The save is called directly, since leaving would empty the stands that the next pass
        // needs. It clears the counter and the flag itself, which is why each pass sets both
        // again.
        lf_saveLearnedApf();
        ASSERT_EQ(statusTexts().size(), 1u);
        EXPECT_EQ(statusTexts()[0], "12:00:00 \"" + g_parkLearnedFile.string() + "\" " + c.tail);
        EXPECT_EQ(g_learnedUpdates, 0);
        EXPECT_FALSE(g_apfParamsChanged.load());
        EXPECT_TRUE(logHas(c.tail));
    }
}

TEST_F(LeaveParkAirport, ThirdPartyAirportGetsItsPublisherFolder)
{
    g_apfInfo.publisher = "Some Publisher";
    // The archive path has the publisher's blank as %20 while the second argument has it plain.
    // The folder on disk must have the plain blank.
    g_parkLearnedFile = gf_learnedApfPath("archive/thirdparty/Some%20Publisher/EHAM.xml", "Some Publisher");
    g_learnedUpdates = 2;
    gf_leaveParkAirport();
    EXPECT_TRUE(fs::exists(g_learnedThirdpartyFolder / "Some Publisher" / "EHAM.xml"));
    expectResetDone();
}

TEST_F(LeaveParkAirport, AddOnAirportIsSavedInTheSimaddonFolder)
{
    g_apfInfo.publisher = "simaddon";
    // For this publisher the file goes straight into the simaddon folder, without a folder of the
    // publisher's name in between.
    g_parkLearnedFile = gf_learnedApfPath("airports/my_ORBX/EHAM.xml", "simaddon");
    g_learnedUpdates = 1;
    gf_leaveParkAirport();
    EXPECT_TRUE(fs::exists(g_learnedSimaddonFolder / "EHAM.xml"));
    expectResetDone();
}

TEST_F(LeaveParkAirport, HandmadeFileIsSavedWholeWithItsQualityFactors)
{
    g_handmade = true;
    g_learnedUpdates = 1;
    stand(1).options.push_back(option({.callsign = "KLM9"}));  // set aside by a search: saved all the same
    stand(1).options.back().id = 0;
    gf_leaveParkAirport();
    const std::string text = testing::readFileBytes(g_learnedStockFolder / "EHAM.xml");
    // In contrast to a learned save, a stand with only archived options is written too, and so are
    // the archived options KLM1 and KLM2.
    EXPECT_NE(text.find("\"A1\""), std::string::npos);
    EXPECT_NE(text.find("KLM1"), std::string::npos);
    EXPECT_NE(text.find("KLM2"), std::string::npos);
    EXPECT_NE(text.find("KLM9"), std::string::npos);
    EXPECT_NE(text.find("Qf_real"), std::string::npos);
    EXPECT_NE(text.find("handmade"), std::string::npos);
    ASSERT_EQ(statusTexts().size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(statusTexts()[0].rfind("12:00:00 handmade \"", 0), 0u) << statusTexts()[0];
    EXPECT_FALSE(g_handmade);
}

// Options a static search set aside (id 0) are learned data like the others: the save writes every
// option that was read or learned, handmade or not.
TEST_F(LeaveParkAirport, OptionsSetAsideByASearchAreSaved)
{
    for (const bool handmade : {false, true}) {
        SCOPED_TRACE(handmade ? "handmade" : "learned");
        fs::remove_all(g_learnedStockFolder);
        fs::create_directories(g_learnedStockFolder);
        g_stands.clear();
        addStand("B1", {{.callsign = "KLM4", .learned = true},
                        {.callsign = "KLM5", .learned = true},
                        {.callsign = "KLM6", .learned = true}});
        // The first and the last option get id 0 and the middle one keeps its own. A save that
        // skipped such options would lose KLM4 and KLM6, and one that stopped at the first would
        // lose all three.
        stand(1).options[0].id = 0;
        stand(1).options[2].id = 0;
        g_handmade = handmade;
        // Leaving cleared this flag in the pass before. g_parkLearnedFile is not set again, so the
        // second pass relies on the path outlasting gf_leaveParkAirport.
        g_parkAirportLoaded = true;
        g_learnedUpdates = 1;
        gf_leaveParkAirport();
        const std::string text = testing::readFileBytes(g_learnedStockFolder / "EHAM.xml");
        for (const char* callsign : {"KLM4", "KLM5", "KLM6"}) {
            EXPECT_NE(text.find(callsign), std::string::npos) << callsign << " in\n" << text;
        }
    }
}

// Temporary files of the atomic write: none stays after a failed write, and the ones a killed
// program left beside the learned file are removed at the next save (other files are kept).
TEST_F(LeaveParkAirport, TemporaryFilesOfTheSaveDoNotStay)
{
    const fs::path folder = g_learnedStockFolder;
    // Both names are the learned file's name followed by two numbers and .tmp, the form that the
    // cleanup looks for.
    const std::vector<std::string> stale = {"EHAM.xml.4242.0.tmp", "EHAM.xml.17.3.tmp"};
    // Each name misses that form in one way: another airport's file, a word in place of the
    // numbers, and a name that does not end in .tmp.
    const std::vector<std::string> kept = {"EGLL.xml.4242.0.tmp", "EHAM.xml.notes.tmp", "EHAM.0.xml"};
    for (const std::string& name : stale) testing::writeFileBytes(folder / name, "partial");
    for (const std::string& name : kept) testing::writeFileBytes(folder / name, "other");
    g_learnedUpdates = 1;
    lf_saveLearnedApf();
    EXPECT_TRUE(fs::exists(folder / "EHAM.xml"));
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;

    // A write that fails (a folder stands where the file should be) leaves no temporary file.
    fs::remove(folder / "EHAM.xml");
    // The inner folder keeps EHAM.xml from being an empty folder, which a plain remove could take
    // away to make room for the file.
    fs::create_directories(folder / "EHAM.xml" / "inside");
    g_learnedUpdates = 1;
    lf_saveLearnedApf();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The notes file was put there by the test and has to stay, so it is not counted as a
        // leftover.
        if (name.starts_with("EHAM.xml.") && name != "EHAM.xml.notes.tmp") left.push_back(name);
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(statusTexts().back().ends_with("did not succeed")) << statusTexts().back();
}

TEST_F(LeaveParkAirport, FolderThatCannotBeMadeIsAFailedSaveAndTheResetGoesOn)
{
    g_apfInfo.publisher = "Blocked";
    g_parkLearnedFile = gf_learnedApfPath("archive/thirdparty/Blocked/EHAM.xml", "Blocked");
    // A plain file takes the name of the publisher's folder, so creating that folder fails before
    // anything can be written.
    testing::writeFileBytes(g_learnedThirdpartyFolder / "Blocked", "a file where the folder should be");
    g_learnedUpdates = 4;
    gf_leaveParkAirport();
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"12:00:00 saving \"" +
                                                      (g_learnedThirdpartyFolder / "Blocked" / "EHAM.xml").string() +
                                                      "\" did not succeed"});
    expectResetDone();
}

TEST_F(LeaveParkAirport, UnsafePublisherSavesNothingOutsideTheLearnedFolders)
{
    g_apfInfo.publisher = "../../escape";
    g_parkLearnedFile = gf_learnedApfPath("airports/my_thirdparty/EHAM.xml", "../../escape");
    // A publisher that climbs out of its folder gives an empty path. The save must report this as
    // a failure and not write to some default place.
    ASSERT_TRUE(g_parkLearnedFile.empty());
    g_learnedUpdates = 1;
    gf_leaveParkAirport();
    ASSERT_EQ(statusTexts().size(), 1u);
    EXPECT_NE(statusTexts()[0].find("did not succeed"), std::string::npos);
    EXPECT_FALSE(fs::exists(g_airportsFolder / "escape"));
    EXPECT_FALSE(fs::exists("escape"));
    expectResetDone();
}

TEST_F(LeaveParkAirport, StaticAndGroundedLiveAircraftGoAirborneAndArrivingOnesKeepTheirStands)
{
    g_toBeAdded = {StaticToAdd{0, 0, "KLM", "B738", 1, "KLM1", "", "", false, true}};
    // The reference is read again after another aircraft was added and withdrawn, so
    // g_staticAircraft must keep references to its remaining elements valid.
    AircraftRecord& inSim = addStatic(1, "KLM1*", 1, AircraftState::InSim, {3, 24});
    addStatic(2, "KLM2*", 2, AircraftState::CreationRequested, {3, 24});
    g_staticCreationQueue.push_back(AiCreateRequest{{}, "KLM2*", {}, 2});

    struct Case {
        FlightPhase phase;
        bool removed;
    };
    // Phases on the ground before or during departure lose their aircraft. Those in the air, on
    // the way to a stand or not yet placed keep theirs.
    const Case cases[] = {{FlightPhase::PushBack, true}, {FlightPhase::AfterPushBack, true}, {FlightPhase::Taxi, true},
                          {FlightPhase::TakeOff, true},  {FlightPhase::AtStand, true},       {FlightPhase::Airborne, false},
                          {FlightPhase::ToStand, false}, {FlightPhase::Unplaced, false}};
    std::uint32_t hexid = 20001;
    for (const Case& c : cases) {
        addLive(hexid, "L" + std::to_string(hexid), 3, c.phase);
        ++hexid;
    }
    // Added last, so that its withdrawal leaves the other aircraft at the same indexes as their
    // cases, which the loop below depends on.
    LiveAircraft& queued = addLive(hexid, "QUEUED1", 3, FlightPhase::Taxi, AircraftState::CreationRequested);
    g_liveCreationQueue.push_back(AiCreateRequest{{}, "QUEUED1", {}, queued.hexid});
    // The value in force differs from the user's own, so the 40 expected at the end can only come
    // from g_userMaxLive.
    MAX_LIVE.value = 12;
    g_userMaxLive = 40;

    gf_leaveParkAirport();

    // An aircraft that is already in the simulator stays in the list as Removing, while one that
    // was only requested disappears together with its queue entry.
    EXPECT_EQ(inSim.state, AircraftState::Removing);
    EXPECT_TRUE(g_staticCreationQueue.empty());
    EXPECT_EQ(g_staticAircraft.size(), 1u) << "the queued static aircraft is withdrawn";
    EXPECT_TRUE(g_liveCreationQueue.empty());
    ASSERT_EQ(g_liveAircraft.size(), std::size(cases)) << "the queued live aircraft is withdrawn";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LiveAircraft& a = g_liveAircraft[i];
        EXPECT_EQ(a.state == AircraftState::Removing, cases[i].removed) << static_cast<int>(cases[i].phase);
        // Removal also releases the stand, whereas an aircraft that stays keeps its number 3.
        EXPECT_EQ(a.standNumber == 0, cases[i].removed) << static_cast<int>(cases[i].phase);
        if (cases[i].removed) {
            EXPECT_EQ(a.standLat, 0.0);
            EXPECT_FALSE(a.cargoStand);
        }
    }
    EXPECT_TRUE(g_toBeAdded.empty());
    EXPECT_EQ(MAX_LIVE.value.load(), 40);
    expectResetDone();
}

}  // namespace
}  // namespace vrx::statictest
