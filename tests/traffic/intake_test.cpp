/*
 * Feeds traffic records to lf_takeTrafficRecord one at a time and reads the outcome from the
 * global live list. Records of a known hexid meet time, speed, travel and ground jump gates before
 * they update the aircraft; those of an unknown one meet type, category, altitude and twin checks
 * before they create one. The second fixture starts from an aircraft already in the simulator and
 * checks what a changed callsign or route does to its identity, phase and object. A moved
 * lastRecordTime is the sign that a report was used, so the update tests start it at a known
 * value.
 */
#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::identity;
using coretest::point;
using coretest::record;

class IntakeTest : public coretest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // A type outside this list, such as XXXX, counts as invalid. A320 is valid but has no
        // entry in the categories below, so its category is whatever the fake gives for an
        // unlisted type.
        fake::liveries().validModels = {"A320", "B744", "C172", "EC35", "F16", "C56X"};
        fake::liveries().categories = {{"B744", AircraftCategory::Heavy},
                                       {"C172", AircraftCategory::Light},
                                       {"EC35", AircraftCategory::Rotorcraft},
                                       {"F16", AircraftCategory::HighPerf},
                                       {"C56X", AircraftCategory::Buzjets}};
    }
};

TEST_F(IntakeTest, GatesOfAReportOfAKnownFlight)
{
    struct Case {
        const char* name;
        double lastSpeed;
        double lastTrack;
        bool airborne;
        double speed;
        double track;
        double elapsed;
        int extrapolationCount;
        bool considered;
    };
    // The rows probe one gate at a time. The time and speed rows turn from 90 to 120 degrees,
    // which keeps the straight-flight gate out of them. That gate holds back a report that adds
    // little: taxiing straight at 10 kt (5.14 m/s) covers 19.5 m in 3.8 s and is dropped, 20.1 m
    // in 3.9 s and is taken. A turn or a running extrapolation lets a report through at 2 s. From
    // 359.7 to 0.4 degrees is a change of 0.7, so it counts as straight.
    const Case cases[] = {
        {"same time", 250, 90, true, 250, 120, 0.0, 0, false},
        {"1 s later", 250, 90, true, 250, 120, 1.0, 0, false},
        {"1.5 s later", 250, 90, true, 250, 120, 1.5, 0, true},
        {"9 kt to 90 kt", 9, 90, false, 90, 120, 20, 0, false},
        {"9 kt to 89 kt", 9, 90, false, 89, 120, 20, 0, true},
        {"4 kt to 80 kt", 4, 90, false, 80, 120, 20, 0, false},
        {"4 kt to 79 kt", 4, 90, false, 79, 120, 20, 0, true},
        {"200 kt to 20 kt", 200, 90, true, 20, 120, 20, 0, false},
        {"200 kt to 21 kt", 200, 90, true, 21, 120, 20, 0, true},
        {"80 kt to 5 kt", 80, 90, false, 5, 120, 20, 0, false},
        {"air 300 kt straight 2.9 s", 300, 90, true, 300, 90.5, 2.9, 0, false},
        {"air 300 kt straight 3.0 s", 300, 90, true, 300, 90.5, 3.0, 0, true},
        {"air 300 kt across north 2.9 s", 300, 359.7, true, 300, 0.4, 2.9, 0, false},
        {"air 300 kt turning 2 s", 300, 90, true, 300, 92, 2.0, 0, true},
        {"air 120 kt straight 2 s", 120, 90, true, 120, 90, 2.0, 0, true},
        {"air extrapolating 2 s", 300, 90, true, 300, 90, 2.0, 1, true},
        {"taxi 10 kt straight 3.8 s", 10, 45, false, 10, 46, 3.8, 0, false},
        {"taxi 10 kt straight 3.9 s", 10, 45, false, 10, 46, 3.9, 0, true},
        {"taxi 10 kt turning 2 s", 10, 45, false, 10, 48, 2.0, 0, true},
        {"standing 14.9 s", 0, 45, false, 0, 45, 14.9, 0, false},
        {"standing 15.1 s", 0, 45, false, 0, 45, 15.1, 0, true},
        {"taxi extrapolating 2 s", 10, 45, false, 10, 45, 2.0, 2, true},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        TrackPoint last = point(50.0, 8.0, c.airborne ? 5000 : 0, c.lastSpeed, c.airborne, 3000);
        last.track = c.lastTrack;
        LiveAircraft& a = addLive(20001, identity("DLH1"), last);
        a.lastRecordTime = 1000.0;
        a.extrapolationCount = c.extrapolationCount;
        // On the ground the next report lies a few metres on, as the speeds allow.
        const double step = c.airborne ? 0.01 : 0.0001;
        // On the ground 0.0001 degrees is about 11 m north and 7 m east at this latitude, 13 m in
        // all, small enough not to look like a position jump. In the air the step is a hundred
        // times larger.
        TrackPoint next = point(50.0 + step, 8.0 + step, c.airborne ? 5000 : 0, c.speed, c.airborne, 3100);
        next.track = c.track;
        TrafficRecord r = record(20001, "DLH1", "A320", next, 1000.0 + c.elapsed);
        lf_takeTrafficRecord(r);
        ASSERT_EQ(g_liveAircraft.size(), 1U) << c.name;
        // A report that is taken moves lastRecordTime to its own time, while a dropped one leaves
        // the 1000.0 set above.
        EXPECT_EQ(g_liveAircraft[0].lastRecordTime != 1000.0, c.considered) << c.name;
    }
}

