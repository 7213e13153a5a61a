// AI objects, flight plans, scripted call faults and the journal of the emulated simulator.
#include "sim_support.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace vrx {
namespace {

using simtest::drain;
using simtest::only;

// Object ids count up from 2000 and there is room for three AI objects. The first title brings its
// own model data, the second is a bare name.
constexpr const char* kScenario = R"({
    "groundElevation": 364, "objectIdBase": 2000, "maxAiObjects": 3,
    "installedTitles": [{"title": "Airbus A320 Lufthansa", "atcModel": "A320", "staticCgHeight": 9.5, "staticPitch": 0.6},
                        "Boeing 747-8F Cargolux"]
})";

// Adds a folder for flight plan files to the shared simulator fixture. A test calls start with a
// scenario before it uses h and sim, unless it opens the connection by hand.
class SimAiTest : public simtest::SimTest {
protected:
    void SetUp() override {
        // The test name is part of the folder name, so tests of one run do not share files.
        dir = std::filesystem::temp_directory_path() /
              ("sim_ai_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        simtest::SimTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string writeFile(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        // Binary mode keeps the \r\n of the plans as written. The unnamed stream closes at the end
        // of the statement, so the text is in the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Looks the object up by its tail right after the call, without waiting for the answer. That
    // answer stays in the queue, so callers drain before they count messages. The result is 0 when
    // no such object exists.
    std::uint32_t create(const char* title, const char* tail, const ScInitPosition& pos = {}) {
        EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, title, tail, pos, 104), ScResult::Ok);
        const auto o = sim->objectByAtcId(tail);
        return o ? o->objectId : 0;
    }
    std::filesystem::path dir;
};

// With ObjectAdded subscribed, one creation gives two messages, the event first and then the
// assigned id. Two creations therefore fill places 0 and 1, then 2 and 3.
TEST_F(SimAiTest, CreationAnswersWithObjectAddedAndAssignedId) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded"), ScResult::Ok);
    // The last two values are the ground flag and the airspeed: the first aircraft stands, the
    // second flies at 250.
    ScInitPosition ground{50.04, 8.56, 1000, -0.5, 0, 250, 1, 0};
    ScInitPosition air{50.2, 8.7, 6000, -2, 15, 90, 0, 250};
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "airbus a320 LUFTHANSA", "DLH4AB", ground, 104), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Boeing 747-8F Cargolux", "CLX789", air, 104), ScResult::Ok);
    const auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].id, ScRecvId::EventObjectAddRemove);
    EXPECT_EQ(msgs[0].as<ScRecvEventObjectAddRemove>().data, 2000u);
    ASSERT_EQ(msgs[1].id, ScRecvId::AssignedObjectId);
    EXPECT_EQ(msgs[1].as<ScRecvAssignedObjectId>().requestId, 104u);
    EXPECT_EQ(msgs[1].as<ScRecvAssignedObjectId>().objectId, 2000u);
    EXPECT_EQ(msgs[3].as<ScRecvAssignedObjectId>().objectId, 2001u);

    const auto a = sim->object(2000);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title, "Airbus A320 Lufthansa") << "the installed spelling";
    EXPECT_EQ(a->atcModel, "A320");
    EXPECT_EQ(a->atcId, "DLH4AB");
    EXPECT_TRUE(a->onGround);
    // On the ground the requested altitude of 1000 gives way to the ground elevation plus the
    // height of the centre of gravity, 364 + 9.5 = 373.5. The flying aircraft below keeps its
    // 6000.
    EXPECT_DOUBLE_EQ(a->altitude, 364 + 9.5) << "placed on the ground";
    EXPECT_DOUBLE_EQ(a->heading, 250);
    EXPECT_DOUBLE_EQ(a->staticCgHeight, 9.5);
    EXPECT_DOUBLE_EQ(a->staticPitch, 0.6);
    EXPECT_EQ(a->ownerConnection, h.id);
    EXPECT_FALSE(a->controlReleased);

    const auto b = sim->object(2001);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->onGround);
    EXPECT_DOUBLE_EQ(b->altitude, 6000);
    EXPECT_DOUBLE_EQ(b->airspeed, 250);
    EXPECT_DOUBLE_EQ(b->bank, 15);
    EXPECT_EQ(sim->aiObjectCount(), 2u);
}

