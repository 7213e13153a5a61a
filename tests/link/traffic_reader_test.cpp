// The traffic line reader: splitting, every field of the record, each check and filter, the
// ground decision, the airspeed estimate, the queueing rule and the handling of bad fields.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "link/feed_support.h"
#include "support/fake_airports.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

// User and park airport share one point, so the distances in these tests hold for both the range
// check and the airport check.
constexpr LatLon kUser{51.4700, -0.4543};  // also the park airport
constexpr double kParkElevation = 83;
// One nautical mile is one minute of arc, pi / 10800 radians. Dividing by the program's own
// radians per foot keeps distances consistent with gf_destinationPoint(), which takes them in feet
// here.
constexpr double kFeetPerNm = g_pi / 10800 / g_radiansPerFoot;

// One traffic line as RealTraffic sends it: 29 fields and a trailing comma.
struct Line {
    // Tests change fields by index: 1 hexid, 2 and 3 position, 4 altitude, 5 vertical speed, 7
    // track, 8 ground speed, 9 callsign, 10 type, 11 registration, 12 and 13 route, 14 time, 15
    // marker, 17 source, 20 airspeed, 23 roll, 25 heading, 28 category. The defaults give a line
    // that is queued, so a single change is enough to show its effect.
    std::array<std::string, 29> f{
        "RTTFC", "4000001", "51.500000", "-0.400000", "5000", "-800", "1", "270.5", "250.0", "BAW123",
        "A320", "G-EUUA", "LHR", "JFK", "1766347200.25", "R", "3d0a94", "adsb_icao", "1234", "0",
        "262", "240", "0.000", "3.5", "268.00", "271.25", "-800", "0", "A3"};

    // Puts a comma after every field, the last one included; splitFields() yields no extra empty
    // field for it, so the reader still sees 29.
    std::string text() const {
        std::string out;
        for (const std::string& field : f) out += field + ",";
        return out;
    }
    // Rounds to six decimals, so the reader gets a point slightly off the given one.
    // PositionAndRange allows for that in its radius.
    void at(LatLon p) {
        f[2] = fmt::format("{:.6f}", p.lat);
        f[3] = fmt::format("{:.6f}", p.lon);
    }
};

// One line differing from the default line, with its outcome and the record it gives.
struct OutcomeCase {
    const char* name;
    // Edits a fresh default line; runCases() makes a new one for each case, so changes do not
    // carry over.
    std::function<void(Line&)> change;
    // Queued also demands a record in the queue, and every other outcome demands an empty queue.
    LineOutcome outcome;
    std::string failure = {};  // the exception text for Failed
    // Looks at the queued record; it is skipped when nothing was queued or no check is given.
    std::function<void(const TrafficRecord&)> check = {};
};

class TrafficLineTest : public ::testing::Test {
protected:
    // Puts globals, fakes and reader into a known state: a 40 NM radius, automatic range off, and
    // the park airport at 83 ft both in the fake and in the reader's own elevation. Tests that
    // change the airport have to keep those two in step.
    void SetUp() override {
        testing::resetFeedFakes();
        fake::setParkAirport("EGLL", kUser, kParkElevation, "LHR");
        reader.userPosition.set(kUser);
        reader.parkAirportElevation.set(kParkElevation);
        g_trafficRadiusNm = 40.0;
        g_autoRangeTenNm = false;
        // A tick of 100 makes the expected due tick 3100.
        g_trafficTick = 100;
        // Held to the end of the function, because the accept flag and the queue are both guarded
        // by this mutex.
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = true;
        g_trafficQueue.clear();
    }
    // The queue is global, so records left by a test would otherwise be visible to the next one.
    void TearDown() override {
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
    }

    // Splits and processes one line directly, without processDatagram() and its check for
    // vehicles. The fields must be split before processLine() reads them.
    LineResult run(const std::string& text) {
        // Copied into a member so that the text outlives this call, even when it was built from a
        // temporary.
        stored = text;
        reader.datagram = stored;
        reader.splitFields();
        return reader.processLine();
    }
    LineResult run(const Line& line) { return run(line.text()); }

    // Returns a copy of the newest record, taken under the lock, or nothing when the queue is
    // empty.
    std::optional<TrafficRecord> queued() {
        std::lock_guard lock(g_trafficQueueMutex);
        if (g_trafficQueue.empty()) return std::nullopt;
        TrafficRecord r = g_trafficQueue.back();
        return r;
    }

