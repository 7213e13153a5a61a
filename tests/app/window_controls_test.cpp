// The check boxes and buttons of the main window: creation, and one click on each with its saved
// setting, its status text and the follow-up it asks of the main loop.
#include "window_fixture.h"

#include <functional>
#include <mutex>
#include <utility>

namespace vrx::testing {
namespace {

using namespace std::string_literals;

// Clicks the controls of the main window by passing their ids to lf_onCommand, then compares mark,
// setting, settings file, log, status text and exit requests. Most check boxes go through one
// parameterised test fed by a table of ClickCase rows; AUTO_RANGE, the buttons and the queued
// light events have tests of their own. A click does not touch the traffic lists or the user
// aircraft but leaves a request in a global. gf_runWindowRequests() carries such requests out, and
// the tests call it by hand in place of the main loop.
class WindowControls : public WindowFixture {};

TEST_F(WindowControls, EveryControlIsCreatedInOrderAtItsPlace)
{
    // The bounds are left, top, right and bottom in window coordinates, so {5, 149, 17, 161} is a
    // check box of 12 by 12.
    struct Expected {
        std::uint16_t id;
        platform::ControlType type;
        platform::Rect bounds;
        bool enabled;
        const char* caption;
    };
    using platform::ControlType;
    // The rows stand in creation order, and the loop below compares by position, so a new control
    // needs its row at the right place. Check boxes start enabled, edits and buttons disabled.
    const Expected expected[] = {
        {32788, ControlType::Edit, {111, 119, 1311, 135}, false, ""},
        {32797, ControlType::CheckBox, {5, 149, 17, 161}, true, ""},
        {32798, ControlType::CheckBox, {217, 149, 229, 161}, true, ""},
        {32799, ControlType::CheckBox, {323, 149, 335, 161}, true, ""},
        {32800, ControlType::CheckBox, {430, 149, 442, 161}, true, ""},
        {32779, ControlType::CheckBox, {652, 149, 664, 161}, true, ""},
        {32771, ControlType::CheckBox, {748, 149, 760, 161}, true, ""},
        {32802, ControlType::CheckBox, {5, 177, 17, 189}, true, ""},
        {32803, ControlType::CheckBox, {217, 177, 229, 189}, true, ""},
        {32778, ControlType::CheckBox, {652, 177, 664, 189}, true, ""},
        {32777, ControlType::CheckBox, {748, 177, 760, 189}, true, ""},
        {32808, ControlType::Edit, {217, 203, 241, 219}, false, ""},
        {32809, ControlType::CheckBox, {323, 205, 335, 217}, true, ""},
        {32810, ControlType::CheckBox, {430, 205, 442, 217}, true, ""},
        {32811, ControlType::CheckBox, {536, 205, 548, 217}, true, ""},
        {32775, ControlType::CheckBox, {652, 205, 664, 217}, true, ""},
        {32773, ControlType::CheckBox, {748, 205, 760, 217}, true, ""},
        {32818, ControlType::Edit, {217, 231, 251, 247}, false, ""},
        {32819, ControlType::CheckBox, {323, 233, 335, 245}, true, ""},
        {32820, ControlType::Edit, {455, 231, 505, 247}, false, ""},
        {32834, ControlType::CheckBox, {217, 289, 229, 301}, true, ""},
        {32833, ControlType::CheckBox, {323, 289, 335, 301}, true, ""},
        {32835, ControlType::CheckBox, {430, 289, 442, 301}, true, ""},
        {32828, ControlType::Edit, {217, 259, 317, 275}, false, ""},
        {32829, ControlType::PushButton, {323, 257, 393, 277}, false, "Unblock"},
        {32865, ControlType::Edit, {353, 315, 387, 331}, false, ""},
        {32821, ControlType::Edit, {601, 315, 635, 331}, false, ""},
        {32840, ControlType::Edit, {217, 343, 267, 359}, false, ""},
        {32841, ControlType::Edit, {353, 343, 387, 359}, false, ""},
        {32842, ControlType::Edit, {566, 343, 616, 359}, false, ""},
        {32856, ControlType::CheckBox, {652, 317, 664, 329}, true, ""},
        {32852, ControlType::CheckBox, {5, 373, 17, 385}, true, ""},
        {32854, ControlType::CheckBox, {71, 373, 83, 385}, true, ""},
        {32851, ControlType::CheckBox, {151, 373, 163, 385}, true, ""},
        {32848, ControlType::Edit, {323, 371, 357, 387}, false, ""},
        {32850, ControlType::CheckBox, {430, 373, 442, 385}, true, ""},
        {32855, ControlType::Edit, {566, 371, 590, 387}, false, ""},
        {32838, ControlType::PushButton, {758, 341, 848, 361}, false, "Re-read"},
        {32858, ControlType::PushButton, {758, 369, 848, 389}, false, "Flush static"},
    };
    const std::vector<std::uint16_t> ids = window()->controlIds();
    // Has to stop the test on a mismatch, because the loop uses the position in ids as an index
    // into the expected rows.
    ASSERT_EQ(ids.size(), std::size(expected)) << "24 check boxes, 12 edits and 3 buttons";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(ids[i], e.id) << "creation order, place " << i;
        const platform::ControlState state = control(e.id);
        EXPECT_EQ(state.type, e.type) << e.id;
        EXPECT_EQ(state.bounds, e.bounds) << e.id;
        EXPECT_EQ(state.enabled, e.enabled) << e.id;
        EXPECT_EQ(state.caption, e.caption) << e.id;
    }
    EXPECT_TRUE(control(32797).checked) << "SCAN_LIVERIES shows its default";
    EXPECT_FALSE(control(32771).checked) << "ALWAYS_ON_TOP shows its default";
    // Holds only if the edit has a procedure of its own in place of the default one; one edit is
    // tested for all of them.
    EXPECT_NE(gf_controlProcedure(32821), gf_defaultControlProcedure()) << "the edits are subclassed";
    EXPECT_GE(FakeShell::instance().repaintCount(WindowBand::Controls), 1);
}

// One click and all that may follow from it. A row names the setting, not the direction: the click
// flips whatever value the setting has after arrange.
struct ClickCase {
    const char* name;
    // Points to the program's global setting, whose name also gives the key in the settings file
    // and in the log line.
    GuiBoolParameter* setting;
    // May be empty when the defaults already fit. If it changes the clicked setting, it has to
    // refresh the control as well, or mark and value differ before the click.
    std::function<void()> arrange;  // before the click
    std::string shown;              // info text after the click ("" : the line is cleared)
    // Has no effect when the shown text is empty.
    bool logged;
    // Without a value the click must not ask for an exit at all.
    std::optional<ExitRequest> exit;
    std::function<void()> check;  // follow-up
};

// GoogleTest finds this function through the namespace of ClickCase and uses it to print a row in
// messages. Without it the output would be the raw bytes of the struct.
void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each row gets a fixture object of its own with its own SetUp and TearDown.
class CheckBoxClick : public WindowControls, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CheckBoxClick, FlipsMarkAndSettingOnceSavesAndRunsItsFollowUp)
{
    const ClickCase& c = GetParam();
    // Calling an empty std::function throws, so rows without a preparation are skipped here, and
    // likewise for check at the end.
    if (c.arrange) {
        c.arrange();
    }
    const bool before = control(c.setting->controlId).checked;
    // Stops a row whose preparation left mark and setting apart, since the expected result of the
    // click would then be unclear.
    ASSERT_EQ(before, c.setting->value.load());
    // Read after arrange, which may itself cause repaints.
    const int repaints = FakeShell::instance().repaintCount(WindowBand::Controls);
    const bool after = !before;
    // The save writes one line such as SCAN_LIVERIES=true to the log. It is counted as a
    // difference because arrange may have saved too.
    const std::string saveLine = c.setting->name + "=" + (after ? "true" : "false");
    const int savesBefore = logCount(saveLine);

