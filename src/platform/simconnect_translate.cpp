// The one place where the client library's documented layouts meet the client API's structs.
#include "platform/simconnect_translate.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vrx {

namespace {

using namespace scabi;

// The client API keeps the library's numbers, so that values pass unchanged.
static_assert(static_cast<DWORD>(ScRecvId::Exception) == SIMCONNECT_RECV_ID_EXCEPTION);
static_assert(static_cast<DWORD>(ScRecvId::Open) == SIMCONNECT_RECV_ID_OPEN);
static_assert(static_cast<DWORD>(ScRecvId::Quit) == SIMCONNECT_RECV_ID_QUIT);
static_assert(static_cast<DWORD>(ScRecvId::Event) == SIMCONNECT_RECV_ID_EVENT);
static_assert(static_cast<DWORD>(ScRecvId::EventObjectAddRemove) == SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
static_assert(static_cast<DWORD>(ScRecvId::EventFilename) == SIMCONNECT_RECV_ID_EVENT_FILENAME);
static_assert(static_cast<DWORD>(ScRecvId::EventFrame) == SIMCONNECT_RECV_ID_EVENT_FRAME);
static_assert(static_cast<DWORD>(ScRecvId::SimObjectData) == SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
static_assert(static_cast<DWORD>(ScRecvId::SimObjectDataByType) == SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
static_assert(static_cast<DWORD>(ScRecvId::AssignedObjectId) == SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID);
static_assert(static_cast<DWORD>(ScRecvId::ClientData) == SIMCONNECT_RECV_ID_CLIENT_DATA);
// These type numbers are cast straight across, so a mismatch would not fail at run time; a
// definition would just be read in the wrong type. Checking them here turns that into a build
// error.
static_assert(static_cast<DWORD>(ScDataType::Int64) == SIMCONNECT_DATATYPE_INT64);
static_assert(static_cast<DWORD>(ScDataType::Float64) == SIMCONNECT_DATATYPE_FLOAT64);
static_assert(static_cast<DWORD>(ScDataType::String32) == SIMCONNECT_DATATYPE_STRING32);
static_assert(static_cast<DWORD>(ScDataType::StringV) == SIMCONNECT_DATATYPE_STRINGV);
static_assert(static_cast<DWORD>(ScPeriod::Once) == SIMCONNECT_PERIOD_ONCE);
static_assert(static_cast<DWORD>(ScPeriod::Second) == SIMCONNECT_PERIOD_SECOND);
static_assert(static_cast<DWORD>(ScSimObjectType::User) == SIMCONNECT_SIMOBJECT_TYPE_USER);
static_assert(static_cast<DWORD>(ScSimObjectType::Aircraft) == SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
static_assert(static_cast<DWORD>(ScSimObjectType::GroundVehicle) == SIMCONNECT_SIMOBJECT_TYPE_GROUND);
// The names on the two sides are not always alike: DuplicateId pairs with the event id duplicate
// exception, DataTypeMismatch with the invalid data type one and DataNotSettable with the data
// error. Only the numbers have to agree, because both translation directions cast the exception
// code without a lookup.
static_assert(static_cast<DWORD>(ScException::UnrecognizedId) == SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID);
static_assert(static_cast<DWORD>(ScException::VersionMismatch) == SIMCONNECT_EXCEPTION_VERSION_MISMATCH);
static_assert(static_cast<DWORD>(ScException::NameUnrecognized) == SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED);
static_assert(static_cast<DWORD>(ScException::DuplicateId) == SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE);
static_assert(static_cast<DWORD>(ScException::TooManyObjects) == SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS);
static_assert(static_cast<DWORD>(ScException::DataTypeMismatch) == SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE);
static_assert(static_cast<DWORD>(ScException::InvalidDataSize) == SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE);
static_assert(static_cast<DWORD>(ScException::DataNotSettable) == SIMCONNECT_EXCEPTION_DATA_ERROR);
static_assert(static_cast<DWORD>(ScException::CreateObjectFailed) == SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED);
static_assert(static_cast<DWORD>(ScException::LoadFlightPlanFailed) == SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED);
static_assert(static_cast<DWORD>(ScException::OperationInvalidForObjectType) ==
              SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE);
// These are plain values a caller passes as an argument, not enumerators, so they are compared
// without a cast.
static_assert(ScUnused == SIMCONNECT_UNUSED && ScObjectIdUser == SIMCONNECT_OBJECT_ID_USER);
static_assert(ScGroupPriorityHighest == SIMCONNECT_GROUP_PRIORITY_HIGHEST);
static_assert(ScGroupPriorityStandard == SIMCONNECT_GROUP_PRIORITY_STANDARD);
static_assert(ScGroupPriorityDefault == SIMCONNECT_GROUP_PRIORITY_DEFAULT);
static_assert(ScGroupPriorityLowest == SIMCONNECT_GROUP_PRIORITY_LOWEST);
static_assert(ScDataRequestChanged == SIMCONNECT_DATA_REQUEST_FLAG_CHANGED);
// The name and path buffers are copied whole, with the size of the destination in either
// direction. Equal sizes keep those copies from reading past the source or dropping its tail.
static_assert(sizeof(ScRecvOpen::applicationName) == sizeof(SIMCONNECT_RECV_OPEN::szApplicationName));
static_assert(sizeof(ScRecvEventFilename::fileName) == sizeof(SIMCONNECT_RECV_EVENT_FILENAME::szFileName));

// The documented structure at the start of a message; false when the message is shorter.
template <class T>
bool lf_read(const void* data, std::uint32_t size, T& out) {
    // The structure is filled by copying raw bytes, which is only defined for trivially copyable
    // types.
    static_assert(std::is_trivially_copyable_v<T>);
    // Only a message that is too short is refused. A longer one is accepted and its tail ignored,
    // so a structure that has grown at its end still reads. On false, out is left untouched.
    if (size < sizeof(T)) return false;
    // Copying instead of casting the pointer means the message buffer needs no particular
    // alignment.
    std::memcpy(&out, data, sizeof(T));
    return true;
}

// Fills only the three fields that the plain, frame, add/remove and filename events share. The id
// is set by the caller, and the size later by finish.
void lf_fromEvent(const SIMCONNECT_RECV_EVENT& in, ScRecvEvent& out) {
    out.groupId = in.uGroupID;
    out.eventId = in.uEventID;
    out.data = in.dwData;
}

// The reverse of lf_fromEvent. The header inside out is left alone, because its size depends on
// the whole structure that the event is part of.
void lf_toEvent(const ScRecvEvent& in, SIMCONNECT_RECV_EVENT& out) {
    out.uGroupID = in.groupId;
    out.uEventID = in.eventId;
    out.dwData = in.data;
}

// A documented structure as the bytes of a message of at least its size.
template <class T>
std::vector<std::byte> lf_bytes(const T& message, std::size_t size) {
    // The vector starts zeroed, so bytes beyond the structure are zero until a caller overwrites
    // them. Taking the larger of the two sizes keeps the copy below in bounds even if a caller
    // passes a size smaller than the structure.
    std::vector<std::byte> bytes(std::max(size, sizeof(T)));
    std::memcpy(bytes.data(), &message, sizeof(T));
    return bytes;
}

// The client API struct of a message; null when the message is shorter than it.
template <class T>
const T* lf_ours(const ScRecv& message, std::uint32_t size) {
    // The cast is unchecked apart from the size, so the caller must choose T from the message's
    // id, as the switch in scTranslateToLibrary does. The size has to be tested first, since a
    // bare header may carry the id of a larger kind.
    return size < sizeof(T) ? nullptr : static_cast<const T*>(&message);
}

}  // namespace

// Gives the stored struct, whichever kind it is, as its common base. The pointer leads into this
// object, so it holds only while the object lives and is neither moved nor assigned to.
const ScRecv* ScTranslatedMessage::message() const noexcept {
    return std::visit([](const auto& m) -> const ScRecv* { return &m; }, message_);
}

// Turns one message of the client library into the matching client API struct. The fixed fields
// are copied, but a simulator object's data block is only pointed to, so the buffer behind data
// must outlive the use of a result of that kind.
ScTranslatedMessage scTranslateFromLibrary(const void* data, std::uint32_t size) {
    ScTranslatedMessage out;
    SIMCONNECT_RECV header{};
    if (data == nullptr || !lf_read(data, size, header)) {
        out.size_ = 0;  // not even a header: read by nobody
        return out;
    }
    // The number is kept even when no enumerator matches it, so a reader of the bare header still
    // sees which kind arrived.
    const auto kind = static_cast<ScRecvId>(header.dwID);
    // Unknown or too short: the bare header of its kind.
    ScRecv bare;
    bare.id = kind;
    bare.size = sizeof(ScRecv);
    // The fallback is stored before the switch, so a case that finds its message too short only
    // has to break: the result then is a header with the right id and no fields.
    out.message_ = bare;
    out.size_ = sizeof(ScRecv);
    // Takes the message by its concrete type, not as the base, so that sizeof gives the full
    // struct and the variant stores the full kind. It sets the struct's own size and size_ to the
    // same value; extra adds bytes that lie outside the struct. It must run last, since fields set
    // on the local afterwards would not reach out.
    const auto finish = [&out](auto message, std::uint32_t extra = 0) {
        message.size = static_cast<std::uint32_t>(sizeof(message)) + extra;
        out.size_ = message.size;
        out.message_ = message;
    };
    switch (header.dwID) {
        case SIMCONNECT_RECV_ID_EXCEPTION: {
            SIMCONNECT_RECV_EXCEPTION in;
            if (!lf_read(data, size, in)) break;
            ScRecvException m;
            m.id = kind;
            m.exception = static_cast<ScException>(in.dwException);
            m.sendId = in.dwSendID;
            m.index = in.dwIndex;
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_OPEN: {
            SIMCONNECT_RECV_OPEN in;
            if (!lf_read(data, size, in)) break;
            ScRecvOpen m;
            m.id = kind;
            // The whole buffer is copied, not a string up to its terminator, so the bytes arrive
            // exactly as the library sent them.
            std::memcpy(m.applicationName, in.szApplicationName, sizeof m.applicationName);
            m.applicationVersionMajor = in.dwApplicationVersionMajor;
            m.applicationVersionMinor = in.dwApplicationVersionMinor;
            m.applicationBuildMajor = in.dwApplicationBuildMajor;
            m.applicationBuildMinor = in.dwApplicationBuildMinor;
            m.simConnectVersionMajor = in.dwSimConnectVersionMajor;
            m.simConnectVersionMinor = in.dwSimConnectVersionMinor;
            m.simConnectBuildMajor = in.dwSimConnectBuildMajor;
            m.simConnectBuildMinor = in.dwSimConnectBuildMinor;
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_EVENT: {
            SIMCONNECT_RECV_EVENT in;
            if (!lf_read(data, size, in)) break;
            ScRecvEvent m;
            m.id = kind;
            lf_fromEvent(in, m);
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_EVENT_FRAME: {
            SIMCONNECT_RECV_EVENT_FRAME in;
            if (!lf_read(data, size, in)) break;
            ScRecvEventFrame m;
            m.id = kind;
            // The library's structure holds the common event part as a member, while the client
            // API's struct derives from it; the same helper therefore serves both this and the
            // plain event.
            lf_fromEvent(in.event, m);
            m.frameRate = in.fFrameRate;
            m.simSpeed = in.fSimSpeed;
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE: {
            SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE in;
            if (!lf_read(data, size, in)) break;
            ScRecvEventObjectAddRemove m;
            m.id = kind;
            lf_fromEvent(in.event, m);
            m.objectType = static_cast<ScSimObjectType>(in.eObjType);
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_EVENT_FILENAME: {
            SIMCONNECT_RECV_EVENT_FILENAME in;
            if (!lf_read(data, size, in)) break;
            ScRecvEventFilename m;
            m.id = kind;
            lf_fromEvent(in.event, m);
            std::memcpy(m.fileName, in.szFileName, sizeof m.fileName);
            m.flags = in.dwFlags;
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID: {
            SIMCONNECT_RECV_ASSIGNED_OBJECT_ID in;
            if (!lf_read(data, size, in)) break;
            ScRecvAssignedObjectId m;
            m.id = kind;
            m.requestId = in.dwRequestID;
            m.objectId = in.dwObjectID;
            finish(m);
            break;
        }
        case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
        case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE: {
            // The block may be shorter than the one DWORD the structure shows for it.
            if (size < SIMOBJECT_DATA_OFFSET) break;
            SIMCONNECT_RECV_SIMOBJECT_DATA in{};
            // Copies just the fields before the block. lf_read would demand the full structure and
            // so refuse a message whose block is empty or under four bytes.
            std::memcpy(&in, data, SIMOBJECT_DATA_OFFSET);
            // Works on the base struct, so both kinds share it; the by-type one derives from it.
            const auto fill = [&](ScRecvSimObjectData& m) {
                m.id = kind;
                m.requestId = in.dwRequestID;
                m.objectId = in.dwObjectID;
                m.defineId = in.dwDefineID;
                m.flags = in.dwFlags;
                m.entryNumber = in.dwentrynumber;
                m.outOf = in.dwoutof;
                m.defineCount = in.dwDefineCount;
                // The block's length is not a field of the message but what remains of it: a
                // message of SIMOBJECT_DATA_OFFSET + 16 bytes gives a dataSize of 16.
                m.dataSize = size - static_cast<std::uint32_t>(SIMOBJECT_DATA_OFFSET);
                // Points into the caller's buffer without copying the block. An empty block gives
                // null, so that no pointer to the end of the buffer is handed out.
                m.data = m.dataSize ? static_cast<const std::byte*>(data) + SIMOBJECT_DATA_OFFSET : nullptr;
            };
            if (header.dwID == SIMCONNECT_RECV_ID_SIMOBJECT_DATA) {
                ScRecvSimObjectData m;
                fill(m);
                // The reported size counts the block as well, although it is not stored behind the
                // struct: 16 bytes of data give sizeof(ScRecvSimObjectData) + 16.
                finish(m, m.dataSize);
            } else {
                // A separate type with the same fields filled, so that the stored struct matches
                // its id and a reader may cast by that id.
                ScRecvSimObjectDataByType m;
                fill(m);
                finish(m, m.dataSize);
            }
            break;
        }
        default:
            // Quit, client data and every kind the program does not read carry nothing it uses.
            break;
    }
    return out;
}

// The opposite direction: builds the library's byte layout from a client API struct, where size is
// how much of the message is valid. The result owns its bytes, including a copy of any data block,
// so message may go away afterwards. serverVersion goes into the header of each message built.
std::vector<std::byte> scTranslateToLibrary(const ScRecv& message, std::uint32_t size, DWORD serverVersion) {
    // The length is a parameter because it must cover the whole message, block included, and not
    // only the header or the structure it sits in. The id comes from message, so the fallback at
    // the end keeps the original kind too.
    const auto header = [&](SIMCONNECT_RECV& h, std::size_t bytes) {
        h.dwSize = static_cast<DWORD>(bytes);
        h.dwVersion = serverVersion;
        h.dwID = static_cast<DWORD>(message.id);
    };
    switch (message.id) {
        case ScRecvId::Exception:
            // A null here means the struct is too short for its kind; the break then leads to the
            // header-only message at the end of the function.
            if (const auto* m = lf_ours<ScRecvException>(message, size)) {
                SIMCONNECT_RECV_EXCEPTION out{};
                header(out.recv, sizeof out);
                out.dwException = static_cast<DWORD>(m->exception);
                out.dwSendID = m->sendId;
                out.dwIndex = m->index;
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::Open:
            if (const auto* m = lf_ours<ScRecvOpen>(message, size)) {
                SIMCONNECT_RECV_OPEN out{};
                header(out.recv, sizeof out);
                std::memcpy(out.szApplicationName, m->applicationName, sizeof out.szApplicationName);
                out.dwApplicationVersionMajor = m->applicationVersionMajor;
                out.dwApplicationVersionMinor = m->applicationVersionMinor;
                out.dwApplicationBuildMajor = m->applicationBuildMajor;
                out.dwApplicationBuildMinor = m->applicationBuildMinor;
                out.dwSimConnectVersionMajor = m->simConnectVersionMajor;
                out.dwSimConnectVersionMinor = m->simConnectVersionMinor;
                out.dwSimConnectBuildMajor = m->simConnectBuildMajor;
                out.dwSimConnectBuildMinor = m->simConnectBuildMinor;
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::Event:
            if (const auto* m = lf_ours<ScRecvEvent>(message, size)) {
                SIMCONNECT_RECV_EVENT out{};
                header(out.recv, sizeof out);
                lf_toEvent(*m, out);
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::EventFrame:
            if (const auto* m = lf_ours<ScRecvEventFrame>(message, size)) {
                SIMCONNECT_RECV_EVENT_FRAME out{};
                // The header lies inside the nested event, but the size given is that of the outer
                // structure. With sizeof out.event a reader would take the frame rate and speed to
                // be absent.
                header(out.event.recv, sizeof out);
                lf_toEvent(*m, out.event);
                out.fFrameRate = m->frameRate;
                out.fSimSpeed = m->simSpeed;
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::EventObjectAddRemove:
            if (const auto* m = lf_ours<ScRecvEventObjectAddRemove>(message, size)) {
                SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE out{};
                header(out.event.recv, sizeof out);
                lf_toEvent(*m, out.event);
                out.eObjType = static_cast<DWORD>(m->objectType);
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::EventFilename:
            if (const auto* m = lf_ours<ScRecvEventFilename>(message, size)) {
                SIMCONNECT_RECV_EVENT_FILENAME out{};
                header(out.event.recv, sizeof out);
                lf_toEvent(*m, out.event);
                std::memcpy(out.szFileName, m->fileName, sizeof out.szFileName);
                out.dwFlags = m->flags;
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::AssignedObjectId:
            if (const auto* m = lf_ours<ScRecvAssignedObjectId>(message, size)) {
                SIMCONNECT_RECV_ASSIGNED_OBJECT_ID out{};
                header(out.recv, sizeof out);
                out.dwRequestID = m->requestId;
                out.dwObjectID = m->objectId;
                return lf_bytes(out, sizeof out);
            }
            break;
        case ScRecvId::SimObjectData:
        case ScRecvId::SimObjectDataByType:
            // Both kinds are read through the base struct, and the library uses one layout for
            // both. They differ only in the id that the header lambda writes.
            if (const auto* m = lf_ours<ScRecvSimObjectData>(message, size)) {
                // Without a pointer there is nothing to copy, so a null block counts as empty
                // whatever dataSize says.
                const std::size_t dataSize = m->data ? m->dataSize : 0;
                SIMCONNECT_RECV_SIMOBJECT_DATA out{};
                // The message is never shorter than the documented structure, which already shows
                // one DWORD of block. A block of 2 bytes thus still gives sizeof out, with zeros
                // after the data, while one of 16 bytes gives SIMOBJECT_DATA_OFFSET + 16.
                // Translated back, the short block therefore appears longer than it was.
                const std::size_t total = std::max(SIMOBJECT_DATA_OFFSET + dataSize, sizeof out);
                header(out.recv, total);
                out.dwRequestID = m->requestId;
                out.dwObjectID = m->objectId;
                out.dwDefineID = m->defineId;
                out.dwFlags = m->flags;
                out.dwentrynumber = m->entryNumber;
                out.dwoutof = m->outOf;
                out.dwDefineCount = m->defineCount;
                std::vector<std::byte> bytes = lf_bytes(out, total);
                // The block starts at the offset, not after the structure, and so overwrites the
                // structure's own first DWORD of data. The test avoids calling memcpy with a null
                // source.
                if (dataSize) std::memcpy(bytes.data() + SIMOBJECT_DATA_OFFSET, m->data, dataSize);
                return bytes;
            }
            break;
        default:
            break;
    }
    // Quit, kinds without fields of their own, and a struct shorter than its kind: the header only.
    SIMCONNECT_RECV out{};
    // Carries the id and version of the message, so the receiver still learns its kind, and a size
    // that tells it no fields follow.
    header(out, sizeof out);
    return lf_bytes(out, sizeof out);
}

SIMCONNECT_DATA_INITPOSITION scToLibrary(const ScInitPosition& p) noexcept {
    // The values are matched by position, so their order must be that of the library structure's
    // members: onGround comes before airspeed, and pitch and bank before heading. Two swapped
    // members of the same type would still compile.
    return {p.latitude, p.longitude, p.altitude, p.pitch, p.bank, p.heading, p.onGround, p.airspeed};
}

// The inverse of scToLibrary, assigning by name and so independent of the order of the members. A
// field added to the position has to be added in both functions.
ScInitPosition scFromLibrary(const SIMCONNECT_DATA_INITPOSITION& p) noexcept {
    ScInitPosition out;
    out.latitude = p.Latitude;
    out.longitude = p.Longitude;
    out.altitude = p.Altitude;
    out.pitch = p.Pitch;
    out.bank = p.Bank;
    out.heading = p.Heading;
    out.onGround = p.OnGround;
    out.airspeed = p.Airspeed;
    return out;
}

}  // namespace vrx
