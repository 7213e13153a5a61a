// The client API over a SimConnect.dll loaded from the program's folder: the emulated simulator
// built as that library sends every message kind the program reads, through the documented layouts.
#include "platform/simconnect.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace vrx {
namespace {

// A received message kept after its dispatch: the struct and the data bytes behind it.
struct Seen {
    ScRecvId id = ScRecvId::Null;
    // For object data this is the struct alone. Its data pointer is good only during the dispatch,
    // so later code reads `data` instead.
    std::vector<std::byte> message;
    std::vector<std::byte> data;

    template <class T>
    T as() const {
        T out;
        EXPECT_GE(message.size(), sizeof(T));
        // Copies no more than both sides hold: a 12-byte message read as a larger struct copies 12
        // bytes, and the check above reports it.
        std::memcpy(static_cast<void*>(&out), message.data(), std::min(message.size(), sizeof(T)));
        return out;
    }
};

// The dispatch callback. The messages are gone after it returns, so everything a test looks at
// later is copied here into the vector passed as context.
void record(const ScRecv* m, std::uint32_t size, void* context) {
    auto* seen = static_cast<std::vector<Seen>*>(context);
    Seen s;
    s.id = m->id;
    const auto* bytes = reinterpret_cast<const std::byte*>(m);
    const bool hasData = m->id == ScRecvId::SimObjectData || m->id == ScRecvId::SimObjectDataByType;
    // For object data the size passed in counts the block as well, while the block itself is
    // reached through a pointer. Only the struct is taken from the message's own address.
    const std::size_t structSize = hasData ? sizeof(ScRecvSimObjectData) : size;
    s.message.assign(bytes, bytes + std::min<std::size_t>(size, structSize));
    if (hasData) {
        const auto* d = static_cast<const ScRecvSimObjectData*>(m);
        // An empty block may come with a null pointer, and `data` then stays empty.
        if (d->data) s.data.assign(d->data, d->data + d->dataSize);
    }
    seen->push_back(std::move(s));
}

using StepFrames = int (*)(DWORD);
using Act = int (*)(const char*, const char*, double, double);
using Journal = DWORD (*)(char*, DWORD);

// The call returns the number of characters without the ending NUL, so the path is built from
// exactly that many; parent_path then drops the program's own name.
std::filesystem::path programFolder() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(buffer, n)).parent_path();
}

// Tests talk to the simulator through the client API, as the program does, and steer it from
// behind through three further functions of the same library: one runs frames, one changes the
// world or provokes faults, and one returns the calls it has received. Without a step no simulated
// time passes, so each test decides when messages arise.
class SimConnectLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path scenario = std::filesystem::absolute("library_scenario.json");
        // The stream is a temporary that is closed at the end of this statement, so the scenario
        // is complete on disk before the open below.
        std::ofstream(scenario) << R"({"user": {"latitude": 50.0, "longitude": 8.5, "title": "Default Aircraft",
            "atcModel": "B738", "altitude": 300}, "frameRate": 30,
            "installedTitles": ["Airbus A320 Tarnwick Air"], "groundElevation": 300,
            "stateFile": "library_state.json"})";
        // Has to be set before the open, which is the first call here that reaches the library.
        _putenv_s("TARNWICK_SIM_SCENARIO", scenario.string().c_str());
        ASSERT_EQ(SimConnect_Open(&handle, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok)
            << scClientLibraryProblem();
        // GetModuleHandleW loads nothing; it only finds a module already in the process. A null
        // here would mean that the open succeeded without this library.
        library = GetModuleHandleW(L"SimConnect.dll");
        ASSERT_NE(library, nullptr);
        // The detour over void (*)() is the usual way to cast between unlike function types
        // without a compiler warning.
        step = reinterpret_cast<StepFrames>(reinterpret_cast<void (*)()>(GetProcAddress(library, "TarnwickEmulator_StepFrames")));
        act = reinterpret_cast<Act>(reinterpret_cast<void (*)()>(GetProcAddress(library, "TarnwickEmulator_Act")));
        journal = reinterpret_cast<Journal>(reinterpret_cast<void (*)()>(GetProcAddress(library, "TarnwickEmulator_Journal")));
        ASSERT_TRUE(step && act && journal);
        // Zero frames leave the time where it is; only the answer 1 matters here.
        ASSERT_EQ(step(0), 1);
    }

    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped at a failed ASSERT, so the handle and
        // the function may still be unset.
        if (handle) SimConnect_Close(handle);
        if (act) act("restart", nullptr, 0, 0);  // after a quit, the next test finds the simulator again
    }

    // Frames, then everything they brought.
    std::vector<Seen> frames(DWORD count = 1) {
        // The frames come first, since the messages they cause wait until the dispatch below
        // collects them.
        step(count);
        std::vector<Seen> seen;
        EXPECT_EQ(SimConnect_CallDispatch(handle, record, &seen), ScResult::Ok);
        return seen;
    }

    // Gives the first match in order of arrival, or null. The pointer leads into the vector passed
    // in and ends when that vector is assigned again, so a value needed after the next frames,
    // such as an object id, has to be copied out before.
    static const Seen* find(const std::vector<Seen>& seen, const std::function<bool(const Seen&)>& match) {
        for (const Seen& s : seen) {
            if (match(s)) return &s;
        }
        return nullptr;
    }

    // Asks twice: without a buffer the function returns the size needed, then it fills a text of
    // that size. The size includes the ending NUL, which pop_back removes.
    std::string journalText() {
        std::string text(journal(nullptr, 0), '\0');
        journal(text.data(), static_cast<DWORD>(text.size()));
        text.pop_back();
        return text;
    }

    ScHandle handle;
    HMODULE library = nullptr;
    StepFrames step = nullptr;
    Act act = nullptr;
    Journal journal = nullptr;
};

