// Windows: the client API over the simulator's own client library, SimConnect.dll, loaded at run
// time from the program's folder or else from the install folder of Prepar3D v6 or v5 that the
// registry names. Messages are translated in platform/simconnect_translate.cpp.
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/simconnect_backend.h"
#include "platform/simconnect_translate.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vrx {

namespace {

constexpr const wchar_t* kLibraryFile = L"SimConnect.dll";
// The order matters: lf_candidates() walks this list from the front, so with both simulators
// installed the library of the v6 folder is tried before that of v5.
constexpr std::array<const char*, 2> kSimulatorKeys = {"SOFTWARE\\Lockheed Martin\\Prepar3D v6",
                                                       "SOFTWARE\\Lockheed Martin\\Prepar3D v5"};

// The folder of the running program.
std::filesystem::path lf_programFolder() {
    // GetModuleFileNameW does not tell how much room a long path needs, so the buffer starts at
    // MAX_PATH (260) and doubles, 520, then 1040, until the path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // An empty path makes lf_candidates() leave this folder out.
        if (n == 0) return {};
        // On success the count leaves out the terminating null and so stays below the buffer size;
        // a count equal to the size means that the path was cut.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Where the library is looked for, in order.
std::vector<std::filesystem::path> lf_candidates() {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path program = lf_programFolder();
    // The program's own folder comes first, so a library copied there is tried before an installed
    // one.
    if (!program.empty()) out.push_back(program / kLibraryFile);
    for (const char* key : kSimulatorKeys) {
        // A key that is absent or holds an empty text adds no candidate. An empty folder would
        // otherwise leave a bare file name, relative to the current directory.
        const std::optional<std::string> setup = platform::registryReadString("HKEY_LOCAL_MACHINE", key, "SetupPath");
        if (setup && !setup->empty()) out.push_back(platform::pathFromUtf8(*setup) / kLibraryFile);
    }
    return out;
}

// F is deduced from the table's field, so the address gets that field's function type. On a
// failure `out` stays as it was, and only the first failing name is kept in `missing`.
template <class F>
bool lf_resolve(HMODULE module, const char* name, F& out, std::string& missing) {
    const FARPROC address = GetProcAddress(module, name);
    if (!address) {
        if (missing.empty()) missing = name;
        return false;
    }
    // The step through void (*)() uses the generic function pointer type, which compilers accept
    // in such a cast without a warning about mismatched signatures.
    out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(address));
    return true;
}

// Every function the program calls; the name of the first one missing otherwise.
std::string lf_resolveAll(HMODULE m, scabi::SimConnectFunctions& f) {
    // The single results are ignored because `missing` gathers the outcome: empty means a complete
    // table. If both Open and Close were absent, it would hold "SimConnect_Open". The table must
    // not be used unless the text is empty.
    std::string missing;
    lf_resolve(m, "SimConnect_Open", f.Open, missing);
    lf_resolve(m, "SimConnect_Close", f.Close, missing);
    lf_resolve(m, "SimConnect_CallDispatch", f.CallDispatch, missing);
    lf_resolve(m, "SimConnect_GetNextDispatch", f.GetNextDispatch, missing);
    lf_resolve(m, "SimConnect_SubscribeToSystemEvent", f.SubscribeToSystemEvent, missing);
    lf_resolve(m, "SimConnect_UnsubscribeFromSystemEvent", f.UnsubscribeFromSystemEvent, missing);
    lf_resolve(m, "SimConnect_AddToDataDefinition", f.AddToDataDefinition, missing);
    lf_resolve(m, "SimConnect_ClearDataDefinition", f.ClearDataDefinition, missing);
    lf_resolve(m, "SimConnect_MapClientEventToSimEvent", f.MapClientEventToSimEvent, missing);
    lf_resolve(m, "SimConnect_AddClientEventToNotificationGroup", f.AddClientEventToNotificationGroup, missing);
    lf_resolve(m, "SimConnect_SetNotificationGroupPriority", f.SetNotificationGroupPriority, missing);
    lf_resolve(m, "SimConnect_RequestDataOnSimObject", f.RequestDataOnSimObject, missing);
    lf_resolve(m, "SimConnect_RequestDataOnSimObjectType", f.RequestDataOnSimObjectType, missing);
    lf_resolve(m, "SimConnect_SetDataOnSimObject", f.SetDataOnSimObject, missing);
    lf_resolve(m, "SimConnect_TransmitClientEvent", f.TransmitClientEvent, missing);
    lf_resolve(m, "SimConnect_AICreateNonATCAircraft", f.AICreateNonATCAircraft, missing);
    lf_resolve(m, "SimConnect_AIReleaseControl", f.AIReleaseControl, missing);
    lf_resolve(m, "SimConnect_AIRemoveObject", f.AIRemoveObject, missing);
    lf_resolve(m, "SimConnect_AISetAircraftFlightPlan", f.AISetAircraftFlightPlan, missing);
    lf_resolve(m, "SimConnect_GetLastSentPacketID", f.GetLastSentPacketID, missing);
    return missing;
}

// One connection of the library. Sending calls are serialised; the dispatch runs without the lock,
// so that its callback may send.
struct LibraryConnection {
    // Set before the connection enters the map and not changed afterwards, so it is read without a
    // lock.
    HANDLE handle = nullptr;
    // Held over a sending call and the packet query that follows it, so that the number read
    // belongs to that call.
    std::mutex sendMutex;
    std::map<std::thread::id, std::uint32_t> lastPacket;  // (sendMutex)
    // Separate from sendMutex, so a thread that fetches messages does not hold up one that sends.
    std::mutex dispatchMutex;
    ScTranslatedMessage current;  // what GetNextDispatch handed out last (dispatchMutex)
};

// Carries the program's callback and its context through the one context pointer that the library
// passes on. It lives on the stack of callDispatch(), so it is valid only until CallDispatch
// returns.
struct DispatchRoute {
    ScDispatchProc dispatch;
    void* context;
};

// Called by the library for each message: the client API's struct to the program's callback.
void lf_route(scabi::SIMCONNECT_RECV* data, scabi::DWORD size, void* context) {
    // Undoes the conversion of &route in callDispatch(); the context must be a DispatchRoute and
    // nothing else.
    const auto* route = static_cast<const DispatchRoute*>(context);
    try {
        // The translated message is a local and its data bytes stay in the library's message, so
        // the callback must copy whatever it wants to keep.
        const ScTranslatedMessage message = scTranslateFromLibrary(data, size);
        // A message too short for even the common header is dropped, since the callback could not
        // read its id.
        if (message.size() >= sizeof(ScRecv)) route->dispatch(message.message(), message.size(), route->context);
    } catch (...) {
        // Nothing may unwind into the library.
    }
}

// Maps the client API's connection numbers to library handles. The mutex_ guards only the map and
// is released before the library is called, so a slow call on one connection does not stall the
// others. Callers hold a shared_ptr, which keeps a LibraryConnection alive for a call under way
// when close() removes its entry.
class LibraryBackend final : public ScBackend {
public:
    // Expects a table that lf_resolveAll() has filled completely, because the methods call its
    // pointers without a null check.
    LibraryBackend(HMODULE module, const scabi::SimConnectFunctions& functions) : module_(module), f_(functions) {}

