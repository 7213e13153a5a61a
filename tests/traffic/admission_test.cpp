/*
 * Checks how a new live flight enters the traffic: when it is examined, whether it is held back,
 * erased or placed, and which other aircraft make way. A typical test queues a flight with
 * newFlight, calls lf_admitNewAircraft and reads the outcome from the flight: erase for a refusal,
 * a shorter points queue for a wait, CreationRequested for an admission. g_trafficTick is the
 * clock that the due ticks are set against. Results also land in global lists and in the fake
 * livery and airport stores, so the table tests clear or reset state before each row.
 */
#include <cmath>

#include "core_fixture.h"
#include "traffic/admission.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::addStatic;
using coretest::identity;
using coretest::point;

// newFlight makes the first point due 50 ticks after this, which is inside the shortest lead time
// of 100, so a flight is examined on the first call.
constexpr std::int32_t g_now = 10000;
// Degrees of latitude in one nautical mile: 5 NM times this is 0.0833 degrees. Distances in metres
// are divided by 1852 first.
constexpr double g_nmPerDegLat = 1.0 / 60.0;

// Base of the admission tests: a clock at g_now, a user far from the flights and one livery that
// fits them, so that a flight is admitted unless the test itself gives a reason against it.
class AdmissionTest : public coretest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        g_trafficTick = g_now;
        // The flights are built around 50 N 8 E, so a user at 10 N 10 E cannot hold one back.
        // Tests of the user rules move the user first.
        coretest::setUser(10.0, 10.0, 30000, false, 0.0, 30000);
        // Added with an empty airline and type, this livery serves any flight that has none of its
        // own; without it the flights would be erased for want of a livery.
        title = fake::liveries().addLivery("", "", "Generic Airliner");
    }

    // A new flight with its points (the first one due in 50 ticks, then 1000 ticks apart).
    LiveAircraft& newFlight(std::uint32_t hexid, const std::string& callsign, std::vector<TrackPoint> points,
                            const std::string& regcode = "")
    {
        // Due ticks given by the caller are overwritten: three points become due at 10050, 11050
        // and 12050. The list must not be empty, since its first entry is read below.
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].dueTick = g_now + 50 + static_cast<std::int32_t>(i) * 1000;
        }
        // addLive takes the front point, and the loop after it appends the rest in order.
        LiveAircraft& a = addLive(hexid, identity(callsign, "DLH", "A320", regcode), points[0]);
        for (std::size_t i = 1; i < points.size(); ++i) {
            a.points.push_back(points[i]);
        }
        return a;
    }

    // Points 0.01 degrees of latitude (0.6 NM) apart on one meridian, so the bearing from one to
    // the next is due north.
    static std::vector<TrackPoint> airborne(int n, double lat = 50.0, double lon = 8.0)
    {
        std::vector<TrackPoint> v;
        for (int i = 0; i < n; ++i) {
            v.push_back(point(lat + i * 0.01, lon, 5000, 250, true, 0));
        }
        return v;
    }

    // Points at one and the same place with speed 0, so no bearing can be drawn from one to the
    // next.
    static std::vector<TrackPoint> standing(int n, double lat, double lon)
    {
        std::vector<TrackPoint> v;
        for (int i = 0; i < n; ++i) {
            TrackPoint p = point(lat, lon, 0, 0, false, 0);
            // The front point stays unmarked, which lets InitialPositionAndAttitude see that
            // admission sets the flag.
            p.stationary = i > 0;
            v.push_back(p);
        }
        return v;
    }

    // Kept for tests that hand a flight its livery beforehand, as a re-created one has it.
    std::string_view title;
};

// Finds the tick at which a flight is first examined. With a single report an examined flight is
// erased, so the erase flag tells whether the examination took place.
TEST_F(AdmissionTest, LeadTimeBeforeTheFirstPointIsDue)
{
    struct Case {
        bool airborne;
        double speed;
        std::int32_t lead;
    };
    // Only the flight moving on the ground gets 300 ticks: due at 13000, it is left alone at 12699
    // and examined at 12700. Standing still or airborne, the lead is 100, for an airborne flight
    // of speed 0 too.
    const Case cases[] = {{true, 250, 100}, {false, 12, 300}, {false, 0, 100}, {true, 0, 100}};
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, c.airborne ? 5000 : 0, c.speed, c.airborne, 13000));
        g_trafficTick = 13000 - c.lead - 1;
        lf_admitNewAircraft(a);
        EXPECT_FALSE(a.erase) << c.lead;  // still waiting
        g_trafficTick = 13000 - c.lead;
        lf_admitNewAircraft(a);
        EXPECT_TRUE(a.erase) << c.lead;  // examined: one report only
    }
}

// Two reports are the least a flight needs. Admission does not create the object itself: it marks
// the flight as requested and lists its hexid both as requested and for the twin check.
TEST_F(AdmissionTest, TwoReportsAreAdmittedAndPlaced)
{
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(2));
    lf_admitNewAircraft(a);
    EXPECT_FALSE(a.erase);
    EXPECT_EQ(a.state, AircraftState::CreationRequested);
    EXPECT_EQ(a.phase, FlightPhase::Airborne);
    EXPECT_EQ(a.previousPhase, FlightPhase::Unplaced);
    EXPECT_EQ(a.liveryTitle, "Generic Airliner");
    EXPECT_EQ(g_requestedHexids, (std::vector<std::uint32_t>{20001}));
    ASSERT_EQ(g_twinCheckHexids.size(), 1U);
    EXPECT_EQ(g_twinCheckHexids.front(), 20001U);
}

