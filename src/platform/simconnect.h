// Client API toward the simulator: one function per call the program makes, with our own handle,
// result codes, message structs and enumerations (numbered as the simulator numbers them). On Linux
// every call is served by the in-process emulated simulator (platform/sim_emulator.h); on Windows by
// the simulator's own client library, SimConnect.dll (platform/simconnect_win.cpp). On both, an
// emulated simulator that a test installs serves the connections opened while it is installed.
//
// Threading: every function may be called from any thread; calls on one connection are serialised
// inside. SimConnect_CallDispatch runs the callback on the calling thread without any internal lock
// held, so the callback may call the other functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrx {

// ---------------------------------------------------------------------------------------------
// Handle and results

// A connection handle; a default-constructed handle is "no connection". Trivially copyable (may be
// kept in a std::atomic).
struct ScHandle {
    std::uint64_t id = 0;
    explicit operator bool() const noexcept { return id != 0; }
    friend bool operator==(ScHandle, ScHandle) = default;
};

enum class ScResult : std::uint32_t {
    Ok = 0,
    Fail = 1,  // the call was not sent: no connection, simulator gone, bad argument, scripted failure
};

inline bool scSucceeded(ScResult r) noexcept { return r == ScResult::Ok; }
inline bool scFailed(ScResult r) noexcept { return r != ScResult::Ok; }

// "No value" for optional ids (datum id, group id of a system event, send id of a message).
inline constexpr std::uint32_t ScUnused = 0xFFFFFFFFu;

// Object id that stands for the user aircraft in requests.
inline constexpr std::uint32_t ScObjectIdUser = 0;

// ---------------------------------------------------------------------------------------------
// Enumerations passed to the calls

// Type of one datum in a data definition. A reply block holds the data in definition order, packed:
// 4 or 8 bytes per number, N bytes for a fixed string (NUL-padded; a text of exactly N characters
// has no NUL), and text plus one NUL for StringV.
enum class ScDataType : std::uint32_t {
    Int32 = 1,
    Int64 = 2,
    Float32 = 3,
    Float64 = 4,
    String8 = 5,
    String32 = 6,
    String64 = 7,
    String128 = 8,
    String256 = 9,
    String260 = 10,
    StringV = 11,
};

// How often a data request is answered.
enum class ScPeriod : std::uint32_t {
    Never = 0,        // stops the request with that id
    Once = 1,         // one reply
    VisualFrame = 2,  // every frame
    SimFrame = 3,     // every frame
    Second = 4,       // every simulated second
};

// Flags of a data request (bit set).
enum ScDataRequestFlag : std::uint32_t {
    ScDataRequestDefault = 0,
    ScDataRequestChanged = 1,  // a periodic request replies only when the block differs from the last reply
};

// Flags of a data set.
enum ScDataSetFlag : std::uint32_t {
    ScDataSetDefault = 0,
};

// Flags of a transmitted client event.
enum ScEventFlag : std::uint32_t {
    ScEventFlagDefault = 0,
};

// Kinds of simulation objects (requests by type, object added / removed messages).
enum class ScSimObjectType : std::uint32_t {
    User = 0,
    All = 1,
    Aircraft = 2,
    Helicopter = 3,
    Boat = 4,
    GroundVehicle = 5,
};

// Notification group priorities: the lower the value, the higher the priority.
inline constexpr std::uint32_t ScGroupPriorityHighest = 1;
inline constexpr std::uint32_t ScGroupPriorityStandard = 1900000000u;
inline constexpr std::uint32_t ScGroupPriorityDefault = 2000000000u;
inline constexpr std::uint32_t ScGroupPriorityLowest = 4000000000u;

// Bits of the "LIGHT STATES" / "LIGHT ON STATES" masks.
enum ScLightBit : std::uint32_t {
    ScLightNav = 0x0001,
    ScLightBeacon = 0x0002,
    ScLightLanding = 0x0004,
    ScLightTaxi = 0x0008,
    ScLightStrobe = 0x0010,
    ScLightPanel = 0x0020,
    ScLightRecognition = 0x0040,
    ScLightWing = 0x0080,
    ScLightLogo = 0x0100,
    ScLightCabin = 0x0200,
};

// Initial position of a created AI aircraft: degrees, feet, knots.
struct ScInitPosition {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double pitch = 0;
    double bank = 0;
    double heading = 0;
    std::uint32_t onGround = 0;
    std::uint32_t airspeed = 0;
};

// ---------------------------------------------------------------------------------------------
// Messages received through dispatch. Every message starts with ScRecv; `id` tells which struct it
// is (cast with static_cast). Data bytes of object-data messages follow in a buffer that the message
// points to; everything stays valid until the callback returns (CallDispatch) or until the next
// dispatch call on that connection (GetNextDispatch).

