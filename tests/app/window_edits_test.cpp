// The edit controls: Enter applies what was typed (valid, clamped, the same value, invalid, empty),
// saves it or not, reports it, puts the value in effect back into the box and asks the main loop for
// its follow-up.
#include "window_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace vrx::testing {
namespace {

class WindowEdits : public WindowFixture {};

struct IntCase {
    const char* name;
    GuiIntParameter* setting;
    std::function<void()> arrange;
    std::string typed;
    std::int32_t value;                // in effect afterwards
    std::optional<std::string> saved;  // in parameters.xml afterwards (nullopt: never written)
    std::string shown;                 // last info text
    bool logged;
    std::function<void()> check;
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.name;
}

class IntEdit : public WindowEdits, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntEdit, EnterAppliesTheTypedValue)
{
    const IntCase& c = GetParam();
    if (c.arrange) {
        c.arrange();
    }
    const int loggedBefore = logCount(c.shown);
    typeAndEnter(c.setting->controlId, c.typed);

    EXPECT_EQ(c.setting->value.load(), c.value);
    EXPECT_EQ(valueInFile(c.setting->name), c.saved);
    EXPECT_EQ(control(c.setting->controlId).text, std::to_string(c.value)) << "the box shows the value in effect";
    EXPECT_EQ(lastShown(), c.shown);
    if (!c.shown.empty()) {
        EXPECT_EQ(logCount(c.shown), loggedBefore + (c.logged ? 1 : 0));
    }
    if (c.check) {
        c.check();
    }
}

void lf_set(GuiIntParameter& setting, std::int32_t value)
{
    setting.value = value;
    setting.save();
    setting.showValue();
}

void lf_loadParkAirport()
{
    fake::setParkAirport("EDDF", LatLon{50.03, 8.57}, 364.0, "FRA");
}

INSTANTIATE_TEST_SUITE_P(
    TypedValues, IntEdit,
    ::testing::Values(
        IntCase{"MaxLiveClampedToItsMaximum", &MAX_LIVE, {}, "500", 300, "300", "The new MAX_LIVE is 300", false,
                [] {
                    EXPECT_EQ(g_userMaxLive.load(), 300) << "the user's own maximum";
                    EXPECT_TRUE(g_applyMaxLiveRequested.load()) << "applied by the main loop";
                    EXPECT_FALSE(g_apfParamsChanged.load());
                }},
        IntCase{"MaxLiveWithParkAirportGoesWithTheStandFile", &MAX_LIVE,
                [] {
                    lf_loadParkAirport();
                    g_userMaxLive = 120;
                },
                "50", 50, "50", "The new MAX_LIVE is 50", false,
                [] {
                    EXPECT_EQ(g_userMaxLive.load(), 120);
                    EXPECT_TRUE(g_apfParamsChanged.load());
                    EXPECT_TRUE(g_applyMaxLiveRequested.load());
                }},
        IntCase{"MaxLiveSameValue", &MAX_LIVE, [] { lf_set(MAX_LIVE, 300); }, "300", 300, "300",
                "Same MAX_LIVE value 300, no changes made", true,
                [] { EXPECT_FALSE(g_applyMaxLiveRequested.load()); }},
        IntCase{"MaxLiveDigitsThenLetters", &MAX_LIVE, {}, " 12abc", 12, "12", "The new MAX_LIVE is 12", false, {}},
        IntCase{"MaxLiveLettersOnly", &MAX_LIVE, [] { lf_set(MAX_LIVE, 40); }, "abc", 40, "40", "invalid input: abc",
                true, [] { EXPECT_FALSE(g_applyMaxLiveRequested.load()); }},
        IntCase{"MaxLiveEmptyTakesTheDefault", &MAX_LIVE, [] { lf_set(MAX_LIVE, 40); }, "", -1, "-1",
                "The new MAX_LIVE is -1", false, {}},
        IntCase{"MatchingDepthEmptyTakesTheDefault", &MATCHING_DEPTH, [] { lf_set(MATCHING_DEPTH, 2); }, "", 4, "4",
                "The new MATCHING_DEPTH is 4", false, [] { EXPECT_TRUE(g_clearNoMatchRequested.load()); }},
        IntCase{"MatchingDepthRaisedAsksForANewMatch", &MATCHING_DEPTH, [] { lf_set(MATCHING_DEPTH, 2); }, "3", 3, "3",
                "The new MATCHING_DEPTH is 3", false, [] { EXPECT_TRUE(g_clearNoMatchRequested.load()); }},
        IntCase{"MatchingDepthLoweredAsksForNothing", &MATCHING_DEPTH, [] { lf_set(MATCHING_DEPTH, 3); }, "2", 2, "2",
                "The new MATCHING_DEPTH is 2", false, [] { EXPECT_FALSE(g_clearNoMatchRequested.load()); }},
        IntCase{"LateralRangeClampedSetsTheRadius", &LATERAL_RANGE, {}, "150", 100, "100",
                "The new LATERAL_RANGE is 100", false,
                [] {
                    EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), 100.0);
                    EXPECT_EQ(g_trafficRadiusMetres.load(), 185200);
                    EXPECT_TRUE(g_apfParamsChanged.load());
                }},
        IntCase{"AirportRangeClampedToItsMinimum", &AIRPORT_RANGE, {}, "5", 8, "8", "The new AIRPORT_RANGE is 8", false,
                {}},
        IntCase{"AirportHeightSameValue", &AIRPORT_HEIGHT, {}, "18000", 18000, "18000",
                "Same AIRPORT_HEIGHT value 18000, no changes made", true, {}},
        IntCase{"AutoRangeAboveHeight", &AUTO_RANGE_ABOVE_HEIGHT, {}, "20000", 20000, "20000",
                "The new AUTO_RANGE_ABOVE_HEIGHT is 20000", false, {}},
        IntCase{"CustomMaxParkWithParkAirportAsksForARenewal", &CUSTOM_MAX_PARK,
                [] {
                    lf_loadParkAirport();
                    g_tickCount = 3;
                },
                "80", 80, "80", "Tarnwick_P3D will respond in 12 seconds ...", false,
                [] {
                    EXPECT_TRUE(g_parkingRenewalRequested.load());
                    EXPECT_TRUE(g_apfParamsChanged.load());
                }},
        IntCase{"ParkingPercentageIsNeverSaved", &parking_percentage, {}, "55", 55, std::nullopt,
                "The new parking_percentage is 55", false,
                [] { EXPECT_FALSE(g_parkingRenewalRequested.load()) << "no park airport loaded"; }},
        IntCase{"ParkingPercentageEmptyIsZero", &parking_percentage, {}, "", 0, std::nullopt,
                "The new parking_percentage is 0", false, {}}),
    [](const ::testing::TestParamInfo<IntCase>& info) { return std::string(info.param.name); });