// A callsign ending in an underscore is a ghost. It is refused when that same name was removed
// before or when the callsign without the underscore is live.
TEST_F(AdmissionTest, GhostsAreErased)
{
    struct Case {
        const char* callsign;
        bool removedBefore;
        bool twinLive;
        bool erased;
    };
    // The third row shows that the underscore alone is no reason to erase, the fourth that the
    // list of removed ghosts does not count against a callsign without one.
    const Case cases[] = {
        {"ABC123_", true, false, true},
        {"ABC123_", false, true, true},
        {"ABC123_", false, false, false},
        {"ABC123", true, false, false},
    };
    for (const auto& c : cases) {
        // Clears the removed names and the twin of the row before; the clock has to be set again
        // after it.
        gf_resetTrafficCore();
        g_trafficTick = g_now;
        if (c.removedBefore) {
            g_removedGhosts.push_back(c.callsign);
        }
        if (c.twinLive) {
            addLive(30001, identity("ABC123"), point(51, 9, 5000, 250, true, 0), AircraftState::InSim, 150);
        }
        LiveAircraft& a = newFlight(20001, c.callsign, airborne(2));
        lf_admitNewAircraft(a);
        EXPECT_EQ(a.erase, c.erased) << c.callsign << c.removedBefore << c.twinLive;
    }
}

// A flight whose queue starts on the ground and goes on in the air is not placed at its ground
// point.
TEST_F(AdmissionTest, MixedGroundAndAirPointsLoseTheFrontPoint)
{
    std::vector<TrackPoint> pts = {point(50, 8, 0, 100, false, 0), point(50.01, 8, 300, 150, true, 0),
                                   point(50.02, 8, 800, 160, true, 0)};
    LiveAircraft& a = newFlight(20001, "DLH1", pts);
    lf_admitNewAircraft(a);
    ASSERT_EQ(a.points.size(), 2U);
    EXPECT_TRUE(a.points.front().airborne);
    EXPECT_EQ(a.state, AircraftState::New);  // waits for the new front point's lead time
    // The new front point is due at 11050, so the flight is examined again from 10950 on.
    g_trafficTick = a.points.front().dueTick - 100;
    lf_admitNewAircraft(a);
    EXPECT_EQ(a.state, AircraftState::CreationRequested);
}

// Each examination near the user costs the flight its front point, so a flight that gets no new
// reports ends with one point and is erased.
TEST_F(AdmissionTest, FlightStandingNextToTheUserOnTheGroundIsHeldUntilItRunsOut)
{
    coretest::setUser(50.0, 8.0, 300, true);
    // 100 m north of the user, standing.
    const double lat = 50.0 + 100.0 / 1852.0 * g_nmPerDegLat;
    LiveAircraft& a = newFlight(20001, "DLH1", standing(3, lat, 8.0));
    // Three points are queued: the examinations at 9950 and 10950 drop one each, and the third, at
    // 11950, finds a single report and erases the flight.
    for (int round = 0; round < 2; ++round) {
        g_trafficTick = a.points.front().dueTick - 100;
        lf_admitNewAircraft(a);
        EXPECT_FALSE(a.erase);
    }
    EXPECT_EQ(a.points.size(), 1U);
    g_trafficTick = a.points.front().dueTick - 100;
    lf_admitNewAircraft(a);
    EXPECT_TRUE(a.erase);

    // 200 m away it is placed.
    g_liveAircraft.clear();
    const double farther = 50.0 + 200.0 / 1852.0 * g_nmPerDegLat;
    LiveAircraft& b = newFlight(20002, "DLH2", standing(2, farther, 8.0));
    // The rounds above left the clock at 11950, later than both due ticks of this flight, 10050
    // and 11050.
    g_trafficTick = g_now;
    lf_admitNewAircraft(b);
    EXPECT_EQ(b.state, AircraftState::CreationRequested);

    // With COLLISION_USER_GND off, 100 m is no reason to wait.
    g_liveAircraft.clear();
    COLLISION_USER_GND.value = false;
    LiveAircraft& c = newFlight(20003, "DLH3", standing(2, lat, 8.0));
    lf_admitNewAircraft(c);
    EXPECT_EQ(c.state, AircraftState::CreationRequested);
}

// Once heldForUser is set, a ground flight is released only when the user and the flight are both
// slow and the two are far enough apart.
TEST_F(AdmissionTest, FlightHeldForTheUserWaitsWhileTheUserTaxis)
{
    struct Case {
        double userSpeed;
        double flightSpeed;
        double flightMetres;
        bool dropped;
    };
    // The first two rows lie 2000 m away, so speed alone holds them. The last two share the speeds
    // and differ in distance, which puts the limit between 400 and 600 m.
    const Case cases[] = {
        {9, 0, 2000, true},   // the user taxis
        {5, 9, 2000, true},   // the flight taxis
        {5, 0, 400, true},    // the flight stands within 500 m
        {5, 0, 600, false},   // it may go
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        g_requestedHexids.clear();
        coretest::setUser(50.0, 8.0, 300, true, 0.0, 0.0, c.userSpeed);
        const double lat = 50.0 + c.flightMetres / 1852.0 * g_nmPerDegLat;
        std::vector<TrackPoint> pts = {point(lat, 8.0, 0, c.flightSpeed, false, 0), point(lat, 8.0001, 0, 5, false, 0),
                                       point(lat, 8.0002, 0, 5, false, 0)};
        LiveAircraft& a = newFlight(20001, "DLH1", pts);
        a.heldForUser = true;
        lf_admitNewAircraft(a);
        // Two of three points left means that the front point was dropped. On release the queue
        // stays whole and the flag is cleared.
        EXPECT_EQ(a.points.size() == 2U, c.dropped) << c.userSpeed << " " << c.flightSpeed << " " << c.flightMetres;
        EXPECT_EQ(a.state == AircraftState::CreationRequested, !c.dropped);
        if (!c.dropped) {
            EXPECT_FALSE(a.heldForUser);
        }
    }
}