// A refused creation still returns Ok from the call. The refusal arrives later as an exception
// message, and its sendId is what ties it to the call.
TEST_F(SimAiTest, RefusedCreationsNameTheirPacket) {
    start(kScenario);
    // These two take two of the three places, which leaves one for THREE and none for FOUR.
    create("Airbus A320 Lufthansa", "ONE");
    create("Airbus A320 Lufthansa", "TWO");
    drain(h);
    struct Case {
        const char* title;
        const char* tail;
        ScException exception;
    };
    // The row order matters. The unknown and the empty title take no place, so THREE still fits,
    // and it has to come before FOUR to fill the limit.
    const Case cases[] = {
        {"Airbus A380 Emirates", "UAE1", ScException::CreateObjectFailed},
        {"", "UAE2", ScException::CreateObjectFailed},
        {"Airbus A320 Lufthansa", "THREE", ScException::None},
        {"Airbus A320 Lufthansa", "FOUR", ScException::TooManyObjects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, c.title, c.tail, ScInitPosition{}, 104), ScResult::Ok);
        // Read before anything else is sent, since it gives the number of the latest packet.
        const std::uint32_t packet = lastPacket();
        const auto msgs = drain(h);
        if (c.exception == ScException::None) {
            // ObjectAdded is not subscribed here, so the assigned id is the single answer.
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].id, ScRecvId::AssignedObjectId);
            continue;
        }
        ASSERT_EQ(msgs.size(), 1u);
        ASSERT_EQ(msgs[0].id, ScRecvId::Exception);
        EXPECT_EQ(msgs[0].as<ScRecvException>().exception, c.exception);
        EXPECT_EQ(msgs[0].as<ScRecvException>().sendId, packet);
        EXPECT_FALSE(sim->objectByAtcId(c.tail));
    }
    EXPECT_EQ(sim->aiObjectCount(), 3u);
    // Null texts fail in the call itself, unlike the empty title above, which is sent and then
    // answered with an exception.
    EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, nullptr, "X", ScInitPosition{}, 104), ScResult::Fail);
    EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", nullptr, ScInitPosition{}, 104),
              ScResult::Fail);

    // A raised limit counts from the next creation on, so the tail refused above now gets the
    // fourth place.
    sim->setMaxAiObjects(4);
    EXPECT_NE(create("Airbus A320 Lufthansa", "FOUR"), 0u);
}

TEST_F(SimAiTest, AiCallsRefuseTheUserAndUnknownObjects) {
    start(kScenario);
    const std::uint32_t oid = create("Airbus A320 Lufthansa", "DLH1");
    // The file exists, so a refusal of the flight plan call below comes from the object and not
    // from a missing plan.
    const std::string plan = writeFile("1.pln", "<SimBase.Document/>");
    drain(h);
    struct Case {
        const char* what;
        std::function<ScResult(std::uint32_t)> call;
    };
    const Case calls[] = {
        {"release", [&](std::uint32_t id) { return SimConnect_AIReleaseControl(h, id, 103); }},
        {"remove", [&](std::uint32_t id) { return SimConnect_AIRemoveObject(h, id, 105); }},
        {"flight plan", [&](std::uint32_t id) { return SimConnect_AISetAircraftFlightPlan(h, id, plan.c_str(), 110); }},
    };
    // Id 1 is answered just like ScObjectIdUser: the object exists but is not one these calls may
    // act on. For 4711 there is no object at all, which gives a different exception.
    const std::pair<std::uint32_t, ScException> targets[] = {
        {ScObjectIdUser, ScException::OperationInvalidForObjectType},
        {1, ScException::OperationInvalidForObjectType},
        {4711, ScException::UnrecognizedId},
    };
    for (const Case& c : calls) {
        for (const auto& [id, exception] : targets) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(id));
            ASSERT_EQ(c.call(id), ScResult::Ok);
            const auto msgs = drain(h);
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].as<ScRecvException>().exception, exception);
            // In all three calls the object id is the first argument after the connection, and the
            // exception points to it with index 1.
            EXPECT_EQ(msgs[0].as<ScRecvException>().index, 1u);
        }
    }
    // Success has no answer of its own. The empty queue after the removal speaks for both the
    // release and the removal.
    ASSERT_EQ(SimConnect_AIReleaseControl(h, oid, 103), ScResult::Ok);
    EXPECT_TRUE(sim->object(oid)->controlReleased);
    ASSERT_EQ(SimConnect_AIRemoveObject(h, oid, 105), ScResult::Ok);
    EXPECT_TRUE(drain(h).empty());
    EXPECT_EQ(sim->aiObjectCount(), 0u);
    // The id is unknown once its object is gone, so the second removal gets the same exception as
    // 4711. The call itself still returns Ok.
    ASSERT_EQ(SimConnect_AIRemoveObject(h, oid, 105), ScResult::Ok);
    EXPECT_EQ(drain(h).at(0).as<ScRecvException>().exception, ScException::UnrecognizedId) << "removed twice";
}

