// Whole flights through the motion model: generated RealTraffic reports, the traffic core's own
// intake, admission and motion steps, flat ground that answers ground reports, and checks of every
// position update sent to the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/fake_airports.h"
#include "support/motion_harness.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

using testing::Flight;
using testing::MotionHarness;
using testing::ReportPlan;
using testing::Waypoint;

// Flies synthetic flights tick by tick through a motion harness and checks the end state of each.
// Most tests follow one path: they lay out waypoints, set a seeded report plan, turn both into
// reports, feed these to the harness and run it until a predicate holds or a tick budget runs out.
// The predicates also latch short-lived states, because the aircraft can be inspected only as it
// is at the current tick. Afterwards the tests compare phases, events and position with the path
// and require an empty list of violations. The last test checks the report generator alone, on
// which the others depend.
constexpr double kElevation = 300.0;
// The paths are offsets in metres from this point. At 50 degrees north a degree of longitude is
// only about 0.64 of a degree of latitude, which matters where a tolerance in degrees is compared
// with metres.
constexpr LatLon kAirport{50.0, 8.5};

// Ends each violation with a newline so that a failure message shows one per line; an empty list
// gives an empty string.
std::string lf_join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) {
        text += l + "\n";
    }
    return text;
}

// Takes north first, then east, both in metres; negative values go south and west.
LatLon lf_offset(LatLon from, double northMetres, double eastMetres)
{
    return testing::gf_offsetMetres(from, northMetres, eastMetres);
}

// Matches the id and the data together, because the same event id is sent with different values:
// gear 0 and gear 1 are separate expectations, and so are spoilers 16383 and 0.
bool lf_hasEvent(const std::vector<AiClientEvent>& events, SimEventId id, std::uint32_t data)
{
    return std::any_of(events.begin(), events.end(),
                       [&](const AiClientEvent& e) { return e.eventId == id && e.data == data; });
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own harness
// and default options. Tests that need another category or user position construct a MotionHarness
// themselves.
class MotionScenarioTest : public ::testing::Test {
protected:
    MotionHarness harness;
};

// ---------------------------------------------------------------------------------------------

TEST_F(MotionScenarioTest, TaxiInAroundCornersParksExactlyOnTheStandWithItsHeading)
{
    fake::setParkAirport("EDDF", kAirport, kElevation, "FRA");
    // The stand lies 220 m north and 430 m west of the airport's reference point. Its heading of
    // 270 degrees agrees with the last leg of the path, which runs west from the lane.
    const LatLon stand = lf_offset(kAirport, 220.0, -430.0);
    const double standHeading = 270.0 * g_degToRad;
    const std::int32_t standNumber = fake::addStand("A12", stand.lat, stand.lon, standHeading);

    const LatLon lane = lf_offset(stand, 0.0, 70.0);  // taxi lane east of the stand
    const std::vector<Waypoint> path{
        {lf_offset(lane, -220.0, 300.0), 0, 15.0, true},  // taxiing west
        {lf_offset(lane, -220.0, 0.0), 0, 10.0, true},    // corner: north
        {lane, 0, 8.0, true},                             // corner: west into the stand
        {lf_offset(stand, 0.0, 6.0), 0, 0.0, true},       // stops 6 m short of the stand
    };
    ReportPlan plan;
    plan.seed = 11;
    plan.interval = 4.0;
    plan.jitter = 0.8;
    plan.groundElevation = kElevation;
    // The reports go on for 90 s after the aircraft has stopped and then end. The run below needs
    // that end, since it waits for extrapolation.
    plan.lastReport = testing::gf_pathDuration(path) + 90.0;
    const Flight flight;
    harness.feed(testing::gf_makeReports(flight, path, plan));

    // Being at the stand is not enough to stop the run: the extrapolation count must also be above
    // zero, which shows that the reports have run out. Stopping earlier would check arrivalPending
    // too soon. The budget of 40000 ticks is 400 s at 100 ticks a second.
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const LiveAircraft* a = harness.aircraft(flight.hexid);
            return a != nullptr && a->phase == FlightPhase::AtStand && a->extrapolationCount > 0;
        },
        40000))
        << lf_join(harness.violations());

    // The dereference relies on the assertion above: the predicate holds only when the aircraft
    // exists, and a failed run leaves the test before this line.
    const LiveAircraft& a = *harness.aircraft(flight.hexid);
    EXPECT_EQ(a.standNumber, standNumber);
    // The last reports lie 6 m east of the stand, so exact equality proves that the model moved
    // the aircraft onto the stand itself and did not stop at its last report.
    EXPECT_DOUBLE_EQ(a.lat, stand.lat);
    EXPECT_DOUBLE_EQ(a.lon, stand.lon);
    EXPECT_DOUBLE_EQ(a.heading, standHeading);
    const auto& sent = harness.updates(flight.hexid);
    // Must come before back(), which is undefined on an empty list.
    ASSERT_FALSE(sent.empty());
    EXPECT_DOUBLE_EQ(sent.back().update.heading, standHeading) << "the simulator sees the stand heading";
    EXPECT_TRUE(gf_standByNumber(standNumber)->occupied) << "occupied while it stands there";
    EXPECT_FALSE(a.arrivalPending) << "reports have ended";

    // The recorded phases are compared as they are, without merging repeats, so a phase entered
    // twice would fail here.
    const std::vector<FlightPhase> expected{FlightPhase::Unplaced, FlightPhase::Taxi, FlightPhase::ToStand,
                                            FlightPhase::AtStand};
    EXPECT_EQ(harness.phases(flight.hexid), expected);
    EXPECT_TRUE(harness.violations().empty()) << lf_join(harness.violations());
    EXPECT_TRUE(lf_hasEvent(harness.events(flight.hexid), EVENT_ENGINE_AUTO_SHUTDOWN, 0)) << "parked shutdown";
}

