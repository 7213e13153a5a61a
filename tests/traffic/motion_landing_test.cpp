// Landing: the final approach stages and the flare, the touchdown with spoilers and reverse thrust,
// settling, the roll-out and vacating the runway, the report filter of approach and roll-out, and an
// abandoned landing.
#include <fstream>
#include <iterator>
#include <memory>

#include "motion_fixture.h"
#include "platform/sim_emulator.h"

namespace vrx {
namespace {

using motiontest::kDeg;
using motiontest::kHere;
using motiontest::metres;
using motiontest::MotionTest;
using motiontest::offset;
using motiontest::point;

// Must equal the groundElevation of 300 in the emulator scenario below. Altitudes in these tests
// are built as this value plus a height, so changing only one of the two would put the emulated
// ground and the park airport at different levels.
constexpr double kElevation = 300.0;

// Builds on the motion fixture by adding a park airport with a known elevation, an aircraft
// prepared for approach, and an emulated simulator for the tests that need to see what reaches an
// AI object.
class MotionLandingTest : public MotionTest {
protected:
    // The base fixture is set up first and the landing values go on top. The fast range flag
    // starts cleared because the stage test expects stage 1 to raise it.
    void SetUp() override
    {
        MotionTest::SetUp();
        fake::setParkAirport("EDDF", kHere, kElevation, "FRA");
        g_fastRangeRequest = false;
    }
    // Teardown runs in reverse: the global handle is dropped before the emulator behind it is
    // reset, and the base fixture goes last. Tests that never opened a simulator pass through here
    // too.
    void TearDown() override
    {
        g_simConnect = ScHandle{};
        resetSimEmulator();
        MotionTest::TearDown();
    }

    // An aircraft on approach at the height above the ground (and above the park airport's
    // elevation, unless given).
    LiveAircraft& approaching(double heightAboveGround, double heightAboveElevation = -1.0,
                              AircraftCategory category = AircraftCategory::Large)
    {
        // A negative second height means "same as above ground", so a test can separate the two
        // heights only with a value of zero or more.
        const double aboveElevation = heightAboveElevation < 0.0 ? heightAboveGround : heightAboveElevation;
        LiveAircraft& a = make(point(kHere, 140.0, kNow + 500, true, kElevation + aboveElevation), category,
                               FlightPhase::Airborne);
        // Set by hand after make() so that a test can enter the landing at a chosen height without
        // flying the earlier part of the approach.
        a.approach = true;
        a.heightAboveGround = heightAboveGround;
        a.altitude = kElevation + aboveElevation;
        // Negative pitch is nose up here. Starting at -1 degree leaves 3 degrees of flare before
        // the limit of -4.
        a.pitch = -1.0 * kDeg;
        return a;
    }