    // Runs each case against an empty queue, so a record found afterwards must come from that
    // line. The reader itself is shared by all cases, and so is whatever it remembers between
    // lines.
    void runCases(const std::vector<OutcomeCase>& cases) {
        for (const OutcomeCase& c : cases) {
            {
                std::lock_guard lock(g_trafficQueueMutex);
                g_trafficQueue.clear();
            }
            Line line;
            c.change(line);
            LineResult r = run(line);
            EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.failure;
            // A Failed case with an empty text checks just the outcome.
            if (c.outcome == LineOutcome::Failed && !c.failure.empty()) {
                EXPECT_EQ(r.failure, c.failure) << c.name;
            }
            auto record = queued();
            EXPECT_EQ(record.has_value(), c.outcome == LineOutcome::Queued) << c.name;
            if (record && c.check) {
                SCOPED_TRACE(c.name);
                c.check(*record);
            }
        }
    }

    TrafficReader reader;
    std::string stored;
};

// Pins the conversions as well as the copying: heading and roll become radians, while track stays
// in degrees.
TEST_F(TrafficLineTest, AcceptedLineFillsEveryPartOfTheRecord) {
    LineResult r = run(Line{});
    ASSERT_EQ(r.outcome, LineOutcome::Queued) << r.failure;
    auto record = queued();
    ASSERT_TRUE(record);
    const FlightIdentity& id = record->identity;
    EXPECT_EQ(id.airline, "");
    EXPECT_EQ(id.type, "A320");
    EXPECT_EQ(id.origin, "LHR");
    EXPECT_EQ(id.destination, "JFK");
    EXPECT_EQ(id.callsign, "BAW123");
    EXPECT_EQ(id.learnedCallsign, "");
    EXPECT_EQ(id.coupledCallsign, "");
    EXPECT_EQ(id.regcode, "G-EUUA");
    EXPECT_FALSE(id.coupledSearched);
    const TrackPoint& p = record->point;
    EXPECT_DOUBLE_EQ(p.lat, 51.5);
    EXPECT_DOUBLE_EQ(p.lon, -0.4);
    EXPECT_TRUE(p.hasRoll);
    // The sign of the roll is reversed: 3.5 in the line becomes -3.5 degrees in the record.
    EXPECT_DOUBLE_EQ(p.roll, -3.5 * g_degToRad);
    EXPECT_TRUE(p.hasHeading);
    EXPECT_TRUE(p.headingValid);
    EXPECT_DOUBLE_EQ(p.heading, 271.25 * g_degToRad);
    EXPECT_DOUBLE_EQ(p.altitude, 5000);
    EXPECT_DOUBLE_EQ(p.groundSpeed, 250);
    EXPECT_DOUBLE_EQ(p.track, 270.5);
    EXPECT_DOUBLE_EQ(p.verticalSpeed, -800);
    EXPECT_DOUBLE_EQ(p.trueAirspeed, 262);
    // The tick set in SetUp(), 100, plus 3000.
    EXPECT_EQ(p.dueTick, 3100);
    EXPECT_TRUE(p.airborne);
    EXPECT_FALSE(p.stationary);
    EXPECT_DOUBLE_EQ(record->recordTime, 1766347200.25);
    EXPECT_EQ(record->hexid, 4000001u);
    EXPECT_DOUBLE_EQ(reader.rtDataTime, 1766347200.25);
}

