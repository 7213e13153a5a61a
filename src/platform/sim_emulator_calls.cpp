// The calls of the client API as the emulated simulator serves them.
#include "platform/sim_emulator_impl.h"
#include "platform/paths.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vrx {

using simemu::Connection;
using simemu::Message;
using simemu::Object;
using simemu::Outcome;
using simemu::Request;
using simemu::SystemEvent;

namespace {

// In metres, like the radius argument of a by-type request, so distanceMetres can be compared with
// it directly.
constexpr double kEarthRadiusMetres = 6371008.8;

// Argument names of the calls whose arguments are whole numbers only.
constexpr std::array<const char*, 1> kEventKeys{"event"};
constexpr std::array<const char*, 1> kDefineKeys{"define"};
constexpr std::array<const char*, 2> kPriorityKeys{"group", "priority"};
// The names stand in the same order as the values that requestDataOnSimObject passes; reorder or
// extend both together, or the journal shows values under the wrong names. The same holds for the
// other key arrays.
constexpr std::array<const char*, 8> kRequestKeys{"request", "define", "object", "period",
                                                  "flags",   "origin", "interval", "limit"};
constexpr std::array<const char*, 4> kRequestByTypeKeys{"request", "define", "radius", "type"};
constexpr std::array<const char*, 5> kSetDataKeys{"define", "object", "flags", "arrayCount", "unitSize"};
constexpr std::array<const char*, 5> kTransmitKeys{"object", "event", "data", "group", "flags"};
constexpr std::array<const char*, 2> kObjectRequestKeys{"object", "request"};

// A text as a JSON string (invalid UTF-8 replaced); null for a null pointer.
std::string jstr(const char* text) {
    // A bare null keeps a missing text apart from an empty one, which becomes a pair of quotes.
    // Callers put the result into their JSON templates without quotes of their own.
    if (!text) return "null";
    // With its default error handler, dump throws on invalid UTF-8. Replacing the bad bytes lets a
    // call with such a text go on and still be journaled.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The call itself succeeds and the error follows as an exception message, which call() queues. The
// index is the position of the offending argument, counted from 1 without the handle: in subscribe
// the event id is 1 and the name is 2.
Outcome failure(ScException ex, std::uint32_t index) { return {ScResult::Ok, ex, index}; }
// For arguments that stop the call before it is sent: the client sees Fail at once, gets no
// exception message, and call() takes the packet id back.
Outcome refused() { return {ScResult::Fail, ScException::None, ScUnused}; }

// Great-circle distance by the haversine formula, from degrees; altitude plays no part. One degree
// of latitude gives 6371008.8 * pi / 180, about 111195 m.
double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift the root slightly above 1 for points on opposite sides of the globe, where
    // asin would return NaN and each comparison with a radius would be false.
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

// Compares byte by byte, so texts of different length never match.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast is needed because tolower is undefined for negative values, which bytes above
        // 127 are where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Reads the plan's departure and destination; nullopt when the file is missing or no flight plan.
std::optional<SimFlightPlanInfo> readFlightPlan(const std::string& path) {
    // The overload with an error code makes a failed lookup count as "no such file" instead of
    // throwing out of the call.
    std::error_code ec;
    std::filesystem::path file = platform::pathFromUtf8(path);
    if (!std::filesystem::is_regular_file(file, ec)) {
        // The path is tried as given first, then with the extension appended, so "plans/EDDF"
        // finds "plans/EDDF.pln". The extension is added, not replaced.
        file += ".pln";
        if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    }
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) return std::nullopt;
    // pugixml returns an empty node for a missing child, so the chain needs no check in between: a
    // file with another root element ends in an empty plan node.
    const pugi::xml_node plan = doc.child("SimBase.Document").child("FlightPlan.FlightPlan");
    if (!plan) return std::nullopt;
    SimFlightPlanInfo info;
    // Keeps the caller's text, even when the file was found only with the added extension.
    info.path = path;
    // A missing element reads as an empty string, so a plan without these entries is still
    // accepted.
    info.type = plan.child_value("FPType");
    info.departure = plan.child_value("DepartureID");
    info.destination = plan.child_value("DestinationID");
    return info;
}

}  // namespace

