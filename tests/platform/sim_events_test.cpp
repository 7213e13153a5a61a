// System events and client events of the emulated simulator.
#include "sim_support.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <string>

namespace vrx {
namespace {

using simtest::drain;
using simtest::only;
using simtest::Received;

class SimEventsTest : public simtest::SimTest {
protected:
    std::uint32_t createAi(const char* tail) {
        EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", tail, ScInitPosition{}, 104),
                  ScResult::Ok);
        const auto o = sim->objectByAtcId(tail);
        return o ? o->objectId : 0;
    }
};

constexpr const char* kScenario = R"({"flightRunning": false, "frameRate": 20,
    "installedTitles": ["Airbus A320 Lufthansa"], "flightFile": "C:\\Flights\\EDDF.fxml"})";

TEST_F(SimEventsTest, SimEventGivesTheFlightStateAtOnceAndOnChange) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Ok);
    auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 1u);
    auto e = msgs[0].as<ScRecvEvent>();
    EXPECT_EQ(msgs[0].id, ScRecvId::Event);
    EXPECT_EQ(e.eventId, 201u);
    EXPECT_EQ(e.groupId, ScUnused);
    EXPECT_EQ(e.data, 0u);

    sim->setFlightRunning(true);
    sim->setFlightRunning(false);
    msgs = drain(h);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].as<ScRecvEvent>().data, 1u);
    EXPECT_EQ(msgs[1].as<ScRecvEvent>().data, 0u);

    ASSERT_EQ(SimConnect_UnsubscribeFromSystemEvent(h, 201), ScResult::Ok);
    sim->setFlightRunning(true);
    EXPECT_TRUE(drain(h).empty());
}

TEST_F(SimEventsTest, FrameEventsCarryTheFrameRateAndSecondsFollowFrames) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 9, "1sec"), ScResult::Ok);
    sim->stepFrames(40);
    auto msgs = drain(h);
    const auto frames = only(msgs, ScRecvId::EventFrame);
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_EQ(frames[0].as<ScRecvEventFrame>().eventId, 204u);
    EXPECT_FLOAT_EQ(frames[0].as<ScRecvEventFrame>().frameRate, 20.0f);
    EXPECT_EQ(frames[0].size, sizeof(ScRecvEventFrame));
    EXPECT_EQ(only(msgs, ScRecvId::Event).size(), 2u) << "two seconds at 20 frames per second";
    EXPECT_DOUBLE_EQ(sim->simSeconds(), 2.0);

    sim->setFrameRate(50);
    sim->advanceSeconds(1);
    msgs = drain(h);
    const auto faster = only(msgs, ScRecvId::EventFrame);
    ASSERT_EQ(faster.size(), 50u);
    EXPECT_FLOAT_EQ(faster.back().as<ScRecvEventFrame>().frameRate, 50.0f);
    EXPECT_EQ(only(msgs, ScRecvId::Event).size(), 1u);
    EXPECT_EQ(sim->frameCount(), 90u);
}

TEST_F(SimEventsTest, ObjectEventsNameTheObjectAndItsType) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded"), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 203, "ObjectRemoved"), ScResult::Ok);
    const std::uint32_t a = createAi("DLH1");
    const std::uint32_t b = createAi("DLH2");
    ASSERT_EQ(SimConnect_AIRemoveObject(h, a, 105), ScResult::Ok);
    EXPECT_TRUE(sim->removeObject(b)) << "the simulator itself drops an object";
    EXPECT_FALSE(sim->removeObject(b));

    const auto events = only(drain(h), ScRecvId::EventObjectAddRemove);
    ASSERT_EQ(events.size(), 4u);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {{202, a}, {202, b}, {203, a}, {203, b}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto e = events[i].as<ScRecvEventObjectAddRemove>();
        EXPECT_EQ(e.eventId, expected[i].first) << i;
        EXPECT_EQ(e.data, expected[i].second) << i;
        EXPECT_EQ(e.objectType, ScSimObjectType::Aircraft);
    }
}

TEST_F(SimEventsTest, TeleportMovesTheUserAndSaysPositionChanged) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 205, "PositionChanged"), ScResult::Ok);
    sim->teleportUser(51.47, -0.4543, 83);
    const auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].as<ScRecvEvent>().eventId, 205u);
    const auto user = sim->user();
    EXPECT_DOUBLE_EQ(user.latitude, 51.47);
    EXPECT_DOUBLE_EQ(user.longitude, -0.4543);
    EXPECT_DOUBLE_EQ(user.altitude, 83);
}