// ---------------------------------------------------------------------------------------------

TEST_F(MotionScenarioTest, PushBackTaxiTakeOffAndClimb)
{
    fake::setParkAirport("EDDF", kAirport, kElevation, "FRA");
    const LatLon stand = lf_offset(kAirport, 0.0, 0.0);
    fake::addStand("V1", stand.lat, stand.lon, 0.0);  // nose north

    // The stand's nose points north and this point lies 40 m south, so the first movement is
    // straight back. That is what should make the model choose PushBack before Taxi.
    const LatLon pushed = lf_offset(stand, -40.0, 0.0);
    // Seen from the stand, the line-up point is 60 m north and 400 m east (-40 + 100, 0 + 400),
    // and lift-off is another 1500 m north. The last taxi leg already runs north, so the aircraft
    // stands in the runway's direction during its 30 s hold.
    const LatLon lineUp = lf_offset(pushed, 100.0, 400.0);
    const LatLon liftOff = lf_offset(lineUp, 1500.0, 0.0);
    const std::vector<Waypoint> path{
        {stand, 0, 0.0, true, 60.0},                          // parked
        {lf_offset(stand, -20.0, 0.0), 0, 3.0, true},         // pushed back, tail first
        {pushed, 0, 0.0, true, 90.0},                         // engines start
        {lf_offset(pushed, 0.0, 60.0), 0, 10.0, true},        // taxi east
        {lf_offset(pushed, 0.0, 400.0), 0, 15.0, true},
        {lineUp, 0, 0.0, true, 30.0},                         // lined up on the runway, north
        {liftOff, 0, 150.0, true},                            // take-off run
        {lf_offset(liftOff, 3000.0, 0.0), kElevation + 1000.0, 160.0, false},
        {lf_offset(liftOff, 13000.0, 0.0), kElevation + 3000.0, 180.0, false},
        {lf_offset(liftOff, 23000.0, 4000.0), kElevation + 5000.0, 200.0, false},
    };
    ReportPlan plan;
    plan.seed = 21;
    plan.interval = 4.0;
    plan.jitter = 0.5;
    plan.groundElevation = kElevation;
    plan.lastReport = testing::gf_pathDuration(path);
    const Flight flight;
    harness.feed(testing::gf_makeReports(flight, path, plan));

    // The limit of 2500 above the field lies between the waypoints at 1000 and 3000, so the
    // aircraft has to follow the climb well past lift-off. The extra 6000 ticks give it 60 s
    // beyond the end of the path, as the display runs behind the reports.
    const bool climbed = harness.runUntil(
        [&] {
            const LiveAircraft* a = harness.aircraft(flight.hexid);
            return a != nullptr && a->phase == FlightPhase::Airborne && a->altitude > kElevation + 2500.0;
        },
        static_cast<int>(testing::gf_pathDuration(path) * 100) + 6000);
    ASSERT_TRUE(climbed) << lf_join(harness.violations());

    // Merges neighbouring equal phases, so that Taxi, Taxi, TakeOff becomes Taxi, TakeOff. The
    // order of the phases is what counts here; a return to an earlier phase would still show up
    // and fail.
    std::vector<FlightPhase> seen;
    for (const FlightPhase p : harness.phases(flight.hexid)) {
        if (seen.empty() || seen.back() != p) {
            seen.push_back(p);
        }
    }
    const std::vector<FlightPhase> expected{FlightPhase::Unplaced, FlightPhase::AtStand,  FlightPhase::PushBack,
                                            FlightPhase::AfterPushBack, FlightPhase::Taxi, FlightPhase::TakeOff,
                                            FlightPhase::Airborne};
    EXPECT_EQ(seen, expected);
    const auto events = harness.events(flight.hexid);
    EXPECT_TRUE(lf_hasEvent(events, EVENT_GEAR_SET, 0)) << "gear up in the climb";
    EXPECT_TRUE(lf_hasEvent(events, EVENT_ENGINE_AUTO_START, 0));
    const LiveAircraft& a = *harness.aircraft(flight.hexid);
    EXPECT_FALSE(a.onGround);
    EXPECT_EQ(a.throttleIndex, 3) << "climb throttle after the hand-over";
    EXPECT_TRUE(harness.violations().empty()) << lf_join(harness.violations());
}

