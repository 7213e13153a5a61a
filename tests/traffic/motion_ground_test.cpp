// Ground movement: the ground turn, corners, stand limits and leaving the stand, pull out and push
// back, arrival at the stand, towed aircraft and cargo stands.
#include "motion_fixture.h"

namespace vrx {
namespace {

using motiontest::kDeg;
using motiontest::kHere;
using motiontest::metres;
using motiontest::MotionTest;
using motiontest::offset;
using motiontest::point;

// Runs aircraft over the ground, from single calls such as one step of a turn to whole movements
// driven tick by tick until a phase is reached. Parked aircraft come from a helper that creates
// the stand and the aircraft together, with matching position, heading and stand number. Longer
// tests begin a leg with one pass, read the due tick or phase it produced, then run on and judge
// the collected positions and headings. Stands, aircraft and those collected lists outlive a case,
// so each loop empties what it filled; otherwise the first stand in the list would belong to an
// earlier case. Headings are in radians, while tables, curve turns and tracks are in degrees. The
// constant is a half span of 18 m in nautical miles.
constexpr double kHalfSpan18m = 18.0 / 1852.0;

class MotionGroundTest : public MotionTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it resets the airports and would wipe out the park airport
        // set below.
        MotionTest::SetUp();
        fake::setParkAirport("EDDF", kHere, 300.0, "FRA");
    }

    // A parked aircraft on a stand at kHere whose heading is standHeadingDegrees.
    LiveAircraft& parked(double standHeadingDegrees = 0.0, FlightPhase previous = FlightPhase::Unplaced,
                         AircraftCategory category = AircraftCategory::Large)
    {
        // The stand and the aircraft must agree on number, position and heading, because the
        // aircraft keeps its own copy of them. The number is also kept in the fixture for tests
        // that compare it later.
        standNumber = fake::addStand("B7", kHere.lat, kHere.lon, standHeadingDegrees * kDeg);
        // Marked as taken, as it would be after an arrival, so that a departure can be seen to
        // free it.
        g_stands.back().occupied = true;
        TrackPoint p = point(kHere, 0.0, kNow - 10);
        p.stationary = true;
        LiveAircraft& a = make(p, category, FlightPhase::AtStand, kHalfSpan18m);
        a.previousPhase = previous;
        a.standNumber = standNumber;
        a.standLat = kHere.lat;
        a.standLon = kHere.lon;
        a.standHeading = standHeadingDegrees * kDeg;
        a.heading = a.standHeading;
        return a;
    }
    std::int32_t standNumber = 0;
};

// ---------------------------------------------------------------------------------------------
// The ground turn

TEST_F(MotionGroundTest, TheGroundTurnTakesTheShorterWayAndStopsOnTheTarget)
{
    struct Case {
        double heading;
        double target;
        double turnRate;  // degrees per tick
        double expected;
    };
    // 200 to 10 is 190 degrees down but 170 up, so the heading increases. A difference of 0.4 is
    // within the dead band and nothing moves, while 0.51, from 359.99 to 0.5, does turn and wraps
    // past north to 0.06. With 2 degrees per tick and 1 degree to go, the turn stops on the
    // target.
    const Case cases[] = {
        {10.0, 350.0, 0.07, 9.93},   {350.0, 10.0, 0.07, 350.07}, {200.0, 10.0, 0.07, 200.07},
        {90.0, 45.0, 0.07, 89.93},   {90.0, 90.4, 0.07, 90.0},    {90.0, 91.0, 2.0, 91.0},
        {359.99, 0.5, 0.07, 0.06},
    };
    // One aircraft serves all the cases, since each sets both the heading and the turn rate before
    // the single step.
    LiveAircraft& a = make(point(kHere, 5.0, kNow + 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.heading << " -> " << c.target);
        a.heading = c.heading * kDeg;
        a.turnRate = c.turnRate * kDeg;
        a.groundTurn(c.target * kDeg);
        EXPECT_NEAR(a.heading * g_radToDeg, c.expected, 1e-9);
    }
}

// ---------------------------------------------------------------------------------------------
// Corners

