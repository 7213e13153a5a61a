// Inner parts of the emulated simulator, shared by its source files and platform/simconnect.cpp.
#pragma once

#include "platform/sim_emulator.h"
#include "platform/simconnect_backend.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vrx::simemu {

// ---- Simulation variables, units and data blocks (sim_emulator_data.cpp)

// What a variable measures; every variable keeps its value in one base unit per kind:
// degrees, feet, knots, percent, plain number, seconds.
enum class Dim : std::uint8_t { Text, Angle, Length, Speed, Percent, Count, Time };

enum class Var : std::uint8_t {
    Title,
    AtcModel,
    AtcId,
    SimOnGround,
    Latitude,
    Longitude,
    Pitch,
    Bank,
    HeadingTrue,
    Altitude,
    AltAboveGround,
    GroundAltitude,
    VerticalSpeed,
    AirspeedTrue,
    GroundVelocity,
    ZuluTime,
    ZuluDayOfYear,
    ZuluYear,
    LightStates,
    LightOnStates,
    StaticCgToGround,
    StaticPitch,
    SpoilersHandle,
    ThrottleLever,
    FlapsHandlePercent,
    GearHandlePosition,
    EngCombustion,
};

struct Datum {
    std::string name;
    std::string units;
    Var var = Var::Title;
    Dim dim = Dim::Text;
    int index = 0;          // ":n" of indexed variables (engines), 0 otherwise
    double perBase = 1;     // value in the datum's unit = base value * perBase
    ScDataType type = ScDataType::Float64;
    bool settable = false;
};

// Checks a datum as AddToDataDefinition gets it. On an error returns the exception and sets badArg
// to the argument position (1 = define id, 2 = name, 3 = unit, 4 = type).
ScException resolveDatum(const char* name, const char* units, ScDataType type, Datum& out, std::uint32_t& badArg);

// Bytes of a datum type; 0 for StringV, whose size depends on the text.
std::size_t datumSize(ScDataType type);
bool isTextType(ScDataType type);

// One simulation object (user aircraft or AI aircraft), kept as its inspection record.
using Object = SimObjectInfo;

struct WorldView {
    double groundElevation = 0;
    std::int64_t zuluTime = 0;
};

// Appends the block of `def` for the object, in definition order.
void packBlock(const std::vector<Datum>& def, const Object& object, const WorldView& world, std::vector<std::byte>& out);
// Fixed size of a definition's block; nullopt when it holds a StringV.
std::optional<std::size_t> fixedBlockSize(const std::vector<Datum>& def);
// Writes one block into the object. Returns DataNotSettable (index: datum position, 1-based) when a
// datum cannot be set; nothing is written then. `moved` tells whether the pose changed.
ScException unpackBlock(const std::vector<Datum>& def, const std::byte* data, Object& object, double groundElevation,
                        bool& moved, std::uint32_t& badIndex);
// The on-ground flag of an AI object after a change of its altitude.
void settleOnGround(Object& object, double groundElevation);


// ---- Client events and system events

enum class ClientEvent : std::uint8_t {
    BeaconLightsSet,
    NavLightsSet,
    TaxiLightsSet,
    StrobesSet,
    LandingLightsSet,
    CabinLightsSet,
    LogoLightsSet,
    AllLightsToggle,
    FreezeLatLonSet,
    FreezeAltitudeSet,
    FreezeAttitudeSet,
    FlapsSet,
    SpoilersSet,
    GearSet,
    EngineAutoStart,
    EngineAutoShutdown,
    ThrottleSet,
};

std::optional<ClientEvent> findClientEvent(std::string_view name);
const char* clientEventName(ClientEvent event);
void applyClientEvent(Object& object, ClientEvent event, std::uint32_t data);

enum class SystemEvent : std::uint8_t { Sim, ObjectAdded, ObjectRemoved, Frame, PositionChanged, FlightLoaded, OneSecond };