// A comma ends a field rather than starting a new one, so a single comma gives one empty field and
// \"a,b,,\" gives three fields, not four. Empty fields in the middle must be kept, or all later
// indices would shift.
TEST_F(TrafficLineTest, SplitsAtEveryCommaWithoutATrailingEmptyField) {
    struct Case {
        std::string text;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases{{"a,,b,", {"a", "", "b"}},
                                  {"a,,b", {"a", "", "b"}},
                                  {"abc", {"abc"}},
                                  {",", {""}},
                                  {",,", {"", ""}},
                                  {"a,b,,", {"a", "b", ""}}};
    for (const Case& c : cases) {
        reader.datagram = c.text;
        reader.splitFields();
        // Copied into strings so that the result can be compared with the expected list.
        std::vector<std::string> got(reader.fields.begin(), reader.fields.end());
        EXPECT_EQ(got, c.fields) << c.text;
    }
}


// A hexid is read up to the first character that is not a digit, so 12a gives 12, which is then
// dropped like other ids up to 10000. 10001 is the first accepted value and 4294967295 the last;
// one more no longer fits 32 bits and fails.
TEST_F(TrafficLineTest, IdentityFields) {
    using O = LineOutcome;
    // An unusable callsign or registration is blanked, and the line survives as long as the other
    // identifies the aircraft. AB@CD is therefore queued with a registration and dropped without
    // one. Marker F likewise drops a line just when the registration is missing, and a
    // registration over 12 characters becomes empty.
    const std::vector<OutcomeCase> cases{
        {"hexid 10000 is a static id", [](Line& l) { l.f[1] = "10000"; }, O::Dropped},
        {"hexid 10001", [](Line& l) { l.f[1] = "10001"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_EQ(r.hexid, 10001u); }},
        {"hexid 12a reads 12", [](Line& l) { l.f[1] = "12a"; }, O::Dropped},
        {"hexid empty", [](Line& l) { l.f[1] = ""; }, O::Failed, "sys error 640: hexid incorrect"},
        {"hexid with sign", [](Line& l) { l.f[1] = "-40000"; }, O::Failed, "sys error 640: hexid incorrect-40000"},
        {"hexid too large", [](Line& l) { l.f[1] = "4294967296"; }, O::Failed, "sys error 640: hexid incorrect4294967296"},
        {"hexid largest", [](Line& l) { l.f[1] = "4294967295"; }, O::Queued},
        {"registration of 13", [](Line& l) { l.f[11] = "G-ABCDEFGHIJK"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_EQ(r.identity.regcode, ""); }},
        {"registration of 12", [](Line& l) { l.f[11] = "G-ABCDEFGHIJ"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_EQ(r.identity.regcode, "G-ABCDEFGHIJ"); }},
        {"no registration, marker F", [](Line& l) { l.f[11] = "null"; l.f[15] = "F"; }, O::Dropped},
        {"registration, marker F", [](Line& l) { l.f[15] = "F"; }, O::Queued},
        {"callsign TOWING1", [](Line& l) { l.f[9] = "TOWING1"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_EQ(r.identity.callsign, "TOWING1"); }},
        {"callsign TOW with blank", [](Line& l) { l.f[9] = "TOW 12"; }, O::Dropped},
        {"callsign with @ and registration", [](Line& l) { l.f[9] = "AB@CD"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_EQ(r.identity.callsign, ""); }},
        {"callsign with @, no registration", [](Line& l) { l.f[9] = "AB@CD"; l.f[11] = "null"; }, O::Dropped},
        {"callsign ERARMTR0", [](Line& l) { l.f[9] = "ERARMTR0"; }, O::Dropped},
        {"callsign null with registration", [](Line& l) { l.f[9] = "null"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_EQ(r.identity.callsign, ""); }},
        {"neither callsign nor registration", [](Line& l) { l.f[9] = "null"; l.f[11] = "null"; }, O::Dropped},
        {"route null", [](Line& l) { l.f[12] = "null"; l.f[13] = "null"; }, O::Queued, {},
         [](const TrafficRecord& r) {
             // The text null in the line means no value and must arrive as an empty string.
             EXPECT_EQ(r.identity.origin, "");
             EXPECT_EQ(r.identity.destination, "");
         }},
    };
    runCases(cases);
}

// The type cases leave the category at A3 and the category cases leave the type at A320, so each
// drop can be traced to the one changed field.
TEST_F(TrafficLineTest, CategoryAndTypeFilter) {
    using O = LineOutcome;
    std::vector<OutcomeCase> cases{
        {"no category", [](Line& l) { l.f[28] = ""; }, O::Dropped},
        {"category B6", [](Line& l) { l.f[28] = "B6"; }, O::Queued},
        {"type null", [](Line& l) { l.f[10] = "null"; }, O::Dropped},
        {"type 0", [](Line& l) { l.f[10] = "0"; }, O::Dropped},
        {"type ZZZZ", [](Line& l) { l.f[10] = "ZZZZ"; }, O::Dropped},
        {"type of 5", [](Line& l) { l.f[10] = "A320X"; }, O::Dropped},
        {"type C172", [](Line& l) { l.f[10] = "C172"; }, O::Queued},
    };
    // The loop variable is captured by value, because the lambda runs after the loop has ended. It
    // points to a string literal, which stays valid.
    for (const char* category : {"B1", "B2", "B4", "C1", "C2"})
        cases.push_back({category, [category](Line& l) { l.f[28] = category; }, O::Dropped});
    for (const char* type : {"GRND", "GLID", "SERV", "BALL", "PARA", "SHIP", "EMER"})
        cases.push_back({type, [type](Line& l) { l.f[10] = type; }, O::Dropped});
    runCases(cases);
}

// Separates three results: a position that cannot be read fails with 742 or 743, one outside the
// valid ranges or near 0/0 fails with 744, and a valid one beyond the radius is merely dropped.
// Latitude -90 is valid and so ends as out of range.
TEST_F(TrafficLineTest, PositionAndRange) {
    using O = LineOutcome;
    const LatLon at30 = gf_destinationPoint(kUser, 1.0, 30.0 * kFeetPerNm);
    const LatLon at30_1 = gf_destinationPoint(kUser, 1.0, 30.1 * kFeetPerNm);
    // Sends the point through the same text form as a real line and reads it back, to get the
    // position that the reader will see.
    Line probe;
    probe.at(at30);
    LatLon sent{std::stod(probe.f[2]), std::stod(probe.f[3])};
    // The radius is the distance of the line's position (as sent, six decimals), about 30 NM.
    g_trafficRadiusNm = gf_distanceNm(kUser, sent);
    // Confirms that the rounding moved the point by next to nothing, so the 30.1 NM case still
    // lies beyond the radius.
    ASSERT_NEAR(g_trafficRadiusNm, 30.0, 0.001);
    // The radius itself is inside the range. Text behind a number is tolerated, so 51.5N reads as
    // 51.5, but nan and inf are refused although they parse as numbers.
    const std::vector<OutcomeCase> cases{
        {"a distance equal to the radius", [&](Line& l) { l.at(at30); }, O::Queued},
        {"0.1 NM beyond", [&](Line& l) { l.at(at30_1); }, O::Dropped},
        {"latitude 91", [](Line& l) { l.f[2] = "91"; }, O::Failed, "sys error 744: lalo:91.000000,-0.400000"},
        {"longitude -180.5", [](Line& l) { l.f[3] = "-180.5"; }, O::Failed, "sys error 744: lalo:51.500000,-180.500000"},
        {"latitude -90 is far away", [](Line& l) { l.f[2] = "-90"; }, O::Dropped},
        {"box near 0/0", [](Line& l) { l.f[2] = "0.0009"; l.f[3] = "0.05"; }, O::Failed,
         "sys error 744: lalo:0.000900,0.050000"},
        {"latitude nan", [](Line& l) { l.f[2] = "nan"; }, O::Failed, "sys error 742: lat:nan"},
        {"latitude text", [](Line& l) { l.f[2] = "north"; }, O::Failed, "sys error 742: lat:north"},
        {"longitude inf", [](Line& l) { l.f[3] = "inf"; }, O::Failed, "sys error 743: lon:inf"},
        {"longitude -inf", [](Line& l) { l.f[3] = "-inf"; }, O::Failed, "sys error 743: lon:-inf"},
        {"latitude with text behind", [](Line& l) { l.f[2] = "51.5N"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_DOUBLE_EQ(r.point.lat, 51.5); }},
    };
    runCases(cases);
}

// Covers how the three angles depend on each other and on the source: the heading fills in a
// missing track, an mlat line has its heading ignored, and a ground line has its roll ignored.
TEST_F(TrafficLineTest, HeadingTrackAndRoll) {
    using O = LineOutcome;
    const std::vector<OutcomeCase> cases{
        {"heading 0 with empty track", [](Line& l) { l.f[25] = "0"; l.f[7] = ""; }, O::Queued, {},
         [](const TrafficRecord& r) {
             // A heading of 0 is stored as a full turn, and the empty track takes it over as 360
             // degrees.
             EXPECT_DOUBLE_EQ(r.point.heading, g_twoPi);
             EXPECT_TRUE(r.point.hasHeading);
             EXPECT_TRUE(r.point.headingValid);
             EXPECT_DOUBLE_EQ(r.point.track, 360);
         }},
        {"track 0 takes the heading", [](Line& l) { l.f[7] = "0"; l.f[25] = "90"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_DOUBLE_EQ(r.point.track, 90); }},
        {"heading 360", [](Line& l) { l.f[25] = "360"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_DOUBLE_EQ(r.point.heading, g_twoPi); }},
        {"heading 360.5", [](Line& l) { l.f[25] = "360.5"; }, O::Failed, "sys error 746: true heading:360.50"},
        {"heading negative gives none", [](Line& l) { l.f[25] = "-5"; }, O::Queued, {},
         [](const TrafficRecord& r) {
             // A negative heading means not known: the line is kept without one, whereas a heading
             // above 360 fails.
             EXPECT_FALSE(r.point.hasHeading);
             EXPECT_FALSE(r.point.headingValid);
         }},
        {"heading text", [](Line& l) { l.f[25] = "east"; }, O::Failed, "sys error 745: true heading:east"},
        {"heading nan", [](Line& l) { l.f[25] = "nan"; }, O::Failed, "sys error 745: true heading:nan"},
        {"heading of an mlat line is not read", [](Line& l) { l.f[17] = "mlat"; l.f[25] = "east"; l.f[7] = ""; },
         O::Queued, {},
         [](const TrafficRecord& r) {
             // The unreadable heading would fail on an adsb_icao line. As it is skipped, there is
             // nothing to replace the empty track, which stays 0.
             EXPECT_FALSE(r.point.hasHeading);
             EXPECT_DOUBLE_EQ(r.point.track, 0);
         }},
        {"track text", [](Line& l) { l.f[7] = "west"; }, O::Failed, "sys error 648: track incorrect west"},
        {"roll 5", [](Line& l) { l.f[23] = "5"; }, O::Queued, {},
         [](const TrafficRecord& r) {
             // Both 0 and -1 stand for no roll, while other values, -4 included, are taken with
             // the sign reversed.
             EXPECT_TRUE(r.point.hasRoll);
             EXPECT_DOUBLE_EQ(r.point.roll, -5 * g_degToRad);
         }},
        {"roll -4 banks the other way", [](Line& l) { l.f[23] = "-4"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_DOUBLE_EQ(r.point.roll, 4 * g_degToRad); }},
        {"roll -1 is none", [](Line& l) { l.f[23] = "-1"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_FALSE(r.point.hasRoll); }},
        {"roll 0 is none", [](Line& l) { l.f[23] = "0"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_FALSE(r.point.hasRoll); }},
        {"roll text", [](Line& l) { l.f[23] = "left"; }, O::Failed, "sys error 750: roll:left"},
        {"roll text on the ground is not read",
         [](Line& l) { l.f[4] = "83"; l.f[8] = "12"; l.f[23] = "left"; l.at({51.4710, -0.4543}); }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_FALSE(r.point.hasRoll); }},
    };
    runCases(cases);
}