// Runs one sending call: checks the connection and scripted faults, gives the call its packet id,
// runs the body and turns its outcome into the result, an exception message and a journal entry.
template <class Body>
ScResult SimEmulator::Impl::call(std::uint64_t handle, const char* name, simemu::CallArgs args, Body&& body) {
    // Held until the journal entry is written. The bodies rely on it: they use the Locked helpers
    // and change connections, objects and queues without locking themselves.
    std::lock_guard lock(m);
    const auto it = connections.find(handle);
    // A dead connection is still in the map but can no longer send. The entry gets packet id 0,
    // the mark of a call that was not sent.
    if (it == connections.end() || it->second.dead) {
        journalLocked(handle, 0, name, std::move(args), false, ScException::None);
        return ScResult::Fail;
    }
    Connection& c = it->second;
    // Looked up only after the connection check, so a call on an unknown or dead handle does not
    // draw a scripted fault meant for a working client.
    const auto fault = takeFaultLocked(name);
    if (fault && fault->refuse) {
        journalLocked(handle, 0, name, std::move(args), false, ScException::None);
        return ScResult::Fail;
    }
    // Last packet ids are kept per thread, so each thread that asks for its last packet gets its
    // own, even when several threads share the handle. The previous id is remembered here in case
    // the body refuses the call.
    const auto thread = std::this_thread::get_id();
    const auto previous = c.lastPacket.find(thread);
    const bool hadPacket = previous != c.lastPacket.end();
    const std::uint32_t previousPacket = hadPacket ? previous->second : 0;
    const std::uint32_t packet = ++c.packetCounter;
    c.lastPacket[thread] = packet;
    if (fault) {
        // A scripted exception replaces the body: the world stays unchanged, yet the call counts
        // as sent and returns Ok, and the client learns of the failure from the message.
        pushException(c, fault->exception, packet, ScUnused);
        journalLocked(handle, packet, name, std::move(args), true, fault->exception);
        return ScResult::Ok;
    }
    const Outcome out = body(c, packet);
    if (out.result != ScResult::Ok) {
        // Nobody else can have taken a number while the lock is held, so stepping back leaves no
        // gap. With the counter at 7, a refused call takes 8 and returns it, and the next call is
        // 8 again.
        --c.packetCounter;
        if (hadPacket) {
            c.lastPacket[thread] = previousPacket;
        } else {
            // A thread that had sent nothing before must have no entry again, otherwise
            // lastSentPacketId would succeed with the id of a call that was never sent.
            c.lastPacket.erase(thread);
        }
        journalLocked(handle, 0, name, std::move(args), false, ScException::None);
        return out.result;
    }
    // The packet id ties the message to this call. It is queued after whatever the body itself has
    // queued.
    if (out.exception != ScException::None) pushException(c, out.exception, packet, out.index);
    journalLocked(handle, packet, name, std::move(args), true, out.exception);
    return ScResult::Ok;
}

// Does not go through call(), because no connection exists under the handle yet. It repeats the
// same steps: fault, packet id, messages, journal.
ScResult SimEmulator::Impl::open(std::uint64_t handle, const char* name) {
    std::lock_guard lock(m);
    std::string args = fmt::format(R"({{"name":{}}})", jstr(name));
    const auto fault = takeFaultLocked("SimConnect_Open");
    bool refusedByCount = false;
    // The count falls only while the simulator runs, so attempts made while it is closed do not
    // use it up. With a count of 2, the next two opens fail and the third can succeed.
    if (running && refuseOpens > 0) {
        --refuseOpens;
        refusedByCount = true;
    }
    if (!running || !name || refusedByCount || (fault && fault->refuse)) {
        journalLocked(handle, 0, "SimConnect_Open", std::move(args), false, ScException::None);
        return ScResult::Fail;
    }
    // The connection is created only after every refusal has been ruled out, so a failed open
    // leaves nothing behind under the handle.
    Connection& c = connections[handle];
    c.handle = handle;
    c.name = name;
    // The open is a packet too, so the thread can ask for its id right afterwards.
    const std::uint32_t packet = ++c.packetCounter;
    c.lastPacket[std::this_thread::get_id()] = packet;
    ScRecvOpen msg;
    msg.id = ScRecvId::Open;
    // Copies at most one byte less than the field holds, leaving the last byte for the terminator;
    // a longer name is cut.
    std::strncpy(msg.applicationName, scenario.application.name.c_str(), sizeof msg.applicationName - 1);
    msg.applicationVersionMajor = scenario.application.versionMajor;
    msg.applicationVersionMinor = scenario.application.versionMinor;
    msg.applicationBuildMajor = scenario.application.buildMajor;
    msg.applicationBuildMinor = scenario.application.buildMinor;
    // The client library's version is reported with the same numbers as the application's.
    msg.simConnectVersionMajor = scenario.application.versionMajor;
    msg.simConnectVersionMinor = scenario.application.versionMinor;
    msg.simConnectBuildMajor = scenario.application.buildMajor;
    msg.simConnectBuildMinor = scenario.application.buildMinor;
    c.queue.push_back(Message::make(msg));
    // A scripted exception does not prevent the open: the connection stays, and its queue holds
    // the open message first and the exception after it.
    const ScException ex = fault ? fault->exception : ScException::None;
    if (fault) pushException(c, ex, packet, 1);
    journalLocked(handle, packet, "SimConnect_Open", std::move(args), true, ex);
    return ScResult::Ok;
}