TEST_F(SimConnectLibrary, TheLibraryComesFromTheProgramFolder) {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(library, buffer, MAX_PATH * 4);
    // Windows can find a library of this name in other folders too, so the path of the loaded
    // module is compared rather than just its presence.
    EXPECT_EQ(std::filesystem::path(std::wstring(buffer, n)).parent_path(), programFolder());
    EXPECT_EQ(scClientLibraryProblem(), "");
}

TEST_F(SimConnectLibrary, EveryMessageKindArrivesWithItsFields) {
    // The numbers are the client's own and come back in eventId. Several of these events arrive as
    // the same message kind, so the checks below tell them apart by number.
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle, 201, "Sim"), ScResult::Ok);
    SimConnect_SubscribeToSystemEvent(handle, 202, "ObjectAdded");
    SimConnect_SubscribeToSystemEvent(handle, 203, "ObjectRemoved");
    SimConnect_SubscribeToSystemEvent(handle, 204, "Frame");
    SimConnect_SubscribeToSystemEvent(handle, 205, "PositionChanged");
    SimConnect_SubscribeToSystemEvent(handle, 206, "FlightLoaded");
    SimConnect_AddToDataDefinition(handle, 407, "TITLE", nullptr, ScDataType::StringV);
    SimConnect_AddToDataDefinition(handle, 408, "ATC MODEL", nullptr, ScDataType::String32);
    SimConnect_AddToDataDefinition(handle, 409, "SIM ON GROUND", "Bool", ScDataType::Int64);
    SimConnect_AddToDataDefinition(handle, 405, "Static CG to Ground", "feet");
    // Repeated calls with 404 add to one definition, and its block holds the values in the order
    // of the calls: 8 + 8 + 8 + 32 = 56 bytes, with the ATC id at offset 24.
    SimConnect_AddToDataDefinition(handle, 404, "Plane Alt Above Ground", "feet");
    SimConnect_AddToDataDefinition(handle, 404, "Ground Altitude", "feet");
    SimConnect_AddToDataDefinition(handle, 404, "SIM ON GROUND", "Bool", ScDataType::Int64);
    SimConnect_AddToDataDefinition(handle, 404, "ATC ID", nullptr, ScDataType::String32);

    auto seen = frames();
    const Seen* open = find(seen, [](const Seen& s) { return s.id == ScRecvId::Open; });
    ASSERT_NE(open, nullptr);
    const auto o = open->as<ScRecvOpen>();
    // Each \xC2\xAE is one character in UTF-8, and the space after it also ends the hex escape.
    EXPECT_STREQ(o.applicationName, "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v5");
    EXPECT_EQ(o.applicationVersionMajor, 5u);
    EXPECT_EQ(o.applicationBuildMinor, 28160u);
    // The first plain event must be 201: the subscription to "Sim" is answered at once with the
    // present state, 1 for running, while 205 and 206 have had no cause yet.
    const Seen* sim = find(seen, [](const Seen& s) { return s.id == ScRecvId::Event; });
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->as<ScRecvEvent>().eventId, 201u);
    EXPECT_EQ(sim->as<ScRecvEvent>().data, 1u);
    const Seen* frame = find(seen, [](const Seen& s) { return s.id == ScRecvId::EventFrame; });
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->as<ScRecvEventFrame>().eventId, 204u);
    EXPECT_FLOAT_EQ(frame->as<ScRecvEventFrame>().frameRate, 30.0F);

    // Data blocks: a text of its own length, a fixed 32-byte text, a 64-bit number.
    SimConnect_RequestDataOnSimObject(handle, 106, 407, ScObjectIdUser, ScPeriod::Once);
    SimConnect_RequestDataOnSimObject(handle, 107, 408, ScObjectIdUser, ScPeriod::Once);
    SimConnect_RequestDataOnSimObject(handle, 108, 409, ScObjectIdUser, ScPeriod::Once);
    seen = frames();
    // Captures `seen` by reference and searches anew at each call, so it works on the latest
    // frames and can be used again further down.
    const auto reply = [&](std::uint32_t request) {
        return find(seen, [&](const Seen& s) {
            return s.id == ScRecvId::SimObjectData && s.as<ScRecvSimObjectData>().requestId == request;
        });
    };
    ASSERT_NE(reply(106), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply(106)->data.data())), "Default Aircraft");
    ASSERT_NE(reply(107), nullptr);
    // The text has 4 characters, but the fixed type still fills all 32 bytes; the string above, in
    // contrast, is as long as its text needs.
    ASSERT_EQ(reply(107)->data.size(), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply(107)->data.data())), "B738");
    ASSERT_NE(reply(108), nullptr);
    std::int64_t onGround = 0;
    ASSERT_EQ(reply(108)->data.size(), 8u);
    // Copied instead of cast, because a byte vector holds no int64 object to point at.
    std::memcpy(&onGround, reply(108)->data.data(), 8);
    EXPECT_EQ(onGround, 1);

    // A creation: the initial position crosses the library by value.
    ScInitPosition at;
    at.latitude = 50.01;
    at.longitude = 8.52;
    at.altitude = 300;
    at.heading = 90;
    at.onGround = 1;
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(handle, "Airbus A320 Tarnwick Air", "TWK123", at, 104), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(handle, "Not Installed", "TWK999", at, 104), ScResult::Ok);
    // Both creations return Ok and share request 104, so the refusal shows only in a later
    // exception that names the packet. The packet number must be fetched before any other call,
    // since it is that of the last one sent.
    std::uint32_t refusedPacket = 0;
    ASSERT_EQ(SimConnect_GetLastSentPacketID(handle, &refusedPacket), ScResult::Ok);
    seen = frames();
    const Seen* assigned = find(seen, [](const Seen& s) { return s.id == ScRecvId::AssignedObjectId; });
    ASSERT_NE(assigned, nullptr);
    // Copied out as a number, because `seen` is replaced several times while the object is still
    // needed.
    const std::uint32_t object = assigned->as<ScRecvAssignedObjectId>().objectId;
    EXPECT_EQ(assigned->as<ScRecvAssignedObjectId>().requestId, 104u);
    const Seen* added = find(seen, [](const Seen& s) { return s.id == ScRecvId::EventObjectAddRemove; });
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->as<ScRecvEventObjectAddRemove>().eventId, 202u);
    EXPECT_EQ(added->as<ScRecvEventObjectAddRemove>().data, object);
    EXPECT_EQ(added->as<ScRecvEventObjectAddRemove>().objectType, ScSimObjectType::Aircraft);
    const Seen* refused = find(seen, [](const Seen& s) { return s.id == ScRecvId::Exception; });
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->as<ScRecvException>().exception, ScException::CreateObjectFailed);
    EXPECT_EQ(refused->as<ScRecvException>().sendId, refusedPacket);
    // The journal shows the values as they arrived on the other side of the library. Had the two
    // sides laid out the struct differently, these numbers would not be found.
    const std::string calls = journalText();
    EXPECT_NE(calls.find(R"("latitude":50.01)"), std::string::npos) << calls.substr(calls.size() - 2000);
    EXPECT_NE(calls.find(R"("longitude":8.52)"), std::string::npos);
    EXPECT_NE(calls.find(R"("heading":90)"), std::string::npos);

    SimConnect_RequestDataOnSimObject(handle, 102, 405, object, ScPeriod::Once);
    // Asks for all aircraft within the radius and brings one message for each, so the match below
    // also compares the object id.
    SimConnect_RequestDataOnSimObjectType(handle, 101, 404, 100000, ScSimObjectType::Aircraft);
    seen = frames();
    ASSERT_NE(reply(102), nullptr);
    EXPECT_EQ(reply(102)->as<ScRecvSimObjectData>().objectId, object);
    const Seen* inRange = find(seen, [&](const Seen& s) {
        return s.id == ScRecvId::SimObjectDataByType && s.as<ScRecvSimObjectData>().objectId == object;
    });
    ASSERT_NE(inRange, nullptr);
    ASSERT_EQ(inRange->data.size(), 56u);
    // The ATC id starts behind three 8-byte values, at 3 * 8 = 24.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inRange->data.data()) + 24), "TWK123");
    // The user's aircraft and the created one make at least 2.
    EXPECT_GE(inRange->as<ScRecvSimObjectData>().outOf, 2u);

    // The state file, rewritten every simulated second (replacing the one before), shows the object.
    step(61);
    // 61 frames at 30 a second pass two whole seconds, so the file has been replaced at least
    // once. The relative name is the one given in the scenario.
    std::ifstream stateFile("library_state.json");
    const std::string state((std::istreambuf_iterator<char>(stateFile)), std::istreambuf_iterator<char>());
    // The search relies on JSON written without spaces after the colons.
    EXPECT_NE(state.find(R"("atcId":"TWK123")"), std::string::npos) << state;
    // Takes away what the 61 frames queued, so that the messages searched after the removal are
    // new ones.
    seen = frames();

    ASSERT_EQ(SimConnect_AIRemoveObject(handle, object, 105), ScResult::Ok);
    seen = frames();
    const Seen* removed = find(seen, [](const Seen& s) { return s.id == ScRecvId::EventObjectAddRemove; });
    ASSERT_NE(removed, nullptr);
    // Adding and removing share one message kind; only the number 203 tells that this is a
    // removal.
    EXPECT_EQ(removed->as<ScRecvEventObjectAddRemove>().eventId, 203u);
    EXPECT_EQ(removed->as<ScRecvEventObjectAddRemove>().data, object);

    // World changes and faults.
    ASSERT_EQ(act("teleport", nullptr, 51.0, 9.0), 1);
    seen = frames();
    EXPECT_NE(find(seen, [](const Seen& s) { return s.id == ScRecvId::Event && s.as<ScRecvEvent>().eventId == 205; }),
              nullptr);
    ASSERT_EQ(act("loadFlight", "Tarnwick.fxml", 0, 0), 1);
    seen = frames();
    const Seen* file = find(seen, [](const Seen& s) { return s.id == ScRecvId::EventFilename; });
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->as<ScRecvEventFilename>().fileName, "Tarnwick.fxml");
    // The same subscription, 206, can be answered in two forms: above as a message with the file
    // name, here as a plain event without it.
    ASSERT_EQ(act("flightLoaded", "Other.fxml", 0, 0), 1);
    seen = frames();
    EXPECT_NE(find(seen, [](const Seen& s) { return s.id == ScRecvId::Event && s.as<ScRecvEvent>().eventId == 206; }),
              nullptr);
    // Prepares one failure: the next call of that name is answered with exception 19, which is
    // InvalidDataSize.
    ASSERT_EQ(act("failNextCall", "SimConnect_SetDataOnSimObject", 19, 0), 1);
    const double block[3] = {0, 0, 0};
    SimConnect_SetDataOnSimObject(handle, 405, ScObjectIdUser, 0, 0, sizeof block, block);
    ASSERT_EQ(act("bareMessage", nullptr, 10, 0), 1);
    ASSERT_EQ(act("bareMessage", nullptr, 16, 0), 1);
    seen = frames();
    const Seen* size = find(seen, [](const Seen& s) { return s.id == ScRecvId::Exception; });
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->as<ScRecvException>().exception, ScException::InvalidDataSize);
    // Compared as a number; the message carries nothing but its header, and it must still reach
    // the callback.
    EXPECT_NE(find(seen, [](const Seen& s) { return static_cast<std::uint32_t>(s.id) == 10; }), nullptr);
    EXPECT_NE(find(seen, [](const Seen& s) { return s.id == ScRecvId::ClientData; }), nullptr);

    // Comes last in the test, as the simulator is gone after it until TearDown restarts it.
    ASSERT_EQ(act("quit", nullptr, 0, 0), 1);
    seen = frames();
    EXPECT_NE(find(seen, [](const Seen& s) { return s.id == ScRecvId::Quit; }), nullptr);
}

// One message at a time, each valid until the next call.
TEST_F(SimConnectLibrary, GetNextDispatchHandsOutOneMessageAtATime) {
    SimConnect_SubscribeToSystemEvent(handle, 201, "Sim");
    step(1);
    std::vector<ScRecvId> ids;
    const ScRecv* m = nullptr;
    std::uint32_t size = 0;
    // Ends with the first result other than Ok, when no message is left. The id is stored inside
    // the loop because the next call takes the message away.
    while (SimConnect_GetNextDispatch(handle, &m, &size) == ScResult::Ok) {
        ASSERT_GE(size, sizeof(ScRecv));
        ids.push_back(m->id);
        if (m->id == ScRecvId::Event) {
            EXPECT_EQ(static_cast<const ScRecvEvent*>(m)->eventId, 201u);
        }
    }
    // An ASSERT, since the two lines below index into the list.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], ScRecvId::Open);
    EXPECT_EQ(ids[1], ScRecvId::Event);
}

}  // namespace
}  // namespace vrx