    lf_onCommand(c.setting->controlId);

    // Fails also when the mark is flipped twice, once by the control and once by the handler,
    // since it would then be back at its old state.
    EXPECT_EQ(control(c.setting->controlId).checked, after) << "the handler set the mark once";
    EXPECT_EQ(c.setting->value.load(), after);
    EXPECT_EQ(valueInFile(c.setting->name), after ? "true" : "false") << "saved at once";
    EXPECT_EQ(logCount(saveLine), savesBefore + 1) << "the save's log line";
    const StatusSnapshot status = gf_statusSnapshot();
    EXPECT_EQ(status.infoText, c.shown);
    if (!c.shown.empty()) {
        EXPECT_EQ(logCount(c.shown), c.logged ? 1 : 0);
    }
    const std::vector<ExitRequest> exits = FakeShell::instance().exitRequests();
    if (c.exit) {
        // Stops before front() is used on an empty list.
        ASSERT_EQ(exits.size(), 1U);
        EXPECT_EQ(exits.front(), *c.exit);
    } else {
        EXPECT_TRUE(exits.empty());
    }
    EXPECT_GT(FakeShell::instance().repaintCount(WindowBand::Controls), repaints) << "labels follow the settings";
    if (c.check) {
        c.check();
    }
}

// Gives the program an airport to park at. With one, LEARN_SOFT raises g_apfParamsChanged; without
// one, the same click only saves the setting.
void lf_loadParkAirport()
{
    fake::setParkAirport("EDDF", LatLon{50.03, 8.57}, 364.0, "FRA");
}