// These fields differ in what they tolerate. A negative vertical speed is normal, while a negative
// ground speed or time stamp fails. An airspeed of -2 fails, but -1 asks for the estimate tested
// in the next group.
TEST_F(TrafficLineTest, SpeedsTimeAndAltitudeFields) {
    using O = LineOutcome;
    const std::vector<OutcomeCase> cases{
        {"time stamp with text behind", [](Line& l) { l.f[14] = "1766347300.5Z"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_DOUBLE_EQ(r.recordTime, 1766347300.5); }},
        {"time stamp empty", [](Line& l) { l.f[14] = ""; }, O::Failed, "sys error 741: timestamp:"},
        {"time stamp nan", [](Line& l) { l.f[14] = "nan"; }, O::Failed, "sys error 741: timestamp:nan"},
        {"time stamp negative", [](Line& l) { l.f[14] = "-60"; }, O::Failed, "sys error 741: timestamp:-60"},
        {"time stamp far ahead", [](Line& l) { l.f[14] = "1e12"; }, O::Failed, "sys error 741: timestamp:1e12"},
        {"ground speed negative", [](Line& l) { l.f[8] = "-250"; }, O::Failed, "sys error 747: gs:-250"},
        {"ground speed inf", [](Line& l) { l.f[8] = "inf"; }, O::Failed, "sys error 747: gs:inf"},
        {"altitude text", [](Line& l) { l.f[4] = "high"; }, O::Failed},
        {"altitude nan", [](Line& l) { l.f[4] = "nan"; }, O::Failed},
        {"vertical speed empty", [](Line& l) { l.f[5] = ""; }, O::Failed, "sys error 748: vs:"},
        {"vertical speed negative", [](Line& l) { l.f[5] = "-1500"; }, O::Queued, {},
         [](const TrafficRecord& r) { EXPECT_DOUBLE_EQ(r.point.verticalSpeed, -1500); }},
        {"airspeed negative", [](Line& l) { l.f[20] = "-2"; }, O::Failed, "sys error 691: TAS incorrect-2"},
        {"airspeed inf", [](Line& l) { l.f[20] = "inf"; }, O::Failed, "sys error 691: TAS incorrectinf"},
        {"airspeed text", [](Line& l) { l.f[20] = "fast"; }, O::Failed, "sys error 691: TAS incorrectfast"},
    };
    runCases(cases);
    // This failure text repeats the whole line, so it is checked here, where the line is at hand,
    // and left open in the table above.
    Line line;
    line.f[4] = "high";
    LineResult r = run(line);
    EXPECT_EQ(r.failure, "sys error 641: altitude high incorrect, from: " + line.text());
}

