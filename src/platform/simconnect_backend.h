// What serves the connections of the client API (platform/simconnect.h): the emulated simulator, or
// on Windows the simulator's own client library. Connection ids are the ids of the API's handles.
#pragma once

#include "platform/simconnect.h"

#include <cstdint>
#include <memory>

namespace vrx {

class ScBackend {
public:
    virtual ~ScBackend() = default;
    virtual ScResult open(std::uint64_t connection, const char* name) = 0;
    virtual ScResult close(std::uint64_t connection) = 0;
    virtual ScResult callDispatch(std::uint64_t connection, ScDispatchProc dispatch, void* context) = 0;
    virtual ScResult getNextDispatch(std::uint64_t connection, const ScRecv** data, std::uint32_t* size) = 0;
    virtual ScResult subscribe(std::uint64_t connection, std::uint32_t eventId, const char* name) = 0;
    virtual ScResult unsubscribe(std::uint64_t connection, std::uint32_t eventId) = 0;
    virtual ScResult addToDataDefinition(std::uint64_t connection, std::uint32_t defineId, const char* datumName,
                                         const char* units, ScDataType type, float epsilon, std::uint32_t datumId) = 0;
    virtual ScResult clearDataDefinition(std::uint64_t connection, std::uint32_t defineId) = 0;
    virtual ScResult mapClientEvent(std::uint64_t connection, std::uint32_t eventId, const char* name) = 0;
    virtual ScResult addClientEventToGroup(std::uint64_t connection, std::uint32_t groupId, std::uint32_t eventId,
                                           bool maskable) = 0;
    virtual ScResult setGroupPriority(std::uint64_t connection, std::uint32_t groupId, std::uint32_t priority) = 0;
    virtual ScResult requestDataOnSimObject(std::uint64_t connection, std::uint32_t requestId, std::uint32_t defineId,
                                            std::uint32_t objectId, ScPeriod period, std::uint32_t flags,
                                            std::uint32_t origin, std::uint32_t interval, std::uint32_t limit) = 0;
    virtual ScResult requestDataOnSimObjectType(std::uint64_t connection, std::uint32_t requestId,
                                                std::uint32_t defineId, std::uint32_t radius,
                                                ScSimObjectType type) = 0;
    virtual ScResult setDataOnSimObject(std::uint64_t connection, std::uint32_t defineId, std::uint32_t objectId,
                                        std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                        const void* data) = 0;
    virtual ScResult transmitClientEvent(std::uint64_t connection, std::uint32_t objectId, std::uint32_t eventId,
                                         std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) = 0;
    virtual ScResult aiCreate(std::uint64_t connection, const char* title, const char* tail,
                              const ScInitPosition& pos, std::uint32_t requestId) = 0;
    virtual ScResult aiRelease(std::uint64_t connection, std::uint32_t objectId, std::uint32_t requestId) = 0;
    virtual ScResult aiRemove(std::uint64_t connection, std::uint32_t objectId, std::uint32_t requestId) = 0;
    virtual ScResult aiSetFlightPlan(std::uint64_t connection, std::uint32_t objectId, const char* path,
                                     std::uint32_t requestId) = 0;
    virtual ScResult lastSentPacketId(std::uint64_t connection, std::uint32_t* sendId) = 0;
};

// What an open that finds no installed emulated simulator connects through; null while there is
// none (no simulator). One definition per build: the emulated simulator of TARNWICK_SIM_SCENARIO on
// Linux and in the emulator library, the simulator's client library in the Windows program.
std::shared_ptr<ScBackend> scPlatformBackend();

}  // namespace vrx