TEST_F(WindowEdits, ANumberOutsideThirtyTwoBitsIsLoggedAsAWarningAndChangesNothing)
{
    lf_set(MAX_LIVE, 40);
    typeAndEnter(MAX_LIVE.controlId, "99999999999");
    EXPECT_EQ(MAX_LIVE.value.load(), 40);
    EXPECT_EQ(control(MAX_LIVE.controlId).text, "40");
    EXPECT_EQ(gf_statusSnapshot().infoText, "");
    EXPECT_TRUE(logHas("===> procesTbInt exception stoi, h=99999999999 "));
}

TEST_F(WindowEdits, KeysOtherThanEnterOnlyEdit)
{
    window()->setText(MAX_LIVE.controlId, "77");
    for (const std::uintptr_t key : {std::uintptr_t{'7'}, std::uintptr_t{8}, std::uintptr_t{10}}) {
        gf_sendToControl(MAX_LIVE.controlId, WM_CHAR, key, 0);
    }
    gf_sendToControl(MAX_LIVE.controlId, 0x0100 /* key down */, 13, 0);
    EXPECT_EQ(MAX_LIVE.value.load(), -1);
    EXPECT_EQ(valueInFile("MAX_LIVE"), "-1");
    EXPECT_EQ(control(MAX_LIVE.controlId).text, "77") << "the typed text stays";
}