// Reports along a ground track: metres north of a start, ground speed, seconds after the first one.
struct GroundReport {
    // Measured from the common start, not from the previous report, so 412 followed by 35 is a
    // jump out and back.
    double northMetres;
    double knots;
    double second;
    bool considered;  // the intake takes it (it becomes the last record time)
};

// The first report becomes the aircraft itself and is not sent through the intake, so its
// considered flag is not checked. The others go through lf_takeTrafficRecord in order, each judged
// against the state its predecessors left. The live list is cleared first, which ends the life of
// aircraft a caller had added.
void lf_feedGroundReports(const char* name, const std::vector<GroundReport>& reports)
{
    const LatLon start{50.0, 8.0};
    // The longitude stays fixed, so the distance between two reports is simply the difference of
    // their metres.
    const auto at = [&](double metres) { return LatLon{start.lat + metres / g_metresPerDegreeLat, start.lon}; };
    g_liveAircraft.clear();
    const LatLon first = at(reports.front().northMetres);
    TrackPoint p0 = point(first.lat, first.lon, 0, reports.front().knots, false, 3000);
    LiveAircraft& a = addLive(20001, identity("DLH1"), p0);
    a.lastRecordTime = 1000.0 + reports.front().second;
    // Both times start at the first report. The jump check needs to know since when a position has
    // been reported, because a repeated position would otherwise leave too little time to explain
    // the next real move.
    a.reportedSince = a.lastRecordTime;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const GroundReport& g = reports[i];
        const LatLon pos = at(g.northMetres);
        TrackPoint p = point(pos.lat, pos.lon, 0, g.knots, false, 3000 + static_cast<int>(i));
        // The step of 7 degrees is well above the 3 degrees that already count as turning in the
        // taxi rows of the gate table.
        p.track = 7.0 * static_cast<double>(i);  // never straight on: the travel gate stays out of it
        TrafficRecord r = record(20001, "DLH1", "A320", p, 1000.0 + g.second);
        // Read anew for each report, since the comparison value is the last report taken, which is
        // not necessarily the previous one in the list.
        const double before = g_liveAircraft[0].lastRecordTime;
        lf_takeTrafficRecord(r);
        ASSERT_EQ(g_liveAircraft.size(), 1U) << name;
        EXPECT_EQ(g_liveAircraft[0].lastRecordTime != before, g.considered) << name << ", report " << i;
    }
}

// The queue can hold points that no report delivered, so its last point is no basis for the speed
// gate. Judged against the copy's 0 kt, a report of 152 kt would look like the 4 kt to 80 kt row
// of the gate table and be dropped.
TEST_F(IntakeTest, TheSpeedJumpGateComparesWithWhatTheFlightReported)
{
    // A take-off roll at 150 kt whose last queued point the model made itself: a stationary copy at
    // 0 kt (a repeated position) or a hold. Reports at 150 kt go on being taken.
    g_liveAircraft.clear();
    TrackPoint roll = point(50.0, 8.0, 0, 150, false, 3000);
    LiveAircraft& a = addLive(20001, identity("DLH1"), roll);
    a.lastRecordTime = 1000.0;
    TrackPoint copy = roll;
    copy.groundSpeed = 0.0;
    copy.stationary = true;
    copy.dueTick = 3100;
    a.points.push_back(copy);
    // The position fits the speed: 150 kt is 77 m/s, about 154 m in 2 s, against the 160 m used
    // here. The ground jump check therefore has no reason to drop the report, and the speed gate
    // alone decides.
    TrackPoint next = point(50.0 + 160.0 / g_metresPerDegreeLat, 8.0, 0, 152, false, 3200);
    TrafficRecord r = record(20001, "DLH1", "A320", next, 1002.0);
    lf_takeTrafficRecord(r);
    EXPECT_EQ(g_liveAircraft[0].lastRecordTime, 1002.0) << "compared with the reported 150 kt, not the copy's 0 kt";

    // A lone 0 kt report in a roll is dropped; the gate then judges the next one against it, and the
    // report after that is taken again: reports that go on are never locked out.
    lf_feedGroundReports("lone 0 kt report", {{0, 150, 0, true},
                                              {150, 150, 2, true},
                                              {300, 0, 4, false},
                                              {450, 150, 6, false},
                                              {600, 150, 8, true},
                                              {750, 150, 10, true}});
}

