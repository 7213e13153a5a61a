// The simulator's client library (SimConnect.dll) as its public reference documents it: the message
// structures it hands to a client, the initial-position block it takes, the enumeration values the
// program uses and the functions it exports, as pointer types for a library loaded at run time.
// Declared here from the reference alone; no header of the library is used.
//
// Plain types only (no Windows header), so that the layouts and the translation
// (platform/simconnect_translate.h) are checked on every build. Windows types map as follows:
// DWORD = uint32, HRESULT = int32, BOOL = int32, HANDLE and HWND = pointers. The library is 64-bit
// only here, where Windows has one calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::scabi {

using DWORD = std::uint32_t;
using HRESULT = std::int32_t;
using BOOL = std::int32_t;
using HANDLE = void*;
using HWND = void*;

static_assert(sizeof(void*) == 8, "the client library is declared for 64-bit Windows only");

// S_OK and E_FAIL.
inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
inline constexpr bool succeeded(HRESULT hr) noexcept { return hr >= 0; }

inline constexpr DWORD SIMCONNECT_UNUSED = 0xFFFFFFFFu;
inline constexpr DWORD SIMCONNECT_OBJECT_ID_USER = 0;
inline constexpr DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST = 1;
inline constexpr DWORD SIMCONNECT_GROUP_PRIORITY_STANDARD = 1900000000u;
inline constexpr DWORD SIMCONNECT_GROUP_PRIORITY_DEFAULT = 2000000000u;
inline constexpr DWORD SIMCONNECT_GROUP_PRIORITY_LOWEST = 4000000000u;
inline constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT = 0;
inline constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_CHANGED = 1;
inline constexpr DWORD SIMCONNECT_DATA_SET_FLAG_DEFAULT = 0;
inline constexpr DWORD SIMCONNECT_EVENT_FLAG_DEFAULT = 0;
inline constexpr std::size_t kMaxPath = 260;  // MAX_PATH

// SIMCONNECT_RECV_ID: the kinds of received messages.
enum SIMCONNECT_RECV_ID : DWORD {
    SIMCONNECT_RECV_ID_NULL = 0,
    SIMCONNECT_RECV_ID_EXCEPTION = 1,
    SIMCONNECT_RECV_ID_OPEN = 2,
    SIMCONNECT_RECV_ID_QUIT = 3,
    SIMCONNECT_RECV_ID_EVENT = 4,
    SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE = 5,
    SIMCONNECT_RECV_ID_EVENT_FILENAME = 6,
    SIMCONNECT_RECV_ID_EVENT_FRAME = 7,
    SIMCONNECT_RECV_ID_SIMOBJECT_DATA = 8,
    SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE = 9,
    SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID = 12,
    SIMCONNECT_RECV_ID_CLIENT_DATA = 16,
};

// SIMCONNECT_DATATYPE.
enum SIMCONNECT_DATATYPE : DWORD {
    SIMCONNECT_DATATYPE_INVALID = 0,
    SIMCONNECT_DATATYPE_INT32 = 1,
    SIMCONNECT_DATATYPE_INT64 = 2,
    SIMCONNECT_DATATYPE_FLOAT32 = 3,
    SIMCONNECT_DATATYPE_FLOAT64 = 4,
    SIMCONNECT_DATATYPE_STRING8 = 5,
    SIMCONNECT_DATATYPE_STRING32 = 6,
    SIMCONNECT_DATATYPE_STRING64 = 7,
    SIMCONNECT_DATATYPE_STRING128 = 8,
    SIMCONNECT_DATATYPE_STRING256 = 9,
    SIMCONNECT_DATATYPE_STRING260 = 10,
    SIMCONNECT_DATATYPE_STRINGV = 11,
};

// SIMCONNECT_PERIOD.
enum SIMCONNECT_PERIOD : DWORD {
    SIMCONNECT_PERIOD_NEVER = 0,
    SIMCONNECT_PERIOD_ONCE = 1,
    SIMCONNECT_PERIOD_VISUAL_FRAME = 2,
    SIMCONNECT_PERIOD_SIM_FRAME = 3,
    SIMCONNECT_PERIOD_SECOND = 4,
};