// With the user airborne, a flight that is held gets heldForUser set and loses its front point, so
// it is tried again with the next one.
TEST_F(AdmissionTest, UserInTheAirHoldsFlightsOnItsTrack)
{
    // The user flies 2 NM south of the flight, right on its northbound track line.
    coretest::setUser(50.0 - 2 * g_nmPerDegLat, 8.0, 5200, false, 0.0, 5000);
    // The track runs due north along 8 E, so its line drawn backwards passes through the user, who
    // is 200 ft higher.
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(3));
    lf_admitNewAircraft(a);
    EXPECT_TRUE(a.heldForUser);
    EXPECT_EQ(a.points.size(), 2U);

    // A ground flight that was held keeps losing its front point.
    g_liveAircraft.clear();
    LiveAircraft& b = newFlight(20002, "DLH2", standing(3, 50.2, 8.0));
    // Set by hand, as this flight is about 14 NM from the user and is to show what an earlier hold
    // does, not how a hold begins.
    b.heldForUser = true;
    lf_admitNewAircraft(b);
    EXPECT_EQ(b.points.size(), 2U);

    // A re-created ground flight right below a low user on its heading line is held.
    g_liveAircraft.clear();
    coretest::setUser(50.0, 8.0, 600, false, 0.0, 500);
    LiveAircraft& c = newFlight(20003, "DLH3", standing(3, 50.01, 8.0));
    // The position is set on the aircraft itself as well as in its points, as for one that has
    // been in the simulator before.
    c.lat = 50.01;
    c.lon = 8.0;
    lf_admitNewAircraft(c);
    EXPECT_TRUE(c.heldForUser);
    EXPECT_EQ(c.points.size(), 2U);

    // With COLLISION_USER_AIR off nothing is held.
    g_liveAircraft.clear();
    // The user stays where the flight before was held and the place is the same, so the setting
    // accounts for the different outcome.
    COLLISION_USER_AIR.value = false;
    LiveAircraft& d = newFlight(20004, "DLH4", standing(3, 50.01, 8.0));
    d.lat = 50.01;
    d.lon = 8.0;
    lf_admitNewAircraft(d);
    EXPECT_EQ(d.state, AircraftState::CreationRequested);
}

// A re-created ground flight under a low user is held only near the line along the user's heading,
// ahead of the user or behind it, whichever side of north the bearing lies.
TEST_F(AdmissionTest, RecreatedGroundFlightUnderALowUserIsHeldOnlyNearTheUsersHeadingLine)
{
    struct Case {
        const char* name;
        double userHeading;  // radians
        double north;        // NM from the user
        double east;         // NM from the user
        double heightAboveGround;
        bool held;
    };
    // The rows beside the user put heading and bearing on different sides of north: heading 0.1
    // radians is about 6 degrees and the bearing west is 270, so a plain difference or a halved
    // circle could mistake beside for ahead. The rows off the line put its half width between 450
    // and 550 ft.
    const Case cases[] = {
        {"ahead", 0.0, 0.6, 0.0, 500, true},
        {"behind", 0.0, -0.6, 0.0, 500, true},
        {"beside to the east", 0.0, 0.0, 0.6, 500, false},
        {"beside to the west, heading just east of north", 0.1, 0.0, -0.6, 500, false},
        {"beside to the east, heading just west of north", g_twoPi - 0.1, 0.0, 0.6, 500, false},
        {"450 ft off the line", 0.0, 1.0, 450.0 / 6076.11549, 500, true},
        {"550 ft off the line", 0.0, 1.0, 550.0 / 6076.11549, 500, false},
        {"ahead beyond 1.5 NM", 0.0, 1.6, 0.0, 500, false},
        {"ahead, user 1000 ft above ground", 0.0, 0.6, 0.0, 1000, false},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        coretest::setUser(50.0, 8.0, 1000, false, c.userHeading, c.heightAboveGround);
        const double lat = 50.0 + c.north * g_nmPerDegLat;
        // A degree of longitude shrinks with the cosine of the latitude: 0.6 NM east is 0.01 /
        // 0.643 = 0.0156 degrees at 50 N.
        const double lon = 8.0 + c.east * g_nmPerDegLat / std::cos(50.0 * g_degToRad);
        LiveAircraft& a = newFlight(20001, "DLH1", standing(3, lat, lon));
        a.lat = lat;
        a.lon = lon;
        lf_admitNewAircraft(a);
        EXPECT_EQ(a.heldForUser, c.held) << c.name;
        EXPECT_EQ(a.points.size(), c.held ? 2U : 3U) << c.name;
        EXPECT_EQ(a.state, c.held ? AircraftState::New : AircraftState::CreationRequested) << c.name;
    }
}

// Eleven waiting creations count as full and ten do not. A flight that has not been placed yet
// loses its front point and waits, while a re-created one passes.
TEST_F(AdmissionTest, FullCreationQueueHoldsBackOnlyUnplacedFlights)
{
    for (int i = 0; i < 11; ++i) {
        g_liveCreationQueue.push_back(AiCreateRequest{});
    }
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(3));
    lf_admitNewAircraft(a);
    EXPECT_EQ(a.points.size(), 2U);
    EXPECT_EQ(a.state, AircraftState::New);

    LiveAircraft& recreated = newFlight(20002, "DLH2", airborne(3, 51.0));
    // The phase and the livery title are what this flight has over the one held above.
    recreated.phase = FlightPhase::Airborne;
    recreated.liveryTitle = title;
    lf_admitNewAircraft(recreated);
    EXPECT_EQ(recreated.state, AircraftState::CreationRequested);

    // This works because admission does not add to this queue itself: had the re-created flight
    // been queued, eleven would still be waiting and the next flight held.
    g_liveCreationQueue.pop_back();  // 10 waiting: no longer full
    LiveAircraft& b = newFlight(20003, "DLH3", airborne(2, 52.0));
    lf_admitNewAircraft(b);
    EXPECT_EQ(b.state, AircraftState::CreationRequested);
}