// A jump is held back once and then judged by what follows. A next report that fits the old
// position shows that the jump was an outlier; one that fits the jump's position confirms the
// move.
TEST_F(IntakeTest, GroundPositionJumpsAreOutliersUnlessTheNextReportConfirmsThem)
{
    // Taxiing at 15 kt (7.7 m/s), a report every 1.5 s (11.6 m).
    lf_feedGroundReports("multipath outlier 400 m off and back",
                         {{0, 15, 0, true}, {12, 15, 1.5, true}, {412, 15, 3, false}, {35, 15, 4.5, true},
                          {46, 15, 6, true}});
    // The return is measured from the last report taken, not from the outlier: from 12 m at 1.5 s
    // to 35 m at 4.5 s is 23 m in 3 s, or 7.7 m/s, exactly 15 kt.
    lf_feedGroundReports("outlier 4 km off",
                         {{0, 15, 0, true}, {12, 15, 1.5, true}, {4000, 15, 3, false}, {35, 15, 4.5, true}});
    // The report at 912 m lies 12 m from the dropped one after 1.5 s, which again fits 15 kt. The
    // new place is accepted from there on, and 924 m follows normally.
    lf_feedGroundReports("a jump the next report confirms",
                         {{0, 15, 0, true}, {12, 15, 1.5, true}, {900, 15, 3, false}, {912, 15, 4.5, true},
                          {924, 15, 6, true}});
    // The second outlier lies 1200 m from the first and so does not confirm it. The aircraft's
    // real position, 35 m after 4.5 s, must still be taken after two drops in a row.
    lf_feedGroundReports("two outliers at different places",
                         {{0, 15, 0, true}, {500, 15, 1.5, false}, {-700, 15, 3, false}, {35, 15, 4.5, true}});
    // A roll at 150 kt (77 m/s) whose position the feed repeats for 3 s: the next real position lies
    // 350 m on after 1.5 s, which the time since the position was first reported explains.
    lf_feedGroundReports("repeated positions with a held speed",
                         {{0, 150, 0, true}, {116, 150, 1.5, true}, {116, 150, 3, true}, {116, 150, 4.5, true},
                          {463, 150, 6, true}, {579, 150, 7.5, true}});
    // Noise of a few metres while standing is no jump.
    lf_feedGroundReports("standing with position noise",
                         {{0, 0, 0, true}, {6, 0, 15.5, true}, {-4, 0, 31, true}, {3, 0, 46.5, true}});
    // A repeat of an outlier adds no evidence, whether it comes verbatim or with a later time.
    lf_feedGroundReports("an outlier and its verbatim repeat",
                         {{0, 15, 0, true}, {12, 15, 1.5, true}, {4000, 15, 3, false}, {4000, 15, 3, false},
                          {35, 15, 4.5, true}});
    // The later time makes the repeat look like a new report, yet the position has not moved at
    // all, so it confirms nothing. The report at 46 m is then compared with 12 m at 1.5 s: 34 m in
    // 4.5 s, again about 15 kt.
    lf_feedGroundReports("an outlier repeated a report later",
                         {{0, 15, 0, true}, {12, 15, 1.5, true}, {4000, 15, 3, false}, {4000, 15, 4.5, false},
                          {46, 15, 6, true}});
    // A tow reporting 400 kt while its positions show 8 kt: a 400 m outlier is a jump.
    lf_feedGroundReports("a tow at 400 kt whose positions show 8 kt",
                         {{0, 400, 0, true}, {8, 400, 2, true}, {16, 400, 4, true}, {24, 400, 6, true},
                          {32, 400, 8, true}, {432, 400, 10, false}, {40, 400, 12, true}});
    // A take-off roll the feed gives no speed for, accelerating from 20 to 120 kt: no string of jumps.
    lf_feedGroundReports("a roll without speed",
                         {{0, 0, 0, true}, {20.6, 0, 2, true}, {61.6, 0, 4, true}, {123.3, 0, 6, true},
                          {205.6, 0, 8, true}, {308.4, 0, 10, true}, {431.8, 0, 12, true}});
    // After standing an hour at one spot, a report 4 km away is still a jump.
    lf_feedGroundReports("an outlier after a long stand", {{0, 0, 0, true},
                                                           {0, 0, 1800, true},
                                                           {0, 0, 3600, true},
                                                           {4000, 0, 3602, false},
                                                           {0, 0, 3620, true}});
}