std::optional<SystemEvent> findSystemEvent(std::string_view name);

// ---- Messages

// One message as delivered by dispatch: the struct, then its data bytes, in one buffer.
class Message {
public:
    template <class T>
    static Message make(T header, const std::vector<std::byte>* data = nullptr);
    const ScRecv* get() const noexcept { return reinterpret_cast<const ScRecv*>(buffer_.get()); }
    std::uint32_t size() const noexcept { return size_; }
    ScRecvId id() const noexcept { return get()->id; }

private:
    std::unique_ptr<std::byte[]> buffer_;
    std::uint32_t size_ = 0;
};

template <class T>
Message Message::make(T header, const std::vector<std::byte>* data) {
    const std::size_t extra = data ? data->size() : 0;
    Message m;
    m.size_ = static_cast<std::uint32_t>(sizeof(T) + extra);
    m.buffer_ = std::make_unique<std::byte[]>(m.size_);
    header.size = m.size_;
    if constexpr (std::is_base_of_v<ScRecvSimObjectData, T>) {
        header.dataSize = static_cast<std::uint32_t>(extra);
        header.data = extra ? m.buffer_.get() + sizeof(T) : nullptr;
    }
    new (m.buffer_.get()) T(header);
    if (extra) std::copy(data->begin(), data->end(), m.buffer_.get() + sizeof(T));
    return m;
}

// ---- Connections

struct Request {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0;  // resolved: the user's real id for ScObjectIdUser
    ScPeriod period = ScPeriod::Once;
    std::uint32_t flags = 0;
    std::uint32_t origin = 0;
    std::uint32_t interval = 0;
    std::uint32_t limit = 0;
    std::uint64_t periodsSeen = 0;
    std::uint64_t sent = 0;
    std::optional<std::vector<std::byte>> lastBlock;
};

struct GroupEvent {
    std::uint32_t eventId = 0;  // the client's id
    bool maskable = false;
    ClientEvent event = ClientEvent::BeaconLightsSet;  // what the id is mapped to (a mapping never changes)
};

struct Group {
    std::uint32_t priority = ScGroupPriorityDefault;
    std::vector<GroupEvent> events;
};

struct Connection {
    std::uint64_t handle = 0;
    std::string name;
    bool dead = false;  // the simulator quit
    std::map<std::uint32_t, std::vector<Datum>> definitions;
    std::map<std::uint32_t, SystemEvent> subscriptions;
    std::map<std::uint32_t, ClientEvent> mappedEvents;
    std::map<std::uint32_t, Group> groups;
    std::vector<Request> requests;  // periodic ones
    std::deque<Message> queue;
    std::optional<Message> current;  // the message handed out by GetNextDispatch
    std::uint32_t packetCounter = 0;
    std::map<std::thread::id, std::uint32_t> lastPacket;
};

// Arguments of a journalled call as a JSON object: a ready text, or named whole numbers that are
// written out only when the journal is read, so that the calls of every frame stay cheap.
class CallArgs {
public:
    static constexpr std::size_t MAX_NUMBERS = 8;

    CallArgs(std::string text) : text_(std::move(text)) {}
    CallArgs(const char* text) : text_(text) {}
    // `keys` must outlive the journal (static text).
    template <std::size_t N>
    CallArgs(const std::array<const char*, N>& keys, const std::array<std::uint32_t, N>& values) : keys_(keys.data()) {
        static_assert(N <= MAX_NUMBERS);
        std::copy(values.begin(), values.end(), values_.begin());
        count_ = static_cast<std::uint8_t>(N);
    }
    std::string json() const;

private:
    std::string text_;
    const char* const* keys_ = nullptr;
    std::array<std::uint32_t, MAX_NUMBERS> values_{};
    std::uint8_t count_ = 0;
};

// A journal entry as kept: its arguments still in the form the call gave them.
struct JournalRecord {
    SimJournalEntry entry;  // without its args
    CallArgs args;
    SimJournalEntry read() const;
};