// At the limit a newcomer gets in only if an aircraft in the simulator is clearly farther from the
// user; that one is then removed. Otherwise the newcomer is erased.
TEST_F(AdmissionTest, MaximumLiveAircraft)
{
    struct Case {
        int maxLive;
        std::vector<double> inSimNm;  // distances of the aircraft in the simulator, north of the user
        int requested;
        bool erased;
        int removedIndex;  // -1: none
    };
    // The newcomer is 5 NM away. In the first row the aircraft at 20 NM goes; in the second the
    // farthest, at 5.09 NM, is not more than 0.1 NM beyond it, so the newcomer goes. Requested
    // aircraft count too: 4 + 1 reaches a limit of 5, 3 + 1 does not. A limit of -1 admits the
    // newcomer beside 6 + 5 others.
    const Case cases[] = {
        {10, {1, 2, 3, 4, 4.5, 4.8, 4.9, 4.95, 5.05, 20}, 0, false, 9},
        {10, {1, 2, 3, 4, 4.5, 4.8, 4.9, 4.95, 5.05, 5.09}, 0, true, -1},
        {0, {}, 0, true, -1},
        {5, {1, 2, 3, 4}, 1, true, -1},  // 4 in the simulator + 1 requested
        {5, {1, 2, 3}, 1, false, -1},
        {-1, {1, 2, 3, 4, 5, 6}, 5, false, -1},
    };
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        g_trafficTick = g_now;
        MAX_LIVE.value = c.maxLive;
        coretest::setUser(50.0, 8.0, 0, true);
        std::uint32_t hexid = 30000;
        for (const double nm : c.inSimNm) {
            ++hexid;
            addLive(hexid, identity(fmt::format("IN{}", hexid)), point(50.0 + nm * g_nmPerDegLat, 8.0, 5000, 250, true, 0),
                    AircraftState::InSim, hexid);
        }
        for (int i = 0; i < c.requested; ++i) {
            g_requestedHexids.push_back(40000 + i);
        }
        LiveAircraft& a = newFlight(20001, "NEW1", airborne(2, 50.0 + 5 * g_nmPerDegLat));
        // The newcomer was added last, after the aircraft in the simulator, whose indices
        // therefore match those of inSimNm.
        const auto index = g_liveAircraft.size() - 1;
        lf_admitNewAircraft(g_liveAircraft[index]);
        (void)a;
        EXPECT_EQ(g_liveAircraft[index].erase, c.erased) << c.maxLive;
        for (std::size_t i = 0; i < c.inSimNm.size(); ++i) {
            const bool removed = g_liveAircraft[i].state == AircraftState::Removing;
            EXPECT_EQ(removed, static_cast<int>(i) == c.removedIndex) << c.maxLive << " aircraft " << i;
        }
    }
}

// The candidate is replaced only by an aircraft more than 0.1 NM farther than the best so far, so
// the one removed need not be the very farthest. The function returns true when it removed
// nothing.
TEST_F(AdmissionTest, FarthestAircraftMustBeMoreThanATenthOfAMileFarther)
{
    coretest::setUser(50.0, 8.0, 0, true);
    struct Case {
        std::vector<double> nm;
        double distance;
        int removed;
    };
    // From 5 NM, the first row takes 10, passes over 10.05 and takes 10.2. The second takes 10,
    // then 10.15, and leaves 10.2 because it is just 0.05 farther. With a distance of -1 any
    // aircraft qualifies, so 3 is taken and the nearer ones are not.
    const Case cases[] = {
        {{10, 10.05, 10.2}, 5, 2},
        {{10, 10.15, 10.2}, 5, 1},
        {{5.05, 5.09}, 5, -1},
        {{3, 2, 1}, -1, 0},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        std::uint32_t hexid = 30000;
        for (const double nm : c.nm) {
            ++hexid;
            addLive(hexid, identity("X"), point(50.0 + nm * g_nmPerDegLat, 8.0, 5000, 250, true, 0),
                    AircraftState::InSim, hexid);
        }
        // The most distant of all, but not yet in the simulator, so it must not be chosen.
        addLive(39999, identity("FAR"), point(51, 8, 5000, 250, true, 0), AircraftState::CreationRequested);
        EXPECT_EQ(gf_removeFarthestLive(c.distance), c.removed < 0);
        for (std::size_t i = 0; i < c.nm.size(); ++i) {
            EXPECT_EQ(g_liveAircraft[i].state == AircraftState::Removing, static_cast<int>(i) == c.removed) << i;
        }
        EXPECT_EQ(g_liveAircraft.back().state, AircraftState::CreationRequested);
    }
}

// A blocked callsign must match as a whole: DLH1 is refused while DLH12 is admitted. A flight
// without a callsign or registration is refused as well.
TEST_F(AdmissionTest, BlockedCallsignsAndUnusableCallsigns)
{
    BLOCK_CALLSIGN.value = "DLH1";
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(2));
    lf_admitNewAircraft(a);
    EXPECT_TRUE(a.erase);
    LiveAircraft& b = newFlight(20002, "DLH12", airborne(2, 51));
    lf_admitNewAircraft(b);
    EXPECT_EQ(b.state, AircraftState::CreationRequested);
    BLOCK_CALLSIGN.value = "";
    LiveAircraft& c = newFlight(20003, "", airborne(2, 52));
    lf_admitNewAircraft(c);
    EXPECT_TRUE(c.erase);
}