TEST_F(IntakeTest, RecordsOfRecreatedOrRemovingAircraftAndLowNewOnesAreIgnored)
{
    struct Case {
        AircraftState state;
        double altitude;
        bool considered;
    };
    // With 1500 ft here, altitudes from 1380 to 1620 ft are refused, so 1600 falls inside that
    // band and 1700 outside.
    fake::setParkAirport("EDDF", LatLon{50, 8}, 1500);
    // Recreate and Removing refuse even a harmless altitude. The altitude check applies to the New
    // aircraft but no longer to the one whose creation has been requested: both report 1600 ft,
    // and just the second is updated.
    const Case cases[] = {
        {AircraftState::Recreate, 5000, false},
        {AircraftState::Removing, 5000, false},
        {AircraftState::New, 1600, false},
        {AircraftState::New, 1700, true},
        {AircraftState::CreationRequested, 1600, true},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 3000), c.state);
        // The record comes 30 s later, long enough to pass the time and travel gates, so state and
        // altitude decide.
        a.lastRecordTime = 10.0;
        TrafficRecord r = record(20001, "DLH1", "A320", point(50.1, 8.1, c.altitude, 250, true, 3100), 40.0);
        lf_takeTrafficRecord(r);
        ASSERT_EQ(g_liveAircraft.size(), 1U);
        EXPECT_EQ(g_liveAircraft[0].lastRecordTime == 40.0, c.considered) << static_cast<int>(c.state);
    }
}

TEST_F(IntakeTest, KnownHexidNeverMakesASecondAircraftAndTwinsByCallsignAndTypeAreIgnored)
{
    LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 5000, 250, true, 3000));
    a.lastRecordTime = 10.0;
    // Half a second after the last record, this one is too early to be used. Dropping it must not
    // let it fall through to the creation of a second aircraft with the same hexid.
    TrafficRecord soon = record(20001, "DLH1", "A320", point(50.1, 8.1, 5000, 250, true, 3100), 10.5);
    lf_takeTrafficRecord(soon);
    EXPECT_EQ(g_liveAircraft.size(), 1U);

    TrafficRecord twin = record(20002, "DLH1", "A320", point(50.2, 8.2, 5000, 250, true, 3100), 30);
    lf_takeTrafficRecord(twin);
    EXPECT_EQ(g_liveAircraft.size(), 1U);

    // The same callsign with another type is no twin and becomes an aircraft of its own, added at
    // the end of the list. The record without a callsign below is created as well, although its
    // type matches.
    TrafficRecord otherType = record(20003, "DLH1", "B744", point(50.2, 8.2, 5000, 250, true, 3100), 30);
    lf_takeTrafficRecord(otherType);
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_liveAircraft[1].hexid, 20003U);

    TrafficRecord noCallsign = record(20004, "", "A320", point(50.3, 8.3, 5000, 250, true, 3100), 30);
    lf_takeTrafficRecord(noCallsign);
    EXPECT_EQ(g_liveAircraft.size(), 3U);
}

TEST_F(IntakeTest, NewFlightTypeFromTheDatabase)
{
    // The database keys carry the hyphen, D-AIBC, while reports give DAIBC, so the lookup has to
    // bridge the two spellings.
    fake::liveries().dbase["D-AIBC"] = DbaseRecord{"DLH", "A320", "", false};
    fake::liveries().dbase["G-XLEA"] = DbaseRecord{"BAW", "B744", "", false};
    struct Case {
        const char* type;
        const char* regcode;
        bool created;
        const char* finalType;
    };
    const Case cases[] = {
        {"", "DAIBC", true, "A320"},     // no type: the database's type of the registration
        {"", "N999", false, ""},         // no type and unknown registration: dropped
        {"XXXX", "GXLEA", true, "B744"}, // invalid type: the database's type replaces it
        {"XXXX", "N999", false, ""},     // invalid and unknown: dropped
        {"A320", "", true, "A320"},      // valid type: kept
    };
    std::uint32_t hexid = 30000;
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        TrafficRecord r = record(++hexid, "TST1", c.type, point(50, 8, 5000, 250, true, 3000), 10);
        r.identity.regcode = c.regcode;
        lf_takeTrafficRecord(r);
        ASSERT_EQ(g_liveAircraft.size(), c.created ? 1U : 0U) << c.type << "/" << c.regcode;
        if (c.created) {
            EXPECT_EQ(g_liveAircraft[0].type, c.finalType);
        }
    }
}