TEST(MotionScenarioSeeds, DeparturesWithThinnedReportsClimbOnWithoutAJump)
{
    // Reports every 4 to 7 s: the travel gate drops some of the fast ones, so the climb-out may run
    // ahead of its reports and dead-reckon; either way it climbs on along the later reports without a
    // jump and is not removed.
    struct Case {
        std::uint32_t seed;
        double interval;
        double standHeadingDegrees;
        AircraftCategory category;
    };
    // Each case pairs a seed with a report interval, a stand heading and a category. The path
    // itself is the same for all four, so a failure can be put down to these values.
    const Case cases[] = {
        {3, 5.0, 159.0, AircraftCategory::Heavy},
        {16, 4.0, 128.0, AircraftCategory::Light},
        {18, 7.0, 234.0, AircraftCategory::Large},
        {25, 5.0, 245.0, AircraftCategory::Buzjets},
    };
    for (const Case& c : cases) {
        // Adds the seed to each failure message, since the cases share the same expectations.
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
        testing::HarnessOptions options;
        options.category = c.category;
        options.user = lf_offset(kAirport, 0.0, 9000.0);
        MotionHarness h(options);
        fake::setParkAirport("EDDF", kAirport, kElevation, "FRA");
        // The path leaves due south whatever the stand heading is. At 159 degrees that is 21
        // degrees off the nose and at 245 degrees it is 65, unlike the straight push back of the
        // test above.
        fake::addStand("V1", kAirport.lat, kAirport.lon, c.standHeadingDegrees * g_degToRad);
        const LatLon pushed = lf_offset(kAirport, -40.0, 0.0);
        const LatLon lineUp = lf_offset(pushed, 100.0, 400.0);
        const LatLon liftOff = lf_offset(lineUp, 1500.0, 0.0);
        const std::vector<Waypoint> path{
            {kAirport, 0, 0.0, true, 60.0},
            {lf_offset(kAirport, -20.0, 0.0), 0, 3.0, true},
            {pushed, 0, 0.0, true, 90.0},
            {lf_offset(pushed, 0.0, 60.0), 0, 10.0, true},
            {lf_offset(pushed, 0.0, 400.0), 0, 15.0, true},
            {lineUp, 0, 0.0, true, 30.0},
            {liftOff, 0, 150.0, true},
            {lf_offset(liftOff, 3000.0, 0.0), kElevation + 1000.0, 160.0, false},
            {lf_offset(liftOff, 13000.0, 0.0), kElevation + 3000.0, 180.0, false},
        };
        ReportPlan plan;
        plan.seed = c.seed;
        plan.interval = c.interval;
        plan.jitter = 0.5;
        // Repeated and swapped reports come on top of the long interval, so the climb also has to
        // cope with stamps that do not advance.
        plan.duplicateShare = 0.1;
        plan.swapShare = 0.05;
        plan.groundElevation = kElevation;
        plan.lastReport = testing::gf_pathDuration(path);
        const Flight flight;
        h.feed(testing::gf_makeReports(flight, path, plan));

        // No assertion here ends the test, so after a failed climb the remaining checks and cases
        // still run. The aircraft pointer is not used after the run for that reason.
        const bool climbed = h.runUntil(
            [&] {
                const LiveAircraft* a = h.aircraft(flight.hexid);
                return a != nullptr && a->phase == FlightPhase::Airborne && a->altitude > kElevation + 2000.0;
            },
            static_cast<int>(testing::gf_pathDuration(path) * 100) + 6000);
        EXPECT_TRUE(climbed);
        EXPECT_FALSE(h.removed(flight.hexid));
        EXPECT_TRUE(h.violations().empty()) << lf_join(h.violations());
    }
}

