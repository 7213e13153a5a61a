/*
 * Checks which simulator events the aircraft code queues for AI objects, with what data and in
 * what order. A test puts an aircraft into the shared global state, calls a setter, gf_liveInSim
 * or parkedShutdown, then compares the queued events with an expected list. Order, count and data
 * all have to match, so a reordered or extra event fails. Cases that run in a loop first empty the
 * aircraft container and the event queue, because both are globals that would carry over into the
 * next case.
 */
#include <cmath>
#include <limits>

#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::identity;
using coretest::point;

// Leaves out the object ID because events() checks it separately. The defaulted comparison lets
// whole vectors be compared in one EXPECT_EQ.
struct Event {
    SimEventId id;
    std::uint32_t data;
    friend bool operator==(const Event&, const Event&) = default;
};

// GoogleTest uses this operator to print mismatching events as id:data.
std::ostream& operator<<(std::ostream& out, const Event& e) { return out << e.id << ":" << e.data; }

// Reduces the queue to ID and data pairs in queue order. An event for another object is reported
// but still collected, since EXPECT_EQ does not stop the test.
std::vector<Event> events(std::uint32_t objectId)
{
    std::vector<Event> out;
    for (const auto& e : coretest::queuedEvents()) {
        EXPECT_EQ(e.objectId, objectId);
        out.push_back({e.eventId, e.data});
    }
    return out;
}

// The order of this list is part of the expectation. Cabin comes last, and ParkedShutdown relies
// on that when it reads only the final event.
std::vector<Event> lights(std::uint32_t nav, std::uint32_t beacon, std::uint32_t landing, std::uint32_t taxi,
                          std::uint32_t strobes, std::uint32_t logo, std::uint32_t cabin)
{
    return {{EVENT_NAV_LIGHTS_SET, nav},   {EVENT_BEACON_LIGHTS_SET, beacon}, {EVENT_LANDING_LIGHTS_SET, landing},
            {EVENT_TAXI_LIGHTS_SET, taxi}, {EVENT_STROBES_SET, strobes},      {EVENT_LOGO_LIGHTS_SET, logo},
            {EVENT_CABIN_LIGHTS_SET, cabin}};
}

// Flattens the groups in the order given, so an expected list can be written as events before the
// lights, the lights, then events after them.
std::vector<Event> join(std::vector<std::vector<Event>> parts)
{
    std::vector<Event> out;
    for (auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class AiEventsTest : public coretest::CoreTest {
protected:
    // Object ID 150 is the one passed to events() throughout. The category is set after creation,
    // so it applies to later calls only.
    LiveAircraft& aircraft(AircraftCategory category = AircraftCategory::Large)
    {
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 0, 0, false, 0), AircraftState::InSim, 150);
        a.category = category;
        return a;
    }
    // The queue is emptied under g_simConnectMutex, and the lock is released on return, before the
    // test goes on to queue or read events.
    static void clearEvents()
    {
        std::lock_guard lock(g_simConnectMutex);
        g_aiClientEvents.clear();
    }
};

// Repeating a flaps or throttle index queues nothing, while gear is sent on each call. Throttle
// index 5 is accepted and stored but sends no event, so the sequence 5, 3, 3, 5, 0 yields only
// 11468 for index 3 and 0 for index 0.
TEST_F(AiEventsTest, FlapsThrottleAndGear)
{
    LiveAircraft& a = aircraft();
    a.setFlaps(2);
    a.setFlaps(2);
    a.setFlaps(0);
    a.setThrottle(5);
    EXPECT_EQ(a.throttleIndex, 5);
    a.setThrottle(3);
    a.setThrottle(3);
    a.setThrottle(5);
    a.setThrottle(0);
    a.setGear(1);
    a.setGear(1);
    EXPECT_EQ(events(150), (std::vector<Event>{{EVENT_FLAPS_SET, 10240},
                                                {EVENT_FLAPS_SET, 0},
                                                {EVENT_THROTTLE_SET, 11468},
                                                {EVENT_THROTTLE_SET, 0},
                                                {EVENT_GEAR_SET, 1},
                                                {EVENT_GEAR_SET, 1}}));
    EXPECT_EQ(a.flapsIndex, 0);
    EXPECT_EQ(a.throttleIndex, 0);
    // Index 5 is valid for throttle but out of range for flaps. A rejected index must leave the
    // stored one as it was, which the last check confirms.
    EXPECT_THROW(a.setFlaps(5), std::out_of_range);
    EXPECT_THROW(a.setThrottle(6), std::out_of_range);
    EXPECT_THROW(a.setFlaps(-1), std::out_of_range);
    EXPECT_EQ(a.flapsIndex, 0);
}

