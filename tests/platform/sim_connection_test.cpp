// Connecting to the emulated simulator: open, refused opens, quit, close, dispatch, scenario files.
#include "sim_support.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vrx {
namespace {

using simtest::drain;
using simtest::only;
using simtest::Received;

// Tests act as clients of an emulated simulator: they open handles, make calls, and read the
// answers as queued messages rather than from return values alone. The fixture supplies `sim`, the
// emulator, and `h`, the client handle. Most tests begin with start(), which takes a JSON
// scenario, while those that check opening itself install an emulator by hand and call
// SimConnect_Open. Time moves only when a test steps frames or advances seconds, so counts of
// frames and messages can be exact.
class SimConnectionTest : public simtest::SimTest {};

// Uses a plain TEST rather than the fixture, because it needs the state with no emulator
// installed. Both sources of a simulator are taken away first: the installed instance and the
// environment variable that names a scenario.
TEST(SimConnectionNoSimulator, OpenFailsWithoutSimulatorOrScenario) {
    resetSimEmulator();
    ::unsetenv("TARNWICK_SIM_SCENARIO");
    // The handle starts as 42 so that the check after the refused open proves something: a failed
    // open must reset the caller's handle, not leave an old value that looks connected.
    ScHandle h{42};
    EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_FALSE(h);
    // A null place for the handle must come back as Fail instead of being written through.
    EXPECT_EQ(SimConnect_Open(nullptr, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    // Calls on a handle that was never opened fail.
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(ScHandle{7}, 201, "Sim"), ScResult::Fail);
    EXPECT_EQ(SimConnect_Close(ScHandle{7}), ScResult::Fail);
}

// Every case installs a fresh emulator, opens once and reads the message that the open itself
// queues. That message carries the application's name and four version numbers, so a client can
// tell which simulator it reached before it makes another call.
TEST_F(SimConnectionTest, OpenMessageNamesTheApplication) {
    struct Case {
        const char* scenario;
        const char* name;
        std::uint32_t version[4];
    };
    // The empty scenario shows the defaults, the second row a preset, and the third an explicit
    // name and version. The bytes C2 AE are the registered sign in UTF-8; they are written as
    // escapes so that the comparison does not depend on the encoding of the source.
    const Case cases[] = {
        {R"({})", "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v5", {5, 3, 17, 28160}},
        {R"({"application": {"preset": "v6"}})", "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v6", {6, 0, 34, 31011}},
        {R"({"application": {"name": "KittyHawk", "version": [11, 0, 282174, 999]}})", "KittyHawk", {11, 0, 282174, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        resetSimEmulator();
        sim = std::make_shared<SimEmulator>(SimScenario::parse(c.scenario));
        SimEmulator::install(sim);
        ASSERT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
        const auto msgs = drain(h);
        // Must be an ASSERT, since the lines below index the first message.
        ASSERT_EQ(msgs.size(), 1u);
        ASSERT_EQ(msgs[0].id, ScRecvId::Open);
        const auto open = msgs[0].as<ScRecvOpen>();
        // The size covers the fixed structure exactly, so an open message has no bytes after it.
        EXPECT_EQ(msgs[0].size, sizeof(ScRecvOpen));
        EXPECT_STREQ(open.applicationName, c.name);
        EXPECT_EQ(open.applicationVersionMajor, c.version[0]);
        EXPECT_EQ(open.applicationVersionMinor, c.version[1]);
        EXPECT_EQ(open.applicationBuildMajor, c.version[2]);
        EXPECT_EQ(open.applicationBuildMinor, c.version[3]);
    }
}

// Refusals are a countdown that each failed open uses up. The scenario sets it to 2, so opens one
// and two fail and the third connects; refuseOpens(1) sets it again at run time, which shows that
// a live connection does not stop later refusals.
TEST_F(SimConnectionTest, RefusedOpensThenConnects) {
    sim = std::make_shared<SimEmulator>(SimScenario::parse(R"({"refuseOpens": 2})"));
    SimEmulator::install(sim);
    EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    // A refused open must not leave a half-made connection behind in the count.
    EXPECT_EQ(sim->connectionCount(), 0u);
    EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    EXPECT_TRUE(h);
    EXPECT_EQ(sim->connectionCount(), 1u);
    sim->refuseOpens(1);
    ScHandle second;
    EXPECT_EQ(SimConnect_Open(&second, "Other", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(SimConnect_Open(&second, "Other", nullptr, 0, nullptr, 0), ScResult::Ok);
    EXPECT_NE(second, h);

    const auto journal = sim->journal();
    ASSERT_EQ(journal.size(), 5u);
    // The journal keeps refused calls too, in call order: two refusals from the scenario, the
    // first success, the refusal set at run time, then the second client's success.
    const bool okays[] = {false, false, true, false, true};
    for (std::size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].call, "SimConnect_Open");
        EXPECT_EQ(journal[i].ok, okays[i]) << i;
    }
}

// A subscription and an aircraft are set up first so that quitting has something to end. The test
// then follows the handle through its last stages: one Quit message, failure of further calls, a
// Close that still works, and a new open after the restart.
TEST_F(SimConnectionTest, QuitSendsQuitThenEveryCallFails) {
    start(R"({"installedTitles": ["Boeing 737-800 Paint1"]})");
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Boeing 737-800 Paint1", "DLH1", ScInitPosition{}, 104),
              ScResult::Ok);
    ASSERT_EQ(sim->aiObjectCount(), 1u);
    // Empties the queue of answers to the setup calls, so that the single message expected after
    // the quit can only come from the quit.
    drain(h);

    sim->quit();
    EXPECT_FALSE(sim->running());
    EXPECT_EQ(sim->aiObjectCount(), 0u);
    sim->stepFrames(5);
    EXPECT_EQ(sim->frameCount(), 0u) << "no frames while the simulator is closed";

    // The queue outlives the simulator: Quit can still be fetched after it has closed, and it is
    // the only message, so the removed aircraft is not reported separately.
    const auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, ScRecvId::Quit);

    const ScInitPosition pos{};
    std::uint32_t packet = 0;
    // These calls use arguments of the usual kind, including an installed title, and the result is
    // an immediate Fail rather than an exception message, because no connection is left to carry
    // one.
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Fail);
    EXPECT_EQ(SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", ScDataType::Int64), ScResult::Fail);
    EXPECT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Second), ScResult::Fail);
    EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Boeing 737-800 Paint1", "DLH2", pos, 104), ScResult::Fail);
    EXPECT_EQ(SimConnect_GetLastSentPacketID(h, &packet), ScResult::Fail);
    EXPECT_EQ(SimConnect_CallDispatch(h, simtest::collect, nullptr), ScResult::Fail) << "nothing left to deliver";