// Result of one call's body.
struct Outcome {
    ScResult result = ScResult::Ok;
    ScException exception = ScException::None;
    std::uint32_t index = ScUnused;
};

}  // namespace vrx::simemu

namespace vrx {

struct SimEmulator::Impl final : ScBackend {
    explicit Impl(SimScenario s);

    mutable std::mutex m;
    SimScenario scenario;
    // Exceptions that left a client's dispatch callback (the real library is C: that would be fatal).
    std::size_t callbackExceptions = 0;

    // World state (guarded by m).
    bool running = true;
    bool flightRunning = true;
    double frameRate = 30;
    std::size_t maxAiObjects = 1000;
    int refuseOpens = 0;
    std::uint64_t frames = 0;
    std::int64_t wholeSeconds = 0;
    double secondFraction = 0;
    std::size_t nextScriptStep = 0;
    std::int64_t zuluStart = 0;
    simemu::Object user;
    std::map<std::uint32_t, simemu::Object> ai;
    std::uint32_t nextObjectId = 100;
    std::vector<SimInstalledTitle> titles;
    std::map<std::uint64_t, simemu::Connection> connections;

    struct CallFault {
        bool refuse = false;
        ScException exception = ScException::Error;
    };
    std::map<std::string, std::deque<CallFault>, std::less<>> faults;

    std::deque<simemu::JournalRecord> journal;
    std::uint64_t journalSeq = 0;
    std::uint64_t journalDropped = 0;

    // Snapshots for the scenario's state file: built under m, written outside it by writeState.
    struct StateText {
        std::uint64_t seq = 0;
        std::string text;
    };
    std::uint64_t stateSeq = 0;
    std::optional<StateText> pendingState;  // the newest snapshot not written yet
    std::vector<std::string> closeRecords;  // JSON object of every client's close so far
    std::mutex stateWriteMutex;             // taken without m
    std::uint64_t stateWritten = 0;         // seq of the snapshot on disk (stateWriteMutex)
    bool stateWriteFailed = false;          // (stateWriteMutex)

    // Real-time clock.
    std::jthread clock;
    std::condition_variable_any wake;
    double compression = 1;
    bool rebase = false;

    // ---- Locked helpers (m held); sim_emulator.cpp
    double simTimeLocked() const { return static_cast<double>(wholeSeconds) + secondFraction; }
    simemu::WorldView worldLocked() const { return {scenario.groundElevation, zuluStart + wholeSeconds}; }
    void resetWorldLocked();
    void frameLocked();
    void runScriptLocked();
    void applyStepLocked(const SimScriptStep& step);
    void setFlightRunningLocked(bool value);
    void quitLocked();
    void restartLocked();
    void teleportLocked(double lat, double lon, std::optional<double> alt);
    void loadFlightLocked(const std::string& file, const std::optional<SimUserAircraft>& user, bool fileNameMessage);
    void addFaultLocked(std::string_view call, CallFault fault, int count);
    void journalLocked(std::uint64_t connection, std::uint32_t packet, const char* call, simemu::CallArgs args,
                       bool ok, ScException exception);
    simemu::Object* findObjectLocked(std::uint32_t id);  // ScObjectIdUser and the user's id both give the user
    void removeAiLocked(std::uint32_t id);
    void serveRequestLocked(simemu::Connection& c, simemu::Request& r, bool& drop);
    void serveRequestsLocked(bool newSecond);
    std::optional<CallFault> takeFaultLocked(std::string_view call);
    void realTimeLoop(std::stop_token stop);
    // State file (sim_emulator_state.cpp): no-ops without one.
    void snapshotLocked();                                  // the world now, as pendingState
    void recordCloseLocked(const simemu::Connection& c);  // before the client's objects are gone
    std::optional<StateText> takeStateLocked() { return std::exchange(pendingState, std::nullopt); }
    void writeState(std::optional<StateText> state);  // m not held