// The registration is looked up in the aircraft database, and the record found there overrides the
// reported airline and type. It also rescues a flight whose callsign is empty or all at signs,
// which then takes the registration as its callsign.
TEST_F(AdmissionTest, DatabaseRecordSetsAirlineTypeCargoAndAMissingCallsign)
{
    // The third field wins over the first when it is filled: D-AIBC ends with airline CLH, while
    // GXLEA, where it is empty, ends with BAW.
    fake::liveries().dbase["D-AIBC"] = DbaseRecord{"DLH", "A321", "CLH", true};
    fake::liveries().dbase["GXLEA"] = DbaseRecord{"BAW", "B744", "", false};
    struct Case {
        const char* callsign;
        const char* regcode;
        bool erased;
        const char* callsignAfter;
        const char* airline;
        const char* type;
    };
    // The last two rows find no record, so the airline and type given by newFlight stay. They are
    // erased for a callsign that is empty and for one of nine characters.
    const Case cases[] = {
        {"@@@@@@@@", "DAIBC", false, "DAIBC", "CLH", "A321"},
        {"DLH7", "DAIBC", false, "DLH7", "CLH", "A321"},
        {"", "GXLEA", false, "GXLEA", "BAW", "B744"},
        {"", "N999", true, "", "DLH", "A320"},
        {"TOOLONGCS", "", true, "TOOLONGCS", "DLH", "A320"},
    };
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        g_trafficTick = g_now;
        LiveAircraft& a = newFlight(20001, c.callsign, airborne(2), c.regcode);
        lf_admitNewAircraft(a);
        EXPECT_EQ(a.erase, c.erased) << c.callsign << "/" << c.regcode;
        EXPECT_EQ(a.callsign, c.callsignAfter);
        EXPECT_EQ(a.airline, c.airline);
        EXPECT_EQ(a.type, c.type);
    }
    // The cargo flag comes from the record too (the livery matching may set it again; here it finds
    // nothing, so the flight is remembered under its database airline and type).
    gf_resetTrafficCore();
    g_trafficTick = g_now;
    fake::liveries().liveries.clear();
    LiveAircraft& cargo = newFlight(20003, "DLH8", airborne(2), "DAIBC");
    lf_admitNewAircraft(cargo);
    EXPECT_TRUE(cargo.cargo);
    EXPECT_TRUE(g_noMatchSet.contains("CLH A321 DAIBC"));
    // Lookups follow the written forms in order and stop at the first known one.
    fake::liveries().dbaseLookups.clear();
    // Forgets the no-match entry of the cargo flight, which has the same airline, type and
    // registration as the next one.
    gf_resetTrafficCore();
    g_trafficTick = g_now;
    LiveAircraft& d = newFlight(20002, "DLH9", airborne(2), "DAIBC");
    lf_admitNewAircraft(d);
    EXPECT_EQ(fake::liveries().dbaseLookups, (std::vector<std::string>{"DA-IBC", "D-AIBC"}));
}

// Three capitals at the start count as the airline when a digit follows: EZY12AB gives EZY. DLHA1
// has a letter in fourth place and abc12 is in lower case, so both become PVT.
TEST_F(AdmissionTest, AirlineFromTheCallsignOrPrivate)
{
    struct Case {
        const char* callsign;
        const char* airline;
    };
    const Case cases[] = {{"EZY12AB", "EZY"}, {"N123AB", "PVT"}, {"abc12", "PVT"}, {"DLHA1", "PVT"}};
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        g_trafficTick = g_now;
        LiveAircraft& a = newFlight(20001, c.callsign, airborne(2));
        // newFlight fills in DLH, and a reported airline would hide what is derived from the
        // callsign.
        a.airline.clear();
        lf_admitNewAircraft(a);
        EXPECT_EQ(a.airline, c.airline) << c.callsign;
    }
}

// A failed search is stored under airline, type and registration, so another flight with the same
// three is erased without a second search, whatever its hexid and callsign.
TEST_F(AdmissionTest, FlightsWithoutLiveryAreRememberedAndNotSearchedAgain)
{
    fake::resetLiveries();
    // A livery of the right type but another airline, which does not serve a DLH flight.
    fake::liveries().addLivery("BAW", "A320", "BA A320");
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(2), "DAIBC");
    lf_admitNewAircraft(a);
    EXPECT_TRUE(a.erase);
    EXPECT_TRUE(g_noMatchSet.contains("DLH A320 DAIBC"));
    EXPECT_EQ(fake::liveries().matchCalls.size(), 1U);

    LiveAircraft& b = newFlight(20002, "DLH2", airborne(2, 51), "DAIBC");
    lf_admitNewAircraft(b);
    EXPECT_TRUE(b.erase);
    EXPECT_EQ(fake::liveries().matchCalls.size(), 1U);  // no second search

    gf_clearTrafficState();  // a restart forgets the set
    EXPECT_TRUE(g_noMatchSet.empty());
}