// A plan is read when it is assigned, and a file that does not load is reported by an exception
// for that packet, while the call returns Ok.
TEST_F(SimAiTest, FlightPlansAreReadFromTheirFile) {
    start(kScenario);
    const std::uint32_t oid = create("Airbus A320 Lufthansa", "DLH1");
    const std::string good = writeFile(
        "2000.pln",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
        "<FlightPlan.FlightPlan>\r\n<FPType>IFR</FPType>\r\n<DepartureID>EDDF</DepartureID>\r\n"
        "<DestinationID>KJFK</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n</SimBase.Document>\r\n");
    // The first file breaks off inside a tag. The second is well-formed but has Root in place of
    // SimBase.Document, so being valid XML is not enough.
    writeFile("broken.pln", "<SimBase.Document><FlightPlan.Flight");
    writeFile("other.pln", "<Root><FlightPlan.FlightPlan/></Root>");
    drain(h);
    struct Case {
        std::string path;
        bool loads;
    };
    // The last row leaves out the extension and still finds 2000.pln.
    const Case cases[] = {
        {(dir / "missing.pln").string(), false},
        {(dir / "broken.pln").string(), false},
        {(dir / "other.pln").string(), false},
        {good, true},
        {(dir / "2000").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(SimConnect_AISetAircraftFlightPlan(h, oid, c.path.c_str(), 110), ScResult::Ok);
        const std::uint32_t packet = lastPacket();
        const auto msgs = drain(h);
        if (!c.loads) {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].as<ScRecvException>().exception, ScException::LoadFlightPlanFailed);
            EXPECT_EQ(msgs[0].as<ScRecvException>().sendId, packet);
            continue;
        }
        EXPECT_TRUE(msgs.empty());
        const auto plan = sim->object(oid)->flightPlan;
        ASSERT_TRUE(plan);
        // The path is kept as the caller gave it, so the last row stores the text without .pln.
        // This also shows that the second assignment replaced the first.
        EXPECT_EQ(plan->path, c.path);
        EXPECT_EQ(plan->type, "IFR");
        EXPECT_EQ(plan->departure, "EDDF");
        EXPECT_EQ(plan->destination, "KJFK");
    }
    EXPECT_EQ(SimConnect_AISetAircraftFlightPlan(h, oid, nullptr, 110), ScResult::Fail);
}

// Two kinds of fault are scripted by call name. A refusal makes the call return Fail, while an
// exception fault lets it return Ok and puts the error into the queue. Both are used up by the
// calls they hit.
TEST_F(SimAiTest, ScriptedCallFaults) {
    start(kScenario);
    // The request further down that meets no fault needs this definition to be answered with data.
    ASSERT_EQ(SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", ScDataType::Int64), ScResult::Ok);
    drain(h);
    const std::uint32_t before = lastPacket();

    // Refused calls are not sent: no packet, no effect.
    sim->refuseNextCall("RequestDataOnSimObject", 2);
    // The count of 2 covers this call and the next. The fault was named without the SimConnect_
    // prefix, and the one below with it; both forms match.
    EXPECT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Once), ScResult::Fail);
    EXPECT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Once), ScResult::Fail);
    EXPECT_EQ(lastPacket(), before);
    EXPECT_TRUE(drain(h).empty());

    // An exception fault takes the call and answers it with the exception only.
    sim->failNextCall("SimConnect_RequestDataOnSimObject", ScException::UnrecognizedId);
    EXPECT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    const std::uint32_t faulted = lastPacket();
    // Just one higher, because the two refused calls took no packet number.
    EXPECT_EQ(faulted, before + 1);
    auto msgs = drain(h);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].as<ScRecvException>().exception, ScException::UnrecognizedId);
    EXPECT_EQ(msgs[0].as<ScRecvException>().sendId, faulted);

    EXPECT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    msgs = drain(h);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, ScRecvId::SimObjectData) << "faults are used up";

    // Without a count the fault lasts for one call, so the second try succeeds. The null pointer
    // after that fails with no fault scripted.
    sim->refuseNextCall("SimConnect_GetLastSentPacketID");
    std::uint32_t id = 0;
    EXPECT_EQ(SimConnect_GetLastSentPacketID(h, &id), ScResult::Fail);
    EXPECT_EQ(SimConnect_GetLastSentPacketID(h, &id), ScResult::Ok);
    EXPECT_EQ(SimConnect_GetLastSentPacketID(h, nullptr), ScResult::Fail);

    // The subscription that follows does not use up this fault, since it is a different call. It
    // queues one message, and the refused dispatch must neither deliver nor drop it.
    sim->refuseNextCall("SimConnect_CallDispatch");
    sim->setFlightRunning(true);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), ScResult::Ok);
    std::vector<simtest::Received> got;
    EXPECT_EQ(SimConnect_CallDispatch(h, simtest::collect, &got), ScResult::Fail);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(drain(h).size(), 1u) << "the message waited";
}