TEST_F(MotionScenarioTest, ApproachTouchdownAndVacatingTheRunway)
{
    fake::setParkAirport("EDDF", kAirport, kElevation, "FRA");
    // The runway points north from here. The path crosses this point at 50 above the field, is on
    // the ground 400 m further on and turns off after 2200 m.
    const LatLon threshold = lf_offset(kAirport, -1000.0, 0.0);
    const double perNm = 318.0;  // a 3 degree glide path
    const LatLon exit = lf_offset(threshold, 2200.0, 0.0);
    // The heights follow from perNm: 10 miles out it is 300 + 50 + 3180 = 3530, 4 miles out 300 +
    // 50 + 1272 = 1622, and at the threshold 350. Changing one point alone would bend the glide
    // path.
    const std::vector<Waypoint> path{
        {lf_offset(threshold, -10.0 * 1852.0, 0.0), kElevation + 50.0 + 10.0 * perNm, 180.0, false},
        {lf_offset(threshold, -4.0 * 1852.0, 0.0), kElevation + 50.0 + 4.0 * perNm, 150.0, false},
        {threshold, kElevation + 50.0, 140.0, false},
        {lf_offset(threshold, 400.0, 0.0), 0, 135.0, true},  // on the runway
        {lf_offset(threshold, 1800.0, 0.0), 0, 60.0, true},
        {exit, 0, 20.0, true},
        {lf_offset(exit, 0.0, 150.0), 0, 15.0, true},  // turned off to the east
        {lf_offset(exit, 30.0, 450.0), 0, 0.0, true, 0.0},
    };
    ReportPlan plan;
    plan.seed = 31;
    plan.interval = 4.0;
    plan.jitter = 0.7;
    plan.duplicateShare = 0.1;
    plan.swapShare = 0.05;
    plan.groundElevation = kElevation;
    plan.lastReport = testing::gf_pathDuration(path) + 40.0;
    const Flight flight{400002, "BAW907", "A320", "BAW", "GEUUA"};
    harness.feed(testing::gf_makeReports(flight, path, plan));

    // Both values are gathered during the run, because it ends in the taxi phase, when the
    // approach is over.
    bool sawApproach = false;
    int maxStage = 0;
    const bool vacated = harness.runUntil(
        [&] {
            const LiveAircraft* a = harness.aircraft(flight.hexid);
            if (a == nullptr) {
                return false;
            }
            sawApproach = sawApproach || a->approach;
            maxStage = std::max(maxStage, a->landingStage);
            // Waits for the end of the roll-out as well as for the touchdown. The run stops as
            // soon as the aircraft taxis, not when it reaches the final stop of the path.
            return a->landed && !a->rollOut && a->onGround && a->phase == FlightPhase::Taxi;
        },
        static_cast<int>(testing::gf_pathDuration(path) * 100) + 6000);
    ASSERT_TRUE(vacated) << lf_join(harness.violations());
    EXPECT_TRUE(sawApproach);
    EXPECT_EQ(maxStage, 4) << "all four final stages";
    const auto& touchdowns = harness.touchdowns(flight.hexid);
    // Exactly one touchdown is allowed, so a bounce back into the air and a second landing would
    // fail. The assertion also guards front() below.
    ASSERT_EQ(touchdowns.size(), 1u);
    EXPECT_TRUE(touchdowns.front().byGroundReport) << "touchdown only through a ground report";
    // The events cover the whole run, so the spoiler settings for out and in can both be found
    // after the aircraft has vacated.
    const auto events = harness.events(flight.hexid);
    EXPECT_TRUE(lf_hasEvent(events, EVENT_SPOILERS_SET, 16383)) << "spoilers out at touchdown";
    EXPECT_TRUE(lf_hasEvent(events, EVENT_SPOILERS_SET, 0)) << "and in again";
    EXPECT_TRUE(lf_hasEvent(events, EVENT_GEAR_SET, 1));
    EXPECT_FALSE(g_fastRangeRequest) << "cleared at touchdown";
    EXPECT_TRUE(harness.violations().empty()) << lf_join(harness.violations());
}