    ScHandle again;
    // Opening fails for as long as the simulator is closed, even though the scenario sets no
    // refusals.
    EXPECT_EQ(SimConnect_Open(&again, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(SimConnect_Close(h), ScResult::Ok) << "a dead connection can still be closed";

    sim->restart();
    EXPECT_TRUE(sim->running());
    EXPECT_EQ(SimConnect_Open(&again, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    // The old handle was closed above, so the fixture's handle is moved to the live connection.
    h = again;
}

// Script entries fire by simulated time, and that clock goes on while the simulator is closed;
// otherwise the restart at 2.5 seconds could never come. Frames do not go on: at 10 frames per
// second the first second gives 10, and the count is still 10 at second 2.
TEST_F(SimConnectionTest, ScriptClosesAndRestartsTheSimulator) {
    start(R"({"frameRate": 10, "script": [{"at": 1, "action": "quit"}, {"at": 2.5, "action": "restart"},
                                          {"at": 3, "action": "refuseOpens", "count": 1}]})");
    // Reaches second 1 exactly, which shows that an action is due at its time and not only after
    // it. Quit is checked as the last message because others may precede it.
    sim->advanceSeconds(1);
    EXPECT_EQ(drain(h).back().id, ScRecvId::Quit);
    ScHandle again;
    sim->advanceSeconds(1);
    EXPECT_EQ(SimConnect_Open(&again, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(sim->frameCount(), 10u);
    // The clock is now at 2.5, the restart time, so the next open succeeds. The scripted refusal
    // at second 3 has not fired yet.
    sim->advanceSeconds(0.5);
    EXPECT_TRUE(sim->running());
    EXPECT_EQ(SimConnect_Open(&again, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    // Passes second 3, where one refusal is set. The next open uses it up and the one after
    // connects. The steps add up to 1 + 1 + 0.5 + 1 = 3.5 seconds.
    sim->advanceSeconds(1);
    ScHandle third;
    EXPECT_EQ(SimConnect_Open(&third, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(SimConnect_Open(&third, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    EXPECT_DOUBLE_EQ(sim->simSeconds(), 3.5);
}

// Objects belong to the connection that created them. The watcher owns KEEP and the fixture's
// client owns DLH1 and DLH2, so closing the second client must remove exactly two of the three and
// report them to the watcher.
TEST_F(SimConnectionTest, CloseRemovesTheClientsObjectsAndTellsOthers) {
    start(R"({"installedTitles": ["Airbus A320 Lufthansa"]})");
    ScHandle other;
    ASSERT_EQ(SimConnect_Open(&other, "Watcher", nullptr, 0, nullptr, 0), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(other, 3, "ObjectRemoved"), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(other, "Airbus A320 Lufthansa", "KEEP", ScInitPosition{}, 1),
              ScResult::Ok);
    for (const char* tail : {"DLH1", "DLH2"}) {
        ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", tail, ScInitPosition{}, 104),
                  ScResult::Ok);
    }
    ASSERT_EQ(sim->aiObjectCount(), 3u);
    // The objects are looked up before the close, since their ids are needed afterwards to compare
    // with the removal events and the aircraft are gone by then.
    const auto dlh1 = sim->objectByAtcId("DLH1");
    const auto dlh2 = sim->objectByAtcId("DLH2");
    ASSERT_TRUE(dlh1 && dlh2);
    drain(other);

    ASSERT_EQ(SimConnect_Close(h), ScResult::Ok);
    EXPECT_EQ(sim->aiObjectCount(), 1u);
    EXPECT_TRUE(sim->objectByAtcId("KEEP").has_value());
    const auto removed = only(drain(other), ScRecvId::EventObjectAddRemove);
    ASSERT_EQ(removed.size(), 2u);
    // The events come in the order of creation, and each carries the removed object's id as its
    // data. The event id is 3, the number the watcher chose when it subscribed.
    EXPECT_EQ(removed[0].as<ScRecvEventObjectAddRemove>().data, dlh1->objectId);
    EXPECT_EQ(removed[1].as<ScRecvEventObjectAddRemove>().data, dlh2->objectId);
    EXPECT_EQ(removed[0].as<ScRecvEventObjectAddRemove>().eventId, 3u);

    EXPECT_EQ(SimConnect_Close(h), ScResult::Fail) << "closed twice";
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Fail);
    // Only the watcher is left; the failed second close did not lower the count again.
    EXPECT_EQ(sim->connectionCount(), 1u);
}

// refuseNextCall affects a single call. The refused Close has no side effect, so the handle still
// takes a subscription, and the second Close goes through and brings the count to zero.
TEST_F(SimConnectionTest, RefusedCloseKeepsTheConnection) {
    start("{}");
    sim->refuseNextCall("SimConnect_Close");
    EXPECT_EQ(SimConnect_Close(h), ScResult::Fail);
    EXPECT_EQ(sim->connectionCount(), 1u);
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Ok);
    EXPECT_EQ(SimConnect_Close(h), ScResult::Ok);
    EXPECT_EQ(sim->connectionCount(), 0u);
}

TEST_F(SimConnectionTest, GetNextDispatchTakesOneMessageAtATimeInOrder) {
    start(R"({"flightRunning": false})");
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Ok);
    sim->stepFrames(2);
    // Subscribing to "Sim" queues one event at once, before any frame, and each of the two frames
    // adds one: 1 + 2 = 3. The open message is no longer in the queue at this point.
    EXPECT_EQ(sim->queuedMessageCount(), 3u);

    const ScRecvId expected[] = {ScRecvId::Event, ScRecvId::EventFrame, ScRecvId::EventFrame};
    // Each fetch takes one message from the front. The size is reported twice, by the call and in
    // the message header, and the two must agree.
    for (ScRecvId id : expected) {
        const ScRecv* msg = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(SimConnect_GetNextDispatch(h, &msg, &size), ScResult::Ok);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->id, id);
        EXPECT_EQ(size, msg->size);
    }
    const ScRecv* msg = nullptr;
    std::uint32_t size = 0;
    // An empty queue is reported as Fail, which is how a polling loop knows when to stop.
    EXPECT_EQ(SimConnect_GetNextDispatch(h, &msg, &size), ScResult::Fail);
    EXPECT_EQ(sim->queuedMessageCount(), 0u);
}

// A handler may call the simulator while messages are being delivered. What such a call queues
// must wait for the next dispatch; otherwise a handler that answers every message with a new
// request could keep one dispatch running without end.
TEST_F(SimConnectionTest, CallDispatchDeliversOnlyWhatWaitedAtTheCall) {
    start(R"({"installedTitles": ["T1"]})");
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Ok);
    sim->stepFrames(1);
    // The handler sends a creation; its answers arrive at the next dispatch, not in this one.
    struct Context {
        ScHandle h;
        std::vector<ScRecvId> seen;
    } ctx{h, {}};
    // The lambda captures nothing, so it converts to the plain function pointer the call takes.
    // The handle and the list of seen messages therefore travel through the untyped context
    // pointer.
    const auto handler = [](const ScRecv* m, std::uint32_t, void* c) {
        auto& x = *static_cast<Context*>(c);
        x.seen.push_back(m->id);
        if (m->id == ScRecvId::EventFrame) {
            SimConnect_AICreateNonATCAircraft(x.h, "T1", "ABC", ScInitPosition{}, 104);
        }
    };
    ASSERT_EQ(SimConnect_CallDispatch(h, handler, &ctx), ScResult::Ok);
    EXPECT_EQ(ctx.seen, (std::vector<ScRecvId>{ScRecvId::EventFrame}));
    // Cleared so that the second check sees only the second dispatch, which delivers the answer to
    // the creation sent from the handler.
    ctx.seen.clear();
    ASSERT_EQ(SimConnect_CallDispatch(h, handler, &ctx), ScResult::Ok);
    EXPECT_EQ(ctx.seen, (std::vector<ScRecvId>{ScRecvId::AssignedObjectId}));
    EXPECT_EQ(SimConnect_CallDispatch(h, nullptr, nullptr), ScResult::Fail);
}

// One scenario sets the keys to values that are easy to tell apart, so a key that is ignored or
// stored in the wrong field shows up in the checks that read it back.
TEST(SimScenarioTest, ReadsEveryKey) {
    const SimScenario s = SimScenario::parse(R"({
        "application": {"preset": "v6", "version": [6, 1, 2, 3]},
        "user": {"title": "Carenado C172", "atcModel": "C172", "atcId": "D-EABC", "latitude": 50.03,
                 "longitude": 8.57, "altitude": 364, "onGround": false, "heading": 250, "pitch": -2, "bank": 5,
                 "groundSpeed": 120, "zulu": "2024-03-15T06:30:15Z", "lights": ["nav", "beacon", "logo"]},
        "flightRunning": false, "frameRate": 45.5, "groundElevation": 364, "timeCompression": 4,
        "installedTitles": ["A", {"title": "B", "atcModel": "A320", "staticCgHeight": 9.5, "staticPitch": 0.4}],
        "userObjectId": 3, "objectIdBase": 500, "maxAiObjects": 20, "refuseOpens": 1, "flightFile": "x.fxml",
        "journalLimit": 10,
        "script": [{"at": 9, "action": "quit"}, {"at": 2, "action": "teleport", "latitude": 1, "longitude": 2},
                   {"at": 3, "action": "failNextCall", "call": "AIRemoveObject", "exception": 3, "count": 2}]
    })");
    // The name comes from the preset while the version comes from the explicit list, so the two
    // keys combine and the list wins for the numbers.
    EXPECT_EQ(s.application.name, "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v6");
    EXPECT_EQ(s.application.versionMinor, 1u);
    EXPECT_EQ(s.application.buildMinor, 3u);
    EXPECT_EQ(s.user.title, "Carenado C172");
    EXPECT_EQ(s.user.atcId, "D-EABC");
    EXPECT_DOUBLE_EQ(s.user.latitude, 50.03);
    EXPECT_FALSE(s.user.onGround);
    EXPECT_DOUBLE_EQ(s.user.groundSpeed, 120);
    // The text time is stored as seconds since 1970 in UTC: midnight of 15 March 2024 is
    // 1710460800, and 06:30:15 adds 23415.
    EXPECT_EQ(s.user.zuluTime, 1710484215);
    EXPECT_EQ(s.user.lights, ScLightNav | ScLightBeacon | ScLightLogo);
    EXPECT_FALSE(s.flightRunning);
    EXPECT_DOUBLE_EQ(s.frameRate, 45.5);
    EXPECT_DOUBLE_EQ(s.timeCompression, 4);
    ASSERT_EQ(s.installedTitles.size(), 2u);
    // A title may be a bare string or an object with more properties; both forms end up as entries
    // of the same list, in the written order.
    EXPECT_EQ(s.installedTitles[0].title, "A");
    EXPECT_DOUBLE_EQ(s.installedTitles[1].staticCgHeight, 9.5);
    EXPECT_EQ(s.userObjectId, 3u);
    EXPECT_EQ(s.objectIdBase, 500u);
    EXPECT_EQ(s.maxAiObjects, 20u);
    EXPECT_EQ(s.journalLimit, 10u);
    ASSERT_EQ(s.script.size(), 3u);
    // The entries are written with times 9, 2 and 3 and must come out as 2, 3 and 9.
    EXPECT_EQ(s.script[0].action, "teleport") << "sorted by time";
    // For failNextCall the name of the call is kept in the general text field, and the number 3
    // becomes the matching exception value.
    EXPECT_EQ(s.script[1].text, "AIRemoveObject");
    EXPECT_EQ(s.script[1].exception, ScException::UnrecognizedId);
    EXPECT_EQ(s.script[1].count, 2);
    EXPECT_EQ(s.script[2].action, "quit");
}

// A bad scenario must throw and name the key at fault, so that a mistake in a test's JSON is found
// at once instead of quietly running with a default.
TEST(SimScenarioTest, RejectsBadScenariosNamingTheKey) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Covers several kinds of mistake: a misspelt key, a wrong type, a value out of range, an
    // incomplete entry and broken JSON. 2023-02-29 has the right form but is no real day, and
    // equal values for userObjectId and objectIdBase are refused as a pair. Entries in lists are
    // named with their index, counted from 0.
    const Case cases[] = {
        {R"({"frameRat": 30})", "frameRat"},
        {R"({"user": {"zulu": "15.03.2024"}})", "user.zulu"},
        {R"({"user": {"zulu": "2023-02-29T00:00:00Z"}})", "user.zulu"},
        {R"({"user": {"latitude": 91}})", "position"},
        {R"({"user": {"lights": ["disco"]}})", "user.lights"},
        {R"({"user": {"title": 5}})", "user.title"},
        {R"({"application": {"preset": "v4"}})", "application.preset"},
        {R"({"application": {"version": [5, 4]}})", "application.version"},
        {R"({"frameRate": 0})", "frameRate"},
        {R"({"timeCompression": -1})", "timeCompression"},
        {R"({"userObjectId": 5, "objectIdBase": 5})", "objectIdBase"},
        {R"({"maxAiObjects": -3})", "maxAiObjects"},
        {R"({"stateFile": 5})", "stateFile"},
        {R"({"installedTitles": [{"atcModel": "A320"}]})", "installedTitles[0]"},
        {R"({"script": [{"at": 1, "action": "explode"}]})", "script[0].action"},
        {R"({"script": [{"at": 1, "action": "failNextCall"}]})", "script[0]"},
        {R"({"user": )", "JSON"},
        {R"([1, 2])", "top level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            SimScenario::parse(c.json);
            // Reached only when parse returns normally, so a scenario that is wrongly accepted
            // fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Looks for a fragment only, which leaves the rest of the wording free to change.
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// The name is relative, so the test relies on no such file in the working directory. The error
// must repeat the name, as a bare "cannot open" would not tell which scenario was meant.
TEST(SimScenarioTest, LoadNamesAMissingFile) {
    try {
        SimScenario::load("no_such_scenario.json");
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_scenario.json"), std::string::npos);
    }
}

}  // namespace
}  // namespace vrx
