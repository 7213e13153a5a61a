// tarnwick-fakes: liveries
// The traffic core against the real stand services: taxi-in to a stand learned for the flight, and the
// user's stand and reserved stand never given to a live aircraft.
#include "airports/stand_fixture.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"

namespace vrx {
namespace {

using namespace standtest;

class StandServicesTest : public StandTest {
protected:
    void SetUp() override
    {
        seam::resetAll();
        gf_resetSettings();
        fake::resetLiveries();
        testing::FakeShell::instance().reset();
        gf_resetTrafficCore();
        StandTest::SetUp();
        g_liveAircraft.reserve(8);
        g_currentSlot = WeekSlot{3, 24};
        gf_openLog();
    }
    void TearDown() override
    {
        gf_closeLog();
        gf_resetTrafficCore();
        StandTest::TearDown();
        seam::resetAll();
    }

    // A live aircraft in the simulator whose taxi track ends at the position.
    static LiveAircraft& taxiingTo(LatLon end, const std::string& callsign = "DLH123")
    {
        g_liveAircraft.push_back(aircraft({.callsign = callsign, .halfSpanMetres = 17.0}, at(500.0, 180.0)));
        LiveAircraft& a = g_liveAircraft.back();
        a.state = AircraftState::InSim;
        a.objectId = 100;
        a.onGround = true;
        a.phase = FlightPhase::Taxi;
        TrackPoint last;
        last.lat = end.lat;
        last.lon = end.lon;
        a.points.push_back(last);
        return a;
    }

    static void userStandsAt(LatLon p)
    {
        UserAircraftState user;
        user.lat = p.lat;
        user.lon = p.lon;
        g_userAircraft.set(user);
        g_userOnGround = true;
    }
};

TEST_F(StandServicesTest, TaxiInToTheStandLearnedForTheFlight)
{
    addStand("small", at(30.0), 10.0);  // nearer, too small and beyond the widening reach
    Stand& learned = addStand("L7", at(70.0), 25.0);
    learned.options.push_back(option(1, 3, {20}, "D-XXXX", "BAW1"));
    learned.options.back().coupledCallsign = "DLH123";
    learned.options.back().airline = "BAW";
    userStandsAt(at(900.0, 90.0));

    LiveAircraft& a = taxiingTo(g_origin);
    ASSERT_TRUE(a.goToStand(true));
    EXPECT_EQ(a.standNumber, learned.number);
    EXPECT_EQ(a.phase, FlightPhase::ToStand);
    EXPECT_DOUBLE_EQ(a.standLat, learned.lat);

    // Without the option fallback (the narrow search of the end of a taxi) no stand is found.
    LiveAircraft& b = taxiingTo(at(1.0, 90.0), "EZY9");
    EXPECT_FALSE(b.goToStand(false));
    EXPECT_EQ(b.standNumber, 0);

    // A learned arrival at the stand adds a real option the next flight can be matched with.
    a.standNumber = learned.number;
    a.regcode = "D-AIAB";
    ASSERT_TRUE(gf_addRealOption(a.standNumber, a, false, WeekSlot{3, 24}, false));
    EXPECT_EQ(learned.options.size(), 2u);
    EXPECT_EQ(learned.options.back().callsign, "DLH123");
}

TEST_F(StandServicesTest, TheUsersStandAndTheReservedStandAreNeverGivenAway)
{
    addStand("U1", at(10.0), 25.0);
    addStand("R2", at(10.0, 180.0, at(300.0)), 25.0);
    userStandsAt(at(10.0));
    ASSERT_EQ(gf_nearestStandName(at(10.0)), "U1");

    LiveAircraft& a = taxiingTo(g_origin);
    EXPECT_FALSE(a.goToStand(true)) << "the user's stand";
    EXPECT_EQ(a.standNumber, 0);
    EXPECT_FALSE(g_stands[0].occupied);

    g_reservedStand = "R2";
    LiveAircraft& b = taxiingTo(at(300.0), "EZY9");
    EXPECT_FALSE(b.goToStand(true)) << "the reserved stand";
    EXPECT_EQ(b.standNumber, 0);

    // Once the user has left, the stand is free for traffic.
    g_userOnGround = false;
    LiveAircraft& c = taxiingTo(at(0.5), "EZY10");
    EXPECT_TRUE(c.goToStand(true));
    EXPECT_EQ(c.standNumber, 1);
}

}  // namespace
}  // namespace vrx