    ScResult open(std::uint64_t connection, const char* name) override {
        HANDLE handle = nullptr;
        // No window and no event handle are given, so messages arrive only when the program asks
        // through callDispatch() or getNextDispatch(). A success without a handle counts as a
        // failure too.
        if (!scabi::succeeded(f_.Open(&handle, name, nullptr, 0, nullptr, 0)) || !handle) return ScResult::Fail;
        auto c = std::make_shared<LibraryConnection>();
        c->handle = handle;
        // Taken only after the library's open has returned, so other connections stay usable
        // meanwhile; the entry becomes visible with its handle already set.
        std::lock_guard lock(mutex_);
        connections_[connection] = std::move(c);
        return ScResult::Ok;
    }

    ScResult close(std::uint64_t connection) override {
        std::shared_ptr<LibraryConnection> c;
        {
            // The entry goes first: later calls with this number no longer find it, and a second
            // close returns Fail instead of closing the handle twice.
            std::lock_guard lock(mutex_);
            const auto it = connections_.find(connection);
            if (it == connections_.end()) return ScResult::Fail;
            c = std::move(it->second);
            connections_.erase(it);
        }
        // Waits for a sending call that is under way on this connection before the handle is
        // closed.
        std::lock_guard send(c->sendMutex);
        return scFromLibrary(f_.Close(c->handle));
    }