// closeConnection builds the snapshot text under its lock and has released it on return, so
// writing the file does not hold up other clients or the frame loop.
ScResult SimEmulator::Impl::close(std::uint64_t handle) {
    std::optional<StateText> state;
    const ScResult result = closeConnection(handle, state);
    writeState(std::move(state));
    return result;
}

ScResult SimEmulator::Impl::closeConnection(std::uint64_t handle, std::optional<StateText>& state) {
    std::lock_guard lock(m);
    const auto it = connections.find(handle);
    // Only the lookup is checked, not the dead flag, so a client can still close its handle after
    // the simulator has quit. An unknown handle draws no fault.
    const auto fault = it == connections.end() ? std::nullopt : takeFaultLocked("SimConnect_Close");
    if (it == connections.end() || (fault && fault->refuse)) {
        journalLocked(handle, 0, "SimConnect_Close", "{}", false, ScException::None);
        return ScResult::Fail;
    }
    // Must come before the removal below: the close record lists the AI objects the client still
    // owned, and afterwards there are none.
    recordCloseLocked(it->second);
    // The connection goes before its objects, so the removal events below can reach only the
    // clients that remain.
    connections.erase(it);
    // The AI objects of a client leave with it.
    for (auto o = ai.begin(); o != ai.end();) {
        if (o->second.ownerConnection == handle) {
            const std::uint32_t id = o->first;
            // The id was copied first because erase destroys the entry; its return value is the
            // next entry, so the loop has no increment on this path.
            o = ai.erase(o);
            pushObjectEvent(SystemEvent::ObjectRemoved, id);
        } else {
            ++o;
        }
    }
    journalLocked(handle, 0, "SimConnect_Close", "{}", true, ScException::None);
    // Taken after the removal, so the departed client's objects no longer count as part of the
    // world.
    snapshotLocked();
    state = takeStateLocked();
    return ScResult::Ok;
}

// Delivers all messages queued so far in one go. The lock is held only while the batch is taken:
// the callback may make further calls on the same handle, and those lock the simulator themselves.
ScResult SimEmulator::Impl::callDispatch(std::uint64_t handle, ScDispatchProc dispatch, void* context) {
    std::deque<Message> batch;
    {
        std::lock_guard lock(m);
        const auto it = connections.find(handle);
        if (it == connections.end() || !dispatch) return ScResult::Fail;
        // Whichever kind of fault is scripted, the dispatch just fails: no message is queued, no
        // journal entry is written and the waiting messages stay in the queue.
        if (const auto fault = takeFaultLocked("SimConnect_CallDispatch")) return ScResult::Fail;
        Connection& c = it->second;
        // Ends the life of the message last handed out by getNextDispatch; its pointer must not be
        // used after this.
        c.current.reset();
        // The queue is looked at before the dead flag, so a client still receives what was queued
        // before its connection died, and sees Fail only once nothing is left.
        if (c.queue.empty()) return c.dead ? ScResult::Fail : ScResult::Ok;
        // Messages that arrive during delivery go into the now empty queue and wait for the next
        // dispatch. The batch is local, so it outlives the connection if the callback closes the
        // handle; for that reason the connection must not be touched after this block.
        batch.swap(c.queue);
    }
    for (const Message& msg : batch) {
        try {
            dispatch(msg.get(), msg.size(), context);
        } catch (...) {
            // A C callback must not throw; the emulator counts it where the real library would crash.
            std::lock_guard lock(m);
            // The rest of the batch has already left the queue and is lost with it: if the
            // callback throws on the second of five messages, the last three are never delivered.
            ++callbackExceptions;
            return ScResult::Fail;
        }
    }
    return ScResult::Ok;
}