// A line counted as being on the ground gets altitude 0, is kept near the park airport and dropped
// 6 NM away. The distance thus shows the decision even where no record is left to inspect.
TEST_F(TrafficLineTest, GroundDecisionAndEstimatedAirspeed) {
    using O = LineOutcome;
    // The park airport of these cases is at 2990 ft with its stand file read.
    reader.parkAirportElevation.set(2990.0);
    // The fake airport and the reader's elevation must agree, so both are set to 2990 ft.
    fake::setParkAirport("LSZS", kUser, 2990.0);
    const LatLon near{51.4800, -0.4543};  // 0.6 NM from the park airport
    const LatLon away = gf_destinationPoint(kUser, 0.5, 6.0 * kFeetPerNm);
    // Sends -1 as airspeed, so the reader has to estimate it from the altitude. Values are
    // captured by copy because the inner lambda runs later.
    auto state = [](const char* alt, const char* gs, LatLon p) {
        return [=](Line& l) {
            l.f[4] = alt;
            l.f[8] = gs;
            l.f[20] = "-1";
            l.at(p);
        };
    };
    // An expected altitude of 0 doubles as the sign for on the ground, so one number checks both
    // altitude and airborne flag.
    auto altitude = [](double expected, double airspeed) {
        return [=](const TrafficRecord& r) {
            EXPECT_DOUBLE_EQ(r.point.altitude, expected);
            EXPECT_EQ(r.point.airborne, expected != 0);
            EXPECT_DOUBLE_EQ(r.point.trueAirspeed, airspeed);
        };
    };
    // The speed limit falls with height above the field: 90 ft up, 80 kt is on the ground and 81
    // kt flies; 120 ft up, 43 kt is on the ground; 121 ft up, even 40 kt flies. A very slow line,
    // 30 kt, counts as on the ground even at 20000 ft. Ground lines get the estimate for altitude
    // 0, which is 180.
    const std::vector<OutcomeCase> cases{
        {"10 ft above the airport at 250 kt flies", state("3000", "250", away), O::Queued, {}, altitude(3000, 220)},
        {"10 ft above at 100 kt is on the ground, near", state("3000", "100", near), O::Queued, {}, altitude(0, 180)},
        {"10 ft above at 100 kt is on the ground, 6 NM away", state("3000", "100", away), O::Dropped},
        {"below the airport", state("2900", "250", near), O::Queued, {}, altitude(0, 180)},
        {"90 ft above at 80 kt", state("3080", "80", near), O::Queued, {}, altitude(0, 180)},
        {"90 ft above at 81 kt", state("3080", "81", away), O::Queued, {}, altitude(3080, 220)},
        {"120 ft above at 43 kt", state("3110", "43", near), O::Queued, {}, altitude(0, 180)},
        {"121 ft above at 40 kt", state("3111", "40", away), O::Queued, {}, altitude(3111, 220)},
        {"20000 ft at 30 kt", state("20000", "30", near), O::Queued, {}, altitude(0, 180)},
        {"20000 ft at 35 kt, far", state("20000", "35", away), O::Dropped},
        {"negative altitude", state("-50", "150", near), O::Queued, {}, altitude(0, 180)},
        {"airspeed estimate at 14000", state("14000", "300", away), O::Queued, {}, altitude(14000, 350)},
        {"airspeed estimate above 20000", state("20001", "400", away), O::Queued, {}, altitude(20001, 430)},
    };
    runCases(cases);

    // Without a stand file the airport counts as 1000 ft below sea level.
    reader.parkAirportElevation.set(std::nullopt);
    fake::setParkAirport("EGLL", kUser, kParkElevation);
    // Checks both sides of each band edge, and the upper edge belongs to the lower band: 2000 ft
    // gives 180, 2001 gives 220, 5001 gives 250 and 10001 gives 350. The step to 430 above 20000
    // ft is covered in the table before.
    const std::vector<OutcomeCase> bands{
        {"2000 ft", state("2000", "250", away), O::Queued, {}, altitude(2000, 180)},
        {"2001 ft", state("2001", "250", away), O::Queued, {}, altitude(2001, 220)},
        {"5000 ft", state("5000", "250", away), O::Queued, {}, altitude(5000, 220)},
        {"5001 ft", state("5001", "250", away), O::Queued, {}, altitude(5001, 250)},
        {"10000 ft", state("10000", "250", away), O::Queued, {}, altitude(10000, 250)},
        {"10001 ft", state("10001", "250", away), O::Queued, {}, altitude(10001, 350)},
        {"20000 ft", state("20000", "250", away), O::Queued, {}, altitude(20000, 350)},
        {"50 ft flies without a stand file", state("50", "250", away), O::Queued, {}, altitude(50, 180)},
    };
    runCases(bands);
}