TEST_F(MotionGroundTest, ACornerIsFlownOnACurveOrSplitWhenTheLegIsLongAndSlow)
{
    struct Case {
        const char* what;
        double firstLegMetres;
        double turnDegrees;
        double frontKnots;
        std::int32_t legTicks;
        bool curve;
        std::size_t pointsAfter;  // queued after the leg began (front removed)
    };
    // Three points are queued and the front one is always removed. A curve also absorbs the corner
    // and leaves only its exit, a plain corner leaves two points, and a split leg gains one and
    // leaves three. The four cases after the split each change one thing about it or use a corner
    // too sharp for a curve: less time, more speed, a gentler turn, a near reversal.
    const Case cases[] = {
        {"short corner", 40.0, 90.0, 10.0, 800, true, 1},
        {"long slow leg before a sharp corner", 120.0, 90.0, 10.0, 800, false, 3},
        {"long leg due soon: curve", 120.0, 90.0, 10.0, 500, true, 1},
        {"long but fast leg: curve", 120.0, 90.0, 44.0, 800, true, 1},
        {"gentle corner on a long leg: curve", 120.0, 30.0, 10.0, 800, true, 1},
        {"almost a reversal: no curve", 40.0, 170.0, 10.0, 800, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, c.frontKnots, kNow));
        a.heading = 0.0;
        const LatLon corner = offset(kHere, c.firstLegMetres, 0.0);
        // Bearings count clockwise from north, so the cosine gives the metres north and the sine
        // the metres east.
        const double away = c.turnDegrees * kDeg;
        const LatLon after = offset(corner, 40.0 * std::cos(away), 40.0 * std::sin(away));
        a.points.push_back(point(corner, 10.0, kNow + c.legTicks));
        a.points.push_back(point(after, 10.0, kNow + c.legTicks + 600));
        a.beginNextLeg();
        EXPECT_EQ(a.hasCurve(), c.curve);
        EXPECT_EQ(a.points.size(), c.pointsAfter);
        if (c.curve) {
            // The curve's turn is kept in degrees, unlike the heading. The curve itself carries
            // the turn, so none may stay pending beside it.
            EXPECT_NEAR(a.curveTurn, c.turnDegrees, 0.01);
            EXPECT_FALSE(a.turnPending);
            EXPECT_GT(a.curveStep, 0.0);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionGroundTest, OnACurveTheAircraftEndsAtTheExitPointFacingAlongIt)
{
    LiveAircraft& a = make(point(kHere, 10.0, kNow));
    a.heading = 0.0;
    const LatLon corner = offset(kHere, 40.0, 0.0);
    const LatLon exit = offset(corner, 0.0, 40.0);
    a.points.push_back(point(corner, 10.0, kNow + 800));
    a.points.push_back(point(exit, 10.0, kNow + 1400));
    // A further point beyond the exit, in the same direction, so that the exit isn't the end of
    // the track.
    a.points.push_back(point(offset(exit, 0.0, 200.0), 10.0, kNow + 5000));
    pass(1);
    ASSERT_TRUE(a.hasCurve());
    // The due tick is read only after the first pass, because starting the curve may move it away
    // from the one queued. pass() then stops with the clock on that tick, the last step having
    // been made one tick before.
    const std::int32_t due = a.points.front().dueTick;
    pass(due - now());
    EXPECT_LT(metres(a.position(), exit), 0.5);
    EXPECT_NEAR(a.heading * g_radToDeg, 90.0, 1.0);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_LT(metres(sent[i - 1], sent[i]), 0.5) << "tick " << i;
    }
}

TEST_F(MotionGroundTest, ACurveThroughANoisyCornerKeepsToTheLegsSpeed)
{
    // The corner report lies 35 m off to the side of a 100 m leg: the curve through it is longer
    // than the leg, and its due tick, due soon, would have the aircraft race along it.
    LiveAircraft& a = make(point(kHere, 10.0, kNow));
    a.heading = 0.0;
    const LatLon corner = offset(kHere, 50.0, 35.0);
    const LatLon exit = offset(kHere, 100.0, 0.0);
    a.points.push_back(point(corner, 10.0, kNow + 500));
    a.points.push_back(point(exit, 10.0, kNow + 1200));
    a.points.push_back(point(offset(exit, 0.0, -200.0), 10.0, kNow + 5000));
    pass(1);
    // The curve must exist before its length means anything. At 10 kt, 100 m alone takes about
    // 1940 ticks, but the exit was queued only 1200 ticks ahead, so keeping to the speed means
    // moving the due tick back.
    ASSERT_TRUE(a.hasCurve());
    const double curveMetres = gf_curveLengthNm(a.curve) * g_metresPerNm;
    EXPECT_GT(curveMetres, 100.0);
    const std::int32_t due = a.points.front().dueTick;
    pass(due - now());
    // 10 kt is 0.0514 m a tick: no step along the curve is longer, with a little room for rounding.
    double longest = 0.0;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        longest = std::max(longest, metres(sent[i - 1], sent[i]));
    }
    EXPECT_LE(longest, 10.0 / 3600.0 * 1852.0 / 100.0 * 1.3);
}