enum class ScRecvId : std::uint32_t {
    Null = 0,
    Exception = 1,
    Open = 2,
    Quit = 3,
    Event = 4,
    EventObjectAddRemove = 5,
    EventFilename = 6,
    EventFrame = 7,
    SimObjectData = 8,
    SimObjectDataByType = 9,
    AssignedObjectId = 12,
    ClientData = 16,
};

// Exception numbers carried by ScRecvException: the simulator's own numbers.
enum class ScException : std::uint32_t {
    None = 0,
    Error = 1,                           // unspecified failure
    UnrecognizedId = 3,                  // unknown object, definition, event, request or group id
    VersionMismatch = 5,                 // client and simulator speak different protocol versions
    NameUnrecognized = 7,                // unknown simulation variable, event or system event name
    UnitUnrecognized = 7,                // the same for a unit unknown or not fit for the variable (index 3)
    DuplicateId = 9,                     // client event id mapped twice
    TooManyObjects = 11,                 // no room for another AI object
    DataTypeMismatch = 18,               // text variable with a number type or the other way round
    InvalidDataSize = 19,                // a data block does not match its definition
    DataNotSettable = 20,                // data set on a variable the simulator only reports
    CreateObjectFailed = 22,             // AI creation refused (title not installed, ...)
    LoadFlightPlanFailed = 23,           // flight plan file missing or unreadable
    OperationInvalidForObjectType = 24,  // e.g. an AI call on the user aircraft
};

struct ScRecv {
    std::uint32_t size = 0;  // bytes of the whole message, data bytes included
    ScRecvId id = ScRecvId::Null;
};

struct ScRecvException : ScRecv {
    ScException exception = ScException::None;
    std::uint32_t sendId = ScUnused;  // packet id of the call that caused it (SimConnect_GetLastSentPacketID)
    std::uint32_t index = ScUnused;   // offending argument, where known: 1 = first argument after the handle
};

struct ScRecvOpen : ScRecv {
    char applicationName[256] = {};
    std::uint32_t applicationVersionMajor = 0;
    std::uint32_t applicationVersionMinor = 0;
    std::uint32_t applicationBuildMajor = 0;
    std::uint32_t applicationBuildMinor = 0;
    std::uint32_t simConnectVersionMajor = 0;
    std::uint32_t simConnectVersionMinor = 0;
    std::uint32_t simConnectBuildMajor = 0;
    std::uint32_t simConnectBuildMinor = 0;
};

// The simulator closes the connection; every later call on the handle fails.
struct ScRecvQuit : ScRecv {};

struct ScRecvEvent : ScRecv {
    std::uint32_t groupId = ScUnused;  // ScUnused for system events
    std::uint32_t eventId = 0;
    std::uint32_t data = 0;  // "Sim": 1 running, 0 stopped
};

struct ScRecvEventFrame : ScRecvEvent {
    float frameRate = 0;  // frames per second
    float simSpeed = 1;   // simulation rate
};

struct ScRecvEventObjectAddRemove : ScRecvEvent {
    ScSimObjectType objectType = ScSimObjectType::Aircraft;  // `data` holds the object id
};

struct ScRecvEventFilename : ScRecvEvent {
    char fileName[260] = {};
    std::uint32_t flags = 0;
};

struct ScRecvAssignedObjectId : ScRecv {
    std::uint32_t requestId = 0;
    std::uint32_t objectId = 0;
};

struct ScRecvSimObjectData : ScRecv {
    std::uint32_t requestId = 0;
    std::uint32_t objectId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t flags = 0;
    std::uint32_t entryNumber = 0;  // 1-based entry of a reply by type; 1 for a single reply
    std::uint32_t outOf = 0;        // entries of the reply by type (0: no object matched); 1 for a single reply
    std::uint32_t defineCount = 0;  // datums in the block
    std::uint32_t dataSize = 0;     // bytes at `data`
    const std::byte* data = nullptr;
};

// Reply to SimConnect_RequestDataOnSimObjectType: one message per object, same layout.
struct ScRecvSimObjectDataByType : ScRecvSimObjectData {};

// Dispatch callback: one received message, its size, the context given to CallDispatch.
using ScDispatchProc = void (*)(const ScRecv* data, std::uint32_t size, void* context);

// ---------------------------------------------------------------------------------------------
// Calls. Each returns ScResult::Ok when the call was taken by the simulator; what the simulator
// thinks of it arrives later as a message (reply, event or ScRecvException with the call's packet id).