TEST_F(TrafficLineTest, GroundDecisionComparesTheAltitudeAtTheLocalQnh) {
    using O = LineOutcome;
    // At a QNH of 1030 hPa a barometric altitude reads 17 x 27 = 459 ft low: an arrival 100 ft above
    // the airport at 140 kt reports 2631 ft at a 2990 ft field.
    reader.parkAirportElevation.set(2990.0);
    fake::setParkAirport("LSZS", kUser, 2990.0);
    const LatLon near{51.4800, -0.4543};
    auto state = [](const char* alt, const char* gs) {
        // The airspeed keeps its default here, since these cases look just at the ground decision.
        return [=](Line& l) {
            l.f[4] = alt;
            l.f[8] = gs;
            l.at(LatLon{51.4800, -0.4543});
        };
    };
    // Checks the flag alone; the stored altitude is not compared.
    auto airborne = [](bool expected) {
        return [=](const TrafficRecord& r) { EXPECT_EQ(r.point.airborne, expected); };
    };
    struct QnhCase {
        int qnh;
        OutcomeCase c;
    };
    // At 1030 hPa, 2571 ft becomes 2571 + 459 = 3030, 40 ft above the field. At 995 hPa the
    // correction is -18 x 27 = -486: 3606 becomes 3120, 130 ft up and flying at 40 kt, while 3576
    // becomes 3090, 100 ft up and on the ground at the same speed.
    const std::vector<QnhCase> cases{
        {1030, {"100 ft above the field at 1030 hPa flies", state("2631", "140"), O::Queued, {}, airborne(true)}},
        {1013, {"the same altitude at 1013 hPa is below the field", state("2631", "140"), O::Queued, {}, airborne(false)}},
        {1030, {"on the ground at 1030 hPa, 150 ft low", state("2571", "20"), O::Queued, {}, airborne(false)}},
        {1030, {"40 ft above at 100 kt is on the ground", state("2571", "100"), O::Queued, {}, airborne(false)}},
        {995, {"at 995 hPa 130 ft above reads 3606", state("3606", "40"), O::Queued, {}, airborne(true)}},
        {995, {"at 995 hPa 100 ft above at 40 kt is on the ground", state("3576", "40"), O::Queued, {}, airborne(false)}},
    };
    for (const QnhCase& q : cases) {
        // The pressure is a global that processLine() depends on, so the cases run one at a time.
        g_qnhHpa = q.qnh;
        runCases({q.c});
    }
    // Back to the standard value, which makes the correction zero, so that later tests are not
    // affected.
    g_qnhHpa = 1013;
    (void)near;
}