TEST_F(SimEventsTest, LoadedFlightArrivesBetweenSimStopAndStart) {
    start(R"({"flightFile": "C:\\Flights\\EDDF.fxml"})");
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 206, "FlightLoaded"), ScResult::Ok);
    drain(h);

    SimUserAircraft other;
    other.title = "Piper Cub";
    other.latitude = 47.46;
    other.longitude = 8.55;
    sim->loadFlight("C:\\Flights\\LSZH.fxml", other);
    auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].as<ScRecvEvent>().eventId, 201u);
    EXPECT_EQ(msgs[0].as<ScRecvEvent>().data, 0u);
    ASSERT_EQ(msgs[1].id, ScRecvId::EventFilename);
    EXPECT_EQ(msgs[1].as<ScRecvEventFilename>().eventId, 206u);
    EXPECT_STREQ(msgs[1].as<ScRecvEventFilename>().fileName, "C:\\Flights\\LSZH.fxml");
    EXPECT_EQ(msgs[2].as<ScRecvEvent>().data, 1u);
    EXPECT_EQ(sim->user().title, "Piper Cub");
    EXPECT_DOUBLE_EQ(sim->user().latitude, 47.46);
    EXPECT_EQ(sim->user().objectId, 1u) << "the user keeps the object id";

    sim->loadFlight("x.fxml", std::nullopt, false);
    msgs = drain(h);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1].id, ScRecvId::Event) << "as a plain event";
    EXPECT_EQ(msgs[1].as<ScRecvEvent>().eventId, 206u);
    EXPECT_EQ(sim->user().title, "Piper Cub") << "no new aircraft given";
}

TEST_F(SimEventsTest, BadSubscriptionsRaiseExceptions) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Weather"), ScResult::Ok);
    ASSERT_EQ(SimConnect_UnsubscribeFromSystemEvent(h, 299), ScResult::Ok);
    const auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].as<ScRecvException>().exception, ScException::NameUnrecognized);
    EXPECT_EQ(msgs[0].as<ScRecvException>().index, 2u);
    EXPECT_EQ(msgs[1].as<ScRecvException>().exception, ScException::UnrecognizedId);
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, nullptr), ScResult::Fail);
}

TEST_F(SimEventsTest, ClientEventsChangeTheObjectAndAreRecorded) {
    start(kScenario);
    struct Case {
        const char* name;
        std::uint32_t data;
        std::function<bool(const SimObjectInfo&)> holds;
    };
    const Case cases[] = {
        {"NAV_LIGHTS_SET", 1, [](const SimObjectInfo& o) { return o.lights == ScLightNav; }},
        {"BEACON_LIGHTS_SET", 1, [](const SimObjectInfo& o) { return o.lights == (ScLightNav | ScLightBeacon); }},
        {"NAV_LIGHTS_SET", 0, [](const SimObjectInfo& o) { return o.lights == ScLightBeacon; }},
        {"LANDING_LIGHTS_SET", 1, [](const SimObjectInfo& o) { return (o.lights & ScLightLanding) != 0; }},
        {"TAXI_LIGHTS_SET", 1, [](const SimObjectInfo& o) { return (o.lights & ScLightTaxi) != 0; }},
        {"STROBES_SET", 1, [](const SimObjectInfo& o) { return (o.lights & ScLightStrobe) != 0; }},
        {"LOGO_LIGHTS_SET", 1, [](const SimObjectInfo& o) { return (o.lights & ScLightLogo) != 0; }},
        {"CABIN_LIGHTS_SET", 1, [](const SimObjectInfo& o) { return (o.lights & ScLightCabin) != 0; }},
        {"ALL_LIGHTS_TOGGLE", 0,
         [](const SimObjectInfo& o) { return o.lights == (ScLightNav | ScLightPanel | ScLightRecognition | ScLightWing); }},
        {"FREEZE_LATITUDE_LONGITUDE_SET", 1, [](const SimObjectInfo& o) { return o.frozenLatLon; }},
        {"FREEZE_ALTITUDE_SET", 1, [](const SimObjectInfo& o) { return o.frozenAltitude; }},
        {"FREEZE_ATTITUDE_SET", 1, [](const SimObjectInfo& o) { return o.frozenAttitude; }},
        {"FLAPS_SET", 10240, [](const SimObjectInfo& o) { return std::abs(o.flaps - 62.504) < 0.001; }},
        {"SPOILERS_SET", 16383, [](const SimObjectInfo& o) { return o.spoilers == 100; }},
        {"GEAR_SET", 0, [](const SimObjectInfo& o) { return !o.gearDown; }},
        {"GEAR_SET", 1, [](const SimObjectInfo& o) { return o.gearDown; }},
        {"THROTTLE_SET", 8191, [](const SimObjectInfo& o) { return std::abs(o.throttle[1] - 49.997) < 0.001; }},
        {"ENGINE_AUTO_START", 0, [](const SimObjectInfo& o) { return o.enginesRunning; }},
        {"ENGINE_AUTO_SHUTDOWN", 0, [](const SimObjectInfo& o) { return !o.enginesRunning; }},
    };
    const std::uint32_t oid = createAi("DLH1");
    std::uint32_t eventId = 207;
    for (const Case& c : cases) {
        ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h, eventId, c.name), ScResult::Ok);
        ++eventId;
    }
    drain(h);
    eventId = 207;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SimConnect_TransmitClientEvent(h, oid, eventId++, c.data, 301, ScEventFlagDefault), ScResult::Ok);
        EXPECT_TRUE(drain(h).empty()) << "no exception, no notification without a group";
        const auto o = sim->object(oid);
        ASSERT_TRUE(o);
        EXPECT_TRUE(c.holds(*o));
    }
    const auto events = sim->object(oid)->events;
    ASSERT_EQ(events.size(), std::size(cases));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, cases[i].name);
        EXPECT_EQ(events[i].data, cases[i].data);
    }
    EXPECT_TRUE(sim->user().events.empty());
}