// Connects under the client name; fails while no simulator runs (and while the simulator's client
// library cannot be used, see scClientLibraryProblem). On success an ScRecvOpen waits in the connection. `window`, `userEventWin32` and `eventHandle` stand for notification routes that
// this platform does not use; pass nullptr / 0.
ScResult SimConnect_Open(ScHandle* handle, const char* name, void* window, std::uint32_t userEventWin32,
                         void* eventHandle, std::uint32_t configIndex);
// Ends the connection and frees the handle (also after the simulator quit).
ScResult SimConnect_Close(ScHandle handle);
// Why opens fail for a cause on this PC rather than in the simulator: the simulator's client library
// is missing or unusable. Words for the user (what to install or copy where); empty when there is
// no such cause. Stays until an open gets past it.
std::string scClientLibraryProblem();
// Calls made with a handle that names no connection (empty or already closed) since the process
// started; the program makes none.
std::uint64_t scCallsWithoutConnection();

// Delivers every message waiting at the time of the call, in order, to `dispatch`.
ScResult SimConnect_CallDispatch(ScHandle handle, ScDispatchProc dispatch, void* context);
// Takes the oldest waiting message; Fail when there is none.
ScResult SimConnect_GetNextDispatch(ScHandle handle, const ScRecv** data, std::uint32_t* size);

// System events by name: "Sim", "ObjectAdded", "ObjectRemoved", "Frame", "PositionChanged",
// "FlightLoaded", "1sec". Subscribing to "Sim" sends its current state at once.
ScResult SimConnect_SubscribeToSystemEvent(ScHandle handle, std::uint32_t eventId, const char* systemEventName);
ScResult SimConnect_UnsubscribeFromSystemEvent(ScHandle handle, std::uint32_t eventId);

// `unitsName` may be nullptr or "" for text variables. `epsilon` and `datumId` are taken but not used:
// replies are never tagged and always carry the whole block.
ScResult SimConnect_AddToDataDefinition(ScHandle handle, std::uint32_t defineId, const char* datumName,
                                        const char* unitsName, ScDataType datumType = ScDataType::Float64,
                                        float epsilon = 0, std::uint32_t datumId = ScUnused);
ScResult SimConnect_ClearDataDefinition(ScHandle handle, std::uint32_t defineId);

ScResult SimConnect_MapClientEventToSimEvent(ScHandle handle, std::uint32_t eventId, const char* eventName);
ScResult SimConnect_AddClientEventToNotificationGroup(ScHandle handle, std::uint32_t groupId,
                                                      std::uint32_t eventId, bool maskable = false);
ScResult SimConnect_SetNotificationGroupPriority(ScHandle handle, std::uint32_t groupId, std::uint32_t priority);

// `origin`, `interval` and `limit` are accepted for completeness: origin frames/seconds to skip
// before the first reply, interval periods between replies, limit of replies (0: no limit).
ScResult SimConnect_RequestDataOnSimObject(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                           std::uint32_t objectId, ScPeriod period,
                                           std::uint32_t flags = ScDataRequestDefault, std::uint32_t origin = 0,
                                           std::uint32_t interval = 0, std::uint32_t limit = 0);
// One ScRecvSimObjectDataByType per object of the type within `radiusMeters` of the user aircraft
// (the user aircraft included; radius 0: the user aircraft only).
ScResult SimConnect_RequestDataOnSimObjectType(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                               std::uint32_t radiusMeters, ScSimObjectType type);
// `data` holds `arrayCount` blocks (0 counts as 1) of `unitSize` bytes each in definition layout.
ScResult SimConnect_SetDataOnSimObject(ScHandle handle, std::uint32_t defineId, std::uint32_t objectId,
                                       std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                       const void* data);

ScResult SimConnect_TransmitClientEvent(ScHandle handle, std::uint32_t objectId, std::uint32_t eventId,
                                        std::uint32_t data, std::uint32_t groupId, std::uint32_t flags);

// Creates an AI aircraft of the installed `containerTitle`; the tail number becomes its ATC id.
// Answered by ScRecvAssignedObjectId (and "ObjectAdded"), or ScRecvException CreateObjectFailed /
// TooManyObjects with this call's packet id.
ScResult SimConnect_AICreateNonATCAircraft(ScHandle handle, const char* containerTitle, const char* tailNumber,
                                           const ScInitPosition& initPos, std::uint32_t requestId);
ScResult SimConnect_AIReleaseControl(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId);
ScResult SimConnect_AIRemoveObject(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId);
// `flightPlanPath`: the flight plan file, with or without its ".pln" extension.
ScResult SimConnect_AISetAircraftFlightPlan(ScHandle handle, std::uint32_t objectId, const char* flightPlanPath,
                                            std::uint32_t requestId);

// Packet id of the last call this thread sent on the connection (the send id of its exceptions).
ScResult SimConnect_GetLastSentPacketID(ScHandle handle, std::uint32_t* sendId);

}  // namespace vrx