TEST_F(MotionScenarioTest, ACruiseTurnBanksIntoTheTurnWithinTheLimit)
{
    // A tight 90 degree right turn at FL350, flown as an arc of reported points: the bank it asks
    // for is more than the largest bank of the category.
    const LatLon centre = lf_offset(kAirport, 0.0, 0.0);
    // At 450 kt, about 231 m/s, a level turn of this radius needs tan(bank) = 231² / (9.81 *
    // 3000), about 1.8, or some 61 degrees. That is far beyond the 30 degrees allowed, so the
    // limit is sure to be reached.
    const double radius = 3000.0;
    std::vector<Waypoint> path;
    path.push_back({lf_offset(centre, radius, -40000.0), 35000.0, 450.0, false});
    // Angle 0 is north of the centre and 90 is east of it, so the path enters heading east and
    // leaves heading south. The 90 degree arc is about 4.7 km long and takes some 20 s, which
    // gives only two or three reports at an interval of 8 s.
    for (int deg = 0; deg <= 90; deg += 15) {
        const double a = deg * g_degToRad;
        path.push_back({lf_offset(centre, radius * std::cos(a), radius * std::sin(a)), 35000.0, 450.0, false});
    }
    path.push_back({lf_offset(centre, -40000.0, radius), 35000.0, 450.0, false});
    ReportPlan plan;
    plan.seed = 41;
    plan.interval = 8.0;
    plan.jitter = 1.0;
    plan.duplicateShare = 0.2;
    plan.swapShare = 0.1;
    plan.lastReport = testing::gf_pathDuration(path);
    const Flight flight{400003, "UAE45", "B77W", "UAE", "A6EGA"};
    harness.feed(testing::gf_makeReports(flight, path, plan));

    // A right bank is negative, so the smallest value seen is the strongest right bank and the
    // largest value the strongest left one. Both start at zero, so a bank that never goes left
    // leaves mostLeft at zero.
    double mostRight = 0.0;
    double mostLeft = 0.0;
    harness.runUntil(
        [&] {
            const LiveAircraft* a = harness.aircraft(flight.hexid);
            // Banks are sampled only while the aircraft is in the simulator.
            if (a != nullptr && a->state == AircraftState::InSim) {
                mostRight = std::min(mostRight, a->bank);
                mostLeft = std::max(mostLeft, a->bank);
            }
            // Never stops early: the extremes must cover the turn and the level flight after it.
            return false;
        },
        static_cast<int>(testing::gf_pathDuration(path) * 100));
    const LiveAircraft* a = harness.aircraft(flight.hexid);
    ASSERT_NE(a, nullptr);
    EXPECT_LT(mostRight, -25.0 * g_degToRad) << "a right turn banks to the right (negative)";
    // The 1e-9 leaves room for rounding when the bank sits exactly on its limit.
    EXPECT_GE(mostRight, -30.0 * g_degToRad - 1e-9) << "within the largest bank";
    EXPECT_LT(mostLeft, 2.0 * g_degToRad) << "no bank the wrong way";
    // The difference is wrapped before its size is taken, so headings just either side of south,
    // or given as a negative angle, still compare as close.
    EXPECT_NEAR(std::abs(gf_wrapPi(a->heading - g_pi)), 0.0, 5.0 * g_degToRad) << "now heading south";
    EXPECT_NEAR(a->altitude, 35000.0, 1.0);
    EXPECT_TRUE(harness.violations().empty()) << lf_join(harness.violations());
}