TEST_F(MotionGroundTest, ACornerTooSharpToFlyAsACurveAtTaxiSpeedIsAStraightCorner)
{
    // The aircraft heads north; the corner is measured between the legs, not against its heading.
    struct Case {
        const char* what;
        double headingDegrees;
        LatLon corner;
        LatLon exit;
        bool curve;
    };
    // The second case turns by about 165 degrees between its legs and the third by about 117 on a
    // leg of only 20 m. In the last, the way out bears about 170 degrees: just 80 away from the
    // aircraft's heading of 90, but 170 away from the first leg, which is what rules out the
    // curve.
    const Case cases[] = {
        {"a right angle of 40 m legs", 0.0, offset(kHere, 40.0, 0.0), offset(kHere, 40.0, 40.0), true},
        {"a corner 150 m off a 40 m leg doubles back", 0.0, offset(kHere, 20.0, 150.0), offset(kHere, 40.0, 0.0),
         false},
        {"noise makes a 20 m leg double back", 0.0, offset(kHere, 20.0, 0.0), offset(kHere, 5.0, 30.0), false},
        {"heading east, the legs double back", 90.0, offset(kHere, 40.0, 0.0), offset(kHere, 0.0, 7.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, 10.0, kNow));
        a.heading = c.headingDegrees * kDeg;
        a.points.push_back(point(c.corner, 10.0, kNow + 400));
        a.points.push_back(point(c.exit, 10.0, kNow + 800));
        a.points.push_back(point(offset(c.exit, 0.0, 200.0), 10.0, kNow + 5000));
        a.beginNextLeg();
        EXPECT_EQ(a.hasCurve(), c.curve);
        // Four points were queued. Beginning the leg drops the front one, and a curve takes the
        // corner as well.
        EXPECT_EQ(a.points.size(), c.curve ? 2U : 3U) << "a straight corner keeps its corner point";
        g_liveAircraft.clear();
    }
}

TEST_F(MotionGroundTest, ACurveIsNeverDueLaterThanTheLateWindowAfterItsReport)
{
    // A right angle of 40 m legs needs about 19 s for its sharpest bend at the largest turn rate; its
    // exit is due in 3 s and the late window is 10 s.
    LiveAircraft& a = make(point(kHere, 10.0, kNow));
    a.heading = 0.0;
    const LatLon corner = offset(kHere, 40.0, 0.0);
    TrackPoint exit = point(offset(corner, 0.0, 40.0), 10.0, kNow + 300);
    // The late window is counted from the reported due tick, not from whatever the due tick has
    // been moved to, so the test has to set it.
    exit.reportedDue = kNow + 300;
    a.points.push_back(point(corner, 10.0, kNow + 200));
    a.points.push_back(exit);
    a.points.push_back(point(offset(corner, 0.0, 240.0), 10.0, kNow + 5000));
    a.beginNextLeg();
    ASSERT_TRUE(a.hasCurve());
    // The roughly 1900 ticks the bend asks for are cut to the reported 300 plus the window of
    // 1000.
    EXPECT_EQ(a.points.front().dueTick, kNow + 300 + 1000);
    // Reached at that tick: the heading trails the curve's end by what the turn rate could not make.
    pass(a.points.front().dueTick - now());
    // Only the position is checked, since the heading can't be complete in the shortened time.
    EXPECT_LT(metres(a.position(), exit), 1.0);
}