// Shows which values the aircraft takes from its front point and which are worked out before the
// object is created.
TEST_F(AdmissionTest, InitialPositionAndAttitude)
{
    struct Case {
        double verticalSpeed;
        double pitchDegrees;
    };
    // Positive pitch is nose down. A descent of 1000 ft/min counts 500 of them: -3 + 500 / 600 *
    // 2.2 = -1.17 degrees, and a descent of 8000 stops at 2.5. A climb of 1200 gives -3 - 2 * 2.2
    // = -7.4, while one of 3000 ends at -11.8 instead of the -14 that the same slope would give.
    const Case cases[] = {{0, -3.0}, {-1000, -3.0 + 500.0 / 600.0 * 2.2}, {-8000, 2.5}, {1200, -3.0 - 4.4}, {3000, -11.8}};
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        g_trafficTick = g_now;
        auto pts = airborne(2);
        pts[0].verticalSpeed = c.verticalSpeed;
        pts[0].roll = -0.2;
        pts[0].hasRoll = true;
        pts[0].trueAirspeed = 260;
        LiveAircraft& a = newFlight(20001, "DLH1", pts);
        lf_admitNewAircraft(a);
        ASSERT_EQ(a.state, AircraftState::CreationRequested);
        EXPECT_NEAR(a.pitch * g_radToDeg, c.pitchDegrees, 1e-9) << c.verticalSpeed;
        EXPECT_DOUBLE_EQ(a.bank, -0.2);
        EXPECT_DOUBLE_EQ(a.lat, 50.0);
        EXPECT_DOUBLE_EQ(a.altitude, 5000);
        EXPECT_DOUBLE_EQ(a.verticalSpeed, c.verticalSpeed);
        EXPECT_DOUBLE_EQ(a.trueAirspeed, 260);
        EXPECT_NEAR(a.heading, 0.0, 1e-9);  // bearing to the next point, due north
        EXPECT_DOUBLE_EQ(a.headingRate, 0.0);
    }

    // On the ground: 0.6 degree nose down, heading from the track when the next point stands.
    gf_resetTrafficCore();
    g_trafficTick = g_now;
    auto ground = standing(2, 50.5, 8.5);
    // Both points lie at the same place, so the heading has to come from the track: 270 degrees is
    // 1.5 pi.
    ground[0].track = 270;
    LiveAircraft& g = newFlight(20002, "DLH2", ground);
    lf_admitNewAircraft(g);
    ASSERT_EQ(g.state, AircraftState::CreationRequested);
    EXPECT_EQ(g.phase, FlightPhase::Taxi);
    EXPECT_NEAR(g.pitch, 0.6 * g_degToRad, 1e-12);
    EXPECT_NEAR(g.heading, 1.5 * g_pi, 1e-9);
    // On the ground headingRate starts with the value of the heading, in the air with 0.
    EXPECT_DOUBLE_EQ(g.headingRate, g.heading);
    EXPECT_TRUE(g.points.front().stationary);
    EXPECT_DOUBLE_EQ(g.bank, 0.0);

    // A kept heading wins.
    gf_resetTrafficCore();
    g_trafficTick = g_now;
    // The points run due north, so a heading other than 0 can only come from keptHeading.
    LiveAircraft& k = newFlight(20003, "DLH3", airborne(2));
    k.keptHeading = 7.0;  // above 2 pi: reduced
    lf_admitNewAircraft(k);
    EXPECT_NEAR(k.heading, 7.0 - g_twoPi, 1e-12);
}

// The counterpart of GhostsAreErased: admitting DLH1 removes a live DLH1_ and notes the name, and
// that note is what refuses the ghost if it is reported again.
TEST_F(AdmissionTest, PlacingAFlightRemovesItsGhost)
{
    addLive(30001, identity("DLH1_"), point(51, 9, 5000, 250, true, 0), AircraftState::InSim, 130);
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(2));
    lf_admitNewAircraft(a);
    EXPECT_EQ(g_liveAircraft[0].state, AircraftState::Removing);
    EXPECT_EQ(g_removedGhosts, (std::vector<std::string>{"DLH1_"}));
}

// The phase stays Taxi although the points are airborne, and the kept title stays although the
// livery store is empty, so neither was worked out anew.
TEST_F(AdmissionTest, RecreatedAircraftKeepPhaseAndLivery)
{
    fake::resetLiveries();
    LiveAircraft& a = newFlight(20001, "DLH1", airborne(2));
    a.phase = FlightPhase::Taxi;
    a.liveryTitle = fake::liveries().keep("Kept Title");
    a.recreated = true;
    lf_admitNewAircraft(a);
    EXPECT_EQ(a.state, AircraftState::CreationRequested);
    EXPECT_EQ(a.phase, FlightPhase::Taxi);
    EXPECT_EQ(a.liveryTitle, "Kept Title");
    EXPECT_TRUE(fake::liveries().matchCalls.empty());
}

// Adds a park airport at 50 N 8 E with three stands. V101 and V102 are about 24 m apart and name
// each other as neighbours by stand number; V999 lies some 2 km off and has none. Numbers start at
// 1, so stand 1 is g_stands[0].
class StandPlacementTest : public AdmissionTest {
protected:
    void SetUp() override
    {
        AdmissionTest::SetUp();
        fake::setParkAirport("EDDF", LatLon{50.0, 8.0}, 364);
        stand1 = fake::addStand("V101", 50.01, 8.01, 1.0, {2});
        stand2 = fake::addStand("V102", 50.0101, 8.0103, 1.0, {1});
        fake::addStand("V999", 50.03, 8.03, 1.0);
    }
    std::int32_t stand1 = 0;
    std::int32_t stand2 = 0;
};

// Follows a flight onto a stand: it takes over the stand's position and heading, the stand becomes
// occupied, and the stay is passed on as a learned option and a parked time.
TEST_F(StandPlacementTest, StandingFlightIsParkedOnTheStandFound)
{
    fake::airports().addRealOptionResult = true;
    // The same slot must turn up in the learned option and, as hh 25, in the parked time.
    g_currentSlot = WeekSlot{3, 25};
    // Reported 10 m from stand V101, standing.
    LiveAircraft& a = newFlight(20001, "DLH1", standing(4, 50.01 + 10.0 / 1852.0 * g_nmPerDegLat, 8.01));
    lf_admitNewAircraft(a);
    ASSERT_EQ(a.state, AircraftState::CreationRequested);
    EXPECT_EQ(a.phase, FlightPhase::AtStand);
    EXPECT_EQ(a.standNumber, stand1);
    EXPECT_TRUE(g_stands[0].occupied);
    EXPECT_DOUBLE_EQ(a.standLat, 50.01);
    EXPECT_DOUBLE_EQ(a.standHeading, 1.0);
    // The four reported points give way to a single one at the stand itself, with the stand's
    // heading of 1 radian written as a track of 57.3 degrees.
    ASSERT_EQ(a.points.size(), 1U);
    EXPECT_DOUBLE_EQ(a.points.front().lat, 50.01);
    EXPECT_DOUBLE_EQ(a.points.front().lon, 8.01);
    EXPECT_NEAR(a.points.front().track, 1.0 * g_radToDeg, 1e-9);
    EXPECT_TRUE(a.points.front().stationary);
    EXPECT_DOUBLE_EQ(a.heading, 1.0);
    EXPECT_EQ(a.parkedSince, coretest::g_testStart100ns);
    ASSERT_EQ(fake::airports().standSearches.size(), 1U);
    // The search reaches 55 m around the reported place. For a standing flight it may match by
    // option; for the slow one in the next test it may not.
    EXPECT_NEAR(fake::airports().standSearches[0].maxDistanceNm, 55.0 / 1852.0, 1e-15);
    EXPECT_TRUE(fake::airports().standSearches[0].allowOptionMatch);
    ASSERT_EQ(fake::airports().realOptionCalls.size(), 1U);
    const auto& learned = fake::airports().realOptionCalls[0];
    EXPECT_EQ(learned.standNumber, stand1);
    EXPECT_FALSE(learned.trackSlot);
    EXPECT_FALSE(learned.forget);
    EXPECT_EQ(learned.slot, (WeekSlot{3, 25}));
    ASSERT_EQ(g_parkedTimes.size(), 1U);
    EXPECT_EQ(g_parkedTimes[0].hexid, 20001U);
    EXPECT_EQ(g_parkedTimes[0].hh, 25);
}

