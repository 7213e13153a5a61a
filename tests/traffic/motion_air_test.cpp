// Airborne legs: bank and pitch targets with their rates, altitude rates, QNH-corrected descents,
// skipping ground points of a touch-and-go, and the lights and configurations by altitude.
#include "motion_fixture.h"

namespace vrx {
namespace {

using motiontest::kDeg;
using motiontest::kHere;
using motiontest::MotionTest;
using motiontest::offset;
using motiontest::point;

// Checks the rates, targets and configuration an aircraft gets when a leg in the air begins, by
// reading its fields and the client events it queued; no test here moves the aircraft along the
// leg. A test puts an aircraft on a first point, appends the points ahead, sets the fields its
// case depends on and calls the method under test directly. Rates are per tick, with 6000 ticks to
// the minute, so multiplying a rate by the ticks of the leg gives back the value it aims at. The
// cases of a table share one body, and the list of live aircraft is emptied after each, which also
// ends the life of the reference the case held.
constexpr double kElevation = 300.0;

class MotionAirTest : public MotionTest {
protected:
    // An airborne aircraft at the altitude flying toward a point `ticks` ahead; both points airborne
    // unless told otherwise.
    LiveAircraft& flying(double altitude, double heightAboveGround, double nextAltitude, std::int32_t ticks,
                         AircraftCategory category = AircraftCategory::Large)
    {
        // The first point is airborne, so make() leaves onGround false. It becomes points[0], the
        // start of the leg and due now, and the point pushed below becomes points[1], its end 3000
        // m to the north; the tests adjust both by index.
        LiveAircraft& a = make(point(kHere, 200.0, kNow, true, altitude), category, FlightPhase::Airborne);
        a.heightAboveGround = heightAboveGround;
        a.points.push_back(point(offset(kHere, 3000.0, 0.0), 200.0, kNow + ticks, true, nextAltitude));
        return a;
    }
};

// The bank target is the turn with its sign reversed, so a right turn gives a negative bank. It is
// capped per category: 60 degrees right becomes -30 for Large, 40 degrees left becomes 20 for
// Heavy, while 0.2 rad (about 11.5 degrees) passes uncapped in all three categories tried.
TEST_F(MotionAirTest, TheBankFollowsTheTurnWithinTheCategoryLimits)
{
    struct Case {
        const char* what;
        AircraftCategory category;
        double turnRadians;
        int ticks;
        double bankBefore;  // degrees
        double expectedTargetDegrees;
        bool rateLimited;
    };
    using C = AircraftCategory;
    const Case cases[] = {
        {"Large, 60 degrees right", C::Large, 60.0 * kDeg, 100, 0.0, -30.0, true},
        {"Large, 0.2 rad right, slowly", C::Large, 0.2, 1000000, 0.0, -0.2 * g_radToDeg, false},
        {"Heavy, 0.2 rad left, slowly", C::Heavy, -0.2, 1000000, 0.0, 0.2 * g_radToDeg, false},
        {"HighPerf, 0.2 rad", C::HighPerf, 0.2, 1000000, 0.0, -0.2 * g_radToDeg, false},
        {"level again from 10 degrees", C::Light, 0.0, 1000000, 10.0, 0.0, false},
        {"Heavy, 40 degrees left", C::Heavy, -40.0 * kDeg, 100, 0.0, 20.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = flying(6000, 5700, 6000, 1000, c.category);
        a.bank = c.bankBefore * kDeg;
        // The ticks go in as an argument, so the table can choose between a change slow enough to
        // be met exactly and one held by the rate table. 30 degrees of bank in 100 ticks would
        // need 0.3 degrees per tick, which is above the limit.
        a.setBankRate(c.turnRadians, c.ticks);
        const double limit = g_bankRateTable.at(c.category);
        if (c.rateLimited) {
            EXPECT_DOUBLE_EQ(std::abs(a.bankRate), limit);
            // A limited rate no longer reveals the target, so only its direction is compared: a
            // target below the present bank must give a negative rate.
            EXPECT_EQ(a.bankRate < 0.0, c.expectedTargetDegrees < c.bankBefore);
        } else {
            EXPECT_NEAR(a.bank + a.bankRate * c.ticks, c.expectedTargetDegrees * kDeg, 1e-12);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionAirTest, ThePitchTargetFollowsTheVerticalSpeedOfTheNextPoint)
{
    struct Case {
        double verticalSpeed;
        std::int32_t ticks;
        double targetDegrees;  // NaN: the rate limit applies
    };
    // NaN marks the case with no reachable target. It compares unequal even to itself, so the
    // branch below has to use std::isnan.
    const double limited = std::numeric_limits<double>::quiet_NaN();
    // Negative pitch is nose up. 2400 and 4000 ft/min share the target -11.8, and -3000 and -5000
    // share 2.5, so the target stops growing at both ends; level flight still holds the nose 3
    // degrees up. The last case asks for the full climb pitch within 25 ticks and runs into the
    // rate limit.
    for (const Case c : {Case{2400, 1000000, -11.8}, Case{4000, 1000000, -11.8}, Case{-3000, 1000000, 2.5},
                         Case{-5000, 1000000, 2.5}, Case{0, 1000000, -3.0}, Case{2400, 25, limited}}) {
        SCOPED_TRACE(c.verticalSpeed);
        LiveAircraft& a = flying(6000, 5700, 6000, c.ticks);
        a.points[1].verticalSpeed = c.verticalSpeed;
        a.beginAirLeg();
        // The shortest leg here has 25 ticks, so this lower bound leaves each case's own tick
        // count unchanged.
        const double n = std::max(25, c.ticks);
        if (std::isnan(c.targetDegrees)) {
            EXPECT_DOUBLE_EQ(a.pitchRate, -g_pitchRateTable.at(a.category));
        } else {
            EXPECT_NEAR(a.pitch + a.pitchRate * n, c.targetDegrees * kDeg, 1e-9);
        }
        EXPECT_DOUBLE_EQ(a.verticalSpeedFpm, c.verticalSpeed);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionAirTest, NearTheGroundAnAircraftWithoutApproachConfigurationKeepsClimbing)
{
    struct Case {
        double heightAboveGround;
        double nextAltitudeChange;
        AircraftCategory category;
        double expectedRate;
    };
    using C = AircraftCategory;
    // The leg lasts 1000 ticks, so 300 ft of change is 0.3 ft per tick. At 500 ft above the ground
    // a climb of at least 0.2 is kept, even where the next point is 100 ft lower; at 1500 ft the
    // same -100 ft gives a true descent of -0.1. 5000 ft would be 5 ft per tick and is cut to 0.6
    // for Large and 0.5 for Light.
    const Case cases[] = {
        {500, -100, C::Large, 0.2}, {500, 100, C::Large, 0.2}, {500, 300, C::Large, 0.3},
        {500, 5000, C::Large, 0.6}, {1500, -100, C::Large, -0.1}, {1500, 5000, C::Light, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.heightAboveGround << " ft, " << c.nextAltitudeChange);
        LiveAircraft& a = flying(3000, c.heightAboveGround, 3000 + c.nextAltitudeChange, 1000, c.category);
        a.beginAirLeg();
        EXPECT_NEAR(a.altitudeRate, c.expectedRate, 1e-12);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionAirTest, TheReportedTurnAndRollAreFollowedLowDownAndTheRollWithinTheLargestBank)
{
    struct Case {
        double heightAboveGround;
        bool approach;
        bool followsReport;
    };
    // The report counts at 900 ft but no longer at 1100 ft, unless the aircraft is on approach,
    // where it still counts at 1900 ft. The reported roll is used in all three cases.
    for (const Case c : {Case{900, false, true}, Case{1100, false, false}, Case{1900, true, true}}) {
        SCOPED_TRACE(c.heightAboveGround);
        LiveAircraft& a = flying(2000, c.heightAboveGround, 2000, 1000);
        a.approach = c.approach;
        a.heading = 0.0;
        TrackPoint& next = a.points[1];
        next.hasHeading = true;
        next.headingValid = true;
        next.heading = 20.0 * kDeg;
        next.hasRoll = true;
        next.roll = -60.0 * kDeg;
        // The third point lies 45 degrees to the right of the first leg's direction. It gives
        // turnAfterNextPoint() a turn clearly different from the reported 20 degrees, so the two
        // sources of the heading rate can't be confused.
        a.points.push_back(point(offset(kHere, 6000.0, 3000.0), 200.0, kNow + 2000, true, 2000));
        a.beginAirLeg();
        const double expectedTurn = c.followsReport ? 20.0 * kDeg : a.turnAfterNextPoint();
        EXPECT_NEAR(a.headingRate * 1000, expectedTurn, 1e-9);
        EXPECT_NEAR(a.bankRate * 1000, -30.0 * kDeg, 1e-12) << "60 degrees reported, 30 at most for Large";
        g_liveAircraft.clear();
    }
}

TEST_F(MotionAirTest, ApproachVerticalSpeedIsCorrectedByTheQnh)
{
    struct Case {
        int qnh;
        double first;
        double second;
        double heightAboveGround;
        double expected;
    };
    // The mean of the two vertical speeds is lowered by 6 ft/min for each hPa above 1013: -800 - 7
    // * 6 = -842 at 1020, and -800 + 13 * 6 = -722 at 1000. The -300 mean at 1013 and the -102
    // that 1030 would give both end at -601. At 100 ft above the ground -900 + 138 = -762 is held
    // to -600.
    for (const Case c : {Case{1020, -700, -900, 500, -842}, Case{1000, -700, -900, 500, -722},
                         Case{1013, -300, -300, 500, -601}, Case{1030, 0, 0, 500, -601},
                         Case{990, -900, -900, 100, -600}}) {
        SCOPED_TRACE(c.qnh);
        g_qnhHpa = c.qnh;
        LiveAircraft& a = flying(2000, c.heightAboveGround, 1800, 1000);
        a.points[0].verticalSpeed = c.first;
        a.points[1].verticalSpeed = c.second;
        EXPECT_NEAR(a.approachVerticalSpeed(), c.expected, 1e-9);
        g_liveAircraft.clear();
    }
    g_qnhHpa = 1013;
}

TEST_F(MotionAirTest, ALandingLegDescendsToTheParkAirportOrByTheQnh)
{
    struct Case {
        bool parkAirport;
        int qnh;
        double expectedRate;  // feet per tick
    };
    // 1000 ticks to go from 800 ft to the airport at 300 ft; otherwise -601 ft/min, or the QNH descent.
    for (const Case c : {Case{true, 1013, -0.5}, Case{false, 1013, -601.0 / 6000.0},
                         Case{true, 1020, (-700.0 - 42.0) / 6000.0}}) {
        SCOPED_TRACE(::testing::Message() << c.parkAirport << " " << c.qnh);
        if (c.parkAirport) {
            fake::setParkAirport("EDDF", kHere, kElevation, "FRA");
        } else {
            // The park airport outlives a case, so it has to be removed here or the previous
            // case's airport would still set the descent.
            fake::resetAirports();
        }
        g_qnhHpa = c.qnh;
        // The next point has altitude 0, as a ground report does. Descending to that would give
        // -0.8 ft per tick; the expected -0.5 shows that the airport's elevation is the target
        // instead.
        LiveAircraft& a = flying(800, 500, 0, 1000);
        a.approach = true;  // configured already: the leg itself lowers the gear
        a.points[0].verticalSpeed = -700;
        a.points[1].airborne = false;
        a.points[1].verticalSpeed = -700;
        a.beginAirLeg();
        EXPECT_NEAR(a.altitudeRate, c.expectedRate, 1e-12);
        EXPECT_EQ(dataOf(takeEvents(), EVENT_GEAR_SET), std::vector<std::uint32_t>{1});
        g_liveAircraft.clear();
    }
    g_qnhHpa = 1013;
}

TEST_F(MotionAirTest, ADescentNearTheParkAirportSetsTheApproachConfigurationOnce)
{
    for (const double distanceNm : {8.0, 12.0}) {
        SCOPED_TRACE(distanceNm);
        fake::setParkAirport("EDDF", offset(kHere, distanceNm * 1852.0, 0.0), kElevation, "FRA");
        LiveAircraft& a = flying(900, 600, 700, 1000);
        // The descent is read from the point the leg starts at. The stand number and the rotation
        // counter below are leftovers that the approach has to replace, with 0 and 1.
        a.points[0].verticalSpeed = -800;
        a.standNumber = 4;
        a.rotationCounter = -20;
        a.beginAirLeg();
        const auto events = takeEvents();
        // The two distances lie on either side of the 10 nautical miles within which a descent
        // counts as an approach to the park airport.
        if (distanceNm < 10.0) {
            EXPECT_TRUE(a.approach);
            EXPECT_EQ(a.throttleIndex, 1);
            EXPECT_EQ(a.flapsIndex, 3);
            EXPECT_EQ(dataOf(events, EVENT_GEAR_SET), std::vector<std::uint32_t>{1});
            EXPECT_EQ(a.standNumber, 0);
            EXPECT_EQ(a.rotationCounter, 1);
            EXPECT_EQ(a.earlyWindow, 3000);
            ASSERT_FALSE(g_twinCheckHexids.empty());
            // The second leg starts from the same points and still meets the conditions, so it is
            // the approach flag set by the first that has to keep the gear event from being queued
            // again.
            a.beginAirLeg();
            EXPECT_TRUE(dataOf(takeEvents(), EVENT_GEAR_SET).empty()) << "set once";
        } else {
            EXPECT_FALSE(a.approach);
            EXPECT_EQ(a.throttleIndex, 5);
            EXPECT_TRUE(dataOf(events, EVENT_GEAR_SET).empty());
        }
        EXPECT_EQ(dataOf(events, EVENT_CABIN_LIGHTS_SET).back(), 0u) << "cabin lights off low down";
        g_liveAircraft.clear();
        g_twinCheckHexids.clear();
    }
}

TEST_F(MotionAirTest, AClimbLowDownSetsTheClimbConfiguration)
{
    // The two rates lie on either side of 600 ft/min. The points are the same in both rounds, so
    // the vertical speed at the start of the leg alone decides whether the gear goes up and the
    // throttle to 4.
    for (const double climb : {1000.0, 500.0}) {
        SCOPED_TRACE(climb);
        LiveAircraft& a = flying(1200, 900, 1800, 1000);
        a.points[0].verticalSpeed = climb;
        a.landingStage = 0;
        a.beginAirLeg();
        const bool configured = climb > 600.0;
        EXPECT_EQ(a.climbConfigured, configured);
        EXPECT_EQ(a.throttleIndex, configured ? 4 : 5);
        EXPECT_EQ(dataOf(takeEvents(), EVENT_GEAR_SET),
                  configured ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
        g_liveAircraft.clear();
    }
}

TEST_F(MotionAirTest, EnRouteConfigurationByHeightAndVerticalSpeed)
{
    struct Case {
        double heightAboveGround;
        double verticalSpeed;
        std::int32_t throttleBefore;
        std::int32_t flapsBefore;
        std::int32_t throttleAfter;
        std::int32_t flapsAfter;
        bool gearUp;
    };
    // At 2500 ft the flaps are in and the gear goes up. At 2200 ft and below, level flight puts
    // the flaps out one step per call, so 1500 ft gives 1 from 0 but 2 from 1, while a climb of
    // 200 ft/min leaves them in. The throttle drops from 3 to 2 when sinking at 300 ft/min, and
    // from 4 to 3 at a climb of 500 but not of 300.
    const Case cases[] = {
        {2500, 0, 3, 1, 3, 0, true},     {2200, 0, 3, 0, 3, 1, false},  {2200, 200, 3, 0, 3, 0, false},
        {1500, 0, 3, 1, 3, 2, false},    {1500, 0, 3, 0, 3, 1, false},  {2500, -300, 3, 0, 2, 0, true},
        {2500, 500, 4, 0, 3, 0, true},   {2500, 300, 4, 0, 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.heightAboveGround << " ft, " << c.verticalSpeed << " fpm");
        LiveAircraft& a = flying(4000, c.heightAboveGround, 4000, 1000);
        a.points[0].verticalSpeed = c.verticalSpeed;
        a.throttleIndex = c.throttleBefore;
        a.flapsIndex = c.flapsBefore;
        // Both flags start out set so that the checks below can see them cleared. The early window
        // starts at 3000 and loses 100 in one call.
        a.departing = true;
        a.approach = true;
        a.earlyWindow = 3000;
        a.configureEnRoute();
        EXPECT_EQ(a.throttleIndex, c.throttleAfter);
        EXPECT_EQ(a.flapsIndex, c.flapsAfter);
        EXPECT_EQ(dataOf(takeEvents(), EVENT_GEAR_SET),
                  c.gearUp ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
        EXPECT_FALSE(a.departing);
        EXPECT_FALSE(a.approach);
        EXPECT_EQ(a.earlyWindow, 2900);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionAirTest, LightsChangeOnceWhenCrossing10000Feet)
{
    LiveAircraft& a = flying(12000, 11000, 12500, 1000);
    a.beginAirLeg();
    auto events = takeEvents();
    EXPECT_EQ(dataOf(events, EVENT_LANDING_LIGHTS_SET), std::vector<std::uint32_t>{0});
    EXPECT_EQ(dataOf(events, EVENT_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{1});
    EXPECT_EQ(dataOf(events, EVENT_GEAR_SET), std::vector<std::uint32_t>{0});
    EXPECT_EQ(a.throttleIndex, 3);
    EXPECT_EQ(a.flapsIndex, 0);
    a.beginAirLeg();
    EXPECT_TRUE(takeEvents().empty()) << "once above 10000 ft";
    // Changing the altitude of the leg's first point is enough to count as a crossing back below
    // 10000 ft; the aircraft's own altitude isn't touched by the test.
    a.points[0].altitude = 9000;
    a.beginAirLeg();
    events = takeEvents();
    EXPECT_EQ(dataOf(events, EVENT_LANDING_LIGHTS_SET), std::vector<std::uint32_t>{1});
    EXPECT_EQ(dataOf(events, EVENT_LOGO_LIGHTS_SET), std::vector<std::uint32_t>{1});
}

TEST_F(MotionAirTest, ATouchAndGoSkipsTheGroundPointsAndClimbsTowardTheFirstAirborneOne)
{
    LiveAircraft& a = make(point(kHere, 130.0, kNow, false), AircraftCategory::Large, FlightPhase::Airborne);
    // make() takes onGround from the first point, which is a ground point here, so the test has to
    // put the aircraft back in the air, 30 ft above the runway.
    a.onGround = false;
    a.altitude = kElevation + 30.0;
    a.heightAboveGround = 30.0;
    a.points.push_back(point(offset(kHere, 300.0, 0.0), 130.0, kNow + 500));
    a.points.push_back(point(offset(kHere, 600.0, 0.0), 135.0, kNow + 1000));
    TrackPoint up = point(offset(kHere, 900.0, 100.0), 140.0, kNow + 1500, true, kElevation + 300.0);
    up.verticalSpeed = 1500.0;
    a.points.push_back(up);
    a.points.push_back(point(offset(kHere, 1500.0, 200.0), 150.0, kNow + 2500, true, kElevation + 900.0));
    a.beginNextLeg();
    // Five points were queued. The start and both ground points are dropped, which leaves the two
    // airborne ones, with the nearer in front.
    ASSERT_EQ(a.points.size(), 2u) << "the ground points are gone";
    const TrackPoint& next = a.points.front();
    EXPECT_DOUBLE_EQ(next.altitude, kElevation + 300.0);
    // The tick count is read from the point itself, so the checks hold even if the leg was timed
    // anew.
    const int n = next.dueTick - kNow;
    EXPECT_NEAR(a.lat + a.latStep * n, next.lat, 1e-12) << "flies toward it";
    EXPECT_NEAR(a.lon + a.lonStep * n, next.lon, 1e-12);
    // The climb is 270 ft, from 330 to 600. Over 1500 ticks that would be 0.18 ft per tick; a leg
    // short enough to need more is held at the category's climb rate.
    EXPECT_NEAR(a.altitudeRate, std::min(270.0 / n, a.maxClimbRate), 1e-12);
}

}  // namespace
}  // namespace vrx