// The polling counterpart of callDispatch: one message per call. Queued messages can still be read
// after the connection has died.
ScResult SimEmulator::Impl::getNextDispatch(std::uint64_t handle, const ScRecv** data, std::uint32_t* size) {
    std::lock_guard lock(m);
    const auto it = connections.find(handle);
    if (it == connections.end() || !data || !size) return ScResult::Fail;
    if (const auto fault = takeFaultLocked("SimConnect_GetNextDispatch")) return ScResult::Fail;
    Connection& c = it->second;
    c.current.reset();
    // An empty queue counts as Fail, which is how a polling client knows to stop. The output
    // arguments are left unchanged.
    if (c.queue.empty()) return ScResult::Fail;
    // The connection keeps the message, so the pointer handed out stays valid after the lock is
    // released, until the next dispatch call of either kind or the close.
    c.current = std::move(c.queue.front());
    c.queue.pop_front();
    *data = c.current->get();
    *size = c.current->size();
    return ScResult::Ok;
}

ScResult SimEmulator::Impl::subscribe(std::uint64_t handle, std::uint32_t eventId, const char* name) {
    return call(handle, "SimConnect_SubscribeToSystemEvent",
                fmt::format(R"({{"event":{},"name":{}}})", eventId, jstr(name)), [&](Connection& c, std::uint32_t) {
                    if (!name) return refused();
                    const auto kind = simemu::findSystemEvent(name);
                    if (!kind) return failure(ScException::NameUnrecognized, 2);
                    // Subscribing again with the same id replaces the earlier event without an
                    // error.
                    c.subscriptions[eventId] = *kind;
                    // A new subscriber is told the present state at once (1 running, 0 stopped);
                    // otherwise it would know nothing until the next change.
                    if (*kind == SystemEvent::Sim) {
                        ScRecvEvent msg;
                        msg.id = ScRecvId::Event;
                        msg.eventId = eventId;
                        msg.data = flightRunning ? 1 : 0;
                        c.queue.push_back(Message::make(msg));
                    }
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::unsubscribe(std::uint64_t handle, std::uint32_t eventId) {
    return call(handle, "SimConnect_UnsubscribeFromSystemEvent", simemu::CallArgs(kEventKeys, {eventId}),
                [&](Connection& c, std::uint32_t) {
                    if (c.subscriptions.erase(eventId) == 0) return failure(ScException::UnrecognizedId, 1);
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::addToDataDefinition(std::uint64_t handle, std::uint32_t defineId, const char* datumName,
                                                const char* units, ScDataType type, float epsilon,
                                                std::uint32_t datumId) {
    return call(handle, "SimConnect_AddToDataDefinition",
                fmt::format(R"({{"define":{},"datum":{},"units":{},"type":{},"epsilon":{},"datumId":{}}})", defineId,
                            jstr(datumName), jstr(units), static_cast<std::uint32_t>(type), epsilon, datumId),
                [&](Connection& c, std::uint32_t) {
                    if (!datumName) return refused();
                    simemu::Datum d;
                    std::uint32_t badArg = ScUnused;
                    const ScException ex = simemu::resolveDatum(datumName, units, type, d, badArg);
                    // The failed datum is not added, and the definition itself comes into being
                    // only with its first accepted datum. An id whose data were all rejected is
                    // therefore still unknown to the requests.
                    if (ex != ScException::None) return failure(ex, badArg);
                    c.definitions[defineId].push_back(std::move(d));
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::clearDataDefinition(std::uint64_t handle, std::uint32_t defineId) {
    return call(handle, "SimConnect_ClearDataDefinition", simemu::CallArgs(kDefineKeys, {defineId}),
                [&](Connection& c, std::uint32_t) {
                    // Only the definition goes. Periodic requests that name it stay in the
                    // connection's list, so code serving them must allow for a failed lookup.
                    if (c.definitions.erase(defineId) == 0) return failure(ScException::UnrecognizedId, 1);
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::mapClientEvent(std::uint64_t handle, std::uint32_t eventId, const char* name) {
    return call(handle, "SimConnect_MapClientEventToSimEvent",
                fmt::format(R"({{"event":{},"name":{}}})", eventId, jstr(name)), [&](Connection& c, std::uint32_t) {
                    if (!name) return refused();
                    const auto event = simemu::findClientEvent(name);
                    if (!event) return failure(ScException::NameUnrecognized, 2);
                    // Unlike a subscription, a mapping cannot be replaced. Groups keep their own
                    // copy of the mapped event, so a changed mapping would leave them with the old
                    // one. The name is checked first: an unknown name under a used id reports
                    // NameUnrecognized.
                    if (c.mappedEvents.contains(eventId)) return failure(ScException::DuplicateId, 1);
                    c.mappedEvents[eventId] = *event;
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::addClientEventToGroup(std::uint64_t handle, std::uint32_t groupId, std::uint32_t eventId,
                                                  bool maskable) {
    return call(handle, "SimConnect_AddClientEventToNotificationGroup",
                fmt::format(R"({{"group":{},"event":{},"maskable":{}}})", groupId, eventId, maskable),
                [&](Connection& c, std::uint32_t) {
                    const auto mapped = c.mappedEvents.find(eventId);
                    if (mapped == c.mappedEvents.end()) return failure(ScException::UnrecognizedId, 2);
                    // The first event creates the group. The mapping is checked before this, so a
                    // rejected event leaves no empty group behind.
                    auto& events = c.groups[groupId].events;
                    const auto found = std::find_if(events.begin(), events.end(),
                                                    [&](const simemu::GroupEvent& e) { return e.eventId == eventId; });
                    if (found == events.end()) {
                        // The event is copied next to the client's id, so transmitClientEvent can
                        // compare events directly without a lookup in each client's mappings.
                        events.push_back({eventId, maskable, mapped->second});
                    } else {
                        // Adding the same id again changes only its maskable flag; a second entry
                        // would make the client receive each event twice.
                        found->maskable = maskable;
                    }
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::setGroupPriority(std::uint64_t handle, std::uint32_t groupId, std::uint32_t priority) {
    return call(handle, "SimConnect_SetNotificationGroupPriority",
                simemu::CallArgs(kPriorityKeys, {groupId, priority}), [&](Connection& c, std::uint32_t) {
                    const auto g = c.groups.find(groupId);
                    // A group exists only once an event has been added to it, so the priority has
                    // to be set after that.
                    if (g == c.groups.end()) return failure(ScException::UnrecognizedId, 1);
                    g->second.priority = priority;
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::requestDataOnSimObject(std::uint64_t handle, std::uint32_t requestId,
                                                   std::uint32_t defineId, std::uint32_t objectId, ScPeriod period,
                                                   std::uint32_t flags, std::uint32_t origin, std::uint32_t interval,
                                                   std::uint32_t limit) {
    return call(
        handle, "SimConnect_RequestDataOnSimObject",
        simemu::CallArgs(kRequestKeys, {requestId, defineId, objectId, static_cast<std::uint32_t>(period), flags, origin,
                                        interval, limit}),
        [&](Connection& c, std::uint32_t) {
            const auto def = c.definitions.find(defineId);
            if (def == c.definitions.end()) return failure(ScException::UnrecognizedId, 2);
            const Object* object = findObjectLocked(objectId);
            if (!object) return failure(ScException::UnrecognizedId, 3);
            // Relies on the order of the enum: periods declared after Second are rejected.
            if (period > ScPeriod::Second) return failure(ScException::Error, 4);
            // A request id stands for one request, so the new one takes the place of a periodic
            // one with the same id, even if it asks only once. This comes after the checks, so a
            // rejected call leaves the earlier request running.
            std::erase_if(c.requests, [&](const Request& r) { return r.requestId == requestId; });
            // Never is how a client stops a request: the old one has just been erased and nothing
            // is added. The definition and object must still be valid, as they were checked above.
            if (period == ScPeriod::Never) return Outcome{};
            Request r;
            r.requestId = requestId;
            r.defineId = defineId;
            // Taken from the object found, not from the argument, so the request holds the
            // object's real id whichever id the lookup accepted.
            r.objectId = object->objectId;
            r.period = period;
            r.flags = flags;
            r.origin = origin;
            r.interval = interval;
            r.limit = limit;
            // Answered on the spot with the values of this moment: the data is in the queue before
            // the call returns, and the request is not kept. The two ones passed along mean entry
            // 1 of 1.
            if (period == ScPeriod::Once) {
                std::vector<std::byte> block;
                simemu::packBlock(def->second, *object, worldLocked(), block);
                pushData(c, ScRecvId::SimObjectData, r, object->objectId, 1, 1,
                         static_cast<std::uint32_t>(def->second.size()), block);
            } else {
                // Nothing is sent yet; the stored request is answered later, as simulated time
                // moves on.
                c.requests.push_back(std::move(r));
            }
            return Outcome{};
        });
}

ScResult SimEmulator::Impl::requestDataOnSimObjectType(std::uint64_t handle, std::uint32_t requestId,
                                                       std::uint32_t defineId, std::uint32_t radius,
                                                       ScSimObjectType type) {
    return call(handle, "SimConnect_RequestDataOnSimObjectType",
                simemu::CallArgs(kRequestByTypeKeys, {requestId, defineId, radius, static_cast<std::uint32_t>(type)}),
                [&](Connection& c, std::uint32_t) {
                    const auto def = c.definitions.find(defineId);
                    if (def == c.definitions.end()) return failure(ScException::UnrecognizedId, 2);
                    // Relies on GroundVehicle being the last type in the enum. A valid type other
                    // than All, Aircraft or User passes this check but finds nothing.
                    if (type > ScSimObjectType::GroundVehicle) return failure(ScException::Error, 4);
                    std::vector<const Object*> found;
                    const bool aircraft = type == ScSimObjectType::All || type == ScSimObjectType::Aircraft;
                    if (aircraft || type == ScSimObjectType::User) found.push_back(&user);
                    // Radius 0 asks for the user aircraft alone, so an AI aircraft at exactly the
                    // same place is left out too.
                    if (aircraft && radius > 0) {
                        for (const auto& [id, o] : ai) {
                            // Measured over the ground from the user aircraft. With a radius of
                            // 10000, an aircraft 0.05 degrees to the north (about 5560 m) is
                            // included and one at 0.1 degrees (about 11120 m) is not.
                            if (distanceMetres(user.latitude, user.longitude, o.latitude, o.longitude) <= radius) {
                                found.push_back(&o);
                            }
                        }
                    }
                    // Serves only to label the answers and is not stored, so a periodic request
                    // with the same id goes on.
                    Request r;
                    r.requestId = requestId;
                    r.defineId = defineId;
                    const auto count = static_cast<std::uint32_t>(def->second.size());
                    if (found.empty()) {
                        // An empty result is still answered, as entry 0 of 0, so the client does
                        // not wait for data that will not come.
                        pushData(c, ScRecvId::SimObjectDataByType, r, 0, 0, 0, count, {});
                    }
                    const auto outOf = static_cast<std::uint32_t>(found.size());
                    // Entries count from 1 and carry the total, so the client can tell the last
                    // one: the user aircraft and two others arrive as 1, 2 and 3 of 3, the user
                    // aircraft first.
                    for (std::uint32_t i = 0; i < outOf; ++i) {
                        std::vector<std::byte> block;
                        simemu::packBlock(def->second, *found[i], worldLocked(), block);
                        pushData(c, ScRecvId::SimObjectDataByType, r, found[i]->objectId, i + 1, outOf, count, block);
                    }
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::setDataOnSimObject(std::uint64_t handle, std::uint32_t defineId, std::uint32_t objectId,
                                               std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                               const void* data) {
    return call(handle, "SimConnect_SetDataOnSimObject",
                simemu::CallArgs(kSetDataKeys, {defineId, objectId, flags, arrayCount, unitSize}),
                [&](Connection& c, std::uint32_t) {
                    if (!data) return refused();
                    const auto def = c.definitions.find(defineId);
                    if (def == c.definitions.end()) return failure(ScException::UnrecognizedId, 1);
                    Object* object = findObjectLocked(objectId);
                    if (!object) return failure(ScException::UnrecognizedId, 2);
                    const auto size = simemu::fixedBlockSize(def->second);
                    // The caller's unit size must match the definition exactly, since it sets how
                    // far the loop steps through the caller's memory. A definition without a fixed
                    // size cannot be written this way.
                    if (!size || *size != unitSize || unitSize == 0) return failure(ScException::InvalidDataSize, 5);
                    const auto* bytes = static_cast<const std::byte*>(data);
                    // A count of 0 means one element. All elements go to the same object in turn,
                    // so for a value they share the last one wins.
                    for (std::uint32_t i = 0; i < std::max<std::uint32_t>(arrayCount, 1); ++i) {
                        bool moved = false;
                        std::uint32_t badIndex = ScUnused;
                        // Widening the index first keeps the product from wrapping at 32 bits.
                        // With a unit size of 24, the third element starts at byte 48.
                        const ScException ex = simemu::unpackBlock(def->second, bytes + std::size_t{i} * unitSize,
                                                                   *object, scenario.groundElevation, moved, badIndex);
                        // Stops at the first element that fails; those before it stay applied.
                        if (ex != ScException::None) return failure(ex, badIndex);
                        if (moved) ++object->positionUpdates;
                    }
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::transmitClientEvent(std::uint64_t handle, std::uint32_t objectId, std::uint32_t eventId,
                                                std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
    return call(handle, "SimConnect_TransmitClientEvent",
                simemu::CallArgs(kTransmitKeys, {objectId, eventId, data, groupId, flags}),
                [&](Connection& c, std::uint32_t) {
                    const auto mapped = c.mappedEvents.find(eventId);
                    if (mapped == c.mappedEvents.end()) return failure(ScException::UnrecognizedId, 2);
                    Object* object = findObjectLocked(objectId);
                    if (!object) return failure(ScException::UnrecognizedId, 1);
                    const simemu::ClientEvent event = mapped->second;
                    // The object changes and records the event before anyone is notified, all
                    // under one lock, so a client that reacts to the message finds the new state.
                    simemu::applyClientEvent(*object, event, data);
                    object->events.push_back({simemu::clientEventName(event), data, simTimeLocked()});
                    // Clients that have this event in a notification group hear of it.
                    for (auto& [h, other] : connections) {
                        if (other.dead) continue;
                        for (const auto& [gid, group] : other.groups) {
                            for (const simemu::GroupEvent& grouped : group.events) {
                                // Receivers are chosen by the simulator event, not by the sender's
                                // ids. There is one message per matching entry, so a client with
                                // the event in two groups gets two.
                                if (grouped.event != event) continue;
                                ScRecvEvent msg;
                                msg.id = ScRecvId::Event;
                                msg.groupId = gid;
                                // The receiver's own id for the event, which can differ from the
                                // one the sender used.
                                msg.eventId = grouped.eventId;
                                msg.data = data;
                                other.queue.push_back(Message::make(msg));
                            }
                        }
                    }
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::aiCreate(std::uint64_t handle, const char* title, const char* tail,
                                     const ScInitPosition& pos, std::uint32_t requestId) {
    return call(
        handle, "SimConnect_AICreateNonATCAircraft",
        fmt::format(
            R"({{"title":{},"tail":{},"latitude":{},"longitude":{},"altitude":{},"pitch":{},"bank":{},"heading":{},"onGround":{},"airspeed":{},"request":{}}})",
            jstr(title), jstr(tail), pos.latitude, pos.longitude, pos.altitude, pos.pitch, pos.bank, pos.heading,
            pos.onGround, pos.airspeed, requestId),
        [&](Connection& c, std::uint32_t) {
            if (!title || !tail) return refused();
            // The limit covers the AI objects of all clients together and is checked before the
            // title, so a full world reports TooManyObjects even for an unknown title.
            if (ai.size() >= maxAiObjects) return failure(ScException::TooManyObjects, ScUnused);
            const auto installed = std::find_if(titles.begin(), titles.end(), [&](const SimInstalledTitle& t) {
                return equalsNoCase(t.title, title);
            });
            if (installed == titles.end()) return failure(ScException::CreateObjectFailed, 1);
            Object o;
            // Drawn only after all checks have passed, so failed creations use up no ids.
            o.objectId = nextObjectId++;
            o.ownerConnection = c.handle;
            // The match ignores case, but the object carries the spelling of the installed title.
            o.title = installed->title;
            o.atcModel = installed->atcModel;
            o.atcId = tail;
            o.latitude = pos.latitude;
            o.longitude = pos.longitude;
            o.altitude = pos.altitude;
            o.pitch = pos.pitch;
            o.bank = pos.bank;
            o.heading = pos.heading;
            o.airspeed = pos.airspeed;
            o.staticCgHeight = installed->staticCgHeight;
            o.staticPitch = installed->staticPitch;
            o.onGround = pos.onGround != 0;
            // On the ground the requested altitude is ignored: the aircraft is set with its centre
            // of gravity at its standing height. With the ground at 364 ft and a height of 8 ft,
            // it ends up at 372 ft.
            if (o.onGround) o.altitude = scenario.groundElevation + o.staticCgHeight;
            const std::uint32_t id = o.objectId;
            ai.emplace(id, std::move(o));
            // Queued before the reply below, so a client subscribed to added objects hears of the
            // new id before it learns that the object is the one it requested.
            pushObjectEvent(SystemEvent::ObjectAdded, id);
            ScRecvAssignedObjectId msg;
            msg.id = ScRecvId::AssignedObjectId;
            msg.requestId = requestId;
            msg.objectId = id;
            // The request id in this message is the client's only link between its call and the
            // new object, as the call itself returns just Ok.
            c.queue.push_back(Message::make(msg));
            return Outcome{};
        });
}

ScResult SimEmulator::Impl::aiRelease(std::uint64_t handle, std::uint32_t objectId, std::uint32_t requestId) {
    return call(handle, "SimConnect_AIReleaseControl",
                simemu::CallArgs(kObjectRequestKeys, {objectId, requestId}), [&](Connection&, std::uint32_t) {
                    Object* object = findObjectLocked(objectId);
                    if (!object) return failure(ScException::UnrecognizedId, 1);
                    if (object->isUser) return failure(ScException::OperationInvalidForObjectType, 1);
                    // Releasing an object that is already released succeeds and changes nothing.
                    object->controlReleased = true;
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::aiRemove(std::uint64_t handle, std::uint32_t objectId, std::uint32_t requestId) {
    return call(handle, "SimConnect_AIRemoveObject",
                simemu::CallArgs(kObjectRequestKeys, {objectId, requestId}), [&](Connection&, std::uint32_t) {
                    const Object* object = findObjectLocked(objectId);
                    if (!object) return failure(ScException::UnrecognizedId, 1);
                    if (object->isUser) return failure(ScException::OperationInvalidForObjectType, 1);
                    // The object is gone after this, so the pointer found above must not be used
                    // any more.
                    removeAiLocked(objectId);
                    return Outcome{};
                });
}

ScResult SimEmulator::Impl::aiSetFlightPlan(std::uint64_t handle, std::uint32_t objectId, const char* path,
                                            std::uint32_t requestId) {
    return call(handle, "SimConnect_AISetAircraftFlightPlan",
                fmt::format(R"({{"object":{},"path":{},"request":{}}})", objectId, jstr(path), requestId),
                [&](Connection&, std::uint32_t) {
                    if (!path) return refused();
                    Object* object = findObjectLocked(objectId);
                    if (!object) return failure(ScException::UnrecognizedId, 1);
                    if (object->isUser) return failure(ScException::OperationInvalidForObjectType, 1);
                    // Read only once the object is known to be valid. The file is read during the
                    // call with the lock held, so later changes to it have no effect on the
                    // object.
                    auto plan = readFlightPlan(path);
                    if (!plan) return failure(ScException::LoadFlightPlanFailed, 2);
                    // Replaces an earlier plan. When loading fails, the earlier one stays in
                    // place.
                    object->flightPlan = std::move(plan);
                    return Outcome{};
                });
}

// Does not go through call(), as it sends nothing: with a packet id of its own, it would overwrite
// the very answer it is asked for.
ScResult SimEmulator::Impl::lastSentPacketId(std::uint64_t handle, std::uint32_t* sendId) {
    std::lock_guard lock(m);
    const auto it = connections.find(handle);
    if (it == connections.end() || it->second.dead || !sendId) return ScResult::Fail;
    if (const auto fault = takeFaultLocked("SimConnect_GetLastSentPacketID")) return ScResult::Fail;
    const auto packet = it->second.lastPacket.find(std::this_thread::get_id());
    // Fails for a thread that has sent nothing on this connection, even if other threads have.
    if (packet == it->second.lastPacket.end()) return ScResult::Fail;
    *sendId = packet->second;
    return ScResult::Ok;
}

}  // namespace vrx