TEST_F(WindowEdits, MaxFitHoursTurnIntoWholeHalfHours)
{
    struct Case {
        const char* typed;
        float hours;
        std::int32_t maxFit;
        const char* shown;
    };
    const Case cases[] = {
        {"7.3", 7.5F, 14, "The new MAX_FIT_FL is 7.5"},
        {"0.2", 0.5F, 0, "The new MAX_FIT_FL is 0.5"},
        {"30", 24.0F, 47, "The new MAX_FIT_FL is 24.0"},
        {"3", 3.0F, 5, "The new MAX_FIT_FL is 3.0"},
        {"", 24.0F, 47, "The new MAX_FIT_FL is 24.0"},
    };
    lf_loadParkAirport();
    for (const Case& c : cases) {
        g_parkingRenewalRequested = false;
        typeAndEnter(MAX_FIT_FL.controlId, c.typed);
        EXPECT_FLOAT_EQ(MAX_FIT_FL.value.load(), c.hours) << c.typed;
        EXPECT_EQ(MAX_FIT.value.load(), c.maxFit) << c.typed;
        EXPECT_EQ(valueInFile("MAX_FIT"), std::to_string(c.maxFit)) << c.typed;
        EXPECT_EQ(valueInFile("MAX_FIT_FL"), std::nullopt) << "the hours are never saved";
        EXPECT_EQ(control(MAX_FIT_FL.controlId).text, gf_numberText(c.hours)) << c.typed;
        EXPECT_EQ(lastShown().rfind("Tarnwick_P3D will respond in ", 0), 0U) << "the parking follow-up shows last";
        EXPECT_TRUE(g_parkingRenewalRequested.load()) << c.typed;
        const std::vector<StatusEvent> shown = shownTexts();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const StatusEvent& e) { return e.text == c.shown; }))
            << c.shown;
    }

    typeAndEnter(MAX_FIT_FL.controlId, "24");
    EXPECT_EQ(lastShown(), "Same MAX_FIT_FL value 24, no changes made");
    typeAndEnter(MAX_FIT_FL.controlId, "abc");
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value.load(), 24.0F);
    EXPECT_EQ(control(MAX_FIT_FL.controlId).text, "24");
    EXPECT_TRUE(logHas("procesTbFloat exception stof, h=abc "));
    typeAndEnter(MAX_FIT_FL.controlId, "nan");
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value.load(), 24.0F) << "not a number of hours";
}

TEST_F(WindowEdits, MaxFitWithoutAStandFileOnlyClearsTheStatusLine)
{
    gf_showStatus("before", false);
    typeAndEnter(MAX_FIT_FL.controlId, "7.3");
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value.load(), 24.0F);
    EXPECT_EQ(MAX_FIT.value.load(), 47);
    EXPECT_EQ(gf_statusSnapshot().infoText, "");
    EXPECT_EQ(control(MAX_FIT_FL.controlId).text, "7.3") << "nothing is written back";
}

TEST_F(WindowEdits, BlockedCallsigns)
{
    struct Case {
        const char* typed;
        std::string value;  // BLOCK_CALLSIGN afterwards
        std::string shown;
        bool unblockEnabled;
        bool changed;  // g_blockCallsignChanged
    };
    const Case cases[] = {
        {"DLH", "", "callsign \"DLH\" is not valid", false, false},
        {"DLH123456", "", "callsign \"DLH123456\" is not valid", false, false},
        {"dlh4tk", "DLH4TK", "live aircraft with callsign \"DLH4TK\" will be blocked", true, true},
        {"DLH4TK", "DLH4TK", "callsign \"DLH4TK\" was already set ...", true, false},
        {"", "", "no more blocking of live aircraft \"DLH4TK\"", false, true},
        {"", "", "", false, false},  // nothing blocked: nothing to do
    };
    for (const Case& c : cases) {
        g_blockCallsignChanged = false;
        const std::size_t shownBefore = shownTexts().size();
        typeAndEnter(BLOCK_CALLSIGN.controlId, c.typed);
        EXPECT_EQ(BLOCK_CALLSIGN.getValue(), c.value) << c.typed;
        EXPECT_EQ(valueInFile("BLOCK_CALLSIGN").value_or(""), c.value) << c.typed;
        EXPECT_EQ(control(BLOCK_CALLSIGN.controlId).text, c.value) << c.typed;
        EXPECT_EQ(shownTexts().size() > shownBefore ? lastShown() : std::string(), c.shown) << c.typed;
        if (!c.shown.empty()) {
            EXPECT_TRUE(logHas(c.shown)) << c.shown;
        }
        EXPECT_EQ(control(g_unblockButton.controlId).enabled, c.unblockEnabled) << c.typed;
        EXPECT_EQ(g_blockCallsignChanged.load(), c.changed) << c.typed;
    }
}