    // The emulated simulator with one AI object for the aircraft; returns its object id.
    std::uint32_t simulatorObject()
    {
        // The installed title has to match the one passed to SimConnect_AICreateNonATCAircraft
        // below. The fixture keeps the shared pointer so that tests can read objects and the call
        // journal afterwards.
        sim = std::make_shared<SimEmulator>(
            SimScenario::parse(R"({"groundElevation": 300, "installedTitles": ["Airbus A320 Lufthansa"]})"));
        SimEmulator::install(sim);
        ScHandle h;
        EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
        g_simConnect = h;
        // SimConnect lays out a data definition in the order its variables are added, so spoilers
        // come first and the two throttle levers follow. The code that writes the controls block
        // has to use the same order.
        for (const char* name : {"SPOILERS HANDLE POSITION", "GENERAL ENG THROTTLE LEVER POSITION:1",
                                 "GENERAL ENG THROTTLE LEVER POSITION:2"}) {
            EXPECT_EQ(SimConnect_AddToDataDefinition(h, DEFINITION_AI_CONTROLS, name, "percent"), ScResult::Ok);
        }
        const ScInitPosition at{kHere.lat, kHere.lon, kElevation + 20.0, 0, 0, 0, 0, 140};
        EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", "DLH123", at, 104), ScResult::Ok);
        // The create call returns only a result code, so the id is found through the ATC id. A
        // missing object gives 0, which callers can test for.
        const auto object = sim->objectByAtcId("DLH123");
        return object ? object->objectId : 0;
    }
    std::shared_ptr<SimEmulator> sim;
};

// ---------------------------------------------------------------------------------------------
// Approach stages

TEST_F(MotionLandingTest, TheFinalApproachStagesBeginAtTheirHeightsAboveTheTouchdownHeight)
{
    // Each row sets the stage already reached and the two heights, so it checks one step alone.
    // The pairs 39/38 and 29/28 show that a stage begins exactly at its height. The row with 60 ft
    // above ground shows that 38 ft above the airport is enough.
    struct Case {
        const char* what;
        int stageBefore;
        double aboveGround;
        double aboveElevation;
        int stageAfter;
    };
    const Case cases[] = {
        {"39 ft: not yet", 0, 39.0, 39.0, 0},
        {"38 ft: stage 1", 0, 38.0, 38.0, 1},
        {"38 ft above the airport, higher above ground", 0, 60.0, 38.0, 1},
        {"29 ft", 1, 29.0, 29.0, 1},
        {"28 ft: stage 2", 1, 28.0, 28.0, 2},
        {"18 ft: stage 3", 2, 18.0, 18.0, 3},
        {"11 ft: stage 4", 3, 11.0, 11.0, 4},
        {"stage 4 stays", 4, 1.0, 1.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = approaching(c.aboveGround, c.aboveElevation);
        a.landingStage = c.stageBefore;
        a.approachStages();
        EXPECT_EQ(a.landingStage, c.stageAfter);
        const auto events = takeEvents();
        // Idle is sent once, on the step from 2 to 3. The row that stays in stage 4 must send
        // nothing, or the event would repeat on every tick.
        EXPECT_EQ(dataOf(events, EVENT_THROTTLE_SET),
                  c.stageAfter == 3 && c.stageBefore == 2 ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{})
            << "idle at stage 3";
        if (c.stageAfter != c.stageBefore) {
            // Both tables are indexed by the new stage and describe the same descent: rate times
            // 6000 gives the vertical speed, for example -0.05 * 6000 = -300. Stage 1 is the
            // exception, with -601 where the product is -600.
            const double rates[] = {0.0, -0.1, -0.075, -0.05, -0.025};
            const double speeds[] = {0.0, -601, -450, -300, -150};
            EXPECT_DOUBLE_EQ(a.altitudeRate, rates[c.stageAfter]);
            EXPECT_DOUBLE_EQ(a.points.front().verticalSpeed, speeds[c.stageAfter]);
        }
        if (c.stageAfter == 1 && c.stageBefore == 0) {
            EXPECT_TRUE(g_fastRangeRequest);
            // The flare spreads the remaining pitch change evenly over flareTicks. From -1 degree
            // to -4 degrees that is -3 degrees divided by flareTicks for each tick.
            EXPECT_NEAR(a.pitchRate, (-4.0 * kDeg - a.pitch) / a.flareTicks, 1e-12);
        }
        // Clearing the list ends the use of the reference a. The flag is cleared as well, so a
        // later row cannot pass on the value an earlier row left behind.
        g_liveAircraft.clear();
        g_fastRangeRequest = false;
    }
}

TEST_F(MotionLandingTest, NoStageWithoutTheApproachConfigurationOrOnTheGround)
{
    // Case 0 lacks the approach flag, case 1 is on the ground, and case 2 is too high above the
    // ground. Each breaks one condition, while 20 ft would otherwise be low enough for a stage.
    for (const int which : {0, 1, 2}) {
        LiveAircraft& a = approaching(20.0);
        a.approach = which != 0;
        a.onGround = which == 1;
        if (which == 2) {
            // At 20 ft above the airport's elevation the aircraft would qualify, but 401 ft above
            // the ground must still hold the stages back, as over terrain far below the airport.
            a.heightAboveGround = 401.0;
            a.altitude = kElevation + 20.0;
        }
        a.approachStages();
        EXPECT_EQ(a.landingStage, 0) << which;
        g_liveAircraft.clear();
    }
}

TEST_F(MotionLandingTest, TheFlareStopsAtFourDegreesNoseUp)
{
    LiveAircraft& a = approaching(20.0);
    a.landingStage = 2;
    a.pitch = -3.0 * kDeg;
    a.pitchRate = -0.01 * kDeg;
    a.altitudeRate = -0.075;
    const double start = a.altitude;
    // From -3 degrees at -0.01 degree per tick the limit is reached after about 100 ticks. The
    // other 900 check that pitch stays there.
    for (int i = 0; i < 1000; ++i) {
        a.integrateAttitude();
        ASSERT_GE(a.pitch, -4.0 * kDeg - 1e-12);
    }
    // An exact match is expected because pitch is set to the limit at the end, not left at a sum
    // that carries rounding errors.
    EXPECT_DOUBLE_EQ(a.pitch, -4.0 * kDeg);
    // The descent does not stop with the flare: 1000 ticks at -0.075 lower the aircraft by 75.
    EXPECT_NEAR(a.altitude, start - 75.0, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Touchdown

TEST_F(MotionLandingTest, TouchdownDeploysSpoilersAndSetsTheControlsBlockByCategoryAndLivery)
{
    // The spoiler event and the controls block are decided separately. Light gets the event
    // without the block, the helicopter the block without the event, and the user's own object
    // neither.
    struct Case {
        const char* what;
        AircraftCategory category;
        bool fsltl;
        bool spoilerEvent;
        bool block;
        double levers;
        bool userObject;  // the object id is the user's
    };
    const Case cases[] = {
        {"Large", AircraftCategory::Large, false, true, true, 100.0, false},
        {"reverse-thrust livery", AircraftCategory::Large, true, true, true, -100.0, false},
        {"Light: no block", AircraftCategory::Light, false, true, false, 0.0, false},
        {"helicopter: no spoilers", AircraftCategory::Rotorcraft, false, false, true, 100.0, false},
        {"nothing for the user's object", AircraftCategory::Large, false, false, false, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new emulator for each row starts the object with spoilers and throttles at zero, so
        // values seen after touchdown come from this row.
        const std::uint32_t id = simulatorObject();
        ASSERT_NE(id, 0u);
        g_userObjectId = c.userObject ? id : 1;
        LiveAircraft& a = approaching(8.0, -1.0, c.category);
        a.objectId = id;
        a.fsltlTitle = c.fsltl;
        a.landingStage = 4;
        a.bank = 2.0 * kDeg;
        a.touchdown();
        EXPECT_TRUE(a.onGround);
        EXPECT_TRUE(a.settling);
        EXPECT_TRUE(a.rollOut);
        EXPECT_TRUE(a.landed);
        EXPECT_FALSE(a.approach);
        EXPECT_EQ(a.rotationCounter, 1);
        EXPECT_DOUBLE_EQ(a.altitudeRate, 0.0);
        // Wings are levelled over the settling time: a bank of 2 degrees needs -2 degrees divided
        // by onGroundSlots per tick.
        EXPECT_NEAR(a.bankRate, -2.0 * kDeg / a.onGroundSlots, 1e-15);
        EXPECT_EQ(dataOf(takeEvents(), EVENT_SPOILERS_SET),
                  c.spoilerEvent ? std::vector<std::uint32_t>{16383} : std::vector<std::uint32_t>{});
        const auto object = sim->object(id);
        ASSERT_TRUE(object);
        // Where no block is expected the object keeps its initial zeros, which is how the test
        // sees that nothing was written.
        EXPECT_DOUBLE_EQ(object->spoilers, c.block ? 100.0 : 0.0);
        EXPECT_DOUBLE_EQ(object->throttle[0], c.levers);
        EXPECT_DOUBLE_EQ(object->throttle[1], c.levers);
        g_userObjectId = 1;
        g_liveAircraft.clear();
        g_simConnect = ScHandle{};
        resetSimEmulator();
    }
}

TEST_F(MotionLandingTest, ATouchdownReportIsIgnoredWhileTakingOffOrBeingRemovedAndPlainWithoutApproach)
{
    // One aircraft goes through all three calls, so each refused touchdown must leave it airborne
    // for the next one to mean anything.
    LiveAircraft& a = approaching(8.0);
    a.phase = FlightPhase::TakeOff;
    a.touchdown();
    EXPECT_FALSE(a.onGround);
    a.phase = FlightPhase::Airborne;
    a.state = AircraftState::Removing;
    a.touchdown();
    EXPECT_FALSE(a.onGround);
    a.state = AircraftState::InSim;
    a.approach = false;
    a.landingStage = 0;
    a.touchdown();
    EXPECT_TRUE(a.onGround);
    EXPECT_FALSE(a.settling) << "no flare, no roll-out";
    EXPECT_FALSE(a.rollOut);
    // Covers all three calls: neither the refused touchdowns nor the plain one may send an event.
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(MotionLandingTest, SettlingEndsAtTheStaticPitchFromEitherSide)
{
    // Positive pitch is nose down, so the rows reach the static pitch from both sides. With pitch
    // already there, settling must still remove the bank, and with wings level too it must still
    // come to an end.
    struct Case {
        const char* what;
        double touchdownPitchDegrees;
        double bankDegrees;
    };
    const Case cases[] = {
        {"flared, nose up", -4.0, 3.0},
        {"already at the static pitch", 0.7, 3.0},
        {"already at the static pitch, wings level", 0.7, 0.0},
        {"nose down of the static pitch", 2.0, -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = approaching(8.0);
        a.landingStage = 4;
        a.pitch = c.touchdownPitchDegrees * kDeg;
        a.bank = c.bankDegrees * kDeg;
        a.touchdown();
        int ticks = 0;
        // The limit of ten settling times only keeps a settling that never ends from hanging the
        // test.
        while (a.settling && ticks < 10 * a.onGroundSlots) {
            a.integrateAttitude();
            ++ticks;
        }
        EXPECT_FALSE(a.settling);
        // One tick more than the settling time is allowed, since the summed steps may fall just
        // short of the target through rounding.
        EXPECT_LE(ticks, a.onGroundSlots + 1) << "within the settling time";
        EXPECT_DOUBLE_EQ(a.pitch, a.staticPitch);
        EXPECT_DOUBLE_EQ(a.bank, 0.0);
        EXPECT_EQ(a.landingStage, 0);
        g_liveAircraft.clear();
    }
}

TEST_F(MotionLandingTest, WithoutSettlingTimeTheAircraftSettlesInOneTickAndTheLogSaysSo)
{
    // The settling rates divide by the number of slots. Zero would give an infinite rate and a
    // negative count would turn the motion away from its target, so both have to be handled in
    // touchdown().
    struct Case {
        std::int32_t slots;
        const char* logged;
    };
    const Case cases[] = {{0, "DLH123 ! onGround slots 0.0"}, {-5, "DLH123 ! onGround slots -5.0"}};
    // Logging is switched on and the file opened before the first touchdown, because the message
    // is expected from inside that call.
    LOG.value = true;
    gf_openLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        LiveAircraft& a = approaching(8.0);
        a.landingStage = 4;
        a.onGroundSlots = c.slots;
        a.pitch = -4.0 * kDeg;
        a.bank = 3.0 * kDeg;
        a.touchdown();
        ASSERT_TRUE(a.settling);
        EXPECT_TRUE(std::isfinite(a.pitchRate));
        EXPECT_TRUE(std::isfinite(a.bankRate));
        a.integrateAttitude();
        EXPECT_FALSE(a.settling);
        EXPECT_DOUBLE_EQ(a.pitch, a.staticPitch);
        EXPECT_DOUBLE_EQ(a.bank, 0.0);
        g_liveAircraft.clear();
    }
    // The log is closed before it is read, so that buffered lines are in the file. Both rows write
    // to the same log, which is why it is searched after the loop.
    gf_closeLog();
    std::ifstream in("Log.txt");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const Case& c : cases) {
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// ---------------------------------------------------------------------------------------------
// Roll-out

TEST_F(MotionLandingTest, TheRollOutRetractsBelow90KnotsAndEndsOffTheRunwayHeading)
{
    struct Case {
        double knots;
        double offDegrees;
        bool retract;
        bool ends;
    };
    // The rows at 85 and 90 kt retract and the one at 120 kt does not. A heading 14 degrees off
    // keeps the roll-out going while 16 degrees ends it, even at 130 kt, so leaving the runway
    // heading does not depend on speed.
    for (const Case c : {Case{120, 0, false, false}, Case{85, 0, true, false}, Case{90, 14, true, false},
                         Case{50, 20, false, true}, Case{130, 16, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.knots << " kt, " << c.offDegrees << " deg");
        const std::uint32_t id = simulatorObject();
        LiveAircraft& a = make(point(kHere, c.knots, kNow), AircraftCategory::Large, FlightPhase::Taxi);
        a.objectId = id;
        a.rollOut = true;
        a.runwayHeading = 250.0 * kDeg;
        a.heading = (250.0 + c.offDegrees) * kDeg;
        // Starting at 3 separates the outcomes: 3 means untouched, 1 retracted during the
        // roll-out, and 0 cleaned up after leaving the runway.
        a.flapsIndex = 3;
        a.rollOutStep();
        const auto events = takeEvents();
        EXPECT_EQ(a.rollOut, !c.ends);
        if (c.ends) {
            EXPECT_EQ(a.flapsIndex, 0);
            EXPECT_EQ(a.throttleIndex, 0);
            EXPECT_EQ(dataOf(events, EVENT_LANDING_LIGHTS_SET), std::vector<std::uint32_t>{0});
            EXPECT_EQ(dataOf(events, EVENT_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{1});
        } else {
            EXPECT_EQ(a.flapsIndex, c.retract ? 1 : 3);
        }
        EXPECT_EQ(dataOf(events, EVENT_SPOILERS_SET),
                  c.retract || c.ends ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
        const auto object = sim->object(id);
        ASSERT_TRUE(object);
        const auto journal = sim->journal();
        // The object's spoilers are zero from the start, so their value cannot show whether a
        // retraction was sent. Counting the data writes in the journal does, and also shows that a
        // row writes at most once.
        EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                                [](const SimJournalEntry& e) { return e.call == "SimConnect_SetDataOnSimObject"; }),
                  c.retract || c.ends ? 1 : 0);
        EXPECT_DOUBLE_EQ(object->spoilers, 0.0);
        g_liveAircraft.clear();
        g_simConnect = ScHandle{};
        resetSimEmulator();
    }
}

TEST_F(MotionLandingTest, ApproachAndRollOutFilterDropsReportsBehindTheAircraft)
{
    // Aircraft heading north, flying toward its one queued point.
    struct Case {
        const char* what;
        bool approach;
        int extrapolation;
        double reportBearingDegrees;  // from the queued point
        bool accepted;
        bool replacedByOwnPosition;
    };
    // The approach is stricter than the roll-out: 95 degrees off is refused there, while 120 is
    // accepted on the ground. A report 160 degrees behind is accepted during the roll-out only if
    // the aircraft is not already extrapolating.
    const Case cases[] = {
        {"approach, ahead", true, 0, 10.0, true, false},
        {"approach, 95 degrees off", true, 0, 95.0, false, false},
        {"roll-out, 120 degrees off", false, 0, 120.0, true, false},
        {"roll-out, 160 degrees behind", false, 0, 160.0, true, true},
        {"roll-out, behind while extrapolating", false, 3, 160.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LatLon queued = offset(kHere, 300.0, 0.0);
        LiveAircraft& a = make(point(queued, 100.0, kNow + 500, c.approach, kElevation + 50.0),
                               AircraftCategory::Large, c.approach ? FlightPhase::Airborne : FlightPhase::Taxi);
        a.lat = kHere.lat;
        a.lon = kHere.lon;
        a.heading = 0.0;
        a.approach = c.approach;
        a.rollOut = !c.approach;
        a.extrapolationCount = c.extrapolation;
        const double b = c.reportBearingDegrees * kDeg;
        // The first offset is north and the second east, hence cosine and sine. At 160 degrees the
        // report lies about 188 south and 68 east of the queued point, still north of the aircraft
        // itself.
        TrackPoint r = point(offset(queued, 200.0 * std::cos(b), 200.0 * std::sin(b)), 120.0, kNow + 3000);
        EXPECT_EQ(a.filterApproachPoint(r), c.accepted);
        if (c.replacedByOwnPosition) {
            // The queued point gives way to the aircraft's own position, due one tick from now, so
            // the next leg starts from where it stands. The filter does not add the report itself,
            // so the size stays 1.
            ASSERT_EQ(a.points.size(), 1u);
            EXPECT_DOUBLE_EQ(a.points.front().lat, kHere.lat);
            EXPECT_EQ(a.points.front().dueTick, kNow + 1);
        } else if (c.accepted) {
            EXPECT_DOUBLE_EQ(a.points.front().lat, queued.lat);
        }
        if (c.accepted) {
            // The filter changes the caller's report in place: its 120 kt are lowered to the 100
            // kt of the queued point, so a landing aircraft does not speed up again.
            EXPECT_DOUBLE_EQ(r.groundSpeed, 100.0) << "no faster than the last point above 40 kt";
            EXPECT_EQ(a.extrapolationCount, 0);
        }
        g_liveAircraft.clear();
    }
}

TEST_F(MotionLandingTest, PointsBehindTheAircraftAreDroppedWhenANewReportArrives)
{
    LiveAircraft& a = make(point(offset(kHere, 300.0, 0.0), 100.0, kNow + 500), AircraftCategory::Large);
    a.heading = 0.0;
    a.rollOut = true;
    a.points.push_back(point(offset(kHere, 600.0, 0.0), 80.0, kNow + 900));
    // With the report at 400 north, the points at 600 and 500 would make the aircraft turn back to
    // reach it, so both go. The point at 300 lies before the report and stays.
    a.points.push_back(point(offset(kHere, 500.0, 0.0), 70.0, kNow + 1300));  // behind the one before
    TrackPoint r = point(offset(kHere, 400.0, 0.0), 60.0, kNow + 3000);
    EXPECT_TRUE(a.filterApproachPoint(r));
    EXPECT_EQ(a.points.size(), 1u) << "both points lie ahead of the new report";
}

TEST_F(MotionLandingTest, AirborneReportsDuringTheRollOutAbandonTheLanding)
{
    // Both the queued point and the report below are airborne, while the flags set next describe
    // an aircraft already rolling out. That contradiction is what abandons the landing.
    LiveAircraft& a = make(point(offset(kHere, 300.0, 0.0), 120.0, kNow + 500, true, 400.0), AircraftCategory::Large,
                           FlightPhase::Airborne);
    a.onGround = true;
    a.rollOut = true;
    a.landed = true;
    a.previousPhase = FlightPhase::Airborne;
    TrackPoint r = point(offset(kHere, 900.0, 0.0), 130.0, kNow + 3000, true, 500.0);
    // Goes through addTrackPoint() and not the filter alone, because the change of phase and the
    // queueing of the report are both checked.
    a.addTrackPoint(r);
    // An abandoned landing is treated as a departure: the aircraft returns to Taxi with departing
    // set and landed cleared.
    EXPECT_EQ(a.phase, FlightPhase::Taxi);
    EXPECT_EQ(a.previousPhase, FlightPhase::Airborne) << "set directly";
    EXPECT_TRUE(a.departing);
    EXPECT_FALSE(a.landed);
    EXPECT_EQ(a.throttleIndex, 3);
    EXPECT_EQ(a.lateWindow, 5000);
    EXPECT_EQ(dataOf(takeEvents(), EVENT_SPOILERS_SET), std::vector<std::uint32_t>{16383});
    // The report is queued behind the existing point and not dropped, so the aircraft has a path
    // to follow for its departure.
    EXPECT_EQ(a.points.size(), 2u);
}

}  // namespace
}  // namespace vrx
