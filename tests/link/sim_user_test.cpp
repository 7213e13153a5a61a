// The user aircraft: position replies, teleports, stand, UTC time, ground replies, title and ATC model.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

// One minute of latitude is one nautical mile, so a 10.5 NM jump is 10.5 / 60 = 0.175 degrees.
constexpr double kNmPerDegreeLat = 60.0;

// Starts each test with a connected simulator and a known user aircraft. The helpers change that
// aircraft in the simulator and then let the program receive the change.
class SimUserTest : public SimLinkTest {
 protected:
  // The base set-up has to run before connect(). Later checks rely on the values given here, such
  // as user object id 7, altitude 1500 and the position 50.0/8.5.
  void SetUp() override {
    SimLinkTest::SetUp();
    connect(R"({"user": {"latitude": 50.0, "longitude": 8.5, "altitude": 1500, "groundSpeed": 0,
                         "title": "Default Aircraft", "atcModel": "B738"},
               "userObjectId": 7, "objectIdBase": 300})");
  }

  // Copies the current user and changes three fields, so title, model and ground state survive the
  // move. It also requests and handles a position reply, so each call counts as one new position
  // for the program.
  void moveUserTo(double lat, double lon, double altitude = 1500) {
    SimUserAircraft user = sim->scenario().user;
    user.latitude = lat;
    user.longitude = lon;
    user.altitude = altitude;
    sim->setUserAircraft(user);
    receiveUserPosition();
  }

  // Changes just the simulator side; the program learns of it when receiveTitleAndModel() is
  // called.
  void setUser(const std::string& title, const std::string& atcModel) {
    SimUserAircraft user = sim->scenario().user;
    user.title = title;
    user.atcModel = atcModel;
    sim->setUserAircraft(user);
  }

  // Asks for title and model and handles both replies; the text of a user error, else empty.
  std::string receiveTitleAndModel() {
    // The request merely asks; the replies are handled inside frame(), which is where a user error
    // is thrown. An empty return therefore means that both replies were accepted.
    gf_requestUserTitleAndModel();
    try {
      frame();
    } catch (const UserErrorException& e) {
      return e.what();
    }
    return {};
  }

  // Counts exit requests equal in both state and value to RESTART with 30; other exits are
  // ignored.
  int restarts() const {
    const auto all = exits();
    return static_cast<int>(std::count(all.begin(), all.end(), testing::ExitRequest{ExitState::RESTART, 30}));
  }
};

// The object id holds its initial value until the first reply replaces it with the simulator's id,
// 7 in this scenario. Day 75 and second 43200 of 2024 are 15 March, 12:00 UTC.
TEST_F(SimUserTest, PositionReplyIsStoredWithTheUserObjectId) {
  EXPECT_EQ(g_userObjectId.load(), INITIAL_USER_OBJECT_ID);
  receiveUserPosition();
  const UserAircraftState user = g_userAircraft.get();
  EXPECT_NEAR(user.lat, 50.0, 1e-9);
  EXPECT_NEAR(user.lon, 8.5, 1e-9);
  EXPECT_NEAR(user.altitude, 1500, 1e-9);
  EXPECT_EQ(user.zuluYear, 2024);
  EXPECT_EQ(user.zuluDayOfYear, 75);
  EXPECT_EQ(user.zuluTime, 43200);
  EXPECT_EQ(g_userObjectId.load(), 7U);
}

TEST_F(SimUserTest, NegativeAltitudeIsStoredAsZero) {
  moveUserTo(50.0, 8.5, -35);
  EXPECT_EQ(g_userAircraft.get().altitude, 0.0);
}

// One move straight north by nm nautical miles and whether it must cause a restart.
struct JumpCase {
  const char* label;
  double nm;
  bool restart;
};

