// Take-off: the controls of ground legs, the rotation gate, the staged climb-out per tick and the
// hand-over to Airborne.
#include <fstream>

#include "motion_fixture.h"

namespace vrx {
namespace {

using motiontest::kDeg;
using motiontest::kHere;
using motiontest::MotionTest;
using motiontest::offset;
using motiontest::point;

// The tests set up a departing aircraft, call a step of the motion code such as beginNextLeg,
// startRotation or takeOffStep directly, and then read the aircraft's fields and the events it
// sent.
class MotionTakeOffTest : public MotionTest {
protected:
    // A departing aircraft on the runway whose front point has the speed, followed by points at the
    // given speeds, climbs (feet per minute) and airborne flags.
    LiveAircraft& onRunway(double frontKnots, const std::vector<double>& knots, const std::vector<double>& climbs,
                           bool airborne, AircraftCategory category = AircraftCategory::Large)
    {
        LiveAircraft& a = make(point(kHere, frontKnots, kNow), category);
        a.departing = true;
        a.altitude = 308.0;
        // Later points lie 500 ticks apart, starting 500 ticks after kNow, and their altitudes
        // rise from 400 in steps of 100. The aircraft itself stands at 308, so the first later
        // point lies 92 above it.
        for (std::size_t i = 0; i < knots.size(); ++i) {
            TrackPoint p = point(offset(kHere, 90.0 * (i + 1), 0.0), knots[i], kNow + 500 * static_cast<int>(i + 1),
                                 airborne, 300.0 + 100.0 * (i + 1));
            // climbs is indexed by the position in knots, so it needs at least as many entries as
            // knots.
            p.verticalSpeed = climbs[i];
            a.points.push_back(p);
        }
        return a;
    }
};

TEST_F(MotionTakeOffTest, TheRotationGateWaitsForTheReportsToShowTheLiftOff)
{
    struct Case {
        const char* what;
        double front;
        std::vector<double> knots;
        std::vector<double> climbs;
        bool airborne;
        bool rotates;
        bool fullClimbRate;  // altitudeRate = maxClimbRate, else from the next point
    };
    // Neighbouring rows differ in one condition. The third row turns the second into a refusal
    // just by lowering one later speed from 160 to 139, and the fifth shows that reported climbs
    // open the gate even while the points still say on the ground.
    const Case cases[] = {
        {"fast but still on the ground", 130, {150, 160}, {0, 0}, false, false, false},
        {"airborne at take-off speed", 130, {150, 160}, {0, 0}, true, true, true},
        {"airborne but one point below 140 kt", 130, {150, 139}, {0, 0}, true, false, false},
        {"all later points climb, airborne", 130, {150, 160}, {1000, 1200}, true, true, false},
        {"all later points climb, on the ground", 130, {150, 160}, {1000, 1200}, false, true, true},
        {"front below 43 kt", 42, {150, 160}, {0, 0}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = onRunway(c.front, c.knots, c.climbs, c.airborne);
        a.beginNextLeg();
        EXPECT_EQ(a.phase == FlightPhase::TakeOff, c.rotates);
        if (c.rotates) {
            // The counter starts at the full number of rotation ticks and is counted down by
            // takeOffStep. The pitch rate spreads the way from the static pitch to the rotation
            // pitch evenly over those ticks.
            EXPECT_EQ(a.rotationCounter, a.rotationTicks);
            EXPECT_NEAR(a.pitchRate, (a.rotationPitch - a.staticPitch) / a.rotationTicks, 1e-12);
            // The front is now the point ahead, not the one at kNow, so n is the length of the leg
            // in ticks and not zero.
            const double n = a.points.front().dueTick - kNow;
            // For an aircraft still at 308 and a next point at 400 due in 500 ticks this gives 92
            // / 500 = 0.184 per tick. The floor of 0.1 keeps the rate positive when the next point
            // is no higher than the aircraft.
            const double expected = c.fullClimbRate ? a.maxClimbRate
                                                    : std::max(a.points.front().altitude - a.altitude, 0.1) / n;
            EXPECT_DOUBLE_EQ(a.altitudeRate, expected);
            EXPECT_FALSE(a.hasCurve());
        }
        // The next case builds its own aircraft, so the list is emptied here and the reference
        // must not be used afterwards.
        g_liveAircraft.clear();
    }
}

TEST_F(MotionTakeOffTest, OnARollWithoutReportedSpeedThePositionsSpeedDecidesTheRotation)
{
    // The feed gives no ground speed on the roll (0): the speeds the positions show stand in.
    struct Case {
        const char* what;
        double frontImplied;
        double laterImplied;
        bool rotates;
    };
    // A speed of -1 stands for unknown and must not open the gate. The points are flagged airborne
    // in all three rows, so only the implied speeds decide.
    const Case cases[] = {
        {"positions show the roll and the lift-off", 130, 150, true},
        {"positions show the later points below 140 kt", 130, 120, false},
        {"speeds from the positions unknown", -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = onRunway(0.0, {0.0, 0.0}, {0, 0}, true);
        a.points[0].impliedSpeed = c.frontImplied;
        a.points[1].impliedSpeed = c.laterImplied;
        a.points[2].impliedSpeed = c.laterImplied;
        a.beginNextLeg();
        EXPECT_EQ(a.phase == FlightPhase::TakeOff, c.rotates);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionTakeOffTest, TheThrottleOfTheTakeOffRunFollowsTheGroundSpeeds)
{
    struct Case {
        double front;
        double next;
        AircraftCategory category;
        std::int32_t throttle;
    };
    const AircraftCategory L = AircraftCategory::Large;
    // The rows fit steps at 15, 20 and 25 kt for the front speed and at 20, 25 and 30 kt for the
    // next one, the higher result counting. For 19 / 25 the front alone would give 1, but the next
    // point gives 2. The helicopter gets 4 at 5 kt.
    const Case cases[] = {
        {25, 0, L, 4}, {0, 30, L, 4}, {20, 24, L, 2}, {19, 25, L, 2}, {15, 19, L, 1},
        {14, 20, L, 1}, {14, 19, L, 0}, {5, 5, AircraftCategory::Rotorcraft, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.front << " / " << c.next);
        LiveAircraft& a = onRunway(c.front, {c.next}, {0}, false, c.category);
        a.beginNextLeg();
        EXPECT_EQ(a.throttleIndex, c.throttle);
        EXPECT_DOUBLE_EQ(a.speed, c.next);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionTakeOffTest, TheClimbOutRisesInStagesAndRaisesTheGearAtMinus300)
{
    LiveAircraft& a = onRunway(150, {160, 170}, {0, 0}, true);
    a.beginNextLeg();
    ASSERT_EQ(a.phase, FlightPhase::TakeOff);
    // Events sent at the start of the leg are dropped, so that the loop sees only those of the
    // climb-out.
    takeEvents();
    // With a rate of 1.0 the rise of a tick is directly the fraction of the climb rate that its
    // stage allows.
    a.altitudeRate = 1.0;
    a.heightAboveGround = 500.0;  // below the hand-over height for now
    std::vector<double> rises;
    int gearTick = -1;
    // The 320 ticks after the counter reaches 0 take it down to -320, far enough to see the full
    // rate set in at -300.
    for (int tick = 1; tick <= a.rotationTicks + 320; ++tick) {
        const double before = a.altitude;
        a.takeOffStep();
        rises.push_back(a.altitude - before);
        // Taking the events after every step ties the gear event to the exact tick that sent it.
        if (!dataOf(takeEvents(), EVENT_GEAR_SET).empty()) {
            EXPECT_EQ(gearTick, -1) << "the gear goes up once";
            gearTick = tick;
        }
    }
    // After tick t the counter is r - t, and the rise of tick t is rises[t - 1]. So rises[r + 99]
    // belongs to tick r + 100 and counter -100.
    const int r = a.rotationTicks;  // counter 0 after r ticks
    EXPECT_FALSE(a.onGround);
    for (int tick = 1; tick < r; ++tick) {
        ASSERT_EQ(rises[tick - 1], 0.0) << "rotating, tick " << tick;
    }
    constexpr double eps = 1e-9;
    EXPECT_EQ(rises[r - 1], 0.0) << "counter 0";
    EXPECT_NEAR(rises[r], 0.1, eps);
    EXPECT_NEAR(rises[r + 98], 0.1, eps) << "counter -99";
    EXPECT_NEAR(rises[r + 99], 0.2, eps) << "counter -100";
    EXPECT_NEAR(rises[r + 198], 0.2, eps) << "counter -199";
    EXPECT_NEAR(rises[r + 199], 0.5, eps) << "counter -200";
    EXPECT_NEAR(rises[r + 298], 0.5, eps) << "counter -299";
    EXPECT_NEAR(rises[r + 299], 1.0, eps) << "counter -300";
    EXPECT_NEAR(rises[r + 319], 1.0, eps);
    EXPECT_EQ(gearTick, r + 300);
    EXPECT_EQ(a.phase, FlightPhase::TakeOff) << "still below 800 ft above ground";
    // Nose-up pitch is negative, so less or equal means that the climb pitch has been reached.
    EXPECT_LE(a.pitch, a.climbPitch);

    // Height alone was holding the hand-over back: one more step at exactly 800 ft completes it
    // and puts the counter back to 1, the value a new record starts with.
    a.heightAboveGround = 800.0;
    a.takeOffStep();
    EXPECT_EQ(a.phase, FlightPhase::Airborne);
    EXPECT_EQ(a.rotationCounter, 1);
    EXPECT_EQ(a.throttleIndex, 3);
}

TEST_F(MotionTakeOffTest, TheTakeOffRunConfiguresTheAircraftOnce)
{
    for (const auto category : {AircraftCategory::Large, AircraftCategory::Rotorcraft}) {
        SCOPED_TRACE(static_cast<int>(category));
        LiveAircraft& a = make(point(kHere, 40.0, kNow), category);
        // Flags left over from a landing are set first, so that the run has something to clear.
        a.approach = true;
        a.landed = true;
        a.startTakeOffRun();
        EXPECT_TRUE(a.departing);
        EXPECT_FALSE(a.approach);
        EXPECT_FALSE(a.landed);
        EXPECT_EQ(a.earlyWindow, 3000);
        EXPECT_EQ(a.lateWindow, 5000);
        const auto events = takeEvents();
        const bool rotorcraft = category == AircraftCategory::Rotorcraft;
        EXPECT_EQ(dataOf(events, EVENT_SPOILERS_SET), rotorcraft ? std::vector<std::uint32_t>{}
                                                                  : std::vector<std::uint32_t>{0});
        EXPECT_EQ(dataOf(events, EVENT_LANDING_LIGHTS_SET), std::vector<std::uint32_t>{1});
        EXPECT_EQ(dataOf(events, EVENT_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{0});
        // A new record starts with flaps index 4, so the 4 of the helicopter means that the run
        // left it alone.
        EXPECT_EQ(a.flapsIndex, rotorcraft ? 4 : 1) << "no flaps for helicopters";
        ASSERT_EQ(fake::airports().softOptionCalls.size(), 1u);
        EXPECT_TRUE(fake::airports().softOptionCalls.front().onGround);
        // The fake keeps its calls from one case to the next. Without this the second category
        // would find two of them.
        fake::airports().softOptionCalls.clear();
        g_liveAircraft.clear();
    }
}

TEST_F(MotionTakeOffTest, ARotationDuringTheRollOutIsATouchAndGo)
{
    LiveAircraft& a = onRunway(120, {150, 160}, {0, 0}, true);
    a.rollOut = true;
    a.approach = true;
    a.landed = true;
    // The rotation is started directly, without passing the gate in beginNextLeg.
    a.startRotation();
    EXPECT_FALSE(a.rollOut);
    EXPECT_FALSE(a.landed);
    EXPECT_EQ(a.throttleIndex, 4);
    EXPECT_EQ(a.flapsIndex, 1);
    const auto spoilers = dataOf(takeEvents(), EVENT_SPOILERS_SET);
    ASSERT_FALSE(spoilers.empty());
    EXPECT_EQ(spoilers.back(), 16383u);
}

TEST_F(MotionTakeOffTest, TheTookOffLineNamesTheDestinationOnlyForDeparturesFromTheParkAirport)
{
    fake::setParkAirport("EDDF", kHere, 364.0, "FRA");
    LOG.value = true;
    gf_openLog();
    struct Case {
        const char* origin;
        const char* destination;
        const char* expected;
    };
    // Only the first origin equals the code FRA given to the park airport. A different or an empty
    // origin leaves the destination out.
    const Case cases[] = {{"FRA", "JFK", "DLH123   took-off to JFK "},
                          {"MUC", "JFK", "DLH123   took-off "},
                          {"", "JFK", "DLH123   took-off "}};
    for (const Case& c : cases) {
        LiveAircraft& a = onRunway(150, {160}, {0}, true);
        a.origin = c.origin;
        a.destination = c.destination;
        a.startRotation();
        g_liveAircraft.clear();
    }
    // The log is closed before it is read, so that the lines written are in the file.
    gf_closeLog();
    std::ifstream in("Log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find("took-off") != std::string::npos) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The ten blanks fill the column in which other log lines name the stand.
        const std::string prefix = std::string(10, ' ') + cases[i].expected;
        EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
        // The exact length shows that nothing but eight characters of clock follows the text. A
        // '\r' that getline leaves at the end is allowed for.
        EXPECT_EQ(lines[i].size(), prefix.size() + 8 + (lines[i].back() == '\r' ? 1 : 0)) << "then the clock";
    }
}

}  // namespace
}  // namespace vrx