TEST_F(SimAiTest, OpenCanBeAnsweredWithAnException) {
    // The fault has to be in place before the connection opens, so the emulator is built and
    // installed by hand instead of through start. Installing comes before SimConnect_Open, which
    // is given no emulator and has to find the installed one.
    sim = std::make_shared<SimEmulator>(SimScenario::parse(kScenario));
    SimEmulator::install(sim);
    sim->failNextCall("SimConnect_Open", ScException::VersionMismatch);
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    const auto msgs = drain(h);
    // The exception does not replace the normal answer: the open message still comes, and the
    // exception follows it.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, ScRecvId::Open);
    EXPECT_EQ(msgs[1].as<ScRecvException>().exception, ScException::VersionMismatch);
    EXPECT_EQ(msgs[1].as<ScRecvException>().index, 1u);
}

// Entries hold what became of a call as well as its arguments. The queue is not drained in this
// test, so the exception of the creation is recorded without anyone receiving it.
TEST_F(SimAiTest, JournalListsTheCallsInOrder) {
    start(kScenario);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Ok);
    // Moves the simulated time on, but frames are not calls and leave no entries.
    sim->stepFrames(3);
    ScInitPosition pos{50.04, 8.56, 1000, 0, 0, 90, 1, 0};
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A380 Emirates", "UAE1", pos, 104), ScResult::Ok);
    sim->refuseNextCall("SimConnect_AIRemoveObject");
    EXPECT_EQ(SimConnect_AIRemoveObject(h, 2000, 105), ScResult::Fail);

    const auto journal = sim->journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].call, "SimConnect_Open");
    EXPECT_EQ(journal[1].call, "SimConnect_SubscribeToSystemEvent");
    EXPECT_EQ(journal[2].call, "SimConnect_AICreateNonATCAircraft");
    EXPECT_EQ(journal[3].call, "SimConnect_AIRemoveObject");
    EXPECT_EQ(journal[2].exception, ScException::CreateObjectFailed);
    // The open and the subscription were sent before it, so the creation is the third packet. The
    // refused removal was not sent and has 0.
    EXPECT_EQ(journal[2].packetId, 3u);
    EXPECT_FALSE(journal[3].ok);
    EXPECT_EQ(journal[3].packetId, 0u);
    // Three frames at 30 per second make 0.1 seconds. The entry carries simulated time, so the
    // value does not depend on how fast the test runs.
    EXPECT_DOUBLE_EQ(journal[2].simTime, 3.0 / 30.0);
    // The refused call has no packet number but still takes a sequence number, so there is no gap.
    for (std::size_t i = 1; i < journal.size(); ++i) EXPECT_EQ(journal[i].seq, journal[i - 1].seq + 1);

    std::istringstream lines(sim->journalJsonLines());
    std::vector<nlohmann::json> parsed;
    // One line holds one complete JSON object. A line that is not valid JSON makes parse throw,
    // which fails the test.
    for (std::string line; std::getline(lines, line);) parsed.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed[1]["args"]["name"], "Frame");
    EXPECT_EQ(parsed[1]["args"]["event"], 204);
    EXPECT_EQ(parsed[2]["args"]["title"], "Airbus A380 Emirates");
    EXPECT_EQ(parsed[2]["args"]["tail"], "UAE1");
    EXPECT_DOUBLE_EQ(parsed[2]["args"]["latitude"].get<double>(), 50.04);
    EXPECT_EQ(parsed[2]["args"]["onGround"], 1);
    // The number of CreateObjectFailed; the JSON carries exceptions as numbers, not names.
    EXPECT_EQ(parsed[2]["exception"], 22);
    EXPECT_EQ(parsed[3]["ok"], false);
    // A call without an exception leaves the field out instead of writing a zero.
    EXPECT_FALSE(parsed[1].contains("exception"));
    EXPECT_EQ(parsed[0]["conn"], h.id);

    sim->clearJournal();
    EXPECT_TRUE(sim->journal().empty());
}

