/*
 * Checks the records that describe an aircraft: the texts and keys made from a flight's identity,
 * the tables by category, and the values that new records start with. An identity is the base for
 * an AircraftData, which adds the figures of its type's category, and this in turn goes into a
 * live or a parked record. The expected texts are compared character by character, so column
 * widths and padding count.
 */
#include <cmath>

#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::CoreTest;

class RecordsTest : public CoreTest {};

TEST_F(RecordsTest, RouteAndIdTexts)
{
    struct Case {
        const char* callsign;
        const char* regcode;
        const char* origin;
        const char* destination;
        const char* airline;
        const char* type;
        const char* route;
        const char* id;
        const char* shortId;
    };
    // The long text pads callsign, registration and route to 8, the airline to 3. The short one
    // leaves out the route and does not pad the registration, so BAW1 without one is followed by
    // four blanks of padding and two separators. Widths are minimums: longer values are kept whole
    // and push the rest to the right.
    const Case cases[] = {
        {"DLH4AB", "DAIBC", "", "", "DLH", "A320", "        ", "DLH4AB   DAIBC             DLH A320", "DLH4AB   DAIBC DLH A320"},
        {"BAW1", "", "", "EGL", "BAW", "B77W", "   ->EGL", "BAW1                 ->EGL BAW B77W", "BAW1      BAW B77W"},
        {"N123", "N123", "FRA", "", "", "C172", "FRA->   ", "N123     N123     FRA->        C172", "N123     N123     C172"},
        {"VERYLONGCS", "LONGREGCODE", "EDDF", "KJFK", "DLHX", "B7478", "EDDF->KJFK",
         "VERYLONGCS LONGREGCODE EDDF->KJFK DLHX B7478", "VERYLONGCS LONGREGCODE DLHX B7478"},
    };
    for (const auto& c : cases) {
        FlightIdentity id;
        id.callsign = c.callsign;
        id.regcode = c.regcode;
        id.origin = c.origin;
        id.destination = c.destination;
        id.airline = c.airline;
        id.type = c.type;
        EXPECT_EQ(id.routeText(), c.route) << c.callsign;
        EXPECT_EQ(id.idText(), c.id) << c.callsign;
        EXPECT_EQ(id.shortIdText(), c.shortId) << c.callsign;
    }
}

TEST_F(RecordsTest, KeysAndAirlineTypeTexts)
{
    FlightIdentity id = coretest::identity("AB12", "AB", "C17", "DEABC");
    // The airline is padded to 3 and the type to 4, with a blank between them, so the short values
    // AB and C17 still give eight characters.
    EXPECT_EQ(gf_airlineTypeText(id), "AB  C17 ");
    EXPECT_EQ(id.callsignText(), "AB12    ");
    EXPECT_EQ(id.noMatchKey(), "AB  C17  DEABC");

    // A local type with just these two members is enough: the comparison works on any record that
    // has an airline and a type.
    struct OtherRecord {
        std::string airline;
        std::string type;
    };
    EXPECT_TRUE(gf_sameAirlineAndType(id, OtherRecord{"AB", "C17"}));
    // Both values must be equal in full; a common beginning such as C17 and C172 is not a match.
    EXPECT_FALSE(gf_sameAirlineAndType(id, OtherRecord{"AB", "C172"}));
    EXPECT_FALSE(gf_sameAirlineAndType(id, OtherRecord{"ABC", "C17"}));
}

TEST_F(RecordsTest, UsableCallsign)
{
    // Usable means one to eight characters, but not eight times '@'. Seven of them pass, as only
    // the full-length filler is refused.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"@@@@@@@@", false}, {"ABCDEFGHI", false}, {"ABC12345", true}, {"@@@@@@@", true}, {"X", true},
    };
    for (const auto& [callsign, usable] : cases) {
        FlightIdentity id;
        id.callsign = callsign;
        EXPECT_EQ(id.hasUsableCallsign(), usable) << callsign;
    }
}