TEST_F(IntakeTest, CategoryFilter)
{
    struct Case {
        const char* type;
        // Points at the global setting itself, so a case changes the value that the intake reads.
        GuiBoolParameter* setting;
        bool on;
        bool created;
    };
    // Each setting, when off, holds back its own category and no other: C56X is Buzjets and comes
    // through with HIGH_PERF_AIRCRAFT off, just as B744 does with HELICOPTERS off.
    const Case cases[] = {
        {"C172", &LIGHT_AIRCRAFT, false, false}, {"C172", &LIGHT_AIRCRAFT, true, true},
        {"EC35", &HELICOPTERS, false, false},    {"EC35", &HELICOPTERS, true, true},
        {"F16", &HIGH_PERF_AIRCRAFT, false, false}, {"F16", &HIGH_PERF_AIRCRAFT, true, true},
        {"A320", &LIGHT_AIRCRAFT, false, true},  {"B744", &HELICOPTERS, false, true},
        {"C56X", &HIGH_PERF_AIRCRAFT, false, true},
    };
    for (const auto& c : cases) {
        // Must come before the case's own setting is applied, so that a switch left off by an
        // earlier row does not affect this one.
        gf_resetSettings();
        g_liveAircraft.clear();
        c.setting->value = c.on;
        TrafficRecord r = record(40001, "TST1", c.type, point(50, 8, 5000, 100, true, 3000), 10);
        lf_takeTrafficRecord(r);
        EXPECT_EQ(g_liveAircraft.size(), c.created ? 1U : 0U) << c.type << " " << c.on;
    }
}

TEST_F(IntakeTest, AltitudeCheck)
{
    struct Case {
        bool parkAirport;
        double altitude;
        bool accepted;
        int qnh = 1013;  // the barometric altitude is compared at the local QNH: 27 ft per hPa
    };
    // Refused is a band of 120 ft either side of the park airport's 1500 ft, limits included. The
    // reported altitude is corrected first: at 1030 hPa, 17 x 27 = 459 ft are added, so 1160
    // becomes 1619 and is refused, while 1162 becomes 1621 and passes. At 995 hPa, 486 ft come
    // off: 2105 gives 1619, 2108 gives 1622. Without a park airport nothing in the table is
    // refused.
    const Case cases[] = {
        {true, 1600, false}, {true, 1620, false},      {true, 1621, true},       {true, 0, true},
        {true, -20, true},   {true, 1380, false},      {true, 1379, true},       {true, 10000, true},
        {true, 9999, true},  {false, 100, true},       {false, -880, true},      {false, 1, true},
        {true, 1160, false, 1030}, {true, 1162, true, 1030}, {true, 1620, true, 1030}, {true, 2105, false, 995},
        {true, 2108, true, 995},   {false, 100, true, 1030},
    };
    for (const auto& c : cases) {
        // Clears the park airport of the previous row; the rows that have none depend on it.
        fake::resetAirports();
        g_qnhHpa = c.qnh;
        if (c.parkAirport) {
            fake::setParkAirport("EDDF", LatLon{50, 8}, 1500);
        }
        TrafficRecord r = record(40001, "TST1", "A320", point(50, 8, c.altitude, 100, c.altitude > 0, 3000), 10);
        // Asked of the record directly first, then through the intake below, so a difference shows
        // which of the two broke.
        EXPECT_EQ(r.altitudeAccepted(), c.accepted) << c.parkAirport << " " << c.altitude;
        g_liveAircraft.clear();
        lf_takeTrafficRecord(r);
        EXPECT_EQ(g_liveAircraft.size(), c.accepted ? 1U : 0U) << c.parkAirport << " " << c.altitude;
    }
    // The QNH is global and would carry over; 1013 is the value at which altitudes pass unchanged.
    g_qnhHpa = 1013;
}

TEST_F(IntakeTest, ReportedAltitudesEnterTheTrackAtTheLocalQnh)
{
    struct Case {
        int qnh;
        double first, second;              // barometric altitudes of two reports; 0: on the ground
        double firstInTrack, secondInTrack;  // feet above sea level
    };
    // At 1030 hPa 3000 ft becomes 3459, at 995 hPa 2514. The last row holds the exception: 0 means
    // on the ground and stays 0, where the correction would lift a standing aircraft to 459 ft.
    const Case cases[] = {
        {1013, 3000, 2000, 3000, 2000},
        {1030, 3000, 2000, 3459, 2459},
        {995, 3000, 2000, 2514, 1514},
        {1030, 400, 0, 859, 0},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        g_qnhHpa = c.qnh;
        TrafficRecord r = record(40002, "TST2", "A320", point(50, 8, c.first, 100, true, 3000), 10);
        lf_takeTrafficRecord(r);
        // The second report follows after 4 s and is taken, so the track holds exactly two points
        // and front and back are the two reports in order.
        TrafficRecord later =
            record(40002, "TST2", "A320", point(50.001, 8, c.second, 100, c.second > 0, 3400), 14);
        lf_takeTrafficRecord(later);
        ASSERT_EQ(g_liveAircraft.size(), 1U) << c.qnh;
        const auto& points = g_liveAircraft[0].points;
        ASSERT_EQ(points.size(), 2U) << c.qnh;
        EXPECT_DOUBLE_EQ(points.front().altitude, c.firstInTrack) << c.qnh;
        EXPECT_DOUBLE_EQ(points.back().altitude, c.secondInTrack) << c.qnh;
    }
    g_qnhHpa = 1013;
}