TEST_F(MotionScenarioTest, ATaxiingAircraftHoldsThroughAReportGap)
{
    // The reports stop for 100 s while the aircraft waits at a holding point, and resume 70 m on.
    const LatLon start = lf_offset(kAirport, 0.0, 0.0);
    const std::vector<Waypoint> path{
        {start, 0, 12.0, true},
        {lf_offset(start, 0.0, 300.0), 0, 0.0, true, 80.0},
        {lf_offset(start, 0.0, 600.0), 0, 12.0, true},
        {lf_offset(start, 0.0, 900.0), 0, 0.0, true},
    };
    ReportPlan plan;
    plan.seed = 51;
    plan.interval = 4.0;
    plan.groundElevation = kElevation;
    // Drops the reports stamped from 40 s up to 140 s of the path.
    plan.gaps = {{40.0, 140.0}};
    plan.lastReport = testing::gf_pathDuration(path) + 20.0;
    const Flight flight;
    harness.feed(testing::gf_makeReports(flight, path, plan));

    // Latched, because the aircraft moves on once reports return and no longer shows the hold at
    // the end of the run.
    bool held = false;
    // Runs 30 s past the last report, so that the aircraft has time to reach it behind the display
    // lag.
    const int ticks = static_cast<int>(plan.lastReport * 100) + 3000;
    harness.runUntil(
        [&] {
            const LiveAircraft* a = harness.aircraft(flight.hexid);
            held = held || (a != nullptr && a->holding);
            return false;
        },
        ticks);
    const LiveAircraft* a = harness.aircraft(flight.hexid);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(held) << "held during the gap";
    EXPECT_FALSE(harness.removed(flight.hexid));
    // Against its own last point the aircraft must be exact to a centimetre; 1852 turns nautical
    // miles into metres. The end of the path gets a wider limit: the taxi runs east, and 0.00015
    // degrees of longitude at 50 degrees north is about 10.7 m, just under the 11 m allowed.
    EXPECT_LT(gf_distanceNm(a->position(), a->points.back()) * 1852.0, 0.01) << "reached its last point";
    // Reports closer than 0.00015 degrees to the last point count as no movement.
    EXPECT_LT(gf_distanceNm(a->position(), lf_offset(start, 0.0, 900.0)) * 1852.0, 11.0) << "taxied on to the end";
    EXPECT_TRUE(harness.violations().empty()) << lf_join(harness.violations());
}

TEST_F(MotionScenarioTest, AnAirborneAircraftDeadReckonsThroughAShortGapAndGoesAfterALongOne)
{
    // The two gaps lie on either side of the 64 s that 8 dead-reckoned points of 8 s can cover: 40
    // s must be bridged, 120 s must end in removal.
    for (const double gap : {40.0, 120.0}) {
        SCOPED_TRACE(gap);
        testing::HarnessOptions options;
        options.user = lf_offset(kAirport, 0.0, 9000.0);  // within the traffic radius
        MotionHarness h(options);
        // The flight starts 30 km south of the airport and ends 30 km north of it. At 250 kt that
        // takes about 466 s, so the path goes on long after either gap.
        const LatLon start = lf_offset(kAirport, -30000.0, 0.0);
        const std::vector<Waypoint> path{
            {start, 8000.0, 250.0, false},
            {lf_offset(start, 60000.0, 0.0), 8000.0, 250.0, false},
        };
        ReportPlan plan;
        plan.seed = 61;
        plan.interval = 5.0;
        plan.jitter = 0.5;
        plan.gaps = {{60.0, 60.0 + gap}};
        plan.lastReport = testing::gf_pathDuration(path);
        const Flight flight;
        h.feed(testing::gf_makeReports(flight, path, plan));

        bool reckoned = false;
        bool resumed = false;
        h.runUntil(
            [&] {
                const LiveAircraft* a = h.aircraft(flight.hexid);
                // The order of the two branches matters. A count of zero is also normal before the
                // gap, so it means a return to reports only once dead reckoning has been seen.
                if (a != nullptr && a->extrapolationCount > 0) {
                    reckoned = true;
                } else if (reckoned && a != nullptr && a->extrapolationCount == 0) {
                    resumed = true;
                }
                return h.removed(flight.hexid) || resumed;
            },
            static_cast<int>((60.0 + gap + 90.0) * 100));
        EXPECT_TRUE(reckoned);
        if (gap < 64.0) {
            EXPECT_TRUE(resumed) << "8 points of 8 s cover the gap";
            EXPECT_FALSE(h.removed(flight.hexid));
        } else {
            EXPECT_TRUE(h.removed(flight.hexid)) << "removed after its dead-reckoned points";
        }
        EXPECT_TRUE(h.violations().empty()) << lf_join(h.violations());
    }
}