    ScResult callDispatch(std::uint64_t connection, ScDispatchProc dispatch, void* context) override {
        const auto c = find(connection);
        if (!c || !dispatch) return ScResult::Fail;
        DispatchRoute route{dispatch, context};
        // No mutex is held here. The callback may come back into send() on this same thread, and
        // locking a std::mutex twice from one thread is not allowed.
        return scFromLibrary(f_.CallDispatch(c->handle, &lf_route, &route));
    }

    ScResult getNextDispatch(std::uint64_t connection, const ScRecv** data, std::uint32_t* size) override {
        const auto c = find(connection);
        if (!c || !data || !size) return ScResult::Fail;
        // Covers the fetch and the translation, so that two threads do not write `current` at the
        // same time.
        std::lock_guard lock(c->dispatchMutex);
        scabi::SIMCONNECT_RECV* received = nullptr;
        scabi::DWORD bytes = 0;
        // The library also reports a failure when no message is waiting, so Fail is the ordinary
        // end of a polling loop and not necessarily an error.
        if (!scabi::succeeded(f_.GetNextDispatch(c->handle, &received, &bytes))) return ScResult::Fail;
        // Kept in the connection because the caller gets a pointer into it. That pointer holds
        // until the next fetch on this connection or its close; the data bytes of an object-data
        // message last only as long as the library's own message.
        c->current = scTranslateFromLibrary(received, bytes);
        // Too short for the common header: the caller's pointers are left untouched.
        if (c->current.size() < sizeof(ScRecv)) return ScResult::Fail;
        *data = c->current.message();
        *size = c->current.size();
        return ScResult::Ok;
    }