// A flight still rolling at up to 6 kt is parked early when its last queued point is near: at 30 m
// it goes straight to the stand there, at 40 m it starts as taxiing.
TEST_F(StandPlacementTest, SlowFlightParksAtItsLastPointWithin35Metres)
{
    const double lat = 50.01 - 30.0 / 1852.0 * g_nmPerDegLat;
    std::vector<TrackPoint> pts = {point(lat, 8.01, 0, 6, false, 0), point(lat, 8.01, 0, 5, false, 0),
                                   point(50.01, 8.01, 0, 3, false, 0)};
    LiveAircraft& a = newFlight(20001, "DLH1", pts);
    lf_admitNewAircraft(a);
    EXPECT_EQ(a.phase, FlightPhase::AtStand);
    ASSERT_EQ(fake::airports().standSearches.size(), 1U);
    EXPECT_DOUBLE_EQ(fake::airports().standSearches[0].position.lat, 50.01);  // the last queued point
    EXPECT_FALSE(fake::airports().standSearches[0].allowOptionMatch);

    // Farther than 35 m from its last point, or faster: no stand is looked for.
    g_liveAircraft.clear();
    // Clearing the aircraft list does not free the stand that the first flight took.
    g_stands[0].occupied = false;
    fake::airports().standSearches.clear();
    const double away = 50.01 - 40.0 / 1852.0 * g_nmPerDegLat;
    std::vector<TrackPoint> far = {point(away, 8.01, 0, 6, false, 0), point(away, 8.01, 0, 5, false, 0),
                                   point(50.01, 8.01, 0, 3, false, 0)};
    LiveAircraft& b = newFlight(20002, "DLH2", far);
    lf_admitNewAircraft(b);
    EXPECT_EQ(b.phase, FlightPhase::Taxi);
    EXPECT_TRUE(fake::airports().standSearches.empty());
}

// Without a stand a standing flight loses its front point and stays New, whereas a moving one is
// placed as taxiing.
TEST_F(StandPlacementTest, NoStandFound)
{
    fake::airports().standChooser = [](const fake::StandSearch&) { return std::nullopt; };
    LiveAircraft& a = newFlight(20001, "DLH1", standing(3, 50.02, 8.02));
    lf_admitNewAircraft(a);
    EXPECT_EQ(a.state, AircraftState::New);  // standing: tried again with the next point
    EXPECT_EQ(a.points.size(), 2U);

    std::vector<TrackPoint> moving = {point(50.02, 8.02, 0, 4, false, 0), point(50.0201, 8.02, 0, 4, false, 0)};
    LiveAircraft& b = newFlight(20002, "DLH2", moving);
    b.points[1].lat = 50.02;  // within 35 m of the front point
    lf_admitNewAircraft(b);
    EXPECT_EQ(b.state, AircraftState::CreationRequested);
    EXPECT_EQ(b.phase, FlightPhase::Taxi);

    // Farther than 5 NM from the park airport: taxi without a stand search.
    fake::airports().standSearches.clear();
    // 0.2 degrees of latitude are 12 NM, well beyond the limit.
    LiveAircraft& c = newFlight(20003, "DLH3", standing(2, 50.2, 8.0));
    lf_admitNewAircraft(c);
    EXPECT_EQ(c.phase, FlightPhase::Taxi);
    EXPECT_TRUE(fake::airports().standSearches.empty());
}

// When the stand found may not be used, the flight is erased; it neither waits nor tries another
// stand.
TEST_F(StandPlacementTest, RefusedStandsMakeTheFlightDisappear)
{
    struct Case {
        const char* name;
        const char* reserved;
        const char* userStand;
        bool ownerStillReported;
        bool erased;
    };
    // The last row reserves V999 and puts the user on V102, which shows that only the chosen
    // stand, V101, is checked for these two reasons.
    const Case cases[] = {
        {"reserved", "V101", "", false, true},
        {"user stands there", "", "V101", false, true},
        {"live owner still reported", "", "", true, true},
        {"free", "V999", "V102", false, false},
    };
    for (const auto& c : cases) {
        gf_resetTrafficCore();
        fake::setParkAirport("EDDF", LatLon{50.0, 8.0}, 364);
        fake::addStand("V101", 50.01, 8.01, 1.0, {2});
        fake::addStand("V102", 50.0101, 8.0103, 1.0, {1});
        fake::addStand("V999", 50.03, 8.03, 1.0);
        g_trafficTick = g_now;
        g_reservedStand = c.reserved;
        fake::airports().nearestStandName = c.userStand;
        // Picks V101 whatever the search asks for, so each row tests the refusal and not the
        // choice of a stand.
        fake::airports().standChooser = [](const fake::StandSearch&) { return std::optional<std::size_t>(0); };
        if (c.ownerStillReported) {
            coretest::addParkedLive(30001, "OTHER1", 1, 140).arrivalPending = true;
        }
        LiveAircraft& a = newFlight(20001, "DLH1", standing(2, 50.01, 8.01));
        lf_admitNewAircraft(g_liveAircraft.back());
        (void)a;
        EXPECT_EQ(g_liveAircraft.back().erase, c.erased) << c.name;
    }
}

