// Creation of static parked aircraft: one entry of g_toBeAdded per call becomes a static record
// with its livery and a queued creation request; queued creations can be withdrawn by callsign.
#include <algorithm>
#include <deque>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "airports/airports.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

// Takes planned stands from the back of g_toBeAdded and turns them into records in
// g_staticAircraft and matching requests in g_staticCreationQueue. An entry first has to pass the
// checks against live and static aircraft, then its stand must exist, and only then is a running
// number drawn. That number becomes the hexid of both record and request, and cancelling relies on
// it to find the record behind a withdrawn request. A record whose livery match fails is dropped
// again before anything is queued.
std::int32_t g_staticCounter = 0;

namespace {

constexpr std::int32_t kLastStaticNumber = 9999;

// The pointer refers into g_stands; null means that no stand has this number, so callers must
// check it.
const Stand* lf_standOfNumber(std::int32_t number)
{
    auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    return it == g_stands.end() ? nullptr : &*it;
}

// A live aircraft at or taxiing to the entry's stand or one beside it stops the creation.
bool lf_liveAircraftInTheWay(const StaticToAdd& entry)
{
    // With an unknown stand number this is null: an equal stand number still refuses the entry,
    // but the adjacency test is skipped.
    const Stand* stand = lf_standOfNumber(entry.standNumber);
    for (const LiveAircraft& live : g_liveAircraft) {
        if (live.phase != FlightPhase::ToStand && live.phase != FlightPhase::AtStand) {
            continue;
        }
        if (live.standNumber == entry.standNumber) {
            if (LOG.value.load()) {
                gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here",
                                       gf_standLabel(entry.standNumber), entry.callsign, live.callsign));
            }
            return true;
        }
        if (stand != nullptr &&
            std::find(stand->adjacent.begin(), stand->adjacent.end(), live.standNumber) != stand->adjacent.end()) {
            if (LOG.value.load()) {
                gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                                       gf_standLabel(entry.standNumber), entry.callsign, live.callsign,
                                       gf_standLabel(live.standNumber)));
            }
            return true;
        }
    }
    return false;
}

// A static aircraft created or on its way on the entry's stand (one being removed gives it back).
bool lf_staticAircraftOnStand(const StaticToAdd& entry)
{
    const auto it = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(), [&](const AircraftRecord& s) {
        return s.standNumber == entry.standNumber && !s.erase && s.state != AircraftState::Removing;
    });
    if (it == g_staticAircraft.end()) {
        return false;
    }
    if (LOG.value.load()) {
        gf_logLine(fmt::format("{:8}: no static parking for {}, static aircraft {} standing here",
                               gf_standLabel(entry.standNumber), entry.callsign, it->callsign));
    }
    return true;
}

std::int32_t lf_nextStaticNumber()
{
    // The counter starts at 0, so the first number is 1; 9999 is followed by 0 and then 1 again.
    std::int32_t number = g_staticCounter + 1;
    if (number > kLastStaticNumber) {
        number = 0;
    }
    g_staticCounter = number;
    return number;
}

}  // namespace

// An empty entry callsign gives the numbered form even if a coupled one is set: airline "XYZ" with
// number 7 becomes "XYZ7*". Otherwise trailing underscores go and a single "*" is ensured, so
// "XYZ12_" becomes "XYZ12*" and "XYZ12*" stays as it is.
std::string gf_staticCallsign(const StaticToAdd& entry, std::int32_t number)
{
    const std::string numbered = fmt::format("{}{}*", entry.airline, number);
    if (entry.callsign.empty()) {
        return numbered;
    }
    std::string callsign = entry.continues ? entry.callsign : entry.coupledCallsign;
    while (!callsign.empty() && callsign.back() == '_') {
        callsign.pop_back();
    }
    // A callsign made only of "_" would leave "*", which names no aircraft.
    if (callsign.empty()) {
        // An entry that does not continue and has an empty coupled callsign ends here too.
        return numbered;
    }
    if (callsign.back() != '*') {
        callsign += '*';
    }
    return callsign;
}