// The waiting time follows this text. Both rows that use it fit 15 minus g_tickCount: 7 gives 8
// seconds, and 14 gives 1 with "second" in the singular.
const std::string kRespond = "Tarnwick_P3D will respond in ";

// The name of a row becomes part of the test's name, so it must be unique and made of letters and
// digits. Names ending in On or Off say where the click leads, starting from the default unless
// arrange changes it.
INSTANTIATE_TEST_SUITE_P(
    EveryCheckBox, CheckBoxClick,
    ::testing::Values(
        ClickCase{"ScanLiveriesBeforeRealTraffic", &SCAN_LIVERIES,
                  [] {
                      // The setting is on by default, and the follow-up belongs to switching it
                      // on, so it has to be off before the click.
                      SCAN_LIVERIES.value = false;
                      // Brings the mark in line with the value just written, as the test demands
                      // before it clicks.
                      SCAN_LIVERIES.refresh();
                      // Has to be true beforehand, or the check that the click resets it would
                      // prove nothing.
                      g_liveriesProcessed = true;
                  },
                  "Your liveries will be scanned", true, ExitRequest{ExitState::RESTART_IPP, 2},
                  [] { EXPECT_FALSE(g_liveriesProcessed) << "the tables are built again"; }},
        ClickCase{"ScanLiveriesAfterRealTraffic", &SCAN_LIVERIES,
                  [] {
                      SCAN_LIVERIES.value = false;
                      SCAN_LIVERIES.refresh();
                      // Once RealTraffic is connected, the click must not restart the program. It
                      // only announces the scan for the next start, and the processed tables stay
                      // valid.
                      g_rtNotConnectedYet = false;
                      g_liveriesProcessed = true;
                  },
                  "Your liveries will be scanned at the next start of Tarnwick_P3D, recommended after you have "
                  "add/removed AI aircraft models/liveries",
                  false, std::nullopt, [] { EXPECT_TRUE(g_liveriesProcessed); }},
        ClickCase{"ScanLiveriesOff", &SCAN_LIVERIES, {}, "", false, std::nullopt, {}},
        ClickCase{"ScanAirportsBeforeRealTraffic", &SCAN_AIRPORTS,
                  [] {
                      // On by default like SCAN_LIVERIES, so it too is switched off first to let
                      // the click switch it on.
                      SCAN_AIRPORTS.value = false;
                      SCAN_AIRPORTS.refresh();
                  },
                  "Your airports will be scanned", true, ExitRequest{ExitState::RESTART_IPP, 2}, {}},
        ClickCase{"ScanAirportsAfterRealTraffic", &SCAN_AIRPORTS,
                  [] {
                      SCAN_AIRPORTS.value = false;
                      SCAN_AIRPORTS.refresh();
                      g_rtNotConnectedYet = false;
                  },
                  "Your airports will be scanned at the next start of Tarnwick_P3D, recommended after you have "
                  "add/removed airports",
                  false, std::nullopt, {}},
        ClickCase{"LigAutomaticOff", &LIG_AUTOMATIC, {},
                  "The liveries defined by your lfolder parameters will be scanned", false, std::nullopt, {}},
        ClickCase{"LigPrioritizeOn", &LIG_PRIORITIZE, {},
                  "Liveries in lower lfolders that are already available will be skipped", false, std::nullopt, {}},
        ClickCase{"SuppressStubOff", &SUPPRESS_STUB, {}, "", false, std::nullopt, {}},
        ClickCase{"AfgAutomaticOff", &AFG_AUTOMATIC, {},
                  "The airports defined by your afolder parameters will be scanned", false, std::nullopt, {}},
        ClickCase{"AlwaysOnTopOn", &ALWAYS_ON_TOP, {}, "Tarnwick_P3D's window will remain visible", false,
                  std::nullopt, [] { EXPECT_TRUE(FakeShell::instance().window().window()->alwaysOnTop()); }},
        ClickCase{"AerowinxOn", &AEROWINX, {},
                  "Note: This mode is for Aerowinx PSX users only, please re-start Tarnwick_P3D", false, std::nullopt,
                  {}},
        ClickCase{"GuidChangesOff", &GUID_CHANGES, {},
                  "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..", false,
                  std::nullopt, {}},
        ClickCase{"LogOff", &LOG, {}, "", false, std::nullopt, {}},
        ClickCase{"LightAircraftOff", &LIGHT_AIRCRAFT, {}, "", false, std::nullopt, {}},
        ClickCase{"StraightPushBacksOn", &STRAIGHT_PBS_ONLY, {}, "", false, std::nullopt, {}},
        ClickCase{"NavLightsOffIsHandedToTheMainLoop", &NAV_LIGHTS_WHILE_PARKED, {}, "", false, std::nullopt,
                  [] { EXPECT_EQ(g_navLightsRequested.load(), 0) << "the traffic lists are not walked here"; }},
        ClickCase{"CollisionUserGroundOff", &COLLISION_USER_GND, {},
                  "Be aware, no collision avoidance with user aircraft on the ground", false, std::nullopt, {}},
        ClickCase{"CollisionUserAirOff", &COLLISION_USER_AIR, {},
                  "Be aware, no collision avoidance with user aircraft in the air", false, std::nullopt, {}},
        ClickCase{"CollisionLiveParkedOn", &COLLISION_LIVE_PARKED_GND, {}, "", false, std::nullopt, {}},
        ClickCase{"InitialLoadOnlyOnWithParkAirport", &INITIAL_LOAD_ONLY, &lf_loadParkAirport,
                  "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes", false,
                  std::nullopt, [] { EXPECT_TRUE(g_apfParamsChanged.load()); }},
        ClickCase{"LearnSoftWithoutParkAirport", &LEARN_SOFT, {}, "", false, std::nullopt,
                  [] { EXPECT_FALSE(g_apfParamsChanged.load()); }},
        ClickCase{"LearnSoftWithParkAirport", &LEARN_SOFT, &lf_loadParkAirport, "", false, std::nullopt,
                  [] { EXPECT_TRUE(g_apfParamsChanged.load()); }},
        ClickCase{"ParkSoftWithoutParkAirportOnlySaves", &PARK_SOFT, {}, "", false, std::nullopt,
                  [] {
                      // Without a park airport there is nothing to recompute or renew, so no
                      // request may be left for later.
                      EXPECT_FALSE(g_apfParamsChanged.load());
                      EXPECT_FALSE(g_parkingRenewalRequested.load());
                  }},
        ClickCase{"ParkSoftAtSecondSeven", &PARK_SOFT,
                  [] {
                      // The airport comes first because without it the click would show no waiting
                      // time and ask for no renewal.
                      lf_loadParkAirport();
                      g_tickCount = 7;
                  },
                  kRespond + "8 seconds ...", false, std::nullopt,
                  [] {
                      EXPECT_TRUE(g_apfParamsChanged.load());
                      EXPECT_TRUE(g_parkingRenewalRequested.load());
                  }},
        ClickCase{"ParkFakeAtSecondFourteen", &PARK_FAKE,
                  [] {
                      lf_loadParkAirport();
                      // The last second before the 15 used in the waiting time, chosen for the
                      // singular form of the text.
                      g_tickCount = 14;
                  },
                  kRespond + "1 second ...", false, std::nullopt,
                  [] { EXPECT_TRUE(g_parkingRenewalRequested.load()); }},
        ClickCase{"WeekWithInitialLoadOnlyRequestsNoRenewal", &WEEK,
                  [] {
                      lf_loadParkAirport();
                      // Written without a refresh, since the mark of this control plays no part in
                      // a click on WEEK. The setting turns the renewal off, so the waiting time
                      // must not be shown either.
                      INITIAL_LOAD_ONLY.value = true;
                      // Puts a text on the line first, so that the expected empty line proves a
                      // clearing and not merely that no text was set.
                      gf_showStatus("something before", false);
                  },
                  "", false, std::nullopt,
                  [] {
                      // The changed parameters are still reported; only the renewal is held back.
                      EXPECT_TRUE(g_apfParamsChanged.load());
                      EXPECT_FALSE(g_parkingRenewalRequested.load());
                  }}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// The program keeps two radii, the one in use and the manual one. Switching the automatic off
// brings the manual one back, and switching it on stores it and leaves the computation to the main
// loop.
TEST_F(WindowControls, AutoRangeOffRestoresTheManualRadiusAndOnAsksTheLoopForTheAutomaticOne)
{
    // Plays the automatic radius in use. It differs from the manual 40, so the next check shows
    // which of them wins.
    LATERAL_RANGE.value = 25;
    lf_onCommand(AUTO_RANGE.controlId);  // default on -> off, with the manual radius 40 from the start
    EXPECT_FALSE(AUTO_RANGE.value.load());
    EXPECT_EQ(LATERAL_RANGE.value.load(), 40) << "the radius typed or loaded before";
    EXPECT_EQ(control(LATERAL_RANGE.controlId).text, "40");
    EXPECT_TRUE(control(LATERAL_RANGE.controlId).enabled);
    EXPECT_FALSE(control(AUTO_RANGE_ABOVE_HEIGHT.controlId).enabled);
    EXPECT_DOUBLE_EQ(g_trafficRadiusNm.load(), 40.0);
    // The same radius in metres, at 1852 metres to the nautical mile: 74080. Both globals have to
    // change together.
    EXPECT_EQ(g_trafficRadiusMetres.load(), 40 * 1852);
    EXPECT_TRUE(g_apfParamsChanged.load());

    // Stands for a radius typed while the automatic was off; the click must keep it before the
    // automatic one takes its place.
    LATERAL_RANGE.value = 33;
    lf_onCommand(AUTO_RANGE.controlId);  // on again
    EXPECT_EQ(g_manualTrafficRadius.load(), 33) << "kept while the automatic radius runs";
    EXPECT_TRUE(g_autoRangeRequested.load()) << "computed by the main loop, which owns the user aircraft";
    EXPECT_FALSE(control(LATERAL_RANGE.controlId).enabled);
    EXPECT_TRUE(control(AUTO_RANGE_ABOVE_HEIGHT.controlId).enabled);

    // On the ground the automatic radius is expected to be 10, which differs from both 33 and 40,
    // so the new value can only come from the request.
    g_userOnGround = true;
    // Carries out the waiting request on the test's thread and takes it back, so that a later
    // round does not compute again.
    gf_runWindowRequests();
    EXPECT_FALSE(g_autoRangeRequested.load());
    EXPECT_EQ(LATERAL_RANGE.value.load(), 10) << "the automatic radius on the ground";
    // A global, put back so that later tests do not start on the ground.
    g_userOnGround = false;
}

TEST_F(WindowControls, ButtonsSetTheirRequestsAndDisableThemselves)
{
    // These controls are created disabled, so they are enabled first to make the disabling by a
    // click visible. The casts give the list a single element type.
    for (GuiControl* c : {static_cast<GuiControl*>(&g_rereadButton), static_cast<GuiControl*>(&g_flushStaticButton),
                          static_cast<GuiControl*>(&DESTINATION)}) {
        c->enable(true);
    }
    // No callsign is blocked yet, so this click may only show a text.
    lf_onCommand(g_unblockButton.controlId);
    EXPECT_EQ(gf_statusSnapshot().infoText, "Nothing to block or unblock...");
    EXPECT_FALSE(g_blockCallsignChanged.load()) << "nothing else changes";

    lf_onCommand(g_rereadButton.controlId);
    EXPECT_TRUE(g_rereadRequested.load());
    EXPECT_FALSE(control(g_rereadButton.controlId).enabled);
    // The destination is locked together with the button, so the user cannot change it while the
    // request is waiting.
    EXPECT_FALSE(control(DESTINATION.controlId).enabled) << "until the main loop's re-read has run";

    lf_onCommand(g_flushStaticButton.controlId);
    EXPECT_EQ(gf_statusSnapshot().infoText, "All static parked aircraft will be removed ...");
    EXPECT_TRUE(g_flushStaticRequested.load());
    EXPECT_FALSE(control(g_flushStaticButton.controlId).enabled);

    // The same button as above, now with something to unblock.
    BLOCK_CALLSIGN.set("DLH123");
    g_unblockButton.enable(true);
    lf_onCommand(g_unblockButton.controlId);
    EXPECT_EQ(BLOCK_CALLSIGN.getValue(), "");
    EXPECT_EQ(valueInFile("BLOCK_CALLSIGN"), "");
    EXPECT_FALSE(control(g_unblockButton.controlId).enabled);
    // The text names the old callsign although the setting is empty by now, so the handler has to
    // take it over before clearing.
    EXPECT_EQ(gf_statusSnapshot().infoText, "no more blocking of live aircraft \"DLH123\"");
    EXPECT_TRUE(g_blockCallsignChanged.load());

    const int repaints = FakeShell::instance().repaintCount(WindowBand::Controls);
    lf_onCommand(32788);  // a notification of an edit: nothing but the repaint
    // Exactly one more, while the check box test accepts more than one, because this command has
    // no other effect that could repaint.
    EXPECT_EQ(FakeShell::instance().repaintCount(WindowBand::Controls), repaints + 1);
    // The main loop's part is not run in this test, so the requests would otherwise wait for the
    // next one.
    g_rereadRequested = false;
    g_flushStaticRequested = false;
}

TEST_F(WindowControls, TheMainLoopQueuesTheNavLightsOfParkedAircraftOnly)
{
    // Room for more aircraft than are added, so that emplace_back does not move the ones already
    // in the list.
    g_staticAircraft.reserve(4);
    g_liveAircraft.reserve(4);
    const auto addStatic = [](std::uint32_t objectId, AircraftState state) {
        g_staticAircraft.emplace_back(AircraftData(FlightIdentity{}), 1, 50.0, 8.0, 0.0, false);
        g_staticAircraft.back().objectId = objectId;
        g_staticAircraft.back().state = state;
    };
    const auto addLive = [](std::uint32_t objectId, FlightPhase phase) {
        TrackPoint first;
        first.lat = 50.0;
        first.lon = 8.0;
        g_liveAircraft.emplace_back(first, AircraftData(FlightIdentity{}), 0.0);
        g_liveAircraft.back().objectId = objectId;
        g_liveAircraft.back().state = AircraftState::InSim;
        g_liveAircraft.back().phase = phase;
    };
    // Of the four aircraft two qualify: 101, which is static and in the simulator, and 201, which
    // is live and at its stand. 102 has only been requested so far, and 202 is taxiing.
    addStatic(101, AircraftState::InSim);
    addStatic(102, AircraftState::CreationRequested);
    addLive(201, FlightPhase::AtStand);
    addLive(202, FlightPhase::Taxi);

    // Empties the queue while reading it, so each call returns just the events since the last one.
    // The lock is the one that guards the queue.
    const auto takeEvents = [] {
        std::lock_guard lock(g_simConnectMutex);
        return std::exchange(g_aiClientEvents, {});
    };
    // Starts from an empty queue, so that the first check speaks about this click alone.
    gf_resetSimConnectQueues();
    lf_onCommand(NAV_LIGHTS_WHILE_PARKED.controlId);  // on -> off
    EXPECT_TRUE(takeEvents().empty()) << "nothing is queued from the window thread";
    // The lists are walked here, outside the click, and the events are queued.
    gf_runWindowRequests();
    const std::vector<AiClientEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 2U);
    // Static aircraft come before live ones, so the positions in the queue are fixed.
    EXPECT_EQ(events[0].objectId, 101U);
    EXPECT_EQ(events[1].objectId, 201U);
    for (const AiClientEvent& e : events) {
        EXPECT_EQ(e.eventId, EVENT_NAV_LIGHTS_SET);
        // The click switched the setting off, so the lights are set to 0 for both aircraft.
        EXPECT_EQ(e.data, 0U);
    }
    // The first round must have taken the request back; otherwise the events would be sent again
    // in each pass of the loop.
    gf_runWindowRequests();
    EXPECT_TRUE(takeEvents().empty()) << "one request, one round of events";
}

}  // namespace
}  // namespace vrx::testing