// SIMCONNECT_SIMOBJECT_TYPE.
enum SIMCONNECT_SIMOBJECT_TYPE : DWORD {
    SIMCONNECT_SIMOBJECT_TYPE_USER = 0,
    SIMCONNECT_SIMOBJECT_TYPE_ALL = 1,
    SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT = 2,
    SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER = 3,
    SIMCONNECT_SIMOBJECT_TYPE_BOAT = 4,
    SIMCONNECT_SIMOBJECT_TYPE_GROUND = 5,
};

// SIMCONNECT_EXCEPTION: the values the program tells apart or the emulated simulator raises.
enum SIMCONNECT_EXCEPTION : DWORD {
    SIMCONNECT_EXCEPTION_NONE = 0,
    SIMCONNECT_EXCEPTION_ERROR = 1,
    SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID = 3,
    SIMCONNECT_EXCEPTION_VERSION_MISMATCH = 5,
    SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED = 7,
    SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE = 9,
    SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS = 11,
    SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE = 18,
    SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE = 19,
    SIMCONNECT_EXCEPTION_DATA_ERROR = 20,
    SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED = 22,
    SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED = 23,
    SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE = 24,
};

// ---- Received messages. Every one begins with SIMCONNECT_RECV; the derived structures of the
// reference are written with that header as their first member, so that they stay standard-layout.

struct SIMCONNECT_RECV {
    DWORD dwSize;     // bytes of the whole message
    DWORD dwVersion;  // protocol version of the server
    DWORD dwID;       // SIMCONNECT_RECV_ID
};

struct SIMCONNECT_RECV_EXCEPTION {
    SIMCONNECT_RECV recv;
    DWORD dwException;
    DWORD dwSendID;
    DWORD dwIndex;
};

struct SIMCONNECT_RECV_OPEN {
    SIMCONNECT_RECV recv;
    char szApplicationName[256];
    DWORD dwApplicationVersionMajor;
    DWORD dwApplicationVersionMinor;
    DWORD dwApplicationBuildMajor;
    DWORD dwApplicationBuildMinor;
    DWORD dwSimConnectVersionMajor;
    DWORD dwSimConnectVersionMinor;
    DWORD dwSimConnectBuildMajor;
    DWORD dwSimConnectBuildMinor;
};

struct SIMCONNECT_RECV_QUIT {
    SIMCONNECT_RECV recv;
};

struct SIMCONNECT_RECV_EVENT {
    SIMCONNECT_RECV recv;
    DWORD uGroupID;
    DWORD uEventID;
    DWORD dwData;
};

struct SIMCONNECT_RECV_EVENT_FRAME {
    SIMCONNECT_RECV_EVENT event;
    float fFrameRate;
    float fSimSpeed;
};

struct SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE {
    SIMCONNECT_RECV_EVENT event;  // dwData: the object id
    DWORD eObjType;               // SIMCONNECT_SIMOBJECT_TYPE
};

struct SIMCONNECT_RECV_EVENT_FILENAME {
    SIMCONNECT_RECV_EVENT event;
    char szFileName[kMaxPath];
    DWORD dwFlags;
};

struct SIMCONNECT_RECV_ASSIGNED_OBJECT_ID {
    SIMCONNECT_RECV recv;
    DWORD dwRequestID;
    DWORD dwObjectID;
};

// Also the layout of SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE. The data block starts at dwData and
// runs to the end of the message.
struct SIMCONNECT_RECV_SIMOBJECT_DATA {
    SIMCONNECT_RECV recv;
    DWORD dwRequestID;
    DWORD dwObjectID;
    DWORD dwDefineID;
    DWORD dwFlags;
    DWORD dwentrynumber;
    DWORD dwoutof;
    DWORD dwDefineCount;
    DWORD dwData;
};

// The initial position of a created AI object, passed by value.
struct SIMCONNECT_DATA_INITPOSITION {
    double Latitude;   // degrees
    double Longitude;  // degrees
    double Altitude;   // feet
    double Pitch;      // degrees
    double Bank;       // degrees
    double Heading;    // degrees
    DWORD OnGround;    // 1 on the ground
    DWORD Airspeed;    // knots
};