TEST_F(IntakeTest, CreationTakesTheCategoryValues)
{
    TrafficRecord r = record(40001, "BAW9", "B744", point(51, -0.4, 8000, 250, true, 3200), 77.0);
    // Coupling data that arrives with the record must not survive creation: the new aircraft
    // starts without a coupled callsign and with the search still to be done.
    r.identity.coupledCallsign = "OLD";
    r.identity.coupledSearched = true;
    r.identity.regcode = "GXLEA";
    lf_takeTrafficRecord(r);
    ASSERT_EQ(g_liveAircraft.size(), 1U);
    const LiveAircraft& a = g_liveAircraft[0];
    EXPECT_EQ(a.category, AircraftCategory::Heavy);
    EXPECT_EQ(a.hexid, 40001U);
    EXPECT_EQ(a.callsign, "BAW9");
    EXPECT_EQ(a.learnedCallsign, "BAW9");
    EXPECT_TRUE(a.coupledCallsign.empty());
    EXPECT_FALSE(a.coupledSearched);
    EXPECT_EQ(a.regcode, "GXLEA");
    // Kept in radians, from 0.05 degrees for this Heavy aircraft; the current turn rate starts at
    // the same maximum.
    EXPECT_DOUBLE_EQ(a.maxTurnRate, 0.05 * g_degToRad);
    EXPECT_DOUBLE_EQ(a.turnRate, 0.05 * g_degToRad);
    EXPECT_DOUBLE_EQ(a.maxClimbRate, 0.5);
    EXPECT_DOUBLE_EQ(a.standTaxiSpeed, 3.0);
    EXPECT_EQ(a.flareTicks, 450);
    EXPECT_EQ(a.state, AircraftState::New);
    EXPECT_EQ(a.phase, FlightPhase::Unplaced);
    EXPECT_DOUBLE_EQ(a.lastRecordTime, 77.0);
    ASSERT_EQ(a.points.size(), 1U);
    // The reported point itself opens the track and keeps its own due tick.
    EXPECT_EQ(a.points.front().dueTick, 3200);
}

// The fields follow different rules. Callsign and registration are taken once, while they are
// empty, so DLH8 and DAIXX come too late. The origin is replaced even when set, EDDF by EDDM,
// provided the report names one.
TEST_F(IntakeTest, NewAircraftTakeMissingIdentityFromLaterReports)
{
    FlightIdentity id = identity("");
    id.origin = "EDDF";
    LiveAircraft& a = addLive(20001, id, point(50, 8, 5000, 250, true, 3000));
    a.lastRecordTime = 10;
    TrafficRecord r = record(20001, "DLH7", "A320", point(50.1, 8.1, 5000, 250, true, 3100), 20);
    r.identity.origin = "EDDM";
    r.identity.destination = "LEPA";
    r.identity.regcode = "DAIBC";
    lf_takeTrafficRecord(r);
    EXPECT_EQ(a.callsign, "DLH7");
    EXPECT_EQ(a.regcode, "DAIBC");
    EXPECT_EQ(a.origin, "EDDM");
    EXPECT_EQ(a.destination, "LEPA");

    TrafficRecord later = record(20001, "DLH8", "A320", point(50.2, 8.2, 5000, 250, true, 3200), 30);
    later.identity.regcode = "DAIXX";
    lf_takeTrafficRecord(later);
    EXPECT_EQ(a.callsign, "DLH7");  // only empty fields are filled in
    EXPECT_EQ(a.regcode, "DAIBC");
    EXPECT_EQ(a.origin, "EDDM");  // an empty origin leaves it
    EXPECT_DOUBLE_EQ(a.lastRecordTime, 30);
}

class IntakeInSimTest : public IntakeTest {
protected:
    // Adds hexid 20001 as object 120, last heard of at second 100. Callers compare with these
    // values and with heading 2.0, and set the previous phase themselves where it matters.
    LiveAircraft& inSim(const std::string& callsign, bool onGround, FlightPhase phase)
    {
        TrackPoint p = point(50, 8, onGround ? 0 : 6000, onGround ? 12 : 250, !onGround, 3000);
        FlightIdentity id = identity(callsign, "DLH", "A320", "DAIBC");
        id.origin = "EDDF";
        id.destination = "EGLL";
        LiveAircraft& a = addLive(20001, id, p, AircraftState::InSim, 120);
        a.onGround = onGround;
        a.phase = phase;
        a.previousPhase = FlightPhase::Airborne;
        a.heading = 2.0;
        a.lastRecordTime = 100;
        a.liveryTitle = fake::liveries().keep("Airbus A320 Lufthansa");
        return a;
    }

