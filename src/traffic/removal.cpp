/*
 * Takes live and static aircraft out of the traffic at whatever stage they have reached, from a
 * record without an object to one present in the simulator. The functions that work by hexid sort
 * the cases and end in gf_removeAircraft, which marks the record Removing and puts its object id
 * in g_removalQueue. The traffic tick empties that queue, and the record leaves its list when
 * gf_objectRemoved is told or its wait runs out. A creation still queued is withdrawn; one on its
 * way is marked removeWhenCreated and removed at the end of its light countdown.
 */
#include "traffic/removal.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/sim_results.h"
#include "traffic/tick.h"

namespace vrx {

namespace {

// The object of a record whose creation the simulator has answered while its lights still count
// down (the record waits in CreationRequested): the countdown is dropped and the object's id
// returned, 0 when the record has no such countdown.
std::uint32_t lf_takeCountdownObject(std::uint32_t hexid, SimResultKind kind)
{
    // The lock is taken here, so callers must not hold g_simResultMutex already.
    std::lock_guard lock(g_simResultMutex);
    for (SimResult& entry : g_lightsTogglePending) {
        if (entry.counter >= 0 && entry.kind == kind && static_cast<std::uint32_t>(entry.value) == hexid &&
            entry.objectId > 0) {
            // A counter of -1 marks the entry as finished: gf_allLightsToggle skips it, and
            // gf_processSimResults erases it when a later countdown ends. Without the mark,
            // gf_staticInSim would set a static record back to InSim after its removal was asked
            // for.
            entry.counter = -1;
            return static_cast<std::uint32_t>(entry.objectId);
        }
    }
    return 0;
}

}  // namespace

bool gf_isGhostCallsign(const std::string& callsign) { return !callsign.empty() && callsign.back() == '_'; }

std::string gf_withoutLastCharacter(const std::string& text)
{
    return text.empty() ? std::string() : text.substr(0, text.size() - 1);
}

// The record stays in its list, so the caller's reference and loops remain valid. A second call
// for a record in Removing queues the object id again but leaves the stand and the first
// waitSinceTick alone.
void gf_removeAircraft(AircraftRecord& a)
{
    // A New record has no object to remove, so nothing is queued. For a live one the next aircraft
    // pass gives the stand back and erases it.
    if (a.state == AircraftState::New) {
        a.erase = true;
        return;
    }
    // This must come before the state change: gf_releaseStand does nothing for a record in
    // Removing, and the stand would stay occupied.
    gf_releaseStand(a);
    if (a.state != AircraftState::Removing) {
        // A creation already handed over: its object is removed as soon as it is created.
        if (a.state == AircraftState::CreationRequested && a.objectId == 0) {
            a.removeWhenCreated = true;
        }
        a.state = AircraftState::Removing;
        // lf_waitedTooLong measures from this tick, so a record whose removal the simulator does
        // not report is still dropped in the end.
        a.waitSinceTick = g_trafficTick.load();
    }
    if (a.objectId != 0) {
        g_removalQueue.push_back(a.objectId);
    } else {
        gf_logWarning(fmt::format("removing act {} with objectId=0 ?", a.idText()));
    }
}

// The queue is drained into kept, which preserves the order of the other requests. After a true
// result, pointers, references and iterators into g_liveAircraft must not be used, because the
// last record may have moved into the gap.
bool gf_cancelLiveCreation(const std::string& callsign)
{
    bool cancelled = false;
    std::deque<AiCreateRequest> kept;
    while (!g_liveCreationQueue.empty()) {
        AiCreateRequest request = std::move(g_liveCreationQueue.front());
        g_liveCreationQueue.pop_front();
        if (request.callsign != callsign) {
            kept.push_back(std::move(request));
            continue;
        }
        auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                               [&](const LiveAircraft& a) { return a.hexid == request.hexid; });
        if (it != g_liveAircraft.end()) {
            gf_releaseStand(*it);
            // The last record is not moved onto itself. Removing A from A, B, C leaves C, B.
            if (&*it != &g_liveAircraft.back()) {
                *it = std::move(g_liveAircraft.back());
            }
            g_liveAircraft.pop_back();
        }
        // Set even when the request no longer has a record; withdrawing the request is what
        // counts.
        cancelled = true;
    }
    g_liveCreationQueue = std::move(kept);
    return cancelled;
}