TEST_F(SimEventsTest, GroupedEventsAreNotifiedWithTheirGroup) {
    start(kScenario);
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h, 220, "GEAR_SET"), ScResult::Ok);
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h, 221, "ENGINE_AUTO_START"), ScResult::Ok);
    ASSERT_EQ(SimConnect_AddClientEventToNotificationGroup(h, 301, 220, true), ScResult::Ok);
    ASSERT_EQ(SimConnect_SetNotificationGroupPriority(h, 301, ScGroupPriorityHighest), ScResult::Ok);
    const std::uint32_t oid = createAi("DLH1");
    drain(h);

    ASSERT_EQ(SimConnect_TransmitClientEvent(h, oid, 220, 0, 301, 0), ScResult::Ok);
    ASSERT_EQ(SimConnect_TransmitClientEvent(h, oid, 221, 0, 301, 0), ScResult::Ok);
    const auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 1u) << "the event outside the group is sent but not notified";
    const auto e = msgs[0].as<ScRecvEvent>();
    EXPECT_EQ(e.groupId, 301u);
    EXPECT_EQ(e.eventId, 220u);
    EXPECT_TRUE(sim->object(oid)->enginesRunning);
    EXPECT_FALSE(sim->object(oid)->gearDown);
}

TEST_F(SimEventsTest, BadClientEventsRaiseExceptions) {
    start(kScenario);
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h, 220, "GEAR_SET"), ScResult::Ok);
    const std::uint32_t oid = createAi("DLH1");
    drain(h);
    expectExceptions({
        {"unknown event name", [&] { return SimConnect_MapClientEventToSimEvent(h, 230, "WARP_DRIVE_ON"); },
         ScException::NameUnrecognized, 2},
        {"event id mapped twice", [&] { return SimConnect_MapClientEventToSimEvent(h, 220, "FLAPS_SET"); },
         ScException::DuplicateId, 1},
        {"unmapped event into a group", [&] { return SimConnect_AddClientEventToNotificationGroup(h, 301, 231); },
         ScException::UnrecognizedId, 2},
        {"priority of an unknown group", [&] { return SimConnect_SetNotificationGroupPriority(h, 399, 1); },
         ScException::UnrecognizedId, 1},
        {"unmapped event", [&] { return SimConnect_TransmitClientEvent(h, oid, 231, 1, 301, 0); },
         ScException::UnrecognizedId, 2},
        {"unknown object", [&] { return SimConnect_TransmitClientEvent(h, 4711, 220, 1, 301, 0); },
         ScException::UnrecognizedId, 1},
    });
    EXPECT_TRUE(sim->object(oid)->events.empty());
}

TEST_F(SimEventsTest, BareMessagesOfAnyIdArrive) {
    start(kScenario);
    sim->postBareMessage(77);
    sim->postBareMessage(static_cast<std::uint32_t>(ScRecvId::ClientData));
    const auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(msgs[0].id), 77u);
    EXPECT_EQ(msgs[0].size, sizeof(ScRecv));
    EXPECT_EQ(msgs[1].id, ScRecvId::ClientData);
}

}  // namespace
}  // namespace vrx