    // Reports the same hexid 30 s later and about 66 m away, slow enough for taxiing at 12 kt, so
    // the gates let it pass and the identity fields decide the outcome. An empty string stands for
    // a field the feed did not give.
    void report(const std::string& callsign, const std::string& origin, const std::string& destination, bool onGround)
    {
        TrafficRecord r = record(20001, callsign, "A320",
                                 point(50.0005, 8.0005, onGround ? 0 : 6000, onGround ? 12 : 250, !onGround, 3100),
                                 130);
        r.identity.origin = origin;
        r.identity.destination = destination;
        lf_takeTrafficRecord(r);
    }
};

TEST_F(IntakeInSimTest, RouteChangeWithGuidChangesRecreatesTheObject)
{
    struct Case {
        bool guidChanges;
        const char* origin;
        const char* destination;
        bool recreated;
        bool routeTaken;
    };
    // A new route needs both ends to differ; a changed destination alone is ignored. GUID_CHANGES
    // decides just about the object: with it off, the route is still taken over but nothing is
    // recreated.
    const Case cases[] = {
        {true, "EDDM", "LEPA", true, true},   // both differ: a new route
        {true, "EDDF", "LEPA", false, false}, // only the destination differs: nothing
        {true, "", "", false, false},         // nothing reported
        {false, "EDDM", "LEPA", false, true}, // switched off: the record changes, the object stays
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        g_removalQueue.clear();
        GUID_CHANGES.value = c.guidChanges;
        LiveAircraft& a = inSim("DLH4", false, FlightPhase::Airborne);
        report("DLH4", c.origin, c.destination, false);
        EXPECT_EQ(a.state == AircraftState::Recreate, c.recreated) << c.origin << c.destination;
        EXPECT_EQ(a.origin == "EDDM", c.routeTaken);
        // Recreating queues the old object for removal and keeps heading and livery, so the
        // replacement can look and stand like its predecessor.
        if (c.recreated) {
            ASSERT_EQ(g_removalQueue.size(), 1U);
            EXPECT_EQ(g_removalQueue.front(), 120U);
            ASSERT_TRUE(a.keptHeading.has_value());
            EXPECT_DOUBLE_EQ(*a.keptHeading, 2.0);
            EXPECT_EQ(a.liveryTitle, "Airbus A320 Lufthansa");
            EXPECT_DOUBLE_EQ(a.lastRecordTime, 100);  // the report is not used further
        } else {
            EXPECT_TRUE(g_removalQueue.empty());
            EXPECT_DOUBLE_EQ(a.lastRecordTime, 130);
        }
    }
    EXPECT_NE(coretest::logText().find("          DLH4     DAIBC    EDDM->LEPA DLH A320"), std::string::npos);
}

TEST_F(IntakeInSimTest, FilledInRouteAndTheParkAirportsReturnFlight)
{
    fake::setParkAirport("EDDF", LatLon{50, 8}, 300, "FRA");
    // With recreation off, the aircraft stays in place and the effect on route and phase can be
    // observed.
    GUID_CHANGES.value = false;
    LiveAircraft& a = inSim("DLH4", true, FlightPhase::AtStand);
    a.origin = "FRA";
    a.destination = "LHR";
    // Both ends differ from the stored route, which would otherwise make it a new one. It is the
    // same route reversed at the park airport, however, so the stored one stays.
    report("DLH4", "LHR", "FRA", true);  // the return flight of an aircraft that came from the park airport
    EXPECT_EQ(a.origin, "FRA");
    EXPECT_EQ(a.destination, "LHR");

    g_liveAircraft.clear();
    LiveAircraft& b = inSim("DLH5", true, FlightPhase::AfterPushBack);
    b.phase = FlightPhase::Taxi;
    b.previousPhase = FlightPhase::AtStand;
    report("DLH5", "EDDM", "LEPA", true);
    EXPECT_EQ(b.origin, "EDDM");
    EXPECT_EQ(b.phase, FlightPhase::Taxi);
    EXPECT_EQ(b.previousPhase, FlightPhase::AtStand);  // already taxiing: unchanged

    g_liveAircraft.clear();
    // On the ground but still in phase Airborne: the new route moves it to Taxi, the former phase
    // becomes the previous one in place of TakeOff, and the present heading becomes the target.
    LiveAircraft& c = inSim("DLH6", true, FlightPhase::Airborne);
    c.previousPhase = FlightPhase::TakeOff;
    report("DLH6", "EDDM", "LEPA", true);
    EXPECT_EQ(c.phase, FlightPhase::Taxi);
    EXPECT_EQ(c.previousPhase, FlightPhase::Airborne);
    EXPECT_DOUBLE_EQ(c.targetHeading, 2.0);

    g_liveAircraft.clear();
    // Filling an empty origin does not need a destination in the report, unlike a change of route.
    LiveAircraft& d = inSim("DLH7", false, FlightPhase::Airborne);
    d.origin.clear();
    report("DLH7", "EDDM", "", false);
    EXPECT_EQ(d.origin, "EDDM");  // an empty origin is filled in
}

