// The exports of the emulated simulator's SimConnect.dll: each documented function, translated to
// the client API that the emulator serves, and each message translated back to its documented layout.
#include "platform/sim_emulator.h"
#include "platform/simconnect.h"
#include "platform/simconnect_translate.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace abi = vrx::scabi;

// The protocol version the emulated server writes into every message header.
constexpr abi::DWORD kProtocolVersion = 4;

vrx::ScHandle lf_handle(abi::HANDLE h) { return vrx::ScHandle{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h))}; }

abi::HRESULT lf_result(vrx::ScResult r) { return vrx::scToLibrary(r); }

// The message GetNextDispatch handed out last, per connection, valid until the next call.
std::mutex g_nextMutex;
std::map<std::uint64_t, std::vector<std::byte>> g_next;

struct DispatchRoute {
    abi::DispatchProc dispatch;
    void* context;
};

void lf_route(const vrx::ScRecv* message, std::uint32_t size, void* context) {
    const auto* route = static_cast<const DispatchRoute*>(context);
    std::vector<std::byte> bytes = vrx::scTranslateToLibrary(*message, size, kProtocolVersion);
    route->dispatch(reinterpret_cast<abi::SIMCONNECT_RECV*>(bytes.data()), static_cast<abi::DWORD>(bytes.size()),
                    route->context);
}

}  // namespace

#define TW_EXPORT extern "C" __declspec(dllexport)

// When the process ends, the system has ended the emulator's real-time thread before the library's
// statics go, perhaps while it held the emulator's lock: stopping that thread in the emulator's
// destructor would wait forever, so the emulator is left to the system then.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        if (std::shared_ptr<vrx::SimEmulator> sim = vrx::SimEmulator::installed()) {
            new std::shared_ptr<vrx::SimEmulator>(std::move(sim));  // never released
        }
    }
    return TRUE;
}

TW_EXPORT abi::HRESULT SimConnect_Open(abi::HANDLE* phSimConnect, const char* szName, abi::HWND hWnd,
                                       abi::DWORD UserEventWin32, abi::HANDLE hEventHandle, abi::DWORD ConfigIndex) {
    if (!phSimConnect) return abi::kFail;
    vrx::ScHandle handle;
    const vrx::ScResult r = vrx::SimConnect_Open(&handle, szName, hWnd, UserEventWin32, hEventHandle, ConfigIndex);
    *phSimConnect = r == vrx::ScResult::Ok ? reinterpret_cast<abi::HANDLE>(static_cast<std::uintptr_t>(handle.id))
                                           : nullptr;
    return lf_result(r);
}

TW_EXPORT abi::HRESULT SimConnect_Close(abi::HANDLE hSimConnect) {
    {
        std::lock_guard lock(g_nextMutex);
        g_next.erase(lf_handle(hSimConnect).id);
    }
    return lf_result(vrx::SimConnect_Close(lf_handle(hSimConnect)));
}

TW_EXPORT abi::HRESULT SimConnect_CallDispatch(abi::HANDLE hSimConnect, abi::DispatchProc pfcnDispatch,
                                               void* pContext) {
    if (!pfcnDispatch) return abi::kFail;
    DispatchRoute route{pfcnDispatch, pContext};
    return lf_result(vrx::SimConnect_CallDispatch(lf_handle(hSimConnect), &lf_route, &route));
}

TW_EXPORT abi::HRESULT SimConnect_GetNextDispatch(abi::HANDLE hSimConnect, abi::SIMCONNECT_RECV** ppData,
                                                  abi::DWORD* pcbData) {
    if (!ppData || !pcbData) return abi::kFail;
    const vrx::ScRecv* message = nullptr;
    std::uint32_t size = 0;
    const vrx::ScHandle handle = lf_handle(hSimConnect);
    if (vrx::SimConnect_GetNextDispatch(handle, &message, &size) != vrx::ScResult::Ok) return abi::kFail;
    std::lock_guard lock(g_nextMutex);
    std::vector<std::byte>& bytes = g_next[handle.id];
    bytes = vrx::scTranslateToLibrary(*message, size, kProtocolVersion);
    *ppData = reinterpret_cast<abi::SIMCONNECT_RECV*>(bytes.data());
    *pcbData = static_cast<abi::DWORD>(bytes.size());
    return abi::kOk;
}

TW_EXPORT abi::HRESULT SimConnect_SubscribeToSystemEvent(abi::HANDLE hSimConnect, abi::DWORD EventID,
                                                         const char* SystemEventName) {
    return lf_result(vrx::SimConnect_SubscribeToSystemEvent(lf_handle(hSimConnect), EventID, SystemEventName));
}