TEST_F(RecordsTest, AirlineFromCallsign)
{
    struct Case {
        const char* callsign;
        bool taken;
        const char* airline;
    };
    // The rows fit the rule of three capital letters followed by a digit. DLH alone lacks the
    // digit, DLHA2 has a letter in its place, and dLH12 begins in lower case.
    const Case cases[] = {
        {"DLH12", true, "DLH"}, {"KLM1A", true, "KLM"}, {"DLH", false, "old"},   {"dLH12", false, "old"},
        {"DLHA2", false, "old"}, {"DL1H2", false, "old"}, {"", false, "old"},    {"ABC9", true, "ABC"},
    };
    for (const auto& c : cases) {
        FlightIdentity id;
        // A known airline is set first to show that a callsign without a usable prefix leaves it
        // unchanged.
        id.airline = "old";
        id.callsign = c.callsign;
        EXPECT_EQ(id.airlineFromCallsign(), c.taken) << c.callsign;
        EXPECT_EQ(id.airline, c.airline) << c.callsign;
    }
}

TEST_F(RecordsTest, CategoryNamesAndTables)
{
    const char* names[] = {"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
    for (std::int32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(gf_categoryName(c), names[c]);
    }
    // An index outside the six categories throws instead of reading past the table, on both sides
    // of the range.
    EXPECT_THROW(gf_categoryName(6), std::out_of_range);
    EXPECT_THROW(gf_categoryName(-1), std::out_of_range);
    EXPECT_THROW(g_flareTicksTable.at(6), std::out_of_range);
    EXPECT_THROW(g_maxBankTable.at(-1), std::out_of_range);

    EXPECT_EQ(g_flareTicksTable.at(AircraftCategory::Heavy), 450);
    EXPECT_EQ(g_onGroundSlotsTable.at(AircraftCategory::Large), 350);
    EXPECT_EQ(g_rotationTicksTable.at(AircraftCategory::Buzjets), 200);
    EXPECT_EQ(g_climbPitchTicksTable.at(AircraftCategory::Rotorcraft), 100);
    // Angles in the tables are in radians; the expected values are written in degrees and
    // converted.
    EXPECT_DOUBLE_EQ(g_maxTurnRateTable.at(AircraftCategory::Light), 0.15 * g_degToRad);
    EXPECT_DOUBLE_EQ(g_maxClimbRateTable.at(AircraftCategory::HighPerf), 1.0);
    EXPECT_DOUBLE_EQ(g_standTaxiSpeedTable.at(AircraftCategory::Heavy), 3.0);
    EXPECT_DOUBLE_EQ(g_takeOffGroundSpeedTable.at(AircraftCategory::Rotorcraft), 0.0);
    EXPECT_DOUBLE_EQ(g_maxBankTable.at(AircraftCategory::HighPerf), 90.0 * g_degToRad);
    EXPECT_DOUBLE_EQ(g_bankRateTable.at(AircraftCategory::Buzjets), 0.0275 * g_degToRad);
    EXPECT_DOUBLE_EQ(g_pitchRateTable.at(AircraftCategory::Heavy), 0.005 * g_degToRad);
}

TEST_F(RecordsTest, AircraftDataTakesTheValuesOfItsTypesCategory)
{
    fake::liveries().categories["B744"] = AircraftCategory::Heavy;
    fake::liveries().halfSpans["B744"] = 0.0174;
    // The pitches vary from record to record, so a single one would not show that they stay within
    // the two permitted values.
    for (int i = 0; i < 50; ++i) {
        AircraftData data(coretest::identity("BAW1", "BAW", "B744"));
        EXPECT_EQ(data.category, AircraftCategory::Large);  // the creator stores it
        EXPECT_DOUBLE_EQ(data.halfWingspan, 0.0174);
        // These are the figures for Heavy, found through the type B744, although the category
        // field itself still holds Large.
        EXPECT_EQ(data.flareTicks, 450);
        EXPECT_EQ(data.onGroundSlots, 450);
        EXPECT_EQ(data.rotationTicks, 250);
        EXPECT_EQ(data.climbPitchTicks, 400);
        // -5 degrees varied by 2.5 %, -12.5 degrees by 5 %: one of the two values each time.
        const double rotation = data.rotationPitch * g_radToDeg;
        const double climb = data.climbPitch * g_radToDeg;
        EXPECT_TRUE(std::abs(rotation + 5.125) < 1e-9 || std::abs(rotation + 4.875) < 1e-9) << rotation;
        EXPECT_TRUE(std::abs(climb + 13.125) < 1e-9 || std::abs(climb + 11.875) < 1e-9) << climb;
        EXPECT_TRUE(data.liveryTitle.empty());
        EXPECT_EQ(data.callsign, "BAW1");
    }
}

TEST_F(RecordsTest, ReportedStaticCgAndPitch)
{
    struct Case {
        double height;
        double pitchDegrees;
        double expectedHeight;
        double expectedPitchDegrees;
        bool warned;
    };
    // Heights from 1 to 35 are kept; 0.5 and 36 become 0 and are logged. The pitch is judged
    // separately and silently: -0.9 to 2.5 degrees is kept, while -1.0 and 2.6 are replaced by
    // 0.7. So 36.0 with 1.0 loses its height but keeps its pitch.
    const Case cases[] = {
        {0.5, 0.0, 0.0, 0.0, true},  {36.0, 1.0, 0.0, 1.0, true},  {1.0, -1.0, 1.0, 0.7, false},
        {35.0, 2.5, 35.0, 2.5, false}, {8.2, 2.6, 8.2, 0.7, false}, {12.0, -0.9, 12.0, -0.9, false},
    };
    for (const auto& c : cases) {
        AircraftData data(coretest::identity("TST1"));
        // The log grows from case to case, so only the text added after this length is searched.
        const auto before = coretest::logText().size();
        data.applyStaticCg(c.height, c.pitchDegrees * g_degToRad);
        EXPECT_DOUBLE_EQ(data.staticCgHeight, c.expectedHeight) << c.height;
        EXPECT_NEAR(data.staticPitch, c.expectedPitchDegrees * g_degToRad, 1e-12) << c.pitchDegrees;
        const std::string added = coretest::logText().substr(before);
        EXPECT_EQ(added.find(fmt::format("static CG {:.1F}ft wrong?", c.height)) != std::string::npos, c.warned)
            << added;
    }
}

TEST_F(RecordsTest, NewRecordsStartAsTheirConstructorsSay)
{
    TrackPoint first = coretest::point(50.0, 8.0, 3000, 180, true, 3000);
    AircraftData data(coretest::identity("DLH1"));
    LiveAircraft live(first, std::move(data), 1234.5);
    EXPECT_EQ(live.state, AircraftState::New);
    EXPECT_EQ(live.phase, FlightPhase::Unplaced);
    EXPECT_EQ(live.previousPhase, FlightPhase::Unplaced);
    EXPECT_EQ(live.objectId, 0U);
    EXPECT_EQ(live.throttleIndex, 5);
    EXPECT_EQ(live.flapsIndex, 4);
    EXPECT_DOUBLE_EQ(live.heightAboveGround, 2500.0);
    EXPECT_EQ(live.earlyWindow, 1000);
    EXPECT_EQ(live.lateWindow, 1000);
    EXPECT_EQ(live.rotationCounter, 1);
    // NaN in the control point marks a record without a curve, so test it with isnan: a comparison
    // with NaN is false even against itself.
    EXPECT_TRUE(std::isnan(live.curve.controlEast));
    EXPECT_TRUE(std::isnan(live.curve.controlNorth));
    ASSERT_EQ(live.points.size(), 1U);
    EXPECT_EQ(live.points.front().dueTick, 3000);
    EXPECT_DOUBLE_EQ(live.lastRecordTime, 1234.5);
    // The first point lies at latitude 50, but the record does not take its position over yet: it
    // is still Unplaced.
    EXPECT_DOUBLE_EQ(live.lat, 0.0);
    EXPECT_FALSE(live.keptHeading.has_value());
    EXPECT_FALSE(live.erase);

    // The arguments after the data are the stand number, its latitude, longitude and heading, and
    // whether it is a cargo stand.
    AircraftRecord parked(AircraftData(coretest::identity("DLH2*")), 7, 50.1, 8.1, 1.5, true);
    EXPECT_EQ(parked.standNumber, 7);
    EXPECT_DOUBLE_EQ(parked.standLat, 50.1);
    EXPECT_DOUBLE_EQ(parked.standLon, 8.1);
    EXPECT_DOUBLE_EQ(parked.standHeading, 1.5);
    EXPECT_TRUE(parked.cargoStand);
    EXPECT_EQ(parked.state, AircraftState::New);
    EXPECT_EQ(parked.parkedSlot, WeekSlot{});
    EXPECT_EQ(parked.throttleIndex, 5);
    EXPECT_EQ(parked.flapsIndex, 4);

    LiveAircraft copy = live;  // the live-versus-parked check copies whole records
    EXPECT_EQ(copy.points.size(), 1U);
}

}  // namespace
}  // namespace vrx