TEST_F(MotionGroundTest, TheTurnRateOfAGroundLegFitsTheTurnToTheLegLength)
{
    // A Large aircraft (0.07 degrees per tick at most) at 10 kt; the ratio is the turn rate the leg
    // gets over the largest one. A leg never raises it above the largest: the raise of a sharp turn
    // (up to turn / 30) is cut there.
    struct Case {
        const char* what;
        double turnDegrees;  // heading offset of a pending turn, or the turn of a curve
        bool onCurve;
        double legMetres;
        double ratio;
        std::int32_t windows;
    };
    const Case cases[] = {
        {"right angle on a 100 m leg", 90.0, false, 100.0, 1.0, 2000},
        {"right angle on a curve", 90.0, true, 100.0, 1.0, 2000},
        {"sharp turn on a long leg", 60.0, false, 400.0, 1.0, 1000},
        {"sharp turn on a short leg", 60.0, false, 20.0, 0.7923, 1000},
        {"gentle turn on a long leg: by the leg length", 30.0, false, 400.0, 0.4219, 1000},
        {"gentle turn on a 50 m leg: by the turn", 30.0, false, 50.0, 0.7593, 1000},
        {"gentle turn, leg hardly long enough", 30.0, false, 14.0, 0.9044, 1000},
        {"no turn", 0.0, false, 100.0, 1.0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = make(point(kHere, 10.0, kNow));
        a.points.push_back(point(offset(kHere, c.legMetres, 0.0), 10.0, kNow + 100000));
        // Starting far above the maximum shows that each leg sets the rate afresh, even the one
        // without a turn, which has to come back to exactly the largest rate.
        a.turnRate = 5.0 * a.maxTurnRate;  // left from an earlier leg
        // The turn state is set by hand because timeGroundLeg() is called without beginNextLeg().
        // A turn is either pending, with its heading offset, or part of a curve with a control
        // point, and never both.
        a.turnPending = !c.onCurve && c.turnDegrees > 3.0;
        a.headingOffset = c.onCurve ? 0.0 : c.turnDegrees;
        if (c.onCurve) {
            a.curve.controlNorth = c.legMetres / 2.0;
            a.curve.controlEast = 0.0;
            a.curveTurn = c.turnDegrees;
        }
        a.timeGroundLeg();
        EXPECT_NEAR(a.turnRate / a.maxTurnRate, c.ratio, 2e-3);
        // Both right angles widen the windows to 2000 ticks; turns of 60 degrees and less stay at
        // 1000.
        EXPECT_EQ(a.earlyWindow, c.windows);
        EXPECT_EQ(a.lateWindow, c.windows);
        g_liveAircraft.clear();
    }
}
// ---------------------------------------------------------------------------------------------
// Reports near the stand

TEST_F(MotionGroundTest, StandLimitsDecideWhetherAReportIsNearTheStand)
{
    struct Case {
        const char* what;
        FlightPhase phase;
        FlightPhase previous;
        double metresAway;
        bool accepted;
        bool removed;
        FlightPhase phaseAfter;
        bool leaving;
    };
    using P = FlightPhase;
    // How far away still counts as near depends on how the aircraft came to the stand. 150 m means
    // departure for one placed there, but not for one that taxied in, which needs more, such as
    // 180 m. At 250 m the aircraft is removed instead. One still taxiing in goes back to Taxi at
    // 100 m but not at 80 m.
    const Case cases[] = {
        {"placed at the stand, 150 m: leaves", P::AtStand, P::Unplaced, 150.0, true, false, P::AtStand, true},
        {"taxied in, 150 m: still near", P::AtStand, P::ToStand, 150.0, false, false, P::AtStand, false},
        {"taxied in, 180 m: leaves", P::AtStand, P::ToStand, 180.0, true, false, P::AtStand, true},
        {"250 m: lost", P::AtStand, P::ToStand, 250.0, false, true, P::AtStand, false},
        {"taxiing in, 100 m: taxi on", P::ToStand, P::Taxi, 100.0, true, false, P::Taxi, false},
        {"taxiing in, 80 m: near", P::ToStand, P::Taxi, 80.0, false, false, P::ToStand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = parked(0.0, c.previous);
        a.phase = c.phase;
        TrackPoint r = point(offset(kHere, c.metresAway, 0.0), 5.0, kNow + 3000);
        // The report comes in as stationary, so that acceptance can be seen to clear the flag: a
        // point that starts a movement must not count as standing still.
        r.stationary = true;
        EXPECT_EQ(a.checkStandPoint(r), c.accepted);
        EXPECT_EQ(a.state == AircraftState::Removing, c.removed);
        EXPECT_EQ(a.phase, c.phaseAfter);
        EXPECT_EQ(a.leavingStand, c.leaving);
        EXPECT_TRUE(a.arrivalPending);
        if (c.accepted) {
            EXPECT_FALSE(r.stationary);
        }
        if (c.leaving) {
            EXPECT_FALSE(g_stands.front().occupied) << "the stand is given up";
        }
        g_liveAircraft.clear();
        // Each case adds a stand of its own, and g_stands.front() has to be the one from the
        // current case.
        g_stands.clear();
    }
}

TEST_F(MotionGroundTest, StepsAwayFromTheStandStartTheDeparture)
{
    struct Case {
        std::vector<double> metresAway;
        int leavesAt;  // index of the report that starts it, -1 never
    };
    // Distances are measured from the first report: 10 to 22 is 12 m in three steps, above the 9 m
    // needed, and 10 to 30 is 20 m, above the 18 m that suffice sooner. In the last row the return
    // to 10 leaves only two steps and 8 m after it, so nothing starts.
    const Case cases[] = {
        {{10, 14, 18, 22}, 3},      // three steps, 12 m in all: at least half the 18 m half span
        {{10, 14, 30}, 2},          // 20 m in all: more than the half span
        {{10, 12, 11, 12.5, 9}, -1},  // within 3 m, or back toward the stand
        {{10, 14, 10, 14, 18}, -1},  // a step back resets the count
    };
    for (const Case& c : cases) {
        LiveAircraft& a = parked(0.0, FlightPhase::ToStand);
        int leftAt = -1;
        for (std::size_t i = 0; i < c.metresAway.size(); ++i) {
            TrackPoint r = point(offset(kHere, c.metresAway[i], 0.0), 3.0, kNow + 3000 + static_cast<int>(i));
            // The call has to stay on the left of the condition. Each report then reaches the
            // aircraft and updates its count of steps, even after the departure was noted.
            if (a.checkStandPoint(r) && leftAt < 0) {
                leftAt = static_cast<int>(i);
            }
        }
        EXPECT_EQ(leftAt, c.leavesAt) << c.metresAway.size() << " reports";
        g_liveAircraft.clear();
        g_stands.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving the stand

TEST_F(MotionGroundTest, TheNewestReportOffTheStandHeadingChoosesPullOutOrPushBack)
{
    struct Case {
        double bearingOffDegrees;
        FlightPhase phase;
        std::size_t points;  // queued when the first leg has begun
    };
    // Up to 80 degrees off the stand heading, on either side, the aircraft can pull out forwards;
    // at 100 it has to be pushed. The limit lies between the two.
    for (const Case c : {Case{80.0, FlightPhase::Taxi, 1}, Case{100.0, FlightPhase::PushBack, 3},
                         Case{180.0, FlightPhase::PushBack, 3}, Case{-80.0, FlightPhase::Taxi, 1}}) {
        SCOPED_TRACE(c.bearingOffDegrees);
        LiveAircraft& a = parked(90.0);
        const double bearing = (90.0 + c.bearingOffDegrees) * kDeg;
        a.points.push_back(point(offset(kHere, 60.0 * std::cos(bearing), 60.0 * std::sin(bearing)), 5.0, kNow + 3000));
        a.leavingStand = true;
        a.beginNextLeg();
        EXPECT_EQ(a.phase, c.phase);
        EXPECT_EQ(a.points.size(), c.points);
        // The pull out is complete as a decision once the phase is Taxi, so the flag must be gone
        // by then. A push back may still carry it.
        EXPECT_FALSE(a.leavingStand && c.phase == FlightPhase::Taxi);
        const auto events = takeEvents();
        EXPECT_EQ(dataOf(events, EVENT_TAXI_LIGHTS_SET), std::vector<std::uint32_t>{1});
        if (c.phase == FlightPhase::Taxi) {
            // Twice the half span, to the east because the stand faces 90 degrees. The aircraft
            // first rolls straight out to this point, not toward the report 60 m away.
            const LatLon ahead = offset(kHere, 0.0, 2.0 * 18.0);
            EXPECT_LT(metres(a.points.back(), ahead), 0.1) << "one wingspan ahead of the stand";
            EXPECT_EQ(dataOf(events, EVENT_ENGINE_AUTO_START).size(), 1u);
        } else {
            EXPECT_TRUE(dataOf(events, EVENT_ENGINE_AUTO_START).empty()) << "engines start after the push";
            EXPECT_LT(a.speed, 0.0) << "moving tail first";
        }
        g_liveAircraft.clear();
        g_stands.clear();
    }
}

TEST_F(MotionGroundTest, APushBackGoesStraightOrCurvesToTheReportedSide)
{
    struct Case {
        const char* what;
        bool report;
        double reportHeadingDegrees;  // of the side report
        bool straightOnly;
        int side;  // 0 straight back, +1 toward increasing heading, -1 the other way
    };
    const Case cases[] = {
        {"no side report: straight", false, 0.0, false, 0},
        {"report turned right", true, 120.0, false, +1},
        {"report turned left", true, 60.0, false, -1},
        {"STRAIGHT_PBS_ONLY", true, 120.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        STRAIGHT_PBS_ONLY.value = c.straightOnly;
        LiveAircraft& a = parked(90.0);  // facing east: the push goes west
        const double radius = g_stands.front().radius;
        a.points.push_back(point(offset(kHere, 0.0, -40.0), 3.0, kNow + 3000));
        a.leavingStand = true;
        // A pending turn left over from the arrival would rotate the aircraft during the push; the
        // heading check for the straight cases would catch that.
        a.turnPending = true;  // left over from the turn onto the stand
        // The push has to be under way before the side report arrives, since the report is meant
        // to bend a push that began straight.
        pass(1);
        ASSERT_EQ(a.phase, FlightPhase::PushBack);
        if (c.report) {
            // The side comes from the reported heading against the stand's 90 degrees: 120 is a
            // turn to the right and 60 one to the left. The position, 20 m straight behind the
            // stand, favours neither.
            TrackPoint r = point(offset(kHere, 0.0, -20.0), 3.0, now() + 3000);
            r.hasHeading = true;
            r.heading = c.reportHeadingDegrees * kDeg;
            a.addTrackPoint(r);
        }
        // The push ends 2.5 stand radii behind the stand. For a side push the end is shifted by
        // half a span across that line: side +1 gives 360 degrees, north, because the tail swings
        // north while the nose turns from east toward south. The factor 6076.11549 turns nautical
        // miles into the feet the function takes.
        const LatLon p1 = gf_destinationPoint(kHere, 270.0 * kDeg, 2.5 * radius * 6076.11549);
        const LatLon expected = c.side == 0 ? p1
                                            : gf_destinationPoint(p1, (270.0 + 90.0 * c.side) * kDeg,
                                                                  kHalfSpan18m * 6076.11549);
        ASSERT_TRUE(runUntilPhase(FlightPhase::AfterPushBack, 20000));
        EXPECT_LT(metres(a.position(), expected), 1.0);
        if (c.side == 0) {
            for (const double h : headings) {
                EXPECT_NEAR(h * g_radToDeg, 90.0, 1e-9) << "a straight push keeps the stand heading";
            }
        }
        // The queue hasn't been emptied since the push began, so exactly one start event covers
        // the whole movement.
        const auto events = takeEvents();
        EXPECT_EQ(dataOf(events, EVENT_ENGINE_AUTO_START).size(), 1u) << "engines started after the push";
        g_liveAircraft.clear();
        g_stands.clear();
        // The fixture keeps appending to both lists. Without this the last case, a straight push,
        // would be checked against headings from the curved pushes before it.
        sent.clear();
        headings.clear();
    }
    STRAIGHT_PBS_ONLY.value = false;
}

TEST_F(MotionGroundTest, AfterThePushBackAReportFarEnoughAwayStartsTheTaxi)
{
    struct Case {
        std::vector<double> metresAway;
        int taxiAt;
    };
    // 2.75 x 18 m = 49.5 m and farther than the previous report, or more than 108 m.
    const Case cases[] = {{{30, 40, 60}, 2}, {{60, 55, 52}, -1}, {{60, 55, 110}, 2}, {{40, 50}, 1}};
    for (const Case& c : cases) {
        LiveAircraft& a = make(point(kHere, 0.0, kNow), AircraftCategory::Large, FlightPhase::AfterPushBack,
                               kHalfSpan18m);
        a.points.front().stationary = true;
        // This stands for the previous distance and is larger than each report, so the first
        // report can't count as moving away, not even one at 60 m.
        a.afterPushBackDistance = 900.0;
        int taxiAt = -1;
        for (std::size_t i = 0; i < c.metresAway.size() && taxiAt < 0; ++i) {
            TrackPoint r = point(offset(kHere, c.metresAway[i], 0.0), 5.0, kNow + 3000 + static_cast<int>(i));
            a.addTrackPoint(r);
            if (a.phase == FlightPhase::Taxi) {
                taxiAt = static_cast<int>(i);
            } else {
                EXPECT_TRUE(a.holding);
            }
        }
        EXPECT_EQ(taxiAt, c.taxiAt) << c.metresAway.size() << " reports";
        if (taxiAt >= 0) {
            EXPECT_FALSE(a.holding);
            // The point it waited on and the report that started the taxi; the reports it held
            // through were not queued.
            EXPECT_EQ(a.points.size(), 2u);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionGroundTest, ALandedAircraftThatMovesSoonAfterParkingIsTowed)
{
    struct Case {
        AircraftCategory category;
        std::int64_t parkedTicks;
        bool towed;
    };
    // The limits are strict: Large is towed up to 149999 ticks, just under 25 minutes, and Buzjets
    // up to 89999, just under 15. For Heavy the limit lies between 50 and 70 minutes. Light isn't
    // towed even after one second.
    const Case cases[] = {
        {AircraftCategory::Heavy, 50 * 6000, true},   {AircraftCategory::Heavy, 70 * 6000, false},
        {AircraftCategory::Large, 149999, true},      {AircraftCategory::Large, 150000, false},
        {AircraftCategory::Buzjets, 89999, true},     {AircraftCategory::Buzjets, 90000, false},
        {AircraftCategory::Light, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.category) << " " << c.parkedTicks);
        LiveAircraft& a = parked(0.0, FlightPhase::ToStand, c.category);
        a.landed = true;
        a.extrapolationCount = 1;
        // A parked point is due one week, 604800 s at 100 ticks each, after the arrival, so the
        // time parked follows from its due tick. For 149999 ticks that is 100000 + 60480000 -
        // 149999 = 60430001.
        a.points.front().dueTick = static_cast<std::int32_t>(kNow + 604800LL * 100 - c.parkedTicks);
        a.leaveStand();
        EXPECT_EQ(a.towed, c.towed);
        EXPECT_FALSE(a.landed);
        // Without moving this tick the aircraft would wait out the rest of the week before
        // starting its next leg.
        EXPECT_EQ(a.points.front().dueTick, kNow + 1) << "the parked point is left at once";
        EXPECT_EQ(a.extrapolationCount, 0);
        EXPECT_EQ(a.lateWindow, 3000);
        g_liveAircraft.clear();
        g_stands.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Arrival

TEST_F(MotionGroundTest, ArrivalWithinTwoMetresParksOnTheStandWithItsHeading)
{
    for (const double away : {1.5, 2.5}) {
        SCOPED_TRACE(away);
        standNumber = fake::addStand("C3", kHere.lat, kHere.lon, 200.0 * kDeg);
        TrackPoint p = point(offset(kHere, away, 0.0), 0.0, kNow);
        p.stationary = true;
        LiveAircraft& a = make(p, AircraftCategory::Large, FlightPhase::ToStand);
        a.previousPhase = FlightPhase::Taxi;
        a.standNumber = standNumber;
        a.standLat = kHere.lat;
        a.standLon = kHere.lon;
        a.standHeading = 200.0 * kDeg;
        // The remaining 0.3 degrees are too little for groundTurn() to act on, so the exact 200
        // expected below can only come from parking itself.
        a.heading = 199.7 * kDeg;  // within the dead band of the turn
        if (away < 2.0) {
            pass(1);
            EXPECT_EQ(a.phase, FlightPhase::AtStand);
            EXPECT_DOUBLE_EQ(a.lat, kHere.lat);
            EXPECT_DOUBLE_EQ(a.lon, kHere.lon);
            EXPECT_DOUBLE_EQ(a.heading, 200.0 * kDeg);
            EXPECT_TRUE(g_stands.front().occupied);
            EXPECT_EQ(a.points.back().dueTick - kNow, 604800 * 100) << "the parked point";
            EXPECT_NE(a.parkedSince, 0);
            ASSERT_FALSE(g_twinCheckHexids.empty());
            EXPECT_EQ(g_twinCheckHexids.back(), a.hexid);
            const auto events = takeEvents();
            EXPECT_EQ(dataOf(events, EVENT_ENGINE_AUTO_SHUTDOWN).size(), 1u);
        } else {
            // Called directly, so that the refusal is seen on its own: 2.5 m is too far, the phase
            // goes back to Taxi, and neither the stand nor the heading is touched.
            a.arriveAtStand();
            EXPECT_EQ(a.phase, FlightPhase::Taxi);
            EXPECT_FALSE(g_stands.front().occupied);
            EXPECT_DOUBLE_EQ(a.heading, 199.7 * kDeg);
        }
        g_liveAircraft.clear();
        g_stands.clear();
        g_twinCheckHexids.clear();
    }
}

TEST_F(MotionGroundTest, CargoAircraftMarkTheStandAndLearnOnlyOnCargoStands)
{
    struct Case {
        bool cargo;
        bool cargoStand;
        bool marks;
        bool learns;
    };
    // A cargo aircraft on an ordinary stand turns it into a cargo stand and teaches nothing else.
    // When aircraft and stand match, both cargo or both not, the stand is left as it is and the
    // visit is learned.
    for (const Case c : {Case{true, false, true, false}, Case{true, true, false, true},
                         Case{false, false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.cargo << c.cargoStand);
        // The recorded calls and the update counter are global and add up, so both start from zero
        // for each case.
        fake::airports().realOptionCalls.clear();
        g_learnedUpdates = 0;
        standNumber = fake::addStand("D1", kHere.lat, kHere.lon, 0.0, {}, c.cargoStand);
        TrackPoint p = point(kHere, 0.0, kNow);
        p.stationary = true;
        LiveAircraft& a = make(p, AircraftCategory::Large, FlightPhase::ToStand);
        a.cargo = c.cargo;
        a.cargoStand = c.cargoStand;
        a.standNumber = standNumber;
        a.standLat = kHere.lat;
        a.standLon = kHere.lon;
        a.arriveAtStand();
        EXPECT_EQ(g_stands.front().cargoChanged, c.marks);
        // True for a stand that already took cargo and for one just marked, hence the or.
        EXPECT_EQ(g_stands.front().cargo, c.cargo || c.cargoStand);
        EXPECT_EQ(g_learnedUpdates, c.marks ? 1 : 0);
        EXPECT_EQ(!fake::airports().realOptionCalls.empty(), c.learns);
        if (c.learns) {
            const auto& call = fake::airports().realOptionCalls.front();
            EXPECT_EQ(call.standNumber, standNumber);
            EXPECT_FALSE(call.trackSlot);
            EXPECT_FALSE(call.forget);
        }
        g_liveAircraft.clear();
        g_stands.clear();
    }
}

TEST_F(MotionGroundTest, StandPointsAreDueAfterTheQueueAndNeverInThePast)
{
    // The front point is 5000 ticks overdue. Adding the travel time to its due tick would put the
    // stand points in the past, so the time has to count from now.
    LiveAircraft& a = make(point(offset(kHere, 0.0, 30.0), 4.0, kNow - 5000));  // long overdue front
    a.heading = 270.0 * kDeg;
    a.addStandPoints(kHere, 270.0 * kDeg);
    ASSERT_EQ(a.points.size(), 3u);
    const TrackPoint& in = a.points[1];
    const TrackPoint& stop = a.points[2];
    const std::int32_t travel = gf_ticksToCover(gf_distanceNm(a.points[0], kHere), a.standTaxiSpeed);
    EXPECT_EQ(in.dueTick, kNow + travel);
    // The stop repeats the stand 50 ticks after the entry, as a stationary point, which gives the
    // queue a distinct end.
    EXPECT_EQ(stop.dueTick, in.dueTick + 50);
    EXPECT_TRUE(stop.stationary);
    // The target heading is in radians and the track of the point in degrees, both for the same
    // direction.
    EXPECT_DOUBLE_EQ(a.targetHeading, 270.0 * kDeg);
    EXPECT_DOUBLE_EQ(in.track, 270.0);
}

TEST_F(MotionGroundTest, TheLegIntoTheStandLeavesTimeToTurnOntoTheStandHeading)
{
    // The track ends 5 m before a stand that faces 90 degrees away from the taxi direction.
    standNumber = fake::addStand("E5", kHere.lat, kHere.lon, 0.0);
    const LatLon stop = offset(kHere, 0.0, -5.0);
    LiveAircraft& a = make(point(stop, 3.0, kNow));
    a.heading = 90.0 * kDeg;
    // The stop is due in 300 ticks, but 90 degrees at the 0.07 degrees per tick of a Large
    // aircraft take about 1290. The leg onto the stand has to last longer than the reports
    // suggest.
    TrackPoint standing = point(stop, 0.0, kNow + 300);
    standing.stationary = true;
    a.points.push_back(standing);
    pass(1);
    ASSERT_EQ(a.phase, FlightPhase::ToStand);
    ASSERT_EQ(a.standNumber, standNumber);
    ASSERT_TRUE(runUntilPhase(FlightPhase::AtStand, 5000));
    EXPECT_DOUBLE_EQ(a.heading, 0.0);
    EXPECT_DOUBLE_EQ(a.lat, kHere.lat);
    EXPECT_DOUBLE_EQ(a.lon, kHere.lon);
    double largest = 0.0;
    for (std::size_t i = 1; i < headings.size(); ++i) {
        // The difference is wrapped so that a step across north counts as a small one and not as
        // almost a full circle.
        largest = std::max(largest, std::abs(gf_wrapPi(headings[i] - headings[i - 1])));
    }
    // The limit is far above one tick of turning because parking sets the exact heading, and what
    // is left by then may be as much as the dead band.
    EXPECT_LE(largest, 0.5 * kDeg + 1e-9) << "no jump onto the stand heading";
}

TEST_F(MotionGroundTest, ACornerJustBeforeTheStopDoesNotKeepTheAircraftFromTheStand)
{
    // North, a corner to the east, and the stop 5 m short of a stand that faces east.
    const LatLon corner = offset(kHere, 20.0, 0.0);
    const LatLon stop = offset(corner, 0.0, 15.0);
    const LatLon stand = offset(stop, 0.0, 5.0);
    standNumber = fake::addStand("F2", stand.lat, stand.lon, 90.0 * kDeg);
    LiveAircraft& a = make(point(kHere, 6.0, kNow));
    a.heading = 0.0;
    a.points.push_back(point(corner, 4.0, kNow + 500));
    a.points.push_back(point(stop, 3.0, kNow + 900));
    TrackPoint standing = point(stop, 0.0, kNow + 1400);
    standing.stationary = true;
    a.points.push_back(standing);
    // After a single tick the aircraft must already have found the stand, although the stop is
    // three points ahead and the corner not yet reached.
    pass(1);
    ASSERT_EQ(a.phase, FlightPhase::ToStand);
    EXPECT_FALSE(a.hasCurve()) << "the stand points replace the corner";
    ASSERT_TRUE(runUntilPhase(FlightPhase::AtStand, 10000));
    EXPECT_DOUBLE_EQ(a.lat, stand.lat);
    EXPECT_DOUBLE_EQ(a.lon, stand.lon);
    EXPECT_DOUBLE_EQ(a.heading, 90.0 * kDeg);
    // Parking sets the exact position, so the checks above would also pass after a jump. The last
    // position sent shows that the aircraft came within 2 m under its own movement.
    EXPECT_LT(metres(sent.back(), stand), 2.0) << "it drove onto the stand";
}

}  // namespace
}  // namespace vrx