    ScResult subscribe(std::uint64_t connection, std::uint32_t eventId, const char* name) override {
        // The lambda runs inside send(), before this method returns, so capturing the arguments by
        // reference is enough. Ok means that the library accepted the call; a refusal by the
        // simulator comes later as an exception message that names the packet, which is what
        // lastSentPacketId() is for.
        return send(connection, [&](HANDLE h) { return f_.SubscribeToSystemEvent(h, eventId, name); });
    }
    ScResult unsubscribe(std::uint64_t connection, std::uint32_t eventId) override {
        return send(connection, [&](HANDLE h) { return f_.UnsubscribeFromSystemEvent(h, eventId); });
    }
    ScResult addToDataDefinition(std::uint64_t connection, std::uint32_t defineId, const char* datumName,
                                 const char* units, ScDataType type, float epsilon, std::uint32_t datumId) override {
        return send(connection, [&](HANDLE h) {
            // Only the data type needs converting; the cast keeps its number, so both enumerations
            // must agree value by value.
            return f_.AddToDataDefinition(h, defineId, datumName, units, scToLibrary(type), epsilon, datumId);
        });
    }
    ScResult clearDataDefinition(std::uint64_t connection, std::uint32_t defineId) override {
        return send(connection, [&](HANDLE h) { return f_.ClearDataDefinition(h, defineId); });
    }
    ScResult mapClientEvent(std::uint64_t connection, std::uint32_t eventId, const char* name) override {
        return send(connection, [&](HANDLE h) { return f_.MapClientEventToSimEvent(h, eventId, name); });
    }
    ScResult addClientEventToGroup(std::uint64_t connection, std::uint32_t groupId, std::uint32_t eventId,
                                   bool maskable) override {
        return send(connection, [&](HANDLE h) {
            // The library takes an integer flag here, not a C++ bool.
            return f_.AddClientEventToNotificationGroup(h, groupId, eventId, maskable ? 1 : 0);
        });
    }
    ScResult setGroupPriority(std::uint64_t connection, std::uint32_t groupId, std::uint32_t priority) override {
        return send(connection, [&](HANDLE h) { return f_.SetNotificationGroupPriority(h, groupId, priority); });
    }
    ScResult requestDataOnSimObject(std::uint64_t connection, std::uint32_t requestId, std::uint32_t defineId,
                                    std::uint32_t objectId, ScPeriod period, std::uint32_t flags, std::uint32_t origin,
                                    std::uint32_t interval, std::uint32_t limit) override {
        return send(connection, [&](HANDLE h) {
            // Only the period is converted. The flags, origin, interval and limit pass through as
            // plain numbers, so callers must use the library's own values for them.
            return f_.RequestDataOnSimObject(h, requestId, defineId, objectId, scToLibrary(period), flags, origin,
                                             interval, limit);
        });
    }
    ScResult requestDataOnSimObjectType(std::uint64_t connection, std::uint32_t requestId, std::uint32_t defineId,
                                        std::uint32_t radius, ScSimObjectType type) override {
        return send(connection, [&](HANDLE h) {
            return f_.RequestDataOnSimObjectType(h, requestId, defineId, radius, scToLibrary(type));
        });
    }
    ScResult setDataOnSimObject(std::uint64_t connection, std::uint32_t defineId, std::uint32_t objectId,
                                std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                const void* data) override {
        // The library takes the block through a pointer to non-const; it only reads it.
        return send(connection, [&](HANDLE h) {
            // The count and unit size reach the library unchecked, so the block must really hold
            // them: 3 elements of 16 bytes need 48 readable bytes at `data`.
            return f_.SetDataOnSimObject(h, defineId, objectId, flags, arrayCount, unitSize, const_cast<void*>(data));
        });
    }
    ScResult transmitClientEvent(std::uint64_t connection, std::uint32_t objectId, std::uint32_t eventId,
                                 std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) override {
        return send(connection,
                    [&](HANDLE h) { return f_.TransmitClientEvent(h, objectId, eventId, data, groupId, flags); });
    }
    ScResult aiCreate(std::uint64_t connection, const char* title, const char* tail, const ScInitPosition& pos,
                      std::uint32_t requestId) override {
        // The new object's id is not part of this result; it arrives later in a message that
        // carries requestId, so the caller needs a requestId it can recognise.
        return send(connection,
                    [&](HANDLE h) { return f_.AICreateNonATCAircraft(h, title, tail, scToLibrary(pos), requestId); });
    }
    ScResult aiRelease(std::uint64_t connection, std::uint32_t objectId, std::uint32_t requestId) override {
        return send(connection, [&](HANDLE h) { return f_.AIReleaseControl(h, objectId, requestId); });
    }
    ScResult aiRemove(std::uint64_t connection, std::uint32_t objectId, std::uint32_t requestId) override {
        return send(connection, [&](HANDLE h) { return f_.AIRemoveObject(h, objectId, requestId); });
    }
    ScResult aiSetFlightPlan(std::uint64_t connection, std::uint32_t objectId, const char* path,
                             std::uint32_t requestId) override {
        return send(connection, [&](HANDLE h) { return f_.AISetAircraftFlightPlan(h, objectId, path, requestId); });
    }

    // The library numbers the packets of a connection; the packet of this thread's last call is
    // kept per thread, as the client API promises.
    ScResult lastSentPacketId(std::uint64_t connection, std::uint32_t* sendId) override {
        const auto c = find(connection);
        if (!c || !sendId) return ScResult::Fail;
        std::lock_guard lock(c->sendMutex);
        // With packet 7 sent by one thread and packet 8 by another, the first still reads 7 here.
        const auto it = c->lastPacket.find(std::this_thread::get_id());
        // A thread without a recorded packet on this connection gets Fail, not the number of some
        // other thread.
        if (it == c->lastPacket.end()) return ScResult::Fail;
        *sendId = it->second;
        return ScResult::Ok;
    }

private:
    // Hands out a shared owner copied under the lock, or null for an unknown number. The lock is
    // gone on return, so the caller may go on to take the connection's own mutexes.
    std::shared_ptr<LibraryConnection> find(std::uint64_t connection) {
        std::lock_guard lock(mutex_);
        const auto it = connections_.find(connection);
        return it == connections_.end() ? nullptr : it->second;
    }