    // Messages to connections (m held).
    void pushException(simemu::Connection& c, ScException ex, std::uint32_t sendId, std::uint32_t index);
    // Calls fn(connection, client's event id) for every subscription of the kind on a live connection.
    template <class F>
    void forEachSubscriber(simemu::SystemEvent kind, F&& fn) {
        for (auto& [handle, c] : connections) {
            if (c.dead) continue;
            for (const auto& [eventId, subscribed] : c.subscriptions) {
                if (subscribed == kind) fn(c, eventId);
            }
        }
    }
    void pushSystemEvent(simemu::SystemEvent kind, std::uint32_t data);
    void pushObjectEvent(simemu::SystemEvent kind, std::uint32_t objectId);
    void pushData(simemu::Connection& c, ScRecvId kind, const simemu::Request& r, std::uint32_t objectId,
                  std::uint32_t entry, std::uint32_t outOf, std::uint32_t defineCount, const std::vector<std::byte>& block);

    // ---- Calls (sim_emulator_calls.cpp); each takes m itself.
    template <class Body>
    ScResult call(std::uint64_t handle, const char* name, simemu::CallArgs args, Body&& body);

    ScResult open(std::uint64_t handle, const char* name) override;
    ScResult close(std::uint64_t handle) override;
    ScResult closeConnection(std::uint64_t handle, std::optional<StateText>& state);  // takes m; sets the snapshot after it
    ScResult callDispatch(std::uint64_t handle, ScDispatchProc dispatch, void* context) override;
    ScResult getNextDispatch(std::uint64_t handle, const ScRecv** data, std::uint32_t* size) override;
    ScResult subscribe(std::uint64_t handle, std::uint32_t eventId, const char* name) override;
    ScResult unsubscribe(std::uint64_t handle, std::uint32_t eventId) override;
    ScResult addToDataDefinition(std::uint64_t handle, std::uint32_t defineId, const char* datumName,
                                 const char* units, ScDataType type, float epsilon, std::uint32_t datumId) override;
    ScResult clearDataDefinition(std::uint64_t handle, std::uint32_t defineId) override;
    ScResult mapClientEvent(std::uint64_t handle, std::uint32_t eventId, const char* name) override;
    ScResult addClientEventToGroup(std::uint64_t handle, std::uint32_t groupId, std::uint32_t eventId, bool maskable) override;
    ScResult setGroupPriority(std::uint64_t handle, std::uint32_t groupId, std::uint32_t priority) override;
    ScResult requestDataOnSimObject(std::uint64_t handle, std::uint32_t requestId, std::uint32_t defineId,
                                    std::uint32_t objectId, ScPeriod period, std::uint32_t flags, std::uint32_t origin,
                                    std::uint32_t interval, std::uint32_t limit) override;
    ScResult requestDataOnSimObjectType(std::uint64_t handle, std::uint32_t requestId, std::uint32_t defineId,
                                        std::uint32_t radius, ScSimObjectType type) override;
    ScResult setDataOnSimObject(std::uint64_t handle, std::uint32_t defineId, std::uint32_t objectId,
                                std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize, const void* data) override;
    ScResult transmitClientEvent(std::uint64_t handle, std::uint32_t objectId, std::uint32_t eventId,
                                 std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) override;
    ScResult aiCreate(std::uint64_t handle, const char* title, const char* tail, const ScInitPosition& pos,
                      std::uint32_t requestId) override;
    ScResult aiRelease(std::uint64_t handle, std::uint32_t objectId, std::uint32_t requestId) override;
    ScResult aiRemove(std::uint64_t handle, std::uint32_t objectId, std::uint32_t requestId) override;
    ScResult aiSetFlightPlan(std::uint64_t handle, std::uint32_t objectId, const char* path, std::uint32_t requestId) override;
    ScResult lastSentPacketId(std::uint64_t handle, std::uint32_t* sendId) override;
};

}  // namespace vrx
