// Translation between the client library's documented messages and arguments
// (platform/simconnect_abi.h) and the client API's own (platform/simconnect.h). Both directions:
// the Windows client reads the library's messages, the emulated simulator built as a library writes them.
#pragma once

#include "platform/simconnect.h"
#include "platform/simconnect_abi.h"

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace vrx {

// One received message as the client API's struct. The data bytes of an object-data message stay in
// the documented message: the result is valid while that message is.
class ScTranslatedMessage {
public:
    const ScRecv* message() const noexcept;
    std::uint32_t size() const noexcept { return size_; }

private:
    friend ScTranslatedMessage scTranslateFromLibrary(const void* data, std::uint32_t size);
    std::variant<ScRecv, ScRecvException, ScRecvOpen, ScRecvEvent, ScRecvEventFrame, ScRecvEventObjectAddRemove,
                 ScRecvEventFilename, ScRecvAssignedObjectId, ScRecvSimObjectData, ScRecvSimObjectDataByType>
        message_;
    std::uint32_t size_ = sizeof(ScRecv);
};

// A documented message of `size` bytes (the library's count). A kind the client API does not know
// comes out as a bare ScRecv of its id; a message shorter than its kind's structure as a bare ScRecv
// of its id too, whose size tells the reader that it is too short. Texts are cut at their field.
ScTranslatedMessage scTranslateFromLibrary(const void* data, std::uint32_t size);

// The documented form of a client API message of `size` bytes (its own count, data bytes included),
// as the library would hand it out; `serverVersion` goes into every header.
std::vector<std::byte> scTranslateToLibrary(const ScRecv& message, std::uint32_t size, scabi::DWORD serverVersion);

// Arguments of the calls.
scabi::SIMCONNECT_DATA_INITPOSITION scToLibrary(const ScInitPosition& position) noexcept;
ScInitPosition scFromLibrary(const scabi::SIMCONNECT_DATA_INITPOSITION& position) noexcept;
inline scabi::SIMCONNECT_DATATYPE scToLibrary(ScDataType type) noexcept {
    return static_cast<scabi::SIMCONNECT_DATATYPE>(type);
}
inline scabi::SIMCONNECT_PERIOD scToLibrary(ScPeriod period) noexcept {
    return static_cast<scabi::SIMCONNECT_PERIOD>(period);
}
inline scabi::SIMCONNECT_SIMOBJECT_TYPE scToLibrary(ScSimObjectType type) noexcept {
    return static_cast<scabi::SIMCONNECT_SIMOBJECT_TYPE>(type);
}
inline ScDataType scFromLibrary(scabi::SIMCONNECT_DATATYPE type) noexcept { return static_cast<ScDataType>(type); }
inline ScPeriod scFromLibrary(scabi::SIMCONNECT_PERIOD period) noexcept { return static_cast<ScPeriod>(period); }
inline ScSimObjectType scFromLibrary(scabi::SIMCONNECT_SIMOBJECT_TYPE type) noexcept {
    return static_cast<ScSimObjectType>(type);
}
inline ScResult scFromLibrary(scabi::HRESULT hr) noexcept { return scabi::succeeded(hr) ? ScResult::Ok : ScResult::Fail; }
inline scabi::HRESULT scToLibrary(ScResult r) noexcept { return r == ScResult::Ok ? scabi::kOk : scabi::kFail; }

}  // namespace vrx