// A record in a state other than InSim or CreationRequested is left as it is.
void gf_removeLiveAircraft(std::uint32_t hexid)
{
    const auto find = [hexid] {
        return std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                            [hexid](const LiveAircraft& a) { return a.hexid == hexid; });
    };
    const auto it = find();
    if (it == g_liveAircraft.end()) {
        return;
    }
    if (it->state == AircraftState::InSim) {
        gf_removeAircraft(*it);
    } else if (it->state == AircraftState::CreationRequested) {
        // The countdown is checked before the queue, since an answered creation has already left
        // g_liveCreationQueue and its object id is known.
        if (const std::uint32_t objectId = lf_takeCountdownObject(hexid, AI_CREATED_LIVE)) {
            // Created already: its object goes now, not after a countdown that may never end.
            it->objectId = objectId;
            gf_removeAircraft(*it);
            return;
        }
        // A copy is needed: gf_cancelLiveCreation takes a reference and erases the record that
        // owns the text.
        const std::string callsign = it->callsign;
        if (!gf_cancelLiveCreation(callsign)) {
            // The request already went to the simulator; the record is still there.
            if (const auto again = find(); again != g_liveAircraft.end()) {
                again->removeWhenCreated = true;
            }
        }
    }
}

void gf_removeAllLive()
{
    std::vector<std::uint32_t> hexids;
    hexids.reserve(g_liveAircraft.size());
    for (const auto& a : g_liveAircraft) {
        hexids.push_back(a.hexid);
    }
    // A cancelled creation erases its record, so each aircraft is looked up again.
    for (const std::uint32_t hexid : hexids) {
        gf_removeLiveAircraft(hexid);
    }
}

// Follows the steps of gf_removeLiveAircraft with the static list, queue and result kind. A hexid
// no longer found is skipped.
void gf_removeAllStatic()
{
    std::vector<std::uint32_t> hexids;
    hexids.reserve(g_staticAircraft.size());
    for (const auto& s : g_staticAircraft) {
        hexids.push_back(s.hexid);
    }
    for (const std::uint32_t hexid : hexids) {
        auto it = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                               [&](const AircraftRecord& s) { return s.hexid == hexid; });
        if (it == g_staticAircraft.end()) {
            continue;
        }
        if (it->state == AircraftState::InSim) {
            gf_removeAircraft(*it);
        } else if (it->state == AircraftState::CreationRequested) {
            if (const std::uint32_t objectId = lf_takeCountdownObject(hexid, AI_CREATED_STATIC)) {
                // A static record otherwise gets its object id at the end of the countdown. With 0
                // here, gf_removeAircraft would queue nothing and the object would stay in the
                // simulator.
                it->objectId = objectId;
                gf_removeAircraft(*it);
                continue;
            }
            const std::string callsign = it->callsign;
            if (!gf_cancelStaticCreation(callsign)) {
                auto again = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                          [&](const AircraftRecord& s) { return s.hexid == hexid; });
                if (again != g_staticAircraft.end()) {
                    again->removeWhenCreated = true;
                }
            }
        }
    }
}

void gf_removeUnhandledCreations()
{
    std::lock_guard lock(g_simResultMutex);
    // The predicate runs once for each result, so an object is queued once. Results of other kinds
    // stay in the list.
    std::erase_if(g_simResults, [](const SimResult& r) {
        if (r.kind != AI_CREATED_LIVE && r.kind != AI_CREATED_STATIC) {
            return false;
        }
        if (r.objectId > 0) {
            g_removalQueue.push_back(static_cast<std::uint32_t>(r.objectId));
        }
        return true;
    });
    for (SimResult& entry : g_lightsTogglePending) {
        // A counter below 0 means the countdown has ended or lf_takeCountdownObject took the
        // object, so its id is not queued a second time.
        if (entry.counter >= 0 && entry.objectId > 0) {
            g_removalQueue.push_back(static_cast<std::uint32_t>(entry.objectId));
        }
        entry.counter = -1;
    }
}