TEST_F(WindowEdits, DestinationsReachTheParkAirportsOnlyThroughTheMainLoop)
{
    g_airports = {Airport{"EDDF", "FRA", 50.03, 8.57, 364.0}, Airport{"EHAM", "AMS", 52.31, 4.76, -11.0}};
    g_rereadButton.enable(true);
    struct Case {
        const char* typed;
        std::string value;
        std::string shown;
        bool requested;
    };
    const Case cases[] = {
        {"EDD", "", "destination \"EDD\" is not valid", false},
        {"zzzz", "", "destination \"ZZZZ\" is unknown ...", false},
        {"eddf", "EDDF", "New destination: EDDF", true},
        {"EDDF", "EDDF", "destination \"EDDF\" was already set ...", false},
        {"KJFK", "EDDF", "destination \"KJFK\" is unknown ...", false},
    };
    for (const Case& c : cases) {
        typeAndEnter(DESTINATION.controlId, c.typed);
        EXPECT_EQ(DESTINATION.getValue(), c.value) << c.typed;
        EXPECT_EQ(control(DESTINATION.controlId).text, c.value) << "the box shows the destination in effect";
        EXPECT_EQ(lastShown(), c.shown);
        EXPECT_TRUE(logHas(c.shown)) << c.shown;
        EXPECT_EQ(g_destinationRequested.load(), c.requested) << c.typed;
        EXPECT_TRUE(fake::airports().putFirstCalls.empty()) << "the window thread never changes the list";
        if (c.requested) {
            EXPECT_EQ(valueInFile("DESTINATION"), "EDDF");
            EXPECT_FALSE(control(g_rereadButton.controlId).enabled);
            gf_runWindowRequests();
            ASSERT_EQ(fake::airports().putFirstCalls.size(), 1U);
            EXPECT_EQ(fake::airports().putFirstCalls.front().first, "EDDF");
            EXPECT_DOUBLE_EQ(fake::airports().putFirstCalls.front().second.lat, 50.03);
            EXPECT_FALSE(g_destinationRequested.load());
            fake::airports().putFirstCalls.clear();
        }
    }

    typeAndEnter(DESTINATION.controlId, "");
    EXPECT_EQ(DESTINATION.getValue(), "");
    EXPECT_EQ(valueInFile("DESTINATION"), "EDDF") << "the empty destination is not saved";
    EXPECT_TRUE(control(g_rereadButton.controlId).enabled);
    EXPECT_EQ(lastShown(), "destination set to empty");
    g_airports.clear();
}

TEST_F(WindowEdits, InstallPaths)
{
    const std::filesystem::path existing = m_appData / "Prepar3D v5";
    std::filesystem::create_directories(existing);

    gf_showError("P3D install path does not contain v5 or v6?");
    typeAndEnter(ALL_INSTALL_PATH.controlId, "  " + (m_appData / "nowhere").string() + " ");
    EXPECT_EQ(gf_statusSnapshot().errorText, "") << "the latched error goes";
    EXPECT_EQ(lastShown(), "This install path does not exist: " + (m_appData / "nowhere").string());
    EXPECT_EQ(SIM_INSTALL_PATH.getValue(), "");
    EXPECT_TRUE(FakeShell::instance().exitRequests().empty());

    gf_showError("some error");
    typeAndEnter(ALL_INSTALL_PATH.controlId, existing.string());
    EXPECT_EQ(gf_statusSnapshot().errorText, "");
    EXPECT_EQ(SIM_INSTALL_PATH.getValue(), existing.string());
    EXPECT_EQ(valueInFile("SIM_INSTALL_PATH"), existing.string());
    EXPECT_EQ(lastShown(), "Install path exists, Tarnwick_P3D will restart");
    EXPECT_TRUE(logHas("Install path exists, Tarnwick_P3D will restart"));
    ASSERT_EQ(FakeShell::instance().exitRequests().size(), 1U);
    EXPECT_EQ(FakeShell::instance().exitRequests().front(), (ExitRequest{ExitState::RESTART_IPP, 3}));

    typeAndEnter(ALL_INSTALL_PATH.controlId, "");
    EXPECT_EQ(SIM_INSTALL_PATH.getValue(), "");
    EXPECT_EQ(valueInFile("SIM_INSTALL_PATH"), "") << "the next start-up detects the simulator again";
}

}  // namespace
}  // namespace vrx::testing