class SimTeleportTest : public SimUserTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(SimTeleportTest, JumpOfMoreThanTenMilesRestarts) {
  const JumpCase& c = GetParam();
  receiveUserPosition();  // the first position never counts as a jump
  EXPECT_EQ(restarts(), 0);
  // Moving in latitude alone keeps the distance exact; a degree of longitude would shrink with the
  // cosine of the latitude. For 10.5 NM the new latitude is 50.175.
  moveUserTo(50.0 + c.nm / kNmPerDegreeLat, 8.5);
  EXPECT_EQ(restarts(), c.restart ? 1 : 0);
  EXPECT_EQ(logHas("Teleport"), c.restart);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimTeleportTest,
                         ::testing::Values(JumpCase{"TenAndAHalfMiles", 10.5, true}, JumpCase{"NineMiles", 9.0, false},
                                           JumpCase{"NoMove", 0.0, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The first reply has no earlier position to be compared with, however far it lies from the zero
// state. The second move, 0.001 degrees of longitude at this latitude, is about 0.05 NM and stays
// well under the limit.
TEST_F(SimUserTest, FirstPositionFarFromNowhereIsNoTeleport) {
  moveUserTo(-33.9, 151.2);
  EXPECT_EQ(restarts(), 0);
  moveUserTo(-33.9, 151.2 + 0.001);
  EXPECT_EQ(restarts(), 0);
}

// The steps run in sequence and each depends on the stand left by the one before. A repaint is due
// when the name differs from the shown one, including the change to empty, and not when it
// repeats.
TEST_F(SimUserTest, UserStandIsShownWhenItChangesAndClearedWhenLeft) {
  const struct {
    const char* nearest;
    const char* shown;
    int repaints;  // repaints of the information band caused by this reply
  } steps[] = {{"", "", 0}, {"A12", "A12", 1}, {"A12", "A12", 0}, {"B3", "B3", 1}, {"", "", 1}, {"", "", 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.nearest);
    fake::airports().nearestStandName = step.nearest;
    // The counter runs on across steps, so each step is measured as a difference.
    const int before = FakeShell::instance().repaintCount(WindowBand::Information);
    receiveUserPosition();
    EXPECT_EQ(g_userStand.get(), step.shown);
    EXPECT_EQ(FakeShell::instance().repaintCount(WindowBand::Information) - before, step.repaints);
  }
  // The stand lookup must use the position from the reply, not an older one.
  const auto queries = fake::airports().nearestStandQueries;
  ASSERT_FALSE(queries.empty());
  EXPECT_NEAR(queries.back().lat, 50.0, 1e-9);
  EXPECT_NEAR(queries.back().lon, 8.5, 1e-9);
}

// The same reply is handled twice; the time stays 0 until the edition flag is set.
TEST_F(SimUserTest, SimulatorUtcTimeIsKeptOnlyForTheProfessionalEdition) {
  receiveUserPosition();
  EXPECT_EQ(g_simUtcTime.load(), 0);
  g_rtProfessional = true;
  receiveUserPosition();
  EXPECT_EQ(g_simUtcTime.load(), 1710504000);  // 2024-03-15 12:00:00 UTC
}

// Days count from 1. For 2024, day 75: 19723 days up to 1 January plus 74 make 19797, times 86400
// plus 43200 gives 1710504000. The last row is the final second of a leap year, day 366.
TEST(SimZuluTest, ZuluDateAndTimeCountGregorianLeapDays) {
  const struct {
    std::int64_t year, day, second, expected;
  } cases[] = {
      {1970, 1, 0, 0},
      {2024, 75, 43200, 1710504000},  // 15 March of a leap year
      {2023, 74, 43200, 1678881600},  // 15 March of a common year
      {2000, 61, 0, 951868800},       // 1 March 2000: a century year with 29 February
      {2100, 60, 0, 4107542400},      // 1 March 2100: a century year without one
      {2024, 366, 86399, 1735689599},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gf_zuluToUnixSeconds(c.year, c.day, c.second), c.expected) << c.year << " " << c.day;
  }
}

// The once-per-second ground reply always ticks here, but its ground flag counts only after a
// position has been received. The three rounds cover no position yet, on the ground, and airborne.
TEST_F(SimUserTest, GroundReplySetsTheTickAndOnceThePositionIsKnownTheGroundFlags) {
  {
    // The repeating request is issued directly, under the mutex that the tests hold for SimConnect
    // state, and released before the dispatch round.
    std::lock_guard lock(g_simConnectMutex);
    ASSERT_TRUE(scSucceeded(SimConnect_RequestDataOnSimObject(handle(), REQUEST_USER_ON_GROUND,
                                                              DEFINITION_USER_ON_GROUND, ScObjectIdUser,
                                                              ScPeriod::Second)));
  }
  sim->advanceSeconds(1.0);
  lf_dispatchRound(handle());
  // exchange(false) reads and clears the tick, so the next round has to set it again to pass.
  EXPECT_TRUE(g_simSecondTick.exchange(false));
  EXPECT_FALSE(g_userPositionKnown);  // no position yet
  EXPECT_FALSE(g_userOnGround);
  receiveUserPosition();
  sim->advanceSeconds(1.0);
  lf_dispatchRound(handle());
  EXPECT_TRUE(g_simSecondTick.exchange(false));
  EXPECT_TRUE(g_userPositionKnown);
  EXPECT_TRUE(g_userOnGround);
  // Works on a copy, so just the ground state changes and the position stays where it was.
  SimUserAircraft airborne = sim->scenario().user;
  airborne.onGround = false;
  sim->setUserAircraft(airborne);
  sim->advanceSeconds(1.0);
  lf_dispatchRound(handle());
  EXPECT_TRUE(g_simSecondTick.load());
  EXPECT_FALSE(g_userOnGround);
}

TEST_F(SimUserTest, TitleIsCutToFortyEightCharactersAndLoggedWhenItChanges) {
  // The accented letter is two bytes but one character: the cut text has 48 characters in 49
  // bytes, so a cut by bytes would lose the final y. The blank after the escape must stay, or the
  // A that follows would be read as another hex digit.
  const std::string longTitle = "Very Long Aircraft Title With \xC3\xA9 Accents And Many Words 123";
  struct Step {
    std::string title;
    std::string shown;
    bool logged;
  };
  // Each step builds on the title kept from the step before. A repeated title is not logged again,
  // and an empty one leaves the previous title in place.
  const std::vector<Step> steps = {
      {"Default Aircraft", "Default Aircraft", true},
      {"Default Aircraft", "Default Aircraft", false},
      {longTitle, "Very Long Aircraft Title With \xC3\xA9 Accents And Many", true},
      {"", "Very Long Aircraft Title With \xC3\xA9 Accents And Many", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.title);
    setUser(step.title, "B738");
    // Counted per step because the log keeps the lines of earlier steps.
    const int before = logCount("          SimConnect: User aircraft title: " + step.shown);
    EXPECT_EQ(receiveTitleAndModel(), "");
    EXPECT_EQ(g_userAircraftTitle.get(), step.shown);
    EXPECT_EQ(logCount("          SimConnect: User aircraft title: " + step.shown) - before, step.logged ? 1 : 0);
  }
  // Just the last step sends an empty title, so exactly one such message is expected.
  EXPECT_EQ(logCount("! title of your ac is empty?"), 1);
}

// One title and model pair with its outcome. When error is not empty, the test stops after the
// error text and log check, so halfSpan, known and warning have no effect in those rows.
struct ModelCase {
  const char* label;
  const char* title;
  const char* model;
  const char* summary;  // expected indented summary line (without the indent); empty: none
  double halfSpan;      // expected g_userHalfWingSpan
  bool known;
  bool warning;
  const char* error;
};

constexpr double kB738 = 0.01930;
constexpr double kA320 = 0.01934;
constexpr double kE190 = 0.01548;
constexpr double kMax = 0.04;

class SimModelTest : public SimUserTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SimModelTest, AtcModelGivesTheUserWingSpanAndCategory) {
  const ModelCase& c = GetParam();
  auto& liveries = fake::liveries();
  // B744 gets exactly the maximum, for the case where a listed span equals the largest one. B7378
  // has no entry at all.
  liveries.halfSpans = {{"B738", kB738}, {"A320", kA320}, {"E190", kE190}, {"B744", kMax}};
  // B744 and B7378 are missing here, so they show the default category Heavy. XBAD holds 9 as its
  // category, the row that ends in error 73.
  liveries.categories = {{"B738", AircraftCategory::Large}, {"A320", AircraftCategory::Large},
                         {"C172", AircraftCategory::Light}, {"XBAD", static_cast<AircraftCategory>(9)}};
  liveries.defaultCategory = AircraftCategory::Heavy;
  g_maxHalfWingSpan = kMax;
  // Starts with the opposite of the expected value, so the check below fails if the reply does not
  // write the flag.
  g_userModelKnown = !c.known;
  setUser(c.title, c.model);
  EXPECT_EQ(receiveTitleAndModel(), c.error);
  // The raw model line is required for accepted models and for error 73; for the empty model,
  // error 71, it is not checked.
  if (std::string(c.error).empty() || std::string(c.error).starts_with("73")) {
    EXPECT_TRUE(logHas(fmt::format("          model raw: {} ", c.model)));
  }
  if (!std::string(c.error).empty()) return;
  EXPECT_NEAR(g_userHalfWingSpan.load(), c.halfSpan, 1e-12);
  EXPECT_EQ(g_userModelKnown.load(), c.known);
  const auto events = statuses();
  // The comparison covers kind, text and flag together, so a similar message with another flag
  // would not count.
  const testing::StatusEvent warning{
      testing::StatusEvent::Kind::Info,
      "User aircraft wing span unknown, max is taken instead, please report in my Forum!", true};
  EXPECT_EQ(std::find(events.begin(), events.end(), warning) != events.end(), c.warning);
  const auto lines = logLines();
  // The prefix also matches the line for a model deduced from the title, so a zero count rules out
  // both forms. The camera pod and crew vessel cases need that: they take the E190 span without a
  // summary.
  const int summaries = static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("          SimConnect: User aircraft model");
  }));
  if (std::string(c.summary).empty()) {
    EXPECT_EQ(summaries, 0);
  } else {
    EXPECT_EQ(summaries, 1);
    EXPECT_TRUE(logHas(std::string("          ") + c.summary)) << c.summary;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimModelTest,
    ::testing::Values(
        ModelCase{"KnownFourLetterModel", "Default Aircraft", "B738",
                  "SimConnect: User aircraft model: B738, half wing span: 35.7 meter, category: Large", kB738, true,
                  false, ""},
        ModelCase{"FiveLetterModel", "Default Aircraft", "B7378",
                  "SimConnect: User aircraft model: B7378, category: Heavy", kMax, false, true, ""},
        ModelCase{"SpanEqualToTheLargest", "Default Aircraft", "B744",
                  "SimConnect: User aircraft model: B744, category: Heavy", kMax, false, true, ""},
        ModelCase{"DeducedFromAerosoftTitle", "Aerosoft A320 Lufthansa", "Airbus A320-214",
                  "SimConnect: User aircraft model deduced from title: A320, half wing span: 35.8 meter, "
                  "category: Large",
                  kA320, true, false, ""},
        ModelCase{"CameraPod", "Camera", "camerapod", "", kE190, true, false, ""},
        ModelCase{"CrewVessel", "Boat", "Crew Vessel 1", "", kE190, true, false, ""},
        ModelCase{"EmptyModel", "Default Aircraft", "", "", 0, true, false,
                  "71: atc_model= in [General] section of your aircraft.cfg is empty or missing"},
        ModelCase{"ModelThatFails", "Default Aircraft", "XBAD", "", 0, true, false,
                  "73: It looks like you have not selected an aircraft as user vehicle"}),
    [](const auto& info) { return std::string(info.param.label); });

// Uses a category other than the Heavy and Large of most model cases; 0.0030 x 1852 = 5.556 is
// logged as 5.6 meter.
TEST_F(SimUserTest, CategoryOfTheModelIsKeptForTheUser) {
  fake::liveries().categories = {{"C172", AircraftCategory::Light}};
  fake::liveries().halfSpans = {{"C172", 0.0030}};
  setUser("Cessna", "C172");
  EXPECT_EQ(receiveTitleAndModel(), "");
  EXPECT_EQ(g_userCategory.load(), static_cast<std::int32_t>(AircraftCategory::Light));
  EXPECT_TRUE(logHas("          SimConnect: User aircraft model: C172, half wing span: 5.6 meter, category: Light"));
}

}  // namespace
}  // namespace vrx::linktest