// The same ground line, about 0.06 NM from the airport position, is dropped while no park airport
// is set and queued as soon as there is one.
TEST_F(TrafficLineTest, GroundLinesNeedAParkAirport) {
    fake::resetAirports();
    Line line;
    line.f[4] = "0";
    line.f[8] = "10";
    line.at({51.4710, -0.4543});
    EXPECT_EQ(run(line).outcome, LineOutcome::Dropped);
    fake::setParkAirport("EGLL", kUser, kParkElevation);
    EXPECT_EQ(run(line).outcome, LineOutcome::Queued);
}

// The limit is 3000 ft above the field and is itself allowed: 83 + 3000 = 3083 passes and 3084
// does not.
TEST_F(TrafficLineTest, AutoRangeDropsLinesHighAboveTheParkAirport) {
    g_autoRangeTenNm = true;
    Line line;
    line.f[4] = "3083";
    EXPECT_EQ(run(line).outcome, LineOutcome::Queued);
    line.f[4] = "3084";
    EXPECT_EQ(run(line).outcome, LineOutcome::Dropped);
    // Without a loaded park airport there is no field to measure from, so the line at 3084 ft
    // passes.
    g_parkAirportLoaded = false;
    EXPECT_EQ(run(line).outcome, LineOutcome::Queued);
}

// The reader works through the fields in steps and stops at the first one missing, but what
// earlier steps stored remains. With 28 fields just the category is absent, so time and callsign
// have already been taken.
TEST_F(TrafficLineTest, ShortLinesAreDroppedAtTheirFirstMissingField) {
    Line line;
    std::string full = line.text();
    auto firstFields = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += line.f[i] + ",";
        return out;
    };
    reader.collectCallsigns = true;
    // An arbitrary start value, so that an unchanged time can be told from one that was read.
    reader.rtDataTime = 5.0;
    EXPECT_EQ(run(firstFields(5)).outcome, LineOutcome::Dropped);
    EXPECT_DOUBLE_EQ(reader.rtDataTime, 5.0);  // field 14 is missing: the time stays
    EXPECT_EQ(run(firstFields(28)).outcome, LineOutcome::Dropped);
    EXPECT_DOUBLE_EQ(reader.rtDataTime, 1766347200.25);  // steps before the category ran
    EXPECT_EQ(reader.seenCallsigns, std::set<std::string>{"BAW123"});
    EXPECT_FALSE(queued().has_value());
    EXPECT_EQ(run("").outcome, LineOutcome::Dropped);
    EXPECT_EQ(run(full).outcome, LineOutcome::Queued);
}

