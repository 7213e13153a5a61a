// The paint of the main window through a recording painter: bands, boxes and lamps in every state,
// the status band in its colours, the labels that follow the settings, the counters and the park
// airport statistics.
#include "window_fixture.h"

#include <functional>
#include <optional>

namespace vrx::testing {
namespace {

using platform::PaintOp;
using platform::Rgb;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kLime{50, 205, 50};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{160, 160, 160};
constexpr Rgb kLightBlue{153, 204, 255};

class WindowPaint : public WindowFixture {
protected:
    std::vector<PaintOp> paint()
    {
        platform::RecordingPainter painter;
        lf_paintMainWindow(painter);
        return painter.ops();
    }

    static std::optional<PaintOp> textAt(const std::vector<PaintOp>& ops, int x, int y)
    {
        std::optional<PaintOp> found;
        for (const PaintOp& op : ops) {
            if (op.kind == PaintOp::Kind::Text && op.x == x && op.y == y) {
                found = op;
            }
        }
        return found;
    }

    // The colour the rectangle was last filled with.
    static std::optional<Rgb> fillOf(const std::vector<PaintOp>& ops, const platform::Rect& rect)
    {
        std::optional<Rgb> found;
        for (const PaintOp& op : ops) {
            if (op.kind == PaintOp::Kind::Fill && op.rect == rect) {
                found = op.colour;
            }
        }
        return found;
    }
};

// What is drawn at a place: a text in a colour, or nothing.
struct Drawn {
    int x;
    int y;
    std::optional<std::string> text;  // nullopt: nothing drawn there
    Rgb colour{};
};

struct PaintCase {
    const char* name;
    std::function<void()> arrange;
    std::vector<Drawn> drawn;
    std::optional<Rgb> simBox;
    std::optional<Rgb> rtBox;
};

void PrintTo(const PaintCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaintTable : public WindowPaint, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(PaintTable, DrawsWhatTheValuesSay)
{
    const PaintCase& c = GetParam();
    if (c.arrange) {
        c.arrange();
    }
    const std::vector<PaintOp> ops = paint();
    for (const Drawn& d : c.drawn) {
        const std::optional<PaintOp> op = textAt(ops, d.x, d.y);
        if (!d.text) {
            EXPECT_FALSE(op) << "nothing at (" << d.x << ", " << d.y << "), found " << (op ? op->text : "");
            continue;
        }
        ASSERT_TRUE(op) << *d.text;
        EXPECT_EQ(op->text, *d.text);
        EXPECT_EQ(op->colour, d.colour) << *d.text;
    }
    if (c.simBox) {
        EXPECT_EQ(fillOf(ops, {397, 30, 425, 112}), c.simBox);
    }
    if (c.rtBox) {
        EXPECT_EQ(fillOf(ops, {425, 30, 453, 112}), c.rtBox);
    }
}

void lf_connectSim(bool running, const std::string& title)
{
    g_simConnected = true;
    g_flightRunningShown = running;
    g_userAircraftTitle = title;
    g_simulatorText = "Prepar3D v5.4";
}

void lf_rtUp(LampState traffic, LampState weather)
{
    g_rtNotStarted = false;
    g_rtLampOn = true;
    g_trafficLamp = traffic;
    g_weatherLamp = weather;
    gf_setEditionText("RealTraffic 10.0 professional");
}

void lf_parkAirport(bool loaded)
{
    fake::setParkAirport("EDDF", LatLon{50.03, 8.57}, 364.0, "FRA");
    g_shownApfLoaded = loaded;
    g_shownAirportName = "Frankfurt";
    g_shownPublisher = "Aerosoft";
    g_shownHandmade = true;
    g_rtTrafficWeek = 3;
    g_shownQualityText = "0.87";
    g_shownStandCount = 212;
    g_shownLearnedUpdates = 17;
    g_parkedLiveCount = 4;
    g_parkedStaticCount = 60;
    g_shownLiveAverageFit = 2.5F;
    g_shownStaticAverageFit = 3.0F;
    g_shownMaxPark = 64;
    g_shownParkPercent = 30;
}

const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Values, PaintTable,
    ::testing::Values(
        PaintCase{"AtTheStart",
                  {},
                  {{5, 91, "# liveries: ...", kRed},
                   {141, 91, "# simaddon: ...", kYellow},
                   {278, 91, "# thirdp: ...", kYellow},
                   {398, 63, "Sim", kBlack},
                   {430, 63, "RT", kBlack},
                   {5, 35, none},
                   {458, 63, none},
                   {642, 63, none},
                   {5, 399, none}},
                  kRed,
                  kBlack},
        PaintCase{"SimConnectedWithoutFlight",
                  [] {
                      lf_connectSim(false, "");
                      g_userStand = "A12";
                  },
                  {{5, 35, "Prepar3D v5.4, user stand A12", kYellow}, {5, 63, "", kYellow}},
                  kYellow,
                  none},
        PaintCase{"SimFlying",
                  [] { lf_connectSim(true, "Boeing 737-800"); },
                  {{5, 35, "Prepar3D v5.4", kLime}, {5, 63, "Boeing 737-800", kLime}},
                  kLime,
                  none},
        PaintCase{"UserModelUnknown",
                  [] {
                      lf_connectSim(true, "Some Mod");
                      g_userModelKnown = false;
                  },
                  {{5, 63, "Some Mod", kYellow}},
                  kLime,
                  none},
        PaintCase{"RtNotStartedIsBlackWhateverTheLamps",
                  [] {
                      lf_rtUp(LAMP_RECEIVING, LAMP_RECEIVING);
                      g_rtNotStarted = true;
                  },
                  {},
                  none,
                  kBlack},
        PaintCase{"RtReceiving",
                  [] {
                      lf_rtUp(LAMP_RECEIVING, LAMP_RECEIVING);
                      g_qnh = 1013;
                      g_liveCount = 7;
                  },
                  {{458, 35, "RealTraffic 10.0 professional", kLime},
                   {458, 63, "Weather", kLime},
                   {458, 91, "Traffic", kLime},
                   {642, 63, "qnh: 1013", kLime},
                   {642, 91, "live:   7", kLime}},
                  none,
                  kLime},
        PaintCase{"RtStale",
                  [] {
                      lf_rtUp(LAMP_STALE, LAMP_STALE);
                      g_qnh = 998;
                  },
                  {{458, 63, "Weather", kYellow}, {458, 91, "Traffic", kYellow}, {642, 63, "qnh:  998", kLime}},
                  none,
                  kYellow},
        PaintCase{"RtLampsOff",
                  [] { lf_rtUp(LAMP_OFF, LAMP_OFF); },
                  {{458, 63, none}, {458, 91, none}, {642, 63, none}, {642, 91, none}},
                  none,
                  kYellow},
        PaintCase{"RtDown",
                  [] {
                      lf_rtUp(LAMP_RECEIVING, LAMP_RECEIVING);
                      g_rtLampOn = false;
                  },
                  {{458, 35, none}, {458, 63, none}, {642, 91, none}},
                  none,
                  kRed},
        PaintCase{"Counts",
                  [] {
                      g_liveryCounter = 4711;
                      g_simaddonCount = 3;
                      g_simaddonFilesDone = true;
                      g_thirdpartyCount = 12;
                  },
                  {{5, 91, "# liveries: 4711", kLime}, {141, 91, "# simaddon: 3", kLime}, {278, 91, "# thirdp: 12", kLime}},
                  none,
                  none},
        PaintCase{"NoLiveriesAfterAScanAndSimaddonsToLearn",
                  [] {
                      g_liveryCounter = 0;
                      g_simaddonCount = 3;
                      g_simaddonFilesDone = false;
                  },
                  {{5, 91, "# liveries: ...", kRed}, {141, 91, "# simaddon: 3", kYellow}},
                  none,
                  none},
        PaintCase{"LabelsAtTheDefaults",
                  {},
                  {{450, 147, "STUB", kBlack},
                   {768, 203, "GUID changes", kBlack},
                   {536, 315, "max live:", kGrey},
                   {217, 315, "generic max park:", kGrey},
                   {25, 147, "Scan for liveries", kYellow},
                   {768, 147, "Stay on top", kBlack},
                   {430, 231, "ah:", kBlack},
                   {5, 315, "Airport parking", kBlack},
                   {343, 203, "Light aircraft", kBlack},
                   {323, 175, none},
                   {5, 343, none}},
                  none,
                  none},
        PaintCase{"LabelsThatFollowTheSettings",
                  [] {
                      SUPPRESS_STUB.value = false;
                      GUID_CHANGES.value = false;
                      MAX_LIVE.value = 100;
                      CUSTOM_MAX_PARK.value = 40;
                      SCAN_LIVERIES.value = false;
                      ALWAYS_ON_TOP.value = true;
                      AUTO_RANGE.value = false;
                      STRAIGHT_PBS_ONLY.value = true;
                      INITIAL_LOAD_ONLY.value = true;
                      LIGHT_AIRCRAFT.enable(false);
                      g_staticParkingBusy = true;
                      g_tbloCount = 1;
                  },
                  {{450, 147, "STUB", kGrey},
                   {768, 203, "GUID changes", kYellow},
                   {536, 315, "max live:", kYellow},
                   {217, 315, "generic max park:", kYellow},
                   {25, 147, "Scan for liveries", kBlack},
                   {768, 147, "Stay on top", kYellow},
                   {430, 231, "ah:", kGrey},
                   {510, 231, "ft", kGrey},
                   {672, 315, "Straight push backs only", kBlack},
                   {450, 371, "ILO", kYellow},
                   {5, 315, "Airport parking active", kYellow},
                   {343, 203, "Light aircraft", kGrey},
                   {323, 175, "1 airport in TBLO folder", kYellow}},
                  none,
                  none},
        PaintCase{"ThreeAirportsInTblo", [] { g_tbloCount = 3; }, {{323, 175, "3 airports in TBLO folder", kYellow}},
                  none, none},
        PaintCase{"NextRenewal",
                  [] {
                      lf_parkAirport(true);
                      g_minutesToRenewal = 7;
                  },
                  {{5, 343, "(next in 7 min)", kBlack}},
                  none,
                  none},
        PaintCase{"NoNextRenewalWhileBusy",
                  [] {
                      lf_parkAirport(true);
                      g_minutesToRenewal = 7;
                      g_staticParkingBusy = true;
                  },
                  {{5, 343, none}},
                  none,
                  none},
        PaintCase{"NoNextRenewalAtTwentyMinutes",
                  [] {
                      lf_parkAirport(true);
                      g_minutesToRenewal = 20;
                  },
                  {{5, 343, none}},
                  none,
                  none},
        PaintCase{"ParkAirportNotLoaded",
                  [] { lf_parkAirport(false); },
                  {{5, 399, "EDDF (FRA)", kYellow}, {85, 399, none}, {5, 427, none}, {708, 427, none}},
                  none,
                  none},
        PaintCase{"ParkAirportStatistics",
                  [] {
                      lf_parkAirport(true);
                      g_reservedStand = "V155";
                      g_shownReservedStandFound = true;
                      g_softParkingMark = true;
                  },
                  {{5, 399, "EDDF (FRA)", kLime},
                   {85, 399, " Frankfurt, Aerosoft (h), wk=3", kLime},
                   {370, 399, "*S*", kLime},
                   {430, 399, "qf: 0.87", kLime},
                   {571, 399, "reserved stand: V155", kLime},
                   {748, 399, "# updates:   17", kLime},
                   {5, 427, "# stands: 212", kLime},
                   {111, 427, "parked live:   4", kLime},
                   {249, 427, "average fit: 2.5", kLime},
                   {430, 427, "parked static:  60", kLime},
                   {571, 427, "average fit: 3", kLime},
                   {708, 427, "max park:  64 (=30 %)", kLime}},
                  none,
                  none},
        PaintCase{"ParkAirportWithWeekAndAMissingReservedStand",
                  [] {
                      lf_parkAirport(true);
                      g_shownHandmade = false;
                      g_reservedStand = "Z99";
                      g_shownReservedStandFound = false;
                      g_shownLiveAverageFit = -1.0F;
                      g_shownMaxPark = 0;
                      WEEK.value = true;
                  },
                  {{85, 399, " Frankfurt, Aerosoft, wk=3", kLime},
                   {370, 399, none},
                   {571, 399, "reserved stand: Z99", kRed},
                   {249, 427, none},
                   {571, 427, none},
                   {708, 427, "no max park live", kLime}},
                  none,
                  none}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

TEST_F(WindowPaint, TheBandsAndTheStatusLineInTheirColours)
{
    std::vector<PaintOp> ops = paint();
    EXPECT_EQ(fillOf(ops, {0, 0, 880, 28}), kBlack);
    EXPECT_EQ(fillOf(ops, {0, 28, 880, 112}), kBlack);
    EXPECT_EQ(fillOf(ops, {0, 112, 880, 392}), kLightBlue);
    EXPECT_EQ(fillOf(ops, {0, 392, 880, 448}), kBlack);
    EXPECT_EQ(fillOf(ops, {0, 448, 880, 476}), kLime) << "an empty status line";
    EXPECT_FALSE(textAt(ops, 3, 455));
    const std::optional<PaintOp> version = textAt(ops, 3, 7);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text, "Version " + g_programVersion.toString());
    EXPECT_EQ(textAt(ops, 390, 7)->text, "Tarnwick_P3D");
    int whiteLines = 0;
    int blackLines = 0;
    for (const PaintOp& op : ops) {
        if (op.kind == PaintOp::Kind::Line) {
            whiteLines += op.colour == Rgb{255, 255, 255} ? 1 : 0;
            blackLines += op.colour == kBlack ? 1 : 0;
        }
    }
    EXPECT_EQ(whiteLines, 4);
    EXPECT_EQ(blackLines, 9) << "seven separators, the vertical line and the line between Sim and RT";

    gf_showStatus("Waiting for the simulator ...", false);
    ops = paint();
    EXPECT_EQ(fillOf(ops, {0, 448, 880, 476}), kLime);
    ASSERT_TRUE(textAt(ops, 3, 455));
    EXPECT_EQ(textAt(ops, 3, 455)->text, "Waiting for the simulator ...");
    EXPECT_EQ(textAt(ops, 3, 455)->colour, kYellow);

    gf_showError("1001: RT error");
    ops = paint();
    EXPECT_EQ(fillOf(ops, {0, 448, 880, 476}), kRed);
    EXPECT_EQ(textAt(ops, 3, 455)->text, "1001: RT error");
    EXPECT_EQ(textAt(ops, 3, 455)->colour, kYellow);
}

TEST_F(WindowPaint, ATextThatIsNotUtf8IsLoggedAndNotDrawn)
{
    lf_connectSim(true, std::string("Boeing \xC3\x28 737"));
    const std::vector<PaintOp> ops = paint();
    EXPECT_FALSE(textAt(ops, 5, 63));
    EXPECT_TRUE(textAt(ops, 5, 35)) << "the rest of the paint goes on";
    EXPECT_TRUE(logContains("Boeing \xC3\x28 737 conversion exception"));
}

}  // namespace
}  // namespace vrx::testing