TEST_F(AiEventsTest, TableValues)
{
    const std::int32_t flaps[] = {0, 3072, 10240, 16383};
    const std::int32_t throttle[] = {0, 4914, 8191, 11468, 16383};
    for (std::int32_t i = 0; i < 4; ++i) {
        // A new aircraft per index gives each case the same starting state. Index 0 must send an
        // event too, so a new aircraft must not already count as being at 0.
        g_liveAircraft.clear();
        clearEvents();
        aircraft().setFlaps(i);
        EXPECT_EQ(events(150), (std::vector<Event>{{EVENT_FLAPS_SET, static_cast<std::uint32_t>(flaps[i])}}));
    }
    for (std::int32_t i = 0; i < 5; ++i) {
        g_liveAircraft.clear();
        clearEvents();
        aircraft().setThrottle(i);
        EXPECT_EQ(events(150), (std::vector<Event>{{EVENT_THROTTLE_SET, static_cast<std::uint32_t>(throttle[i])}}));
    }
}

TEST_F(AiEventsTest, RotorcraftHaveNoFlapsOrGear)
{
    LiveAircraft& a = aircraft(AircraftCategory::Rotorcraft);
    a.setFlaps(2);
    a.setGear(0);
    a.setThrottle(4);
    // The request for flaps 2 is not stored: the index reads 4, one past the four positions 0 to 3
    // that have table values. Throttle still works, with index 4 giving 16383.
    EXPECT_EQ(a.flapsIndex, 4);
    EXPECT_EQ(events(150), (std::vector<Event>{{EVENT_THROTTLE_SET, 16383}}));
}

TEST_F(AiEventsTest, NewLiveObjectOnTheGround)
{
    struct Case {
        FlightPhase phase;
        bool navWhileParked;
        std::vector<Event> expected;
    };
    // Taxi and ToStand start the engines while AtStand shuts them down. Only Taxi expects the taxi
    // light and flaps 3072, which is index 1. The two AtStand cases differ only in the setting,
    // which changes just the nav light.
    const Case cases[] = {
        {FlightPhase::Taxi, true,
         join({{{EVENT_SPOILERS_SET, 0}, {EVENT_ENGINE_AUTO_START, 0}}, lights(1, 1, 0, 1, 0, 1, 1),
               {{EVENT_THROTTLE_SET, 0}, {EVENT_FLAPS_SET, 3072}}})},
        {FlightPhase::AtStand, false,
         join({{{EVENT_SPOILERS_SET, 0}, {EVENT_ENGINE_AUTO_SHUTDOWN, 0}}, lights(0, 0, 0, 0, 0, 1, 1),
               {{EVENT_THROTTLE_SET, 0}, {EVENT_FLAPS_SET, 0}}})},
        {FlightPhase::AtStand, true,
         join({{{EVENT_SPOILERS_SET, 0}, {EVENT_ENGINE_AUTO_SHUTDOWN, 0}}, lights(1, 0, 0, 0, 0, 1, 1),
               {{EVENT_THROTTLE_SET, 0}, {EVENT_FLAPS_SET, 0}}})},
        {FlightPhase::ToStand, true,
         join({{{EVENT_SPOILERS_SET, 0}, {EVENT_ENGINE_AUTO_START, 0}}, lights(1, 1, 0, 0, 0, 1, 1),
               {{EVENT_THROTTLE_SET, 0}, {EVENT_FLAPS_SET, 0}}})},
    };
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        clearEvents();
        NAV_LIGHTS_WHILE_PARKED.value = c.navWhileParked;
        LiveAircraft& a = aircraft();
        // Starting from CreationRequested shows that gf_liveInSim itself moves the aircraft to
        // InSim.
        a.state = AircraftState::CreationRequested;
        a.phase = c.phase;
        gf_liveInSim(a);
        EXPECT_EQ(a.state, AircraftState::InSim);
        EXPECT_EQ(events(150), c.expected) << static_cast<int>(c.phase);
    }

    g_liveAircraft.clear();
    clearEvents();
    LiveAircraft& heli = aircraft(AircraftCategory::Rotorcraft);
    heli.phase = FlightPhase::Taxi;
    gf_liveInSim(heli);
    // A rotorcraft gets no spoiler or flaps event, and its throttle goes to 16383 where the other
    // category gets 0.
    EXPECT_EQ(events(150), join({{{EVENT_ENGINE_AUTO_START, 0}}, lights(1, 1, 0, 1, 0, 1, 1),
                                 {{EVENT_THROTTLE_SET, 16383}}}));
}