TW_EXPORT abi::HRESULT SimConnect_UnsubscribeFromSystemEvent(abi::HANDLE hSimConnect, abi::DWORD EventID) {
    return lf_result(vrx::SimConnect_UnsubscribeFromSystemEvent(lf_handle(hSimConnect), EventID));
}

TW_EXPORT abi::HRESULT SimConnect_AddToDataDefinition(abi::HANDLE hSimConnect, abi::DWORD DefineID,
                                                      const char* DatumName, const char* UnitsName,
                                                      abi::SIMCONNECT_DATATYPE DatumType, float fEpsilon,
                                                      abi::DWORD DatumID) {
    return lf_result(vrx::SimConnect_AddToDataDefinition(lf_handle(hSimConnect), DefineID, DatumName, UnitsName,
                                                         vrx::scFromLibrary(DatumType), fEpsilon, DatumID));
}

TW_EXPORT abi::HRESULT SimConnect_ClearDataDefinition(abi::HANDLE hSimConnect, abi::DWORD DefineID) {
    return lf_result(vrx::SimConnect_ClearDataDefinition(lf_handle(hSimConnect), DefineID));
}

TW_EXPORT abi::HRESULT SimConnect_MapClientEventToSimEvent(abi::HANDLE hSimConnect, abi::DWORD EventID,
                                                           const char* EventName) {
    return lf_result(vrx::SimConnect_MapClientEventToSimEvent(lf_handle(hSimConnect), EventID, EventName));
}

TW_EXPORT abi::HRESULT SimConnect_AddClientEventToNotificationGroup(abi::HANDLE hSimConnect, abi::DWORD GroupID,
                                                                    abi::DWORD EventID, abi::BOOL bMaskable) {
    return lf_result(
        vrx::SimConnect_AddClientEventToNotificationGroup(lf_handle(hSimConnect), GroupID, EventID, bMaskable != 0));
}

TW_EXPORT abi::HRESULT SimConnect_SetNotificationGroupPriority(abi::HANDLE hSimConnect, abi::DWORD GroupID,
                                                               abi::DWORD uPriority) {
    return lf_result(vrx::SimConnect_SetNotificationGroupPriority(lf_handle(hSimConnect), GroupID, uPriority));
}

TW_EXPORT abi::HRESULT SimConnect_RequestDataOnSimObject(abi::HANDLE hSimConnect, abi::DWORD RequestID,
                                                         abi::DWORD DefineID, abi::DWORD ObjectID,
                                                         abi::SIMCONNECT_PERIOD Period, abi::DWORD Flags,
                                                         abi::DWORD origin, abi::DWORD interval, abi::DWORD limit) {
    return lf_result(vrx::SimConnect_RequestDataOnSimObject(lf_handle(hSimConnect), RequestID, DefineID, ObjectID,
                                                            vrx::scFromLibrary(Period), Flags, origin, interval,
                                                            limit));
}

TW_EXPORT abi::HRESULT SimConnect_RequestDataOnSimObjectType(abi::HANDLE hSimConnect, abi::DWORD RequestID,
                                                             abi::DWORD DefineID, abi::DWORD dwRadiusMeters,
                                                             abi::SIMCONNECT_SIMOBJECT_TYPE type) {
    return lf_result(vrx::SimConnect_RequestDataOnSimObjectType(lf_handle(hSimConnect), RequestID, DefineID,
                                                                dwRadiusMeters, vrx::scFromLibrary(type)));
}

TW_EXPORT abi::HRESULT SimConnect_SetDataOnSimObject(abi::HANDLE hSimConnect, abi::DWORD DefineID,
                                                     abi::DWORD ObjectID, abi::DWORD Flags, abi::DWORD ArrayCount,
                                                     abi::DWORD cbUnitSize, void* pDataSet) {
    return lf_result(vrx::SimConnect_SetDataOnSimObject(lf_handle(hSimConnect), DefineID, ObjectID, Flags, ArrayCount,
                                                        cbUnitSize, pDataSet));
}

TW_EXPORT abi::HRESULT SimConnect_TransmitClientEvent(abi::HANDLE hSimConnect, abi::DWORD ObjectID,
                                                      abi::DWORD EventID, abi::DWORD dwData, abi::DWORD GroupID,
                                                      abi::DWORD Flags) {
    return lf_result(
        vrx::SimConnect_TransmitClientEvent(lf_handle(hSimConnect), ObjectID, EventID, dwData, GroupID, Flags));
}

