// The point queue of a live aircraft: the report filter, the 200-point cap, stop pruning, leg timing
// and the timing windows, holding and dead reckoning when the reports stop.
#include "motion_fixture.h"

namespace vrx {
namespace {

using motiontest::kDeg;
using motiontest::kHere;
using motiontest::metres;
using motiontest::MotionTest;
using motiontest::offset;
using motiontest::point;

class MotionPointsTest : public MotionTest {};

// ---------------------------------------------------------------------------------------------
// Reports

TEST_F(MotionPointsTest, QueueAcceptsUpTo200PointsAndRemovesTheAircraftBeyond)
{
    struct Case {
        int queued;
        bool removed;
    };
    for (const Case c : {Case{199, false}, Case{200, false}, Case{201, true}}) {
        SCOPED_TRACE(c.queued);
        LiveAircraft& a = make(point(kHere, 10.0, kNow + 100));
        for (int i = 1; i < c.queued; ++i) {
            a.points.push_back(point(offset(kHere, 20.0 * i, 0.0), 10.0, kNow + 100 + 400 * i));
        }
        TrackPoint r = point(offset(kHere, 20.0 * c.queued, 0.0), 10.0, kNow + 3000);
        a.addTrackPoint(r);
        EXPECT_EQ(a.state == AircraftState::Removing, c.removed);
        EXPECT_EQ(static_cast<int>(a.points.size()), c.removed ? c.queued : c.queued + 1);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, GroundFilterJudgesAReportAgainstTheLastPoint)
{
    struct Case {
        const char* what;
        double northDegrees;  // offset of the report from the last point
        double reportKnots;
        double lastKnots;
        bool reportAirborne;
        bool aircraftOnGround;
        bool departing;
        AircraftCategory category;
        bool accepted;
        bool stationary;  // of the report after the filter
        double knotsAfter;
        bool copyOfLast;
    };
    const AircraftCategory L = AircraftCategory::Large;
    const Case cases[] = {
        {"same place", 0.0, 3.0, 3.0, false, true, false, L, true, true, 0.0, false},
        {"0.0001 deg north", 0.0001, 4.0, 6.0, false, true, false, L, true, true, 0.0, true},
        {"0.00015 deg north moves", 0.00015, 4.0, 6.0, false, true, false, L, true, false, 4.0, false},
        {"same place but airborne report", 0.0, 0.0, 0.0, true, true, false, L, false, false, 0.0, false},
        {"same place while flying", 0.0, 0.0, 0.0, false, false, false, L, false, false, 0.0, false},
        {"standing during the run at 30 kt", 0.0, 5.0, 30.0, false, true, true, L, false, false, 0.0, false},
        {"standing during the run at 29 kt", 0.0, 5.0, 29.0, false, true, true, L, true, true, 0.0, false},
        {"creeping during the run at 50 kt", 0.0001, 5.0, 50.0, false, true, true, L, false, false, 0.0, false},
        {"creeping during the run at 49 kt", 0.0001, 5.0, 49.0, false, true, true, L, true, true, 0.0, true},
        {"stopped report on the run", 0.002, 0.0, 50.0, false, true, true, L, false, false, 0.0, false},
        {"stopped report while taxiing", 0.002, 0.0, 50.0, false, true, false, L, true, false, 0.0, false},
        {"stopped airborne report", 0.002, 0.0, 50.0, true, true, false, L, false, false, 0.0, false},
        {"hovering helicopter", 0.0, 0.0, 0.0, true, false, false, AircraftCategory::Rotorcraft, true, true, 0.0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, c.lastKnots, kNow + 50), c.category);
        a.onGround = c.aircraftOnGround;
        a.departing = c.departing;
        a.points.front().track = 123.0;
        TrackPoint r = point(LatLon{kHere.lat + c.northDegrees, kHere.lon}, c.reportKnots, kNow + 3000,
                             c.reportAirborne, c.reportAirborne ? 1500.0 : 0.0);
        EXPECT_EQ(a.filterGroundPoint(r), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(r.stationary, c.stationary);
            EXPECT_DOUBLE_EQ(r.groundSpeed, c.knotsAfter);
            if (c.copyOfLast) {
                EXPECT_DOUBLE_EQ(r.lat, kHere.lat);
                EXPECT_DOUBLE_EQ(r.track, 123.0) << "every field of the last point";
                EXPECT_EQ(r.dueTick, kNow + 50);
            }
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, RepeatedReportsOfAStandingAircraftKeepOnlyTheFrontPoint)
{
    LiveAircraft& a = make(point(kHere, 0.0, kNow + 200));
    a.points.front().stationary = true;
    for (int i = 1; i <= 3; ++i) {
        TrackPoint r = point(kHere, 0.0, kNow + 3000 + i);
        a.addTrackPoint(r);
        ASSERT_EQ(a.points.size(), 2u) << "report " << i;
        EXPECT_TRUE(a.points.back().stationary);
    }
    EXPECT_EQ(a.points.front().dueTick, kNow + 1) << "two standing points: the front one is due at once";
}

TEST_F(MotionPointsTest, AShortStopIsPrunedWhenTheAircraftMovesOnAndALongOneIsKept)
{
    struct Case {
        std::int32_t stopTicks;  // from the last moving point to the last standing one
        double resumeMetres;     // of the new report from where the aircraft stopped
        std::size_t sizeAfter;
    };
    const Case cases[] = {
        {1000, 40.0, 3},  // short: both standing points go
        {1500, 40.0, 5},  // 15 s and more than 22 m: kept
        {1500, 20.0, 3},  // long, but resumes within 22 m
        {3000, 22.0, 3},
        {3000, 23.0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stopTicks << " ticks, " << c.resumeMetres << " m");
        const LatLon stop = offset(kHere, 100.0, 0.0);
        LiveAircraft& a = make(point(kHere, 10.0, kNow + 100));
        a.points.push_back(point(stop, 8.0, kNow + 1000));
        TrackPoint s1 = point(stop, 0.0, kNow + 1000 + c.stopTicks / 2);
        s1.stationary = true;
        TrackPoint s2 = point(stop, 0.0, kNow + 1000 + c.stopTicks);
        s2.stationary = true;
        a.points.push_back(s1);
        a.points.push_back(s2);
        TrackPoint r = point(offset(stop, c.resumeMetres, 0.0), 6.0, kNow + 8000);
        a.addTrackPoint(r);
        EXPECT_EQ(a.points.size(), c.sizeAfter);
        EXPECT_FALSE(a.points.back().stationary);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, AnAppendedReportIsAlwaysDueAfterTheLastPoint)
{
    LiveAircraft& a = make(point(kHere, 10.0, kNow + 100));
    a.points.push_back(point(offset(kHere, 50.0, 0.0), 10.0, kNow + 5000));
    TrackPoint r = point(offset(kHere, 100.0, 0.0), 10.0, kNow + 3000);  // stamped earlier than the last
    a.addTrackPoint(r);
    ASSERT_EQ(a.points.size(), 3u);
    EXPECT_EQ(a.points.back().dueTick, kNow + 5001);
}

TEST_F(MotionPointsTest, TheTakeOffRunBeginsAt43KnotsOrWithAnAirborneReport)
{
    struct Case {
        double lastKnots;
        double reportKnots;
        bool airborne;
        bool departs;
    };
    for (const Case c : {Case{44, 45, false, true}, Case{43, 43, false, true}, Case{40, 45, false, false},
                         Case{45, 42, false, false}, Case{20, 150, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.lastKnots << " -> " << c.reportKnots);
        LiveAircraft& a = make(point(kHere, c.lastKnots, kNow + 100));
        TrackPoint r = point(offset(kHere, 200.0, 0.0), c.reportKnots, kNow + 3000, c.airborne, 400.0);
        a.addTrackPoint(r);
        EXPECT_EQ(a.departing, c.departs);
        if (c.departs) {
            EXPECT_EQ(a.lateWindow, 5000);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, AfterALandingAHeldOverSpeedStartsNoTakeOffRun)
{
    // The feed holds the roll's 120 kt while the positions show the aircraft slowing and turning off.
    struct Case {
        const char* what;
        bool landed;
        double impliedKnots;  // what the positions show; negative: unknown
        bool airborne;
        bool departs;
    };
    const Case cases[] = {
        {"landed, positions show 15 kt", true, 15.0, false, false},
        {"landed, positions show 42 kt", true, 42.0, false, false},
        {"landed, positions show 120 kt", true, 120.0, false, true},
        {"landed, speed from the positions unknown", true, -1.0, false, true},
        {"landed, an airborne report", true, 15.0, true, true},
        {"not landed, positions show 15 kt", false, 15.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, 120.0, kNow + 100));
        a.landed = c.landed;
        TrackPoint r = point(offset(kHere, 30.0, 0.0), 120.0, kNow + 3000, c.airborne, 400.0);
        r.impliedSpeed = c.impliedKnots;
        a.addTrackPoint(r);
        EXPECT_EQ(a.departing, c.departs);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, ATakeOffRunBeginsOnlyWhereThePositionsShowTheSpeed)
{
    // Feeds send the last airborne speed on every ground report, tows report hundreds of knots, and a
    // roll may come without a speed (0).
    struct Case {
        const char* what;
        double lastKnots;
        double lastImplied;
        double reportKnots;
        double reportImplied;
        bool towed;
        bool departs;
    };
    const Case cases[] = {
        {"held airborne speed, positions show 15 kt", 120, 15, 120, 15, false, false},
        {"held airborne speed, the last point at 15 kt", 120, 15, 120, 60, false, false},
        {"positions show the roll", 120, 60, 120, 80, false, true},
        {"speeds from the positions unknown", 120, -1, 120, -1, false, true},
        {"a tow at 400 kt, positions show 8 kt", 400, 8, 400, 8, false, false},
        {"a towed aircraft never takes off", 150, 150, 150, 150, true, false},
        {"a roll without reported speed", 0, 60, 0, 80, false, true},
        {"no reported speed, positions show 20 kt", 0, 20, 0, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, c.lastKnots, kNow + 100));
        a.points.front().impliedSpeed = c.lastImplied;
        a.towed = c.towed;
        TrackPoint r = point(offset(kHere, 30.0, 0.0), c.reportKnots, kNow + 3000);
        r.impliedSpeed = c.reportImplied;
        a.addTrackPoint(r);
        EXPECT_EQ(a.departing, c.departs);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, GroundLegsAndDeadReckoningGoAtTheSpeedThePositionsShowWhereTheFeedHoldsAnother)
{
    // 100 m at a reported 110 kt, while the positions show 15 kt: the leg takes 100 m at 15 kt.
    struct Case {
        const char* what;
        double knots;
        double implied;
        double legKnots;
    };
    const Case cases[] = {
        {"held 110 kt, positions show 15 kt", 110, 15, 15},
        {"reported 20 kt, positions show 25 kt", 20, 25, 20},
        {"reported 110 kt, positions unknown", 110, -1, 110},
        {"reported 0 kt, positions show 60 kt", 0, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, c.knots, kNow));
        a.points.front().impliedSpeed = c.implied;
        a.lateWindow = 5000;
        a.earlyWindow = 5000;
        TrackPoint next = point(offset(kHere, 100.0, 0.0), c.knots, kNow + 2000);
        next.impliedSpeed = c.implied;
        a.points.push_back(next);
        a.beginNextLeg();
        const double expected = 100.0 / 1852.0 * 360000.0 / c.legKnots;
        EXPECT_NEAR(a.points.front().dueTick - kNow, expected, 1.0);
        g_liveAircraft.clear();
    }
    // A departing aircraft stopped on the runway whose feed holds 110 kt waits for 40 kt dead
    // reckoning, not 150.
    LiveAircraft& a = make(point(kHere, 110.0, kNow));
    a.points.front().impliedSpeed = 4.0;
    a.departing = true;
    ASSERT_TRUE(a.extendTrack());
    EXPECT_DOUBLE_EQ(a.points[1].groundSpeed, 40.0);
}

TEST_F(MotionPointsTest, ALegIsNeverDueLaterThanTheLateWindowAfterItsReport)
{
    // The next point was pushed back behind a late one: the late window still counts from its
    // report's due tick, so the delay is not carried on leg after leg.
    struct Case {
        const char* what;
        std::int32_t reportedDue;  // from now; 0: a point the model made
        std::int32_t pushedDue;
        int ticks;
        std::int32_t expectedDue;
    };
    const Case cases[] = {
        {"pushed back 4000 ticks", 1000, 5000, 6000, 2000},
        {"not pushed", 1000, 1000, 6000, 2000},
        {"within the window", 1000, 1200, 1500, 1500},
        {"a point the model made", 0, 5000, 7000, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, 10.0, kNow));
        TrackPoint next = point(offset(kHere, 100.0, 0.0), 10.0, kNow + c.pushedDue);
        next.reportedDue = c.reportedDue == 0 ? 0 : kNow + c.reportedDue;
        a.points.push_back(next);
        a.earlyWindow = 1000;
        a.lateWindow = 1000;
        a.retimeNextPoint(c.ticks);
        EXPECT_EQ(a.points[1].dueTick - kNow, c.expectedDue);
        g_liveAircraft.clear();
    }
    // A report takes the due tick the reader gave it as its report's due tick.
    LiveAircraft& a = make(point(kHere, 10.0, kNow));
    TrackPoint r = point(offset(kHere, 100.0, 0.0), 10.0, kNow + 3000);
    a.addTrackPoint(r);
    EXPECT_EQ(a.points.back().reportedDue, kNow + 3000);
}

TEST_F(MotionPointsTest, AClimbOutDeadReckonedFromAGroundReportGoesOnFromTheAircraftsAltitude)
{
    // Rotated from a ground report (altitude 0) of a field at 300 ft and climbing at 1300 ft when the
    // reports stop: the made point lies above the aircraft, not at 200 ft.
    LiveAircraft& a = make(point(kHere, 150.0, kNow), AircraftCategory::Large, FlightPhase::TakeOff);
    a.onGround = false;
    a.departing = true;
    a.altitude = 1300.0;
    a.heading = 0.0;
    a.addExtrapolatedPoint(8);
    ASSERT_EQ(a.points.size(), 2U);
    EXPECT_DOUBLE_EQ(a.points[1].altitude, 1300.0 + 8 * 25.0);
    EXPECT_TRUE(a.points[1].airborne);

    // From an airborne report the report's altitude stays the base.
    g_liveAircraft.clear();
    LiveAircraft& b = make(point(kHere, 150.0, kNow, true, 900.0), AircraftCategory::Large, FlightPhase::TakeOff);
    b.onGround = false;
    b.altitude = 1300.0;
    b.addExtrapolatedPoint(8);
    EXPECT_DOUBLE_EQ(b.points[1].altitude, 900.0 + 8 * 25.0);
}

// ---------------------------------------------------------------------------------------------
// Leg timing

TEST_F(MotionPointsTest, RetimingKeepsTheNextPointWithinItsWindows)
{
    struct Case {
        const char* what;
        int ticks;                // computed leg time
        std::int32_t reportedDue; // of the next point, from now
        std::int32_t early;
        std::int32_t late;
        int extrapolation;
        std::int32_t expectedDue;  // from now
    };
    const Case cases[] = {
        {"within the windows", 4000, 3000, 3000, 3000, 0, 4000},
        {"4000 beyond: put back by the late window", 7000, 3000, 3000, 3000, 0, 6000},
        {"4000 beyond during the take-off run", 7000, 3000, 3000, 5000, 0, 7000},
        {"while extrapolating: exactly the computed time", 7000, 3000, 1000, 1000, 3, 7000},
        {"far too early: brought forward by the early window only", 100, 3000, 1000, 1000, 0, 2000},
        {"a point due long ago is due now", 25, -5000, 1000, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, 10.0, kNow));
        a.points.push_back(point(offset(kHere, 100.0, 0.0), 10.0, kNow + c.reportedDue));
        a.points.push_back(point(offset(kHere, 200.0, 0.0), 10.0, kNow + c.reportedDue + 10));
        a.earlyWindow = c.early;
        a.lateWindow = c.late;
        a.extrapolationCount = c.extrapolation;
        a.retimeNextPoint(c.ticks);
        EXPECT_EQ(a.points[1].dueTick - kNow, c.expectedDue);
        EXPECT_GT(a.points[2].dueTick, a.points[1].dueTick) << "the points behind stay after it";
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, AStandingNextPointKeepsTheIntervalOfTheReports)
{
    struct Case {
        std::int32_t frontDue;  // from now
        std::int32_t nextDue;
        std::int32_t expected;
    };
    for (const Case c : {Case{0, 10, 25}, Case{-100, 400, 400}, Case{0, 300, 300}, Case{-500, -400, 25}}) {
        SCOPED_TRACE(::testing::Message() << c.frontDue << " / " << c.nextDue);
        LiveAircraft& a = make(point(kHere, 0.0, kNow + c.frontDue));
        TrackPoint next = point(kHere, 0.0, kNow + c.nextDue);
        next.stationary = true;
        a.points.push_back(next);
        a.retimeStationaryPoint();
        EXPECT_EQ(a.points[1].dueTick - kNow, c.expected);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, LegSpeedAndTurnAtTheNextPoint)
{
    LiveAircraft& a = make(point(kHere, 0.0, kNow));
    a.points.push_back(point(offset(kHere, 100.0, 0.0), 0.0, kNow + 1000));
    EXPECT_NEAR(a.legSpeed(), gf_distanceNm(a.points[0], a.points[1]) * 360000.0 / 1000.0, 1e-9)
        << "both standing: by the interval";
    a.points[1].dueTick = kNow + 10'000'000;
    EXPECT_DOUBLE_EQ(a.legSpeed(), 1.0) << "at least 1 kt";
    a.points[0].groundSpeed = 10.0;
    a.points[1].groundSpeed = 20.0;
    EXPECT_DOUBLE_EQ(a.legSpeed(), 15.0);

    a.heading = 0.0;
    EXPECT_DOUBLE_EQ(a.turnAfterNextPoint(), 0.0) << "no point after the next one";
    a.points.push_back(point(offset(kHere, 100.0, 100.0), 10.0, kNow + 2000));
    EXPECT_NEAR(a.turnAfterNextPoint(), 90.0 * kDeg, 1e-3) << "a right turn is positive";
    a.points[2] = point(offset(kHere, 100.0, -100.0), 10.0, kNow + 2000);
    EXPECT_NEAR(a.turnAfterNextPoint(), -90.0 * kDeg, 1e-3);
}

TEST_F(MotionPointsTest, ALegToAPointDueNowLasts25TicksAndReachesIt)
{
    const LatLon target = offset(kHere, 30.0, 0.0);
    LiveAircraft& a = make(point(kHere, 10.0, kNow));
    a.points.push_back(point(target, 10.0, kNow));  // due already
    a.points.push_back(point(offset(kHere, 60.0, 0.0), 10.0, kNow + 3000));
    a.earlyWindow = 0;  // nothing may move it later
    a.lateWindow = 0;
    a.beginNextLeg();
    ASSERT_EQ(a.points.front().dueTick, kNow + 25);
    for (int i = 0; i < 25; ++i) {
        a.step();
    }
    EXPECT_LT(metres(a.position(), target), 0.01);
}

TEST_F(MotionPointsTest, TickCountsFromTheFeedAreRangeCheckedBeforeTheyBecomeIntegers)
{
    struct Case {
        double ticks;
        std::int32_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{nan, 0}, Case{-5.0, 0}, Case{-inf, 0}, Case{24.5, 25}, Case{1e300, g_maxModelTicks},
                         Case{inf, g_maxModelTicks}, Case{99'999'999.4, 99'999'999}}) {
        EXPECT_EQ(gf_tickCount(c.ticks), c.expected) << c.ticks;
    }
    EXPECT_EQ(gf_tickAfter(std::numeric_limits<std::int32_t>::max(), 604800LL * 100),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(gf_ticksToCover(1.0, 0.0), g_maxModelTicks);
    EXPECT_EQ(gf_ticksToCover(0.0, 0.0), 0);
    EXPECT_EQ(gf_ticksToCover(1.0, 360.0), 1000);

    // A leg 300 NM long at a feed speed of a millionth of a knot, then one at 0 kt: finite steps,
    // due ticks within the windows.
    for (const double knots : {1e-6, 0.0}) {
        SCOPED_TRACE(knots);
        LiveAircraft& a = make(point(kHere, knots, kNow));
        a.points.push_back(point(offset(kHere, 300.0 * 1852.0, 0.0), knots, kNow + 3000));
        a.points.push_back(point(offset(kHere, 301.0 * 1852.0, 0.0), knots, kNow + 6000));
        a.beginNextLeg();
        EXPECT_TRUE(std::isfinite(a.latStep));
        EXPECT_LE(a.points.front().dueTick, kNow + 3000 + a.lateWindow);
        EXPECT_GT(a.points.back().dueTick, a.points.front().dueTick);
        g_liveAircraft.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Holding

TEST_F(MotionPointsTest, ATaxiingAircraftHoldsWhenItsReportsStopAndGoesAfterTheHoldingLimit)
{
    MAX_HOLDING_MINUTES.value = 2;
    LiveAircraft& a = make(point(kHere, 0.0, kNow));
    a.points.front().stationary = true;
    pass(1);
    ASSERT_TRUE(a.holding);
    EXPECT_EQ(a.holdStartTick, kNow);
    EXPECT_EQ(a.extrapolationCount, 1);
    ASSERT_EQ(a.points.size(), 1u);
    EXPECT_EQ(a.points.front().dueTick, kNow + 300) << "a copy of the point every 3 s";
    EXPECT_TRUE(a.points.front().stationary);

    pass(3 * 6000 - 2);  // 2 whole minutes and 59.99 s of holding
    EXPECT_EQ(a.state, AircraftState::InSim);
    pass(301);
    EXPECT_EQ(a.state, AircraftState::Removing) << "more than 2 whole minutes";
    ASSERT_FALSE(fake::airports().softOptionCalls.empty());
    EXPECT_TRUE(fake::airports().softOptionCalls.back().onGround);
}

TEST_F(MotionPointsTest, ReportsResumingNearAHoldEndItAndFarFromItRemoveTheAircraft)
{
    for (const double away : {100.0, 300.0}) {
        SCOPED_TRACE(away);
        LiveAircraft& a = make(point(kHere, 0.0, kNow));
        a.points.front().stationary = true;
        pass(1);
        ASSERT_TRUE(a.holding);
        TrackPoint r = point(offset(kHere, away, 0.0), 10.0, now() + 3000);
        a.addTrackPoint(r);
        if (away > 250.0) {
            EXPECT_EQ(a.state, AircraftState::Removing);
        } else {
            EXPECT_EQ(a.state, AircraftState::InSim);
            EXPECT_FALSE(a.holding);
            EXPECT_EQ(a.extrapolationCount, 0);
            EXPECT_EQ(a.points.front().dueTick, now() + 1);
            EXPECT_EQ(a.earlyWindow, 3000);
            EXPECT_EQ(a.points.size(), 2u);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, AHoldNextToAnotherTaxiingAircraftEndsInRemoval)
{
    LiveAircraft& other = make(point(offset(kHere, 20.0, 0.0), 0.0, kNow + 5000));
    other.objectId = 101;
    other.lat = other.points.front().lat;
    other.lon = other.points.front().lon;
    LiveAircraft& a = make(point(kHere, 0.0, kNow));
    a.points.front().stationary = true;
    pass(1);
    EXPECT_EQ(a.state, AircraftState::Removing) << "20 m apart, within 1.2 x both half spans";
}

// ---------------------------------------------------------------------------------------------
// Dead reckoning

TEST_F(MotionPointsTest, AnAirborneAircraftDeadReckonsEightPointsAndIsRemovedAfterThem)
{
    const LatLon user = offset(kHere, 0.0, 5.0 * 1852.0);
    g_userAircraftCopy.lat = user.lat;
    g_userAircraftCopy.lon = user.lon;
    for (const bool onApproach : {false, true}) {
        SCOPED_TRACE(onApproach ? "approach" : "en route");
        LiveAircraft& a = make(point(kHere, 200.0, kNow, true, 5000.0), AircraftCategory::Large,
                               FlightPhase::Airborne);
        a.heading = 90.0 * kDeg;
        a.approach = onApproach;
        a.landingStage = 1;  // keep the altitudes as reported
        std::vector<double> speeds;
        double knots = 200.0;
        for (int made = 0; made < 8; ++made) {
            ASSERT_TRUE(a.extendTrack()) << made;
            const TrackPoint& from = a.points[0];
            const TrackPoint& p = a.points[1];
            EXPECT_EQ(p.dueTick - from.dueTick, 800) << "8 s apart";
            const int count = 8 - made;
            knots = onApproach ? (count < 4 ? knots : 0.9 * knots) : 0.95 * knots;
            EXPECT_NEAR(p.groundSpeed, knots, 1e-9) << "point " << made;
            EXPECT_NEAR(metres(from, p), knots * 8.0 / 3600.0 * 1852.0, 0.5);
            EXPECT_NEAR(gf_initialBearing(from, p), 90.0 * kDeg, 1e-3) << "along the heading";
            a.points.pop_front();
        }
        EXPECT_FALSE(a.extendTrack()) << "used up";
        EXPECT_EQ(a.extrapolationCount, -1);
        EXPECT_FALSE(a.extendTrack());
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, WhetherAnAirborneAircraftMayDeadReckon)
{
    struct Case {
        const char* what;
        LatLon user;
        bool autoRangeTen;
        AircraftCategory category;
        bool lightOn;
        bool extends;
    };
    const LatLon nearUser = offset(kHere, 0.0, 10.0 * 1852.0);
    const LatLon farUser = offset(kHere, 0.0, 39.6 * 1852.0);
    const Case cases[] = {
        {"user 10 NM away", nearUser, false, AircraftCategory::Large, true, true},
        {"user 39.6 NM away, radius 40", farUser, false, AircraftCategory::Large, true, false},
        {"user position unknown", LatLon{0.0005, 0.01}, false, AircraftCategory::Large, true, true},
        {"automatic 10 NM range", nearUser, true, AircraftCategory::Large, true, false},
        {"light aircraft switched off", nearUser, false, AircraftCategory::Light, false, false},
        {"light aircraft switched on", nearUser, false, AircraftCategory::Light, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_trafficRadiusNm = 40.0;
        g_autoRangeTenNm = c.autoRangeTen;
        LIGHT_AIRCRAFT.value = c.lightOn;
        g_userAircraftCopy.lat = c.user.lat;
        g_userAircraftCopy.lon = c.user.lon;
        LiveAircraft& a = make(point(kHere, 200.0, kNow, true, 5000.0), c.category, FlightPhase::Airborne);
        EXPECT_EQ(a.extendTrack(), c.extends);
        g_liveAircraft.clear();
    }
    g_autoRangeTenNm = false;
}

TEST_F(MotionPointsTest, DeadReckoningOnTheRunwayFollowsTheSpeedTables)
{
    struct Case {
        bool departing;
        double knots;
        double made;
        double verticalSpeed;
    };
    const Case cases[] = {
        {true, 30, 40, 0},     {true, 60, 80, 0},      {true, 100, 110, 0},  {true, 140, 150, 600},
        {true, 160, 170, 1200}, {true, 161, 180, 2400}, {false, 140, 100, 0}, {false, 100, 80, 0},
        {false, 80, 60, 0},    {false, 60, 30, 0},     {false, 59, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.departing ? "take-off run " : "roll-out ") << c.knots);
        LiveAircraft& a = make(point(kHere, c.knots, kNow), AircraftCategory::Large, FlightPhase::Taxi);
        a.departing = c.departing;
        a.rollOut = !c.departing;
        a.points.front().verticalSpeed = 77.0;
        ASSERT_TRUE(a.extendTrack());
        const TrackPoint& p = a.points[1];
        EXPECT_EQ(a.extrapolationCount, 10);
        EXPECT_DOUBLE_EQ(p.groundSpeed, c.made);
        EXPECT_DOUBLE_EQ(p.verticalSpeed, c.departing && c.verticalSpeed == 0 ? 77.0 : c.verticalSpeed);
        EXPECT_EQ(p.dueTick - kNow, 300) << "3 s apart";
        EXPECT_NEAR(metres(a.points[0], p), c.made * 3.0 / 3600.0 * 1852.0, 0.2);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, AParkedAircraftGetsOnePointAWeekLaterAndItsStandStaysOccupied)
{
    fake::setParkAirport("EDDF", kHere, 300.0);
    const std::int32_t stand = fake::addStand("A1", kHere.lat, kHere.lon);
    g_stands.front().occupied = true;
    LiveAircraft& a = make(point(kHere, 0.0, kNow), AircraftCategory::Large, FlightPhase::AtStand);
    a.standNumber = stand;
    a.arrivalPending = true;
    ASSERT_TRUE(a.extendTrack());
    EXPECT_EQ(a.extrapolationCount, 1);
    EXPECT_EQ(a.points[1].dueTick - kNow, 604800 * 100);
    EXPECT_TRUE(a.points[1].stationary);
    EXPECT_FALSE(a.arrivalPending) << "no report since the parked point";
    EXPECT_TRUE(g_stands.front().occupied) << "the aircraft still stands there";
    a.points.pop_front();
    EXPECT_FALSE(a.extendTrack()) << "after a week it goes";
}

TEST_F(MotionPointsTest, ReportsThatResumeAfterDeadReckoningInTheAir)
{
    for (const double behind : {0.0, 120.0}) {
        SCOPED_TRACE(behind);
        LiveAircraft& a = make(point(kHere, 250.0, kNow + 500, true, 6000.0), AircraftCategory::Large,
                               FlightPhase::Airborne);
        a.heading = 0.0;
        a.extrapolationCount = 5;
        const double north = behind == 0.0 ? 2000.0 : -2000.0;
        TrackPoint r = point(offset(kHere, north, 0.0), 250.0, kNow + 3000, true, 6000.0);
        a.addTrackPoint(r);
        if (behind > 0.0) {
            EXPECT_EQ(a.points.size(), 1u) << "a report behind the aircraft is dropped";
            EXPECT_EQ(a.extrapolationCount, 5);
        } else {
            EXPECT_EQ(a.points.size(), 2u);
            EXPECT_EQ(a.extrapolationCount, 0);
            EXPECT_EQ(a.points.front().dueTick, kNow + 1);
            EXPECT_EQ(a.earlyWindow, 3000);
            EXPECT_EQ(a.lateWindow, 3000);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionPointsTest, AfterDeadReckoningTheAircraftFliesOnFromWhereItIsAtItsSpeed)
{
    // The aircraft has just begun the leg to a dead-reckoned point; the report that resumes the
    // track lies a little beyond that point.
    struct Case {
        const char* what;
        bool airborne;
        double knots;
        int seconds;  // of the dead-reckoned leg
    };
    for (const Case c : {Case{"in the air", true, 250.0, 8}, Case{"on the take-off run", false, 120.0, 3}}) {
        SCOPED_TRACE(c.what);
        const double legMetres = c.knots * c.seconds / 3600.0 * 1852.0;
        LiveAircraft& a = make(point(offset(kHere, legMetres, 0.0), c.knots, kNow + 100 * c.seconds, c.airborne, 6000.0),
                               AircraftCategory::Large, c.airborne ? FlightPhase::Airborne : FlightPhase::Taxi);
        a.lat = kHere.lat;
        a.lon = kHere.lon;
        a.heading = 0.0;
        a.departing = !c.airborne;
        a.extrapolationCount = 5;
        TrackPoint r = point(offset(kHere, legMetres + 20.0, 0.0), c.knots, kNow + 3000, c.airborne, 6000.0);
        a.addTrackPoint(r);
        ASSERT_EQ(a.extrapolationCount, 0);
        const LatLon reported = r;
        pass(2);  // the dead-reckoned point falls due at once
        pass(a.points.front().dueTick - now());
        const double metresPerTick = c.knots / 360000.0 * 1852.0;
        double longest = 0.0;
        for (std::size_t i = 1; i < sent.size(); ++i) {
            longest = std::max(longest, metres(sent[i - 1], sent[i]));
        }
        EXPECT_LT(metres(sent.front(), kHere), 2.0 * metresPerTick) << "goes on from where it was";
        EXPECT_LT(metres(a.position(), reported), 0.5) << "reaches the report";
        EXPECT_LE(longest, 1.05 * metresPerTick) << "at its speed, " << metresPerTick << " m per tick";
        sent.clear();
        g_liveAircraft.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// User near the track

TEST_F(MotionPointsTest, UserNearTrackLooksAtTheTrackLineWithin4000Feet)
{
    struct Case {
        const char* what;
        double eastNm;  // user east of the aircraft, which flies north
        double northNm;
        double userAltitude;
        bool near;
    };
    const Case cases[] = {
        {"ahead on the line", 0.0, 3.0, 5000.0, true},
        {"0.6 NM beside the line", 0.6, 3.0, 5000.0, true},
        {"0.7 NM beside the line", 0.7, 3.0, 5000.0, false},
        {"beyond 6 NM", 0.0, 6.1, 5000.0, false},
        {"3000 ft above", 0.0, 3.0, 8000.0, false},
        {"2999 ft above", 0.0, 3.0, 7999.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, 250.0, kNow, true, 5000.0), AircraftCategory::Large,
                               FlightPhase::Airborne);
        a.targetHeading = 0.0;
        const LatLon user = offset(kHere, c.northNm * 1852.0, c.eastNm * 1852.0);
        g_userAircraftCopy.lat = user.lat;
        g_userAircraftCopy.lon = user.lon;
        g_userAircraftCopy.altitude = c.userAltitude;
        EXPECT_EQ(a.userNearTrack(), c.near);
        g_liveAircraft.clear();
    }
}

}  // namespace
}  // namespace vrx