// For ABC12 this looks for ABC12_. A ghost already in Removing is passed over, so it is neither
// logged nor queued twice.
void gf_removeGhostOf(const std::string& callsign)
{
    const std::string ghost = callsign + "_";
    auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(), [&](const LiveAircraft& a) {
        return a.callsign == ghost && a.state != AircraftState::Removing;
    });
    if (it == g_liveAircraft.end()) {
        return;
    }
    if (LOG.value) {
        if (it->phase == FlightPhase::AtStand) {
            gf_logLine(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}", gf_standLabel(*it),
                                   ghost, callsign));
        } else {
            gf_logLine(fmt::format("          {:8} is a ghost and will be removed, continue with {}", ghost, callsign));
        }
    }
    g_removedGhosts.push_back(ghost);
    gf_removeAircraft(*it);
}

// The last character is dropped whatever it is: ABC12_ looks for ABC12, but ABC12 would look for
// ABC1. Callers should pass a ghost callsign.
bool gf_ghostHasLiveTwin(const std::string& ghostCallsign)
{
    if (ghostCallsign.empty()) {
        return false;
    }
    const std::string twin = gf_withoutLastCharacter(ghostCallsign);
    return std::any_of(g_liveAircraft.begin(), g_liveAircraft.end(), [&](const LiveAircraft& a) {
        return a.state != AircraftState::Removing && a.callsign == twin;
    });
}

// Only tests and logs; the removal is left to the caller. The tests go from hexid to registration
// to callsign, and the first match decides which line is logged. liveOnGround changes the log
// text, not the result.
bool gf_isStaticTwinOfNewLive(const LiveAircraft& live, const std::string& shortCallsign, bool liveOnGround,
                              const AircraftRecord& s)
{
    if (s.state != AircraftState::InSim) {
        return false;
    }
    const char* where = liveOnGround ? "on ground" : "airborne";
    // optionId is compared with the hexid for learned records only; the cast brings the unsigned
    // hexid to its signed type.
    if (s.learned && s.optionId == static_cast<std::int32_t>(live.hexid)) {
        if (LOG.value) {
            gf_logLine(fmt::format("{:8}: {:8} removed, new {} {} has same hexid", gf_standLabel(s), s.callsign, where,
                                   live.callsign));
        }
        return true;
    }
    // Without the empty test, two aircraft with no registration would count as the same one.
    if (!live.regcode.empty() && s.regcode == live.regcode) {
        if (LOG.value) {
            gf_logLine(fmt::format("{:8}: {:8} {} removed, new {} {} has same regcode {}", gf_standLabel(s), s.callsign,
                                   s.regcode, where, live.callsign, live.regcode));
        }
        return true;
    }
    // A live ghost ABC12_ has the shortCallsign ABC12, so it also matches a static aircraft
    // learned as ABC12. The empty test keeps two aircraft without a coupled callsign from matching
    // each other.
    const bool callsignMatch =
        s.learnedCallsign == live.callsign || s.coupledCallsign == live.callsign ||
        (!live.coupledCallsign.empty() &&
         (live.coupledCallsign == s.learnedCallsign || live.coupledCallsign == s.coupledCallsign)) ||
        (gf_isGhostCallsign(live.callsign) &&
         (shortCallsign == s.learnedCallsign || shortCallsign == s.coupledCallsign));
    if (!callsignMatch) {
        return false;
    }
    if (LOG.value) {
        gf_logLine(fmt::format("{:8}: {:8} \"{} {}\" removed, new {} {} \"{} {}\" has {} callsign {}", gf_standLabel(s),
                               s.callsign, s.learnedCallsign, s.coupledCallsign, where, live.callsign,
                               live.learnedCallsign, live.coupledCallsign,
                               s.learnedCallsign == live.callsign ? "same" : "coupled", gf_clockText()));
    }
    return true;
}

void gf_removeStaticTwinOfLive(const LiveAircraft& live)
{
    // Until the live aircraft is in the simulator and on the ground, its static twin stays.
    if (!live.onGround || live.state != AircraftState::InSim) {
        return;
    }
    const std::string twin = live.callsign + "*";
    // At most one static aircraft is removed per call; live ABC12 matches static ABC12*.
    for (auto& s : g_staticAircraft) {
        const bool matches = s.callsign == twin || (!live.regcode.empty() && s.regcode == live.regcode);
        if (matches && s.state == AircraftState::InSim) {
            gf_removeAircraft(s);
            return;
        }
    }
}

}  // namespace vrx