TW_EXPORT abi::HRESULT SimConnect_AICreateNonATCAircraft(abi::HANDLE hSimConnect, const char* szContainerTitle,
                                                         const char* szTailNumber,
                                                         abi::SIMCONNECT_DATA_INITPOSITION InitPos,
                                                         abi::DWORD RequestID) {
    return lf_result(vrx::SimConnect_AICreateNonATCAircraft(lf_handle(hSimConnect), szContainerTitle, szTailNumber,
                                                            vrx::scFromLibrary(InitPos), RequestID));
}

TW_EXPORT abi::HRESULT SimConnect_AIReleaseControl(abi::HANDLE hSimConnect, abi::DWORD ObjectID,
                                                   abi::DWORD RequestID) {
    return lf_result(vrx::SimConnect_AIReleaseControl(lf_handle(hSimConnect), ObjectID, RequestID));
}

TW_EXPORT abi::HRESULT SimConnect_AIRemoveObject(abi::HANDLE hSimConnect, abi::DWORD ObjectID, abi::DWORD RequestID) {
    return lf_result(vrx::SimConnect_AIRemoveObject(lf_handle(hSimConnect), ObjectID, RequestID));
}

TW_EXPORT abi::HRESULT SimConnect_AISetAircraftFlightPlan(abi::HANDLE hSimConnect, abi::DWORD ObjectID,
                                                          const char* szFlightPlanPath, abi::DWORD RequestID) {
    return lf_result(
        vrx::SimConnect_AISetAircraftFlightPlan(lf_handle(hSimConnect), ObjectID, szFlightPlanPath, RequestID));
}

TW_EXPORT abi::HRESULT SimConnect_GetLastSentPacketID(abi::HANDLE hSimConnect, abi::DWORD* pdwSendID) {
    if (!pdwSendID) return abi::kFail;
    std::uint32_t id = 0;
    const vrx::ScResult r = vrx::SimConnect_GetLastSentPacketID(lf_handle(hSimConnect), &id);
    if (r == vrx::ScResult::Ok) *pdwSendID = id;
    return lf_result(r);
}

// ---- Control of the emulated simulator by tests; no part of the simulator's library.

namespace {

// The simulator of TARNWICK_SIM_SCENARIO, taken off its real-time clock so that a test steps it.
std::shared_ptr<vrx::SimEmulator> lf_steppedSimulator() {
    const auto sim = vrx::SimEmulator::installedOrFromEnvironment();
    if (sim && sim->realTimeRunning()) sim->stopRealTime();
    return sim;
}

}  // namespace

// Runs `frames` frames; 0 without a scenario, 1 otherwise.
TW_EXPORT int TarnwickEmulator_StepFrames(abi::DWORD frames) {
    const auto sim = lf_steppedSimulator();
    if (!sim) return 0;
    sim->stepFrames(frames);
    return 1;
}

// A change of the world: "quit", "restart", "loadFlight" (file name message, `text` the file),
// "flightLoaded" (plain event), "teleport" (a, b: latitude, longitude), "flightRunning" (a: 0 or 1),
// "removeObject" (a: object id), "failNextCall" (`text` the call, a: exception number),
// "bareMessage" (a: message id). 1 when done, 0 for an unknown action or no scenario.
TW_EXPORT int TarnwickEmulator_Act(const char* action, const char* text, double a, double b) {
    const auto sim = lf_steppedSimulator();
    if (!sim || !action) return 0;
    const std::string_view what(action);
    const std::string argument = text ? text : "";
    if (what == "quit") {
        sim->quit();
    } else if (what == "restart") {
        sim->restart();
    } else if (what == "loadFlight") {
        sim->loadFlight(argument);
    } else if (what == "flightLoaded") {
        sim->loadFlight(argument, std::nullopt, false);
    } else if (what == "teleport") {
        sim->teleportUser(a, b);
    } else if (what == "flightRunning") {
        sim->setFlightRunning(a != 0);
    } else if (what == "removeObject") {
        return sim->removeObject(static_cast<std::uint32_t>(a)) ? 1 : 0;
    } else if (what == "failNextCall") {
        sim->failNextCall(argument, static_cast<vrx::ScException>(static_cast<std::uint32_t>(a)));
    } else if (what == "bareMessage") {
        sim->postBareMessage(static_cast<std::uint32_t>(a));
    } else {
        return 0;
    }
    return 1;
}

// The journal of received calls as JSON lines into `buffer` (NUL-terminated when it fits); the
// bytes the text needs, its NUL included.
TW_EXPORT abi::DWORD TarnwickEmulator_Journal(char* buffer, abi::DWORD size) {
    const auto sim = vrx::SimEmulator::installed();
    const std::string text = sim ? sim->journalJsonLines() : std::string();
    if (buffer && size > text.size()) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return static_cast<abi::DWORD>(text.size() + 1);
}