    // The common path of the sending calls: find the connection, lock it, make the call, note its
    // packet number for this thread. `call` gets the library handle and returns the library's
    // result.
    template <class Call>
    ScResult send(std::uint64_t connection, Call&& call) {
        const auto c = find(connection);
        if (!c) return ScResult::Fail;
        std::lock_guard lock(c->sendMutex);
        // A failed call leaves before the packet is noted, so this thread's earlier number stays.
        if (!scabi::succeeded(call(c->handle))) return ScResult::Fail;
        scabi::DWORD packet = 0;
        // Asked under the same lock as the call, as another thread's send in between would change
        // the library's last number. A failure of this query does not turn the call itself into a
        // failure.
        if (scabi::succeeded(f_.GetLastSentPacketID(c->handle, &packet))) c->lastPacket[std::this_thread::get_id()] = packet;
        return ScResult::Ok;
    }

    HMODULE module_;  // loaded for the life of the process
    // Filled by the constructor and only read afterwards, so it needs no lock.
    scabi::SimConnectFunctions f_;
    // Guards connections_ only, and is not held during a call into the library.
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<LibraryConnection>> connections_;
};

std::mutex g_loadMutex;
// Once set it stays set, so callers share one backend and the library is not loaded again.
std::shared_ptr<LibraryBackend> g_library;  // (g_loadMutex)
std::string g_problem;                      // (g_loadMutex)

constexpr const char* kWhatToDo =
    "copy SimConnect.dll (64-bit) of the Prepar3D v5 or v6 SDK into the folder of tarnwick_p3d.exe";

// Loads the library once it can be had; the reason in g_problem while it cannot.
std::shared_ptr<LibraryBackend> lf_loadLocked() {
    // Only success is remembered. After a failure the next call goes through the candidates again,
    // so a library copied into place while the program runs is found.
    if (g_library) return g_library;
    std::vector<std::string> tried;
    std::string unusable;  // the first library found that could not be used
    for (const std::filesystem::path& file : lf_candidates()) {
        std::error_code ec;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // not there.
        if (!std::filesystem::is_regular_file(file, ec)) {
            tried.push_back(platform::utf8FromPath(file));
            continue;
        }
        // Its own folder first for what the library itself needs.
        const HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            // Read before anything else, since later system calls, such as those behind the text
            // building, may overwrite it.
            const DWORD error = GetLastError();
            // The first candidate that fails is the one reported; the search still goes on, as a
            // later one may work.
            if (unusable.empty()) {
                unusable = "SimConnect.dll " + platform::utf8FromPath(file) + " cannot be loaded (" +
                           platform::windowsErrorText(error) + "): " + kWhatToDo;
            }
            continue;
        }
        scabi::SimConnectFunctions functions;
        const std::string missing = lf_resolveAll(module, functions);
        if (!missing.empty()) {
            // Drops the rejected module so that it does not stay loaded beside the next candidate.
            FreeLibrary(module);
            if (unusable.empty()) unusable = "SimConnect.dll " + platform::utf8FromPath(file) + " lacks " + missing + ": " + kWhatToDo;
            continue;
        }
        // Clears the reason left by an earlier failed attempt.
        g_problem.clear();
        g_library = std::make_shared<LibraryBackend>(module, functions);
        return g_library;
    }
    // A file that exists but cannot be used tells more than the absent ones. If the program's
    // folder has no library and the v6 one fails to load, the load error is reported and not "not
    // found".
    if (!unusable.empty()) {
        g_problem = unusable;
        return nullptr;
    }
    std::string where;
    for (const std::string& t : tried) where += (where.empty() ? "" : ", ") + t;
    g_problem = "SimConnect.dll not found (looked for " + where + "): " + kWhatToDo;
    return nullptr;
}

}  // namespace

// Null when no candidate could be used; scClientLibraryProblem() then gives the reason. The lock
// makes threads that ask at the same time wait for one load and share its result.
std::shared_ptr<ScBackend> scPlatformBackend() {
    std::lock_guard lock(g_loadMutex);
    return lf_loadLocked();
}

// Returns a copy made under the lock, because a new attempt on another thread may rewrite the
// text. It is empty before the first attempt and after a successful one.
std::string scClientLibraryProblem() {
    std::lock_guard lock(g_loadMutex);
    return g_problem;
}

}  // namespace vrx