TEST_F(SimAiTest, JournalWritesTheArgumentsOfEveryCallAsItsJsonObject) {
    start(kScenario);
    // The definition, the event, the group and the object are set up first because the calls in
    // the table refer to them.
    ASSERT_EQ(SimConnect_AddToDataDefinition(h, 402, "Plane Latitude", "degree"), ScResult::Ok);
    ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h, 218, "FLAPS_SET"), ScResult::Ok);
    ASSERT_EQ(SimConnect_AddClientEventToNotificationGroup(h, 301, 218, true), ScResult::Ok);
    const std::uint32_t id = create("Airbus A320 Lufthansa", "DLH1");
    ASSERT_NE(id, 0u);
    const double lat = 50.5;
    // The calls run in row order inside the loop, so the rows that remove the object and clear the
    // definition stand after those that use them. The optional arguments 1, 2, 3 and 4 differ so
    // that swapped fields would be noticed. The last row uses the largest 32-bit id, which must be
    // written as 4294967295 and not as -1.
    const struct {
        const char* call;
        std::function<ScResult()> make;
        std::string args;
    } cases[] = {
        {"SimConnect_SetNotificationGroupPriority", [&] { return SimConnect_SetNotificationGroupPriority(h, 301, 1); },
         R"({"group":301,"priority":1})"},
        {"SimConnect_RequestDataOnSimObject",
         [&] { return SimConnect_RequestDataOnSimObject(h, 109, 402, id, ScPeriod::Second, 1, 2, 3, 4); },
         R"({"request":109,"define":402,"object":2000,"period":4,"flags":1,"origin":2,"interval":3,"limit":4})"},
        {"SimConnect_RequestDataOnSimObjectType",
         [&] { return SimConnect_RequestDataOnSimObjectType(h, 101, 402, 20000, ScSimObjectType::Aircraft); },
         R"({"request":101,"define":402,"radius":20000,"type":2})"},
        {"SimConnect_SetDataOnSimObject", [&] { return SimConnect_SetDataOnSimObject(h, 402, id, 0, 0, 8, &lat); },
         R"({"define":402,"object":2000,"flags":0,"arrayCount":0,"unitSize":8})"},
        {"SimConnect_TransmitClientEvent", [&] { return SimConnect_TransmitClientEvent(h, id, 218, 16383, 301, 0); },
         R"({"object":2000,"event":218,"data":16383,"group":301,"flags":0})"},
        {"SimConnect_AIReleaseControl", [&] { return SimConnect_AIReleaseControl(h, id, 103); },
         R"({"object":2000,"request":103})"},
        {"SimConnect_AIRemoveObject", [&] { return SimConnect_AIRemoveObject(h, id, 105); },
         R"({"object":2000,"request":105})"},
        {"SimConnect_ClearDataDefinition", [&] { return SimConnect_ClearDataDefinition(h, 402); }, R"({"define":402})"},
        {"SimConnect_UnsubscribeFromSystemEvent", [&] { return SimConnect_UnsubscribeFromSystemEvent(h, 4294967295u); },
         R"({"event":4294967295})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.make(), ScResult::Ok);
        const auto journal = sim->journal();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().call, c.call);
        // Compared as text, so the order of the fields and the lack of spaces count as well. The
        // object id 2000 in these texts is the objectIdBase of the scenario.
        EXPECT_EQ(journal.back().args, c.args);
        std::string lines = sim->journalJsonLines();
        // Takes off the final line break, so that rfind finds the one in front of the last entry.
        // Were there a single line, npos + 1 would wrap to 0 and take the whole text.
        lines.pop_back();
        const auto last = nlohmann::json::parse(lines.substr(lines.rfind('\n') + 1));
        EXPECT_EQ(last["args"], nlohmann::json::parse(c.args));
    }
}

TEST_F(SimAiTest, JournalKeepsTheNewestEntriesWithinItsLimit) {
    start(R"({"journalLimit": 3})");
    // The open and five subscriptions make six calls. With room for three, events 902, 903 and 904
    // stay and three entries are dropped.
    for (std::uint32_t i = 0; i < 5; ++i) SimConnect_SubscribeToSystemEvent(h, 900 + i, "Frame");
    const auto journal = sim->journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(sim->journalDropped(), 3u) << "the open and the first two subscriptions";
    // The newest entry is at the back. The event name is the same in all five calls, so the id has
    // to tell them apart.
    EXPECT_NE(journal.back().args.find("904"), std::string::npos);
}

}  // namespace
}  // namespace vrx
