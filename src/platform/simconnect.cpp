// The client API: handles and what serves them; each call goes to the connection's backend, the
// emulated simulator a test installed or else the platform's (platform/simconnect_backend.h).
#include "platform/simconnect.h"

#include "platform/sim_emulator_impl.h"
#include "platform/simconnect_backend.h"

#include <atomic>
#include <map>
#include <mutex>

namespace vrx {

namespace {

std::mutex g_handleMutex;
std::map<std::uint64_t, std::shared_ptr<ScBackend>> g_handles;
std::atomic<std::uint64_t> g_nextHandle{1};

std::atomic<std::uint64_t> g_callsWithoutConnection{0};

// The backend of a connection; null (and the call counted) for a handle that names none.
std::shared_ptr<ScBackend> backendOf(ScHandle handle) {
    std::lock_guard lock(g_handleMutex);
    const auto it = g_handles.find(handle.id);
    if (it == g_handles.end()) {
        ++g_callsWithoutConnection;
        return nullptr;
    }
    return it->second;
}

// Forwards a call to the backend of the handle; Fail for an unknown handle.
template <class F>
ScResult forward(ScHandle handle, F&& f) {
    const auto backend = backendOf(handle);
    if (!backend) return ScResult::Fail;
    return f(*backend);
}

// An installed emulated simulator serves new connections before the platform's backend.
std::shared_ptr<ScBackend> backendForOpen() {
    if (auto sim = SimEmulator::installed()) return std::shared_ptr<ScBackend>(sim, &sim->impl());
    return scPlatformBackend();
}

}  // namespace

std::uint64_t scCallsWithoutConnection() { return g_callsWithoutConnection.load(); }

void resetSimEmulator() {
    std::map<std::uint64_t, std::shared_ptr<ScBackend>> open;
    {
        std::lock_guard lock(g_handleMutex);
        open.swap(g_handles);
    }
    for (auto& [id, backend] : open) backend->close(id);
    SimEmulator::uninstall();
}

ScResult SimConnect_Open(ScHandle* handle, const char* name, void* window, std::uint32_t userEventWin32,
                         void* eventHandle, std::uint32_t configIndex) {
    static_cast<void>(window);
    static_cast<void>(userEventWin32);
    static_cast<void>(eventHandle);
    static_cast<void>(configIndex);
    if (!handle) return ScResult::Fail;
    *handle = ScHandle{};
    const auto backend = backendForOpen();
    if (!backend) return ScResult::Fail;
    const std::uint64_t id = g_nextHandle.fetch_add(1);
    {
        // Registered before the simulator sees the connection, so that a concurrent call finds it.
        std::lock_guard lock(g_handleMutex);
        g_handles.emplace(id, backend);
    }
    if (backend->open(id, name) != ScResult::Ok) {
        std::lock_guard lock(g_handleMutex);
        g_handles.erase(id);
        return ScResult::Fail;
    }
    *handle = ScHandle{id};
    return ScResult::Ok;
}

ScResult SimConnect_Close(ScHandle handle) {
    const auto backend = backendOf(handle);
    if (!backend) return ScResult::Fail;
    const ScResult r = backend->close(handle.id);
    if (r == ScResult::Ok) {
        std::lock_guard lock(g_handleMutex);
        g_handles.erase(handle.id);
    }
    return r;
}

ScResult SimConnect_CallDispatch(ScHandle handle, ScDispatchProc dispatch, void* context) {
    return forward(handle, [&](ScBackend& s) { return s.callDispatch(handle.id, dispatch, context); });
}

ScResult SimConnect_GetNextDispatch(ScHandle handle, const ScRecv** data, std::uint32_t* size) {
    return forward(handle, [&](ScBackend& s) { return s.getNextDispatch(handle.id, data, size); });
}

ScResult SimConnect_SubscribeToSystemEvent(ScHandle handle, std::uint32_t eventId, const char* systemEventName) {
    return forward(handle, [&](ScBackend& s) { return s.subscribe(handle.id, eventId, systemEventName); });
}

ScResult SimConnect_UnsubscribeFromSystemEvent(ScHandle handle, std::uint32_t eventId) {
    return forward(handle, [&](ScBackend& s) { return s.unsubscribe(handle.id, eventId); });
}

ScResult SimConnect_AddToDataDefinition(ScHandle handle, std::uint32_t defineId, const char* datumName,
                                        const char* unitsName, ScDataType datumType, float epsilon,
                                        std::uint32_t datumId) {
    return forward(handle, [&](ScBackend& s) {
        return s.addToDataDefinition(handle.id, defineId, datumName, unitsName, datumType, epsilon, datumId);
    });
}

ScResult SimConnect_ClearDataDefinition(ScHandle handle, std::uint32_t defineId) {
    return forward(handle, [&](ScBackend& s) { return s.clearDataDefinition(handle.id, defineId); });
}

ScResult SimConnect_MapClientEventToSimEvent(ScHandle handle, std::uint32_t eventId, const char* eventName) {
    return forward(handle, [&](ScBackend& s) { return s.mapClientEvent(handle.id, eventId, eventName); });
}

ScResult SimConnect_AddClientEventToNotificationGroup(ScHandle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                      bool maskable) {
    return forward(handle,
                   [&](ScBackend& s) { return s.addClientEventToGroup(handle.id, groupId, eventId, maskable); });
}

ScResult SimConnect_SetNotificationGroupPriority(ScHandle handle, std::uint32_t groupId, std::uint32_t priority) {
    return forward(handle, [&](ScBackend& s) { return s.setGroupPriority(handle.id, groupId, priority); });
}

ScResult SimConnect_RequestDataOnSimObject(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                           std::uint32_t objectId, ScPeriod period, std::uint32_t flags,
                                           std::uint32_t origin, std::uint32_t interval, std::uint32_t limit) {
    return forward(handle, [&](ScBackend& s) {
        return s.requestDataOnSimObject(handle.id, requestId, defineId, objectId, period, flags, origin, interval,
                                        limit);
    });
}

ScResult SimConnect_RequestDataOnSimObjectType(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                               std::uint32_t radiusMeters, ScSimObjectType type) {
    return forward(handle, [&](ScBackend& s) {
        return s.requestDataOnSimObjectType(handle.id, requestId, defineId, radiusMeters, type);
    });
}

ScResult SimConnect_SetDataOnSimObject(ScHandle handle, std::uint32_t defineId, std::uint32_t objectId,
                                       std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                       const void* data) {
    return forward(handle, [&](ScBackend& s) {
        return s.setDataOnSimObject(handle.id, defineId, objectId, flags, arrayCount, unitSize, data);
    });
}

ScResult SimConnect_TransmitClientEvent(ScHandle handle, std::uint32_t objectId, std::uint32_t eventId,
                                        std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
    return forward(handle, [&](ScBackend& s) {
        return s.transmitClientEvent(handle.id, objectId, eventId, data, groupId, flags);
    });
}

ScResult SimConnect_AICreateNonATCAircraft(ScHandle handle, const char* containerTitle, const char* tailNumber,
                                           const ScInitPosition& initPos, std::uint32_t requestId) {
    return forward(handle, [&](ScBackend& s) {
        return s.aiCreate(handle.id, containerTitle, tailNumber, initPos, requestId);
    });
}

ScResult SimConnect_AIReleaseControl(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId) {
    return forward(handle, [&](ScBackend& s) { return s.aiRelease(handle.id, objectId, requestId); });
}

ScResult SimConnect_AIRemoveObject(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId) {
    return forward(handle, [&](ScBackend& s) { return s.aiRemove(handle.id, objectId, requestId); });
}

ScResult SimConnect_AISetAircraftFlightPlan(ScHandle handle, std::uint32_t objectId, const char* flightPlanPath,
                                            std::uint32_t requestId) {
    return forward(handle,
                   [&](ScBackend& s) { return s.aiSetFlightPlan(handle.id, objectId, flightPlanPath, requestId); });
}

ScResult SimConnect_GetLastSentPacketID(ScHandle handle, std::uint32_t* sendId) {
    return forward(handle, [&](ScBackend& s) { return s.lastSentPacketId(handle.id, sendId); });
}

}  // namespace vrx