TEST_F(AiEventsTest, NewLiveObjectInTheAir)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double altitude;
        double heightAboveGround;
        std::uint32_t landingAndLogo;
        std::uint32_t cabin;
    };
    // Landing and logo lights share one expected value: off at altitude 12000, still on at exactly
    // 10000. Cabin lights are off at 1500 above ground and on at exactly 2000. With NaN, ordered
    // comparisons are false, and the expected result is all of these lights on.
    const Case cases[] = {{12000, 11000, 0, 1}, {8000, 1500, 1, 0}, {10000, 2000, 1, 1}, {nan, nan, 1, 1}};
    for (const auto& c : cases) {
        g_liveAircraft.clear();
        clearEvents();
        LiveAircraft& a = addLive(20001, identity("DLH1"), point(50, 8, 8000, 250, true, 0), AircraftState::CreationRequested, 150);
        a.altitude = c.altitude;
        a.heightAboveGround = c.heightAboveGround;
        gf_liveInSim(a);
        // In the air the engine start comes before the spoilers, the reverse of the order on the
        // ground.
        EXPECT_EQ(events(150), join({{{EVENT_ENGINE_AUTO_START, 0}, {EVENT_SPOILERS_SET, 0}},
                                     lights(1, 1, c.landingAndLogo, 0, 1, c.landingAndLogo, c.cabin)}))
            << c.altitude << " " << c.heightAboveGround;
        // No throttle or flaps event is expected in the air, and the indices stay at 5 and 4, the
        // values without a table entry.
        EXPECT_EQ(a.throttleIndex, 5);
        EXPECT_EQ(a.flapsIndex, 4);
    }
}

TEST_F(AiEventsTest, ParkedShutdown)
{
    struct Case {
        bool cargoStand;
        bool random;
        bool navWhileParked;
        std::uint32_t cabin;
    };
    // A cargo stand has its cabin lights off whether RANDOM is on or not. The passenger stand is
    // checked here with RANDOM off, where the result is fixed at on.
    const Case cases[] = {{true, true, true, 0}, {true, false, false, 0}, {false, false, true, 1}};
    for (const auto& c : cases) {
        g_staticAircraft.clear();
        clearEvents();
        RANDOM.value = c.random;
        NAV_LIGHTS_WHILE_PARKED.value = c.navWhileParked;
        AircraftRecord& s = coretest::addStatic(11, "S*", 0, AircraftState::InSim, 150);
        s.cargoStand = c.cargoStand;
        s.parkedShutdown();
        EXPECT_EQ(events(150), join({{{EVENT_THROTTLE_SET, 0}, {EVENT_FLAPS_SET, 0}, {EVENT_ENGINE_AUTO_SHUTDOWN, 0}},
                                     lights(c.navWhileParked ? 1 : 0, 0, 0, 0, 0, 1, c.cabin)}));
    }

    // With RANDOM on, the cabin lights of a passenger stand are on nine times in ten.
    RANDOM.value = true;
    int on = 0;
    for (int i = 0; i < 2000; ++i) {
        clearEvents();
        g_staticAircraft.clear();
        coretest::addStatic(11, "S*", 0, AircraftState::InSim, 150).parkedShutdown();
        // The cabin light is the last event parkedShutdown queues, so back() reads its on or off
        // value.
        on += coretest::queuedEvents().back().data == 1 ? 1 : 0;
    }
    // Nine in ten of 2000 runs is 1800. For independent draws the standard deviation is about 13,
    // so a margin of 100 either way makes a chance failure very unlikely.
    EXPECT_GT(on, 1700);
    EXPECT_LT(on, 1900);
}

// Events never go to the user's own object or to an aircraft without an object.
TEST_F(AiEventsTest, NoEventForTheUsersObjectOrNoObject)
{
    // Matches the ID that aircraft() assigns, which makes the test aircraft the user's own object.
    g_userObjectId = 150;
    LiveAircraft& a = aircraft();
    a.setFlaps(1);
    a.setGear(1);
    gf_liveInSim(a);
    // With ID 0 the aircraft no longer matches the user's object, so this covers the case of
    // having no object separately.
    a.objectId = 0;
    a.setThrottle(2);
    gf_queueAiEvent(120, EVENT_GEAR_SET, 1);
    EXPECT_TRUE(coretest::queuedEvents().empty());
    // An accepted ID shows that the queue does take events here; otherwise the empty check above
    // would also pass if nothing were ever queued.
    gf_queueAiEvent(151, EVENT_GEAR_SET, 1);
    EXPECT_EQ(coretest::queuedEvents().size(), 1U);
}

}  // namespace
}  // namespace vrx