TEST(MotionScenarioGenerator, ReportsAreSeededTimedAndShuffledAsPlanned)
{
    const LatLon start{50.0, 8.5};
    // 2000 m at 10 kt takes about 389 s, longer than the last report at 300 s, so it is the plan
    // and not the end of the path that ends the reports.
    const std::vector<Waypoint> path{{start, 0, 10.0, true}, {lf_offset(start, 0.0, 2000.0), 0, 10.0, true}};
    ReportPlan plan;
    plan.seed = 7;
    plan.interval = 2.0;
    plan.jitter = 0.4;
    plan.duplicateShare = 0.25;
    plan.swapShare = 0.2;
    plan.gaps = {{100.0, 150.0}};
    plan.lastReport = 300.0;
    const Flight flight;
    const auto a = testing::gf_makeReports(flight, path, plan);
    const auto b = testing::gf_makeReports(flight, path, plan);
    // The equal sizes must be asserted first, since the loop uses one index for both lists.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].receivedAt, b[i].receivedAt) << "same seed, same reports";
        ASSERT_EQ(a[i].record.point.lat, b[i].record.point.lat);
    }
    int duplicates = 0;
    int outOfOrder = 0;
    // Holds the latest stamp so far, not just the one before. With stamps 10, 14, 12, 13 both 12
    // and 13 count as out of order; a duplicate does not, because the comparison is strict.
    double previousStamp = -1.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Stamps are seconds on top of a base of 1.7e9; taking it off gives the second of the
        // path.
        const double t = a[i].record.recordTime - 1.7e9;
        EXPECT_FALSE(t >= 100.0 && t < 150.0) << "no report in the gap";
        EXPECT_LE(t, 300.0);
        // Doubles near 1.7e9 are about 2.4e-7 apart, so the subtraction above can be off by a
        // little; the 1e-6 absorbs that.
        EXPECT_GE(a[i].receivedAt - t, plan.latency - 1e-6) << "received after it was stamped";
        if (i > 0) {
            ASSERT_GE(a[i].receivedAt, a[i - 1].receivedAt) << "ordered by reception";
            // Finds a duplicate only when it directly follows its original in order of reception.
            duplicates += a[i].record.recordTime == a[i - 1].record.recordTime ? 1 : 0;
            outOfOrder += a[i].record.recordTime < previousStamp ? 1 : 0;
        }
        previousStamp = std::max(previousStamp, a[i].record.recordTime);
        // The plan sets no position or speed errors, so each report must equal the true path at
        // its own stamp, even when it arrives late or twice.
        const testing::PathState truth = testing::gf_pathState(path, t, 0.0);
        EXPECT_DOUBLE_EQ(a[i].record.point.lat, truth.position.lat);
        EXPECT_DOUBLE_EQ(a[i].record.point.groundSpeed, truth.groundSpeed);
    }
    EXPECT_GT(duplicates, 0);
    EXPECT_GT(outOfOrder, 0);
    plan.seed = 8;
    const auto c = testing::gf_makeReports(flight, path, plan);
    // A different number of reports already proves the point. Otherwise the loop looks for the
    // first differing reception time and stays within the shorter list.
    bool differs = c.size() != a.size();
    for (std::size_t i = 0; i < std::min(a.size(), c.size()) && !differs; ++i) {
        differs = a[i].receivedAt != c[i].receivedAt;
    }
    EXPECT_TRUE(differs) << "another seed, other reports";
}

}  // namespace
}  // namespace vrx