#define TW_SCABI_AT(type, member, offset) static_assert(offsetof(type, member) == (offset), #type "::" #member)
static_assert(sizeof(SIMCONNECT_RECV) == 12);
TW_SCABI_AT(SIMCONNECT_RECV, dwSize, 0);
TW_SCABI_AT(SIMCONNECT_RECV, dwVersion, 4);
TW_SCABI_AT(SIMCONNECT_RECV, dwID, 8);
static_assert(sizeof(SIMCONNECT_RECV_EXCEPTION) == 24);
TW_SCABI_AT(SIMCONNECT_RECV_EXCEPTION, dwException, 12);
TW_SCABI_AT(SIMCONNECT_RECV_EXCEPTION, dwSendID, 16);
TW_SCABI_AT(SIMCONNECT_RECV_EXCEPTION, dwIndex, 20);
static_assert(sizeof(SIMCONNECT_RECV_OPEN) == 300);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, szApplicationName, 12);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, dwApplicationVersionMajor, 268);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, dwApplicationVersionMinor, 272);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, dwApplicationBuildMajor, 276);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, dwApplicationBuildMinor, 280);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, dwSimConnectVersionMajor, 284);
TW_SCABI_AT(SIMCONNECT_RECV_OPEN, dwSimConnectBuildMinor, 296);
static_assert(sizeof(SIMCONNECT_RECV_QUIT) == 12);
static_assert(sizeof(SIMCONNECT_RECV_EVENT) == 24);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT, uGroupID, 12);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT, uEventID, 16);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT, dwData, 20);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_FRAME) == 32);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT_FRAME, fFrameRate, 24);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT_FRAME, fSimSpeed, 28);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE) == 28);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE, eObjType, 24);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_FILENAME) == 288);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT_FILENAME, szFileName, 24);
TW_SCABI_AT(SIMCONNECT_RECV_EVENT_FILENAME, dwFlags, 284);
static_assert(sizeof(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID) == 20);
TW_SCABI_AT(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID, dwRequestID, 12);
TW_SCABI_AT(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID, dwObjectID, 16);
static_assert(sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) == 44);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwRequestID, 12);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwObjectID, 16);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwDefineID, 20);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwFlags, 24);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwentrynumber, 28);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwoutof, 32);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwDefineCount, 36);
TW_SCABI_AT(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData, 40);
static_assert(sizeof(SIMCONNECT_DATA_INITPOSITION) == 56);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Latitude, 0);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Longitude, 8);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Altitude, 16);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Pitch, 24);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Bank, 32);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Heading, 40);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, OnGround, 48);
TW_SCABI_AT(SIMCONNECT_DATA_INITPOSITION, Airspeed, 52);
#undef TW_SCABI_AT

// Where the data block of an object-data message begins.
inline constexpr std::size_t SIMOBJECT_DATA_OFFSET = offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData);

// ---- The exported functions, as the pointer types GetProcAddress results are cast to.