// A live aircraft parked on the neighbouring stand is not moved for a newcomer whose wings would
// touch it; the newcomer is erased.
TEST_F(StandPlacementTest, CollidingNeighbourIsNotTaken)
{
    // 0.0174 NM is about 32 m, more than the 24 m between V101 and V102, so two aircraft of this
    // type cannot stand side by side.
    fake::liveries().halfSpans["B744"] = 0.0174;
    coretest::addParkedLive(30001, "BAW1", stand2, 140, "B744");
    fake::airports().standChooser = [](const fake::StandSearch&) { return std::optional<std::size_t>(0); };
    LiveAircraft& a = newFlight(20001, "DLH1", standing(2, 50.01, 8.01));
    // newFlight builds an A320, so the wide type has to be set before admission.
    a.type = "B744";
    lf_admitNewAircraft(g_liveAircraft.back());
    EXPECT_TRUE(g_liveAircraft.back().erase);
}

// Unlike live aircraft, static ones give way: the one on the stand itself and a colliding one on a
// neighbouring stand are removed. An equally wide one on stand 3 stays, as that is no neighbour of
// V101.
TEST_F(StandPlacementTest, StaticAircraftMakePlace)
{
    g_maxParkLive = 10;
    fake::liveries().halfSpans["B744"] = 0.0174;
    AircraftRecord& onStand = addStatic(11, "DLH1*", stand1, AircraftState::InSim, 150);
    // Matching the callsign of the newcomer brings about the log text about the same live version.
    onStand.learnedCallsign = "DLH1";
    addStatic(12, "DLH2*", stand2, AircraftState::InSim, 151, "B744");  // neighbour, colliding
    addStatic(13, "DLH3*", 3, AircraftState::InSim, 152, "B744");       // not a neighbour
    fake::airports().standChooser = [](const fake::StandSearch&) { return std::optional<std::size_t>(0); };
    LiveAircraft& a = newFlight(20001, "DLH1", standing(2, 50.01, 8.01));
    a.type = "B744";
    lf_admitNewAircraft(g_liveAircraft.back());
    ASSERT_EQ(g_liveAircraft.back().phase, FlightPhase::AtStand);
    EXPECT_EQ(g_staticAircraft[0].state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft[1].state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft[2].state, AircraftState::InSim);
    const std::string log = coretest::logText();
    EXPECT_NE(log.find("V101    : DLH1*     makes place for the same live version DLH1"), std::string::npos) << log;
    EXPECT_NE(log.find("V102    : DLH2*    removed by adjacent parking DLH1 at 1"), std::string::npos) << log;
}

// A static aircraft that is not yet in the simulator cannot be removed there. If its request is
// still queued, both the request and the record are dropped; if not, the record stays and is
// marked.
TEST_F(StandPlacementTest, StaticWaitingForItsCreationIsCancelledOrRemovedWhenCreated)
{
    fake::airports().standChooser = [](const fake::StandSearch&) { return std::optional<std::size_t>(0); };
    addStatic(11, "DLH8*", stand1, AircraftState::CreationRequested);
    AiCreateRequest queued;
    queued.callsign = "DLH8*";
    queued.hexid = 11;
    g_staticCreationQueue.push_back(queued);
    newFlight(20001, "DLH1", standing(2, 50.01, 8.01));
    lf_admitNewAircraft(g_liveAircraft.back());
    EXPECT_TRUE(g_staticAircraft.empty());
    EXPECT_TRUE(g_staticCreationQueue.empty());
    EXPECT_NE(coretest::logText().find("queued V101    : DLH8*"), std::string::npos);

    // Already handed to the simulator: removed as soon as it is created.
    gf_resetTrafficCore();
    fake::setParkAirport("EDDF", LatLon{50.0, 8.0}, 364);
    fake::addStand("V101", 50.01, 8.01, 1.0);
    g_trafficTick = g_now;
    // No entry in g_staticCreationQueue goes with this record, which is how a request already
    // handed over looks.
    addStatic(12, "DLH9*", 1, AircraftState::CreationRequested);
    newFlight(20002, "DLH2", standing(2, 50.01, 8.01));
    lf_admitNewAircraft(g_liveAircraft.back());
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    EXPECT_TRUE(g_staticAircraft[0].removeWhenCreated);
}

// The newcomer counts at once: with a limit of 1 and one aircraft parked, placing it makes two,
// and the one already parked goes.
TEST_F(StandPlacementTest, PlacementCountsTheNewcomerAgainstTheParkedLimit)
{
    g_maxParkLive = 1;
    fake::addStand("V103", 50.05, 8.05, 1.0);
    // V103 is the fourth stand added, after the three of SetUp, hence number 4.
    coretest::addParkedLive(30001, "OLD1", 4, 140);
    fake::airports().standChooser = [](const fake::StandSearch&) { return std::optional<std::size_t>(0); };
    newFlight(20001, "DLH1", standing(2, 50.01, 8.01));
    lf_admitNewAircraft(g_liveAircraft.back());
    EXPECT_EQ(g_liveAircraft.back().phase, FlightPhase::AtStand);
    EXPECT_EQ(g_liveAircraft[0].state, AircraftState::Removing);
    EXPECT_NE(coretest::logText().find("V103: OLD1     max park exceeded, removed"), std::string::npos);
}

}  // namespace
}  // namespace vrx