void gf_createNextStaticAircraft()
{
    if (g_stands.empty() || g_toBeAdded.empty()) {
        return;
    }
    // The entry leaves the list before the checks, so a refused one is dropped and not tried again
    // on the next call.
    const StaticToAdd entry = std::move(g_toBeAdded.back());
    g_toBeAdded.pop_back();

    if (lf_liveAircraftInTheWay(entry) || lf_staticAircraftOnStand(entry)) {
        return;
    }
    const Stand* stand = lf_standOfNumber(entry.standNumber);
    if (stand == nullptr) {
        gf_logWarning(fmt::format("stand with id {} not found", gf_standLabel(entry.standNumber)));
        return;
    }
    // Drawn after the checks, so that refused entries use up no number; a failed livery match
    // still does.
    const std::int32_t number = lf_nextStaticNumber();

    FlightIdentity identity;
    identity.airline = entry.airline;
    identity.type = entry.type;
    identity.callsign = gf_staticCallsign(entry, number);
    identity.learnedCallsign = entry.callsign;
    identity.coupledCallsign = entry.coupledCallsign;
    identity.regcode = entry.registration;
    AircraftData data(std::move(identity));
    data.category = gf_categoryOfType(entry.type);
    data.hexid = static_cast<std::uint32_t>(number);
    // The livery match is a method of the record and may reject it, so the record is added first
    // and popped again on failure.
    g_staticAircraft.emplace_back(std::move(data), stand->number, stand->lat, stand->lon, stand->heading, stand->cargo);

    if (!g_staticAircraft.back().matchLiveryAtStand(*stand)) {
        g_staticAircraft.pop_back();
        return;
    }
    AircraftRecord& record = g_staticAircraft.back();
    record.learned = entry.learned;
    // An entry found at offset 3 is recorded as parked since three slots before the current one.
    record.parkedSlot = gf_slotBefore(g_currentSlot.load(), entry.offset);
    record.optionId = entry.optionId;
    record.state = AircraftState::CreationRequested;

    AiCreateRequest request;
    request.position.lat = stand->lat;
    request.position.lon = stand->lon;
    request.position.altitude = 0.0;
    request.position.pitch = 0.0;
    request.position.bank = 0.0;
    // The stand's heading is in radians and the request takes degrees: pi/2 becomes 90.
    request.position.heading = stand->heading * 180.0 / std::numbers::pi;
    request.position.onGround = 1;
    request.position.airspeed = 0;
    request.callsign = record.callsign;
    request.liveryTitle = record.liveryTitle;
    request.hexid = record.hexid;
    g_staticCreationQueue.push_back(std::move(request));
}

// Drains the whole queue, drops every request whose callsign matches exactly, including the final
// "*", and puts the others back in their old order. Requests that have already left the queue are
// not affected.
bool gf_cancelStaticCreation(const std::string& callsign)
{
    bool removed = false;
    std::deque<AiCreateRequest> kept;
    while (!g_staticCreationQueue.empty()) {
        AiCreateRequest request = std::move(g_staticCreationQueue.front());
        g_staticCreationQueue.pop_front();
        if (request.callsign != callsign) {
            kept.push_back(std::move(request));
            continue;
        }
        removed = true;
        // The record is found by hexid, the number it shares with its request. Removing it can
        // change the order of g_staticAircraft, so positions and references held from before must
        // not be used afterwards.
        auto record = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                   [&](const AircraftRecord& r) { return r.hexid == request.hexid; });
        if (record != g_staticAircraft.end()) {
            // The last record takes its place.
            if (record != g_staticAircraft.end() - 1) {
                *record = std::move(g_staticAircraft.back());
            }
            g_staticAircraft.pop_back();
        }
    }
    for (AiCreateRequest& request : kept) {
        g_staticCreationQueue.push_back(std::move(request));
    }
    return removed;
}

}  // namespace vrx