using DispatchProc = void (*)(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

using PFN_SimConnect_Open = HRESULT (*)(HANDLE* phSimConnect, const char* szName, HWND hWnd, DWORD UserEventWin32,
                                        HANDLE hEventHandle, DWORD ConfigIndex);
using PFN_SimConnect_Close = HRESULT (*)(HANDLE hSimConnect);
using PFN_SimConnect_CallDispatch = HRESULT (*)(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext);
using PFN_SimConnect_GetNextDispatch = HRESULT (*)(HANDLE hSimConnect, SIMCONNECT_RECV** ppData, DWORD* pcbData);
using PFN_SimConnect_SubscribeToSystemEvent = HRESULT (*)(HANDLE hSimConnect, DWORD EventID,
                                                          const char* SystemEventName);
using PFN_SimConnect_UnsubscribeFromSystemEvent = HRESULT (*)(HANDLE hSimConnect, DWORD EventID);
using PFN_SimConnect_AddToDataDefinition = HRESULT (*)(HANDLE hSimConnect, DWORD DefineID, const char* DatumName,
                                                       const char* UnitsName, SIMCONNECT_DATATYPE DatumType,
                                                       float fEpsilon, DWORD DatumID);
using PFN_SimConnect_ClearDataDefinition = HRESULT (*)(HANDLE hSimConnect, DWORD DefineID);
using PFN_SimConnect_MapClientEventToSimEvent = HRESULT (*)(HANDLE hSimConnect, DWORD EventID, const char* EventName);
using PFN_SimConnect_AddClientEventToNotificationGroup = HRESULT (*)(HANDLE hSimConnect, DWORD GroupID,
                                                                     DWORD EventID, BOOL bMaskable);
using PFN_SimConnect_SetNotificationGroupPriority = HRESULT (*)(HANDLE hSimConnect, DWORD GroupID, DWORD uPriority);
using PFN_SimConnect_RequestDataOnSimObject = HRESULT (*)(HANDLE hSimConnect, DWORD RequestID, DWORD DefineID,
                                                          DWORD ObjectID, SIMCONNECT_PERIOD Period, DWORD Flags,
                                                          DWORD origin, DWORD interval, DWORD limit);
using PFN_SimConnect_RequestDataOnSimObjectType = HRESULT (*)(HANDLE hSimConnect, DWORD RequestID, DWORD DefineID,
                                                              DWORD dwRadiusMeters, SIMCONNECT_SIMOBJECT_TYPE type);
using PFN_SimConnect_SetDataOnSimObject = HRESULT (*)(HANDLE hSimConnect, DWORD DefineID, DWORD ObjectID, DWORD Flags,
                                                      DWORD ArrayCount, DWORD cbUnitSize, void* pDataSet);
using PFN_SimConnect_TransmitClientEvent = HRESULT (*)(HANDLE hSimConnect, DWORD ObjectID, DWORD EventID,
                                                       DWORD dwData, DWORD GroupID, DWORD Flags);
using PFN_SimConnect_AICreateNonATCAircraft = HRESULT (*)(HANDLE hSimConnect, const char* szContainerTitle,
                                                          const char* szTailNumber,
                                                          SIMCONNECT_DATA_INITPOSITION InitPos, DWORD RequestID);
using PFN_SimConnect_AIReleaseControl = HRESULT (*)(HANDLE hSimConnect, DWORD ObjectID, DWORD RequestID);
using PFN_SimConnect_AIRemoveObject = HRESULT (*)(HANDLE hSimConnect, DWORD ObjectID, DWORD RequestID);
using PFN_SimConnect_AISetAircraftFlightPlan = HRESULT (*)(HANDLE hSimConnect, DWORD ObjectID,
                                                           const char* szFlightPlanPath, DWORD RequestID);
using PFN_SimConnect_GetLastSentPacketID = HRESULT (*)(HANDLE hSimConnect, DWORD* pdwSendID);

// Every function the program calls, resolved from one loaded library.
struct SimConnectFunctions {
    PFN_SimConnect_Open Open = nullptr;
    PFN_SimConnect_Close Close = nullptr;
    PFN_SimConnect_CallDispatch CallDispatch = nullptr;
    PFN_SimConnect_GetNextDispatch GetNextDispatch = nullptr;
    PFN_SimConnect_SubscribeToSystemEvent SubscribeToSystemEvent = nullptr;
    PFN_SimConnect_UnsubscribeFromSystemEvent UnsubscribeFromSystemEvent = nullptr;
    PFN_SimConnect_AddToDataDefinition AddToDataDefinition = nullptr;
    PFN_SimConnect_ClearDataDefinition ClearDataDefinition = nullptr;
    PFN_SimConnect_MapClientEventToSimEvent MapClientEventToSimEvent = nullptr;
    PFN_SimConnect_AddClientEventToNotificationGroup AddClientEventToNotificationGroup = nullptr;
    PFN_SimConnect_SetNotificationGroupPriority SetNotificationGroupPriority = nullptr;
    PFN_SimConnect_RequestDataOnSimObject RequestDataOnSimObject = nullptr;
    PFN_SimConnect_RequestDataOnSimObjectType RequestDataOnSimObjectType = nullptr;
    PFN_SimConnect_SetDataOnSimObject SetDataOnSimObject = nullptr;
    PFN_SimConnect_TransmitClientEvent TransmitClientEvent = nullptr;
    PFN_SimConnect_AICreateNonATCAircraft AICreateNonATCAircraft = nullptr;
    PFN_SimConnect_AIReleaseControl AIReleaseControl = nullptr;
    PFN_SimConnect_AIRemoveObject AIRemoveObject = nullptr;
    PFN_SimConnect_AISetAircraftFlightPlan AISetAircraftFlightPlan = nullptr;
    PFN_SimConnect_GetLastSentPacketID GetLastSentPacketID = nullptr;
};

}  // namespace vrx::scabi