// Shows the order of the steps: time first, then range, then callsign, then category. The far line
// updates the time but adds no callsign, while the line with category B1 adds its callsign before
// being dropped.
TEST_F(TrafficLineTest, TimeAndCallsignsFollowLinesThatAreNotQueued) {
    reader.collectCallsigns = true;
    {
        std::lock_guard lock(g_trafficQueueMutex);
        // With the accept flag off, a line that passes all checks ends as NotAccepted instead of
        // Queued.
        g_acceptTraffic = false;
    }
    struct Case {
        std::function<void(Line&)> change;
        LineOutcome outcome;
        std::set<std::string> seen;
    };
    // The sets are cumulative, because the reader keeps its callsigns from case to case. The texts
    // null and A@B are not collected.
    const std::vector<Case> cases{
        {[](Line& l) { l.f[9] = "DLH4AB"; l.f[14] = "1766347201"; }, LineOutcome::NotAccepted, {"DLH4AB"}},
        {[](Line& l) { l.f[9] = "EZY12"; l.f[28] = "B1"; l.f[14] = "1766347202"; }, LineOutcome::Dropped,
         {"DLH4AB", "EZY12"}},
        {[](Line& l) { l.f[9] = "null"; l.f[14] = "1766347203"; }, LineOutcome::NotAccepted, {"DLH4AB", "EZY12"}},
        {[](Line& l) { l.f[9] = "A@B"; l.f[14] = "1766347204"; }, LineOutcome::NotAccepted, {"DLH4AB", "EZY12"}},
        {[](Line& l) { l.f[9] = "FAR1"; l.f[2] = "10"; l.f[14] = "1766347205"; }, LineOutcome::Dropped,
         {"DLH4AB", "EZY12"}},
    };
    // Rises by one per case to match field 14 of the table; new rows have to continue the
    // sequence.
    double stamp = 1766347201;
    for (const Case& c : cases) {
        Line line;
        c.change(line);
        EXPECT_EQ(run(line).outcome, c.outcome) << line.text();
        EXPECT_DOUBLE_EQ(reader.rtDataTime, stamp++);
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_EQ(reader.seenCallsigns, c.seen);
        EXPECT_TRUE(g_trafficQueue.empty());
    }
    // With collecting off, a valid line must leave the set as it is.
    reader.collectCallsigns = false;
    Line line;
    line.f[9] = "SAS1";
    run(line);
    EXPECT_EQ(reader.seenCallsigns.count("SAS1"), 0u);
}

// Goes through processDatagram(), which rejects the text before anything is read, as the untouched
// time of 0 shows. The match needs the blank in front: VEH1 follows a comma and is processed
// normally.
TEST_F(TrafficLineTest, DatagramsWithVehAreIgnored) {
    Line line;
    line.f[9] = "FOLLOW VEH";
    stored = line.text();
    reader.datagram = stored;
    reader.processDatagram();
    EXPECT_FALSE(queued().has_value());
    EXPECT_DOUBLE_EQ(reader.rtDataTime, 0.0);
    line.f[9] = "VEH1";  // no blank before it
    stored = line.text();
    reader.datagram = stored;
    reader.processDatagram();
    EXPECT_TRUE(queued().has_value());
}

// The sum is capped at the largest 32-bit value instead of wrapping to a negative tick, which 3000
// added to the maximum minus 10 would otherwise do.
TEST_F(TrafficLineTest, DueTickIsTheTickAtQueueingPlus3000) {
    g_trafficTick = std::numeric_limits<std::int32_t>::max() - 10;
    ASSERT_EQ(run(Line{}).outcome, LineOutcome::Queued);
    EXPECT_EQ(queued()->point.dueTick, std::numeric_limits<std::int32_t>::max());
    g_trafficTick = 0;
    ASSERT_EQ(run(Line{}).outcome, LineOutcome::Queued);
    EXPECT_EQ(queued()->point.dueTick, 3000);
}

// The format is fixed at six decimals, so 51.4700004 is rounded to 51.470000 and whole numbers are
// padded with zeros.
TEST(FormatLatLon, SixDecimalsLatitudeFirst) {
    EXPECT_EQ(gf_formatLatLon(51.4700004, -0.45), "51.470000,-0.450000");
    EXPECT_EQ(gf_formatLatLon(-90, 180), "-90.000000,180.000000");
}

}  // namespace
}  // namespace vrx