TEST_F(IntakeInSimTest, CallsignChanges)
{
    struct Case {
        bool guidChanges;
        const char* newCallsign;
        bool changed;
        bool recreated;
    };
    const Case cases[] = {
        {true, "DLH4XY", true, true},
        {false, "DLH4XY", true, false},
        {true, "DAIBC", false, false},  // the registration is no new callsign
        {true, "", false, false},
        {true, "DLH4", false, false},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        g_removalQueue.clear();
        GUID_CHANGES.value = c.guidChanges;
        LiveAircraft& a = inSim("DLH4", false, FlightPhase::Airborne);
        // Set so that the test can see it vanish: a coupling found for the old callsign does not
        // hold for the new one.
        a.coupledCallsign = "DLH5";
        report(c.newCallsign, "", "", false);
        // The second condition is for the last row, where the reported callsign equals the old one
        // and the first would be true without a change.
        EXPECT_EQ(a.callsign == c.newCallsign && a.callsign != "DLH4", c.changed) << c.newCallsign;
        EXPECT_EQ(a.state == AircraftState::Recreate, c.recreated) << c.newCallsign;
        if (c.changed) {
            EXPECT_EQ(a.learnedCallsign, c.newCallsign);
            EXPECT_TRUE(a.coupledCallsign.empty());
        }
    }
}

// A ghost is the same callsign with an underscore appended. The two halves cover both directions:
// becoming the ghost of a live aircraft, and becoming the one whose ghost is live.
TEST_F(IntakeInSimTest, GhostCallsignsOnAChange)
{
    GUID_CHANGES.value = false;
    // Changing to a ghost of a live twin stops the update.
    addLive(20009, identity("ABC123"), point(51, 9, 6000, 250, true, 3000), AircraftState::InSim, 130);
    LiveAircraft& a = inSim("XYZ1", false, FlightPhase::Airborne);
    const double before = a.lastRecordTime;
    report("ABC123_", "", "", false);
    LiveAircraft* changed = coretest::findLive(20001);
    // The new callsign is stored before the update stops, but the report's time and position are
    // not used.
    EXPECT_EQ(changed->callsign, "ABC123_");
    EXPECT_DOUBLE_EQ(changed->lastRecordTime, before);

    // Changing to a callsign whose ghost is live removes the ghost.
    g_liveAircraft.clear();
    addLive(20008, identity("DLH9_"), point(51, 9, 6000, 250, true, 3000), AircraftState::InSim, 131);
    inSim("XYZ2", false, FlightPhase::Airborne);
    report("DLH9", "", "", false);
    // The ghost stays in the list, marked for removal, and its callsign is noted in
    // g_removedGhosts.
    EXPECT_EQ(coretest::findLive(20008)->state, AircraftState::Removing);
    ASSERT_EQ(g_removedGhosts.size(), 1U);
    EXPECT_EQ(g_removedGhosts[0], "DLH9_");
}

TEST_F(IntakeInSimTest, DepartingApproachingAndPushingBackAircraftKeepTheirIdentity)
{
    struct Case {
        bool departing;
        bool approach;
        FlightPhase phase;
    };
    // Each row has one reason to keep the identity: a flag in the first two, the phase alone in
    // the last two.
    const Case cases[] = {
        {true, false, FlightPhase::Taxi},
        {false, true, FlightPhase::Airborne},
        {false, false, FlightPhase::PushBack},
        {false, false, FlightPhase::AfterPushBack},
    };
    // Switched on so that a change that got through would show as Recreate and not just as altered
    // fields.
    GUID_CHANGES.value = true;
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        LiveAircraft& a = inSim("DLH4", c.phase != FlightPhase::Airborne, c.phase);
        a.departing = c.departing;
        a.approach = c.approach;
        // New callsign and new route together; for an aircraft in normal flight either would be
        // enough to recreate it.
        report("DLH4NEW", "EDDM", "LEPA", c.phase != FlightPhase::Airborne);
        EXPECT_EQ(a.callsign, "DLH4") << static_cast<int>(c.phase);
        EXPECT_EQ(a.origin, "EDDF");
        EXPECT_EQ(a.state, AircraftState::InSim);
    }
}

}  // namespace
}  // namespace vrx
