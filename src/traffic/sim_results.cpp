/*
 * Applies the simulator's answers to the aircraft records. Results wait in g_simResults until
 * gf_processSimResults, called at the start of a traffic tick, handles them in order and then
 * advances the countdowns in g_lightsTogglePending. A creation finds its record by the hexid in
 * value and starts a countdown; when that ends, the aircraft is put in service or, if its removal
 * was asked for meanwhile, removed. Ground, height and removal results find their record by object
 * id. g_simResultMutex is held for the whole pass, handlers included.
 */
#include "traffic/sim_results.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "traffic/ai_events.h"
#include "traffic/flight_plan.h"
#include "traffic/removal.h"
#include "traffic/tick.h"

namespace vrx {

std::vector<SimResult> g_simResults;
// The counter runs from 0 to g_countdownTicks; a negative one marks an entry that is done and
// waits to be erased.
std::vector<SimResult> g_lightsTogglePending;

namespace {

// A countdown advances once per tick, so 200 ticks are 2 s on the scale of 100 ticks a second used
// by the timeout message in tick.cpp.
constexpr std::int32_t g_countdownTicks = 200;

// Results carry the hexid as a signed value, and the cast restores the unsigned one. The returned
// pointer holds until the list changes.
template <typename R>
R* lf_findByHexid(std::vector<R>& list, std::int32_t value)
{
    const auto hexid = static_cast<std::uint32_t>(value);
    auto it = std::find_if(list.begin(), list.end(), [&](const R& a) { return a.hexid == hexid; });
    return it == list.end() ? nullptr : &*it;
}

template <typename R>
R* lf_findByObjectId(std::vector<R>& list, std::int32_t objectId)
{
    // Records without an object hold objectId 0, so a search for 0 would find the first of those.
    if (objectId <= 0) {
        return nullptr;
    }
    const auto id = static_cast<std::uint32_t>(objectId);
    auto it = std::find_if(list.begin(), list.end(), [&](const R& a) { return a.objectId == id; });
    return it == list.end() ? nullptr : &*it;
}

// Removes an element by moving the last one into its place.
template <typename R>
void lf_eraseUnordered(std::vector<R>& list, R* element)
{
    // The element must belong to the list. Order is not kept: erasing A from A, B, C leaves C, B.
    R& last = list.back();
    if (element != &last) {
        *element = std::move(last);
    }
    list.pop_back();
}

bool lf_isAiObject(std::int32_t objectId)
{
    // The signed test comes first, so a negative id is rejected before the cast could turn it into
    // a large number. With user object 5, ids from 6 up pass.
    return objectId > 2 && static_cast<std::uint32_t>(objectId) > g_userObjectId.load();
}

// The simulator answered the creation: the record no longer waits for it, the countdown ends it.
void lf_startCountdown(AircraftRecord& a, const SimResult& result)
{
    // -1 stops the timeout; otherwise lf_waitedTooLong could still drop the record during the
    // countdown.
    a.waitSinceTick = -1;
    SimResult entry = result;
    entry.counter = 0;
    g_lightsTogglePending.push_back(entry);
}

// A new object whose record is gone would stand in the simulator for good.
void lf_removeUnclaimedObject(std::int32_t objectId)
{
    if (lf_isAiObject(objectId)) {
        g_removalQueue.push_back(static_cast<std::uint32_t>(objectId));
    }
}

void lf_creationFailed(std::int32_t hexid)
{
    // Hexids above STATIC_HEXID_LIMIT belong to live aircraft, the others to static ones.
    if (static_cast<std::uint32_t>(hexid) > STATIC_HEXID_LIMIT) {
        if (LiveAircraft* a = lf_findByHexid(g_liveAircraft, hexid)) {
            gf_releaseStand(*a);
            // If creationFailed throws, the record is erased before the exception goes on;
            // otherwise it would keep waiting for an answer that has already come.
            try {
                a->creationFailed();
            } catch (...) {
                lf_eraseUnordered(g_liveAircraft, a);
                throw;
            }
            lf_eraseUnordered(g_liveAircraft, a);
        }
    } else if (AircraftRecord* s = lf_findByHexid(g_staticAircraft, hexid)) {
        try {
            s->creationFailed();
        } catch (...) {
            lf_eraseUnordered(g_staticAircraft, s);
            throw;
        }
        lf_eraseUnordered(g_staticAircraft, s);
    }
}

}  // namespace

std::string gf_standLabel(std::int32_t standNumber)
{
    if (standNumber == 0) {
        return "sid==0?";
    }
    auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == standNumber; });
    return it == g_stands.end() ? std::string("unknown") : it->id;
}

std::string gf_standLabel(const AircraftRecord& aircraft) { return gf_standLabel(aircraft.standNumber); }

LatLon gf_standPosition(std::int32_t standNumber)
{
    auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == standNumber; });
    return it == g_stands.end() ? LatLon{} : LatLon{it->lat, it->lon};
}

void gf_postSimResult(const SimResult& result)
{
    std::lock_guard lock(g_simResultMutex);
    g_simResults.push_back(result);
}

void gf_processSimResults()
{
    // Held to the end, so lf_startCountdown can append without locking, and a thread that posts a
    // result waits until the pass is over.
    std::lock_guard lock(g_simResultMutex);
    std::size_t handled = 0;
    try {
        for (; handled < g_simResults.size(); ++handled) {
            gf_handleSimResult(g_simResults[handled]);
        }
    } catch (...) {
        // The failed result is dropped with those before it, so it is not tried again. If the
        // third one throws, handled is 2 and three entries go; the next call starts with the
        // fourth.
        g_simResults.erase(g_simResults.begin(), g_simResults.begin() + static_cast<std::ptrdiff_t>(handled + 1));
        throw;
    }
    g_simResults.clear();

    // Finished entries are erased only after a pass in which a countdown ended. Those set to -1
    // elsewhere stay until then and are skipped.
    bool finished = false;
    for (auto& entry : g_lightsTogglePending) {
        gf_allLightsToggle(finished, entry);
    }
    if (finished) {
        std::erase_if(g_lightsTogglePending, [](const SimResult& e) { return e.counter < 0; });
    }
}

void gf_handleSimResult(const SimResult& result)
{
    switch (result.kind) {
    case AI_CREATED_LIVE:
        if (LiveAircraft* a = lf_findByHexid(g_liveAircraft, result.value)) {
            // A live record gets its object id now, a static one at the end of the countdown in
            // gf_staticInSim.
            a->liveAIAdded(result);
            lf_startCountdown(*a, result);
        } else {
            lf_removeUnclaimedObject(result.objectId);
        }
        break;
    case AI_CREATED_STATIC:
        if (AircraftRecord* s = lf_findByHexid(g_staticAircraft, result.value)) {
            lf_startCountdown(*s, result);
        } else {
            lf_removeUnclaimedObject(result.objectId);
        }
        break;
    case OBJECT_REMOVED:
        gf_objectRemoved(result.objectId);
        break;
    case GROUND_INFO:
        if (LiveAircraft* a = lf_findByObjectId(g_liveAircraft, result.objectId)) {
            // touchdown runs first, so whatever it changes counts in the altitude test below. A
            // rotationCounter of 2 or more holds it back.
            if (result.value == 1 && !a->onGround && a->rotationCounter <= 1) {
                a->touchdown();
            }
            a->heightAboveGround = result.d2;
            if (a->onGround || a->rotationCounter >= 2) {
                // With staticCgHeight 10 and d1 300 the altitude becomes 310. An airborne aircraft
                // with a lower rotationCounter keeps its own altitude.
                a->altitude = a->staticCgHeight + result.d1;
            }
        }
        break;
    case STATIC_CG:
        if (LiveAircraft* a = lf_findByObjectId(g_liveAircraft, result.objectId)) {
            a->applyStaticCg(result.d1, result.d2);
        }
        break;
    case CREATE_FAILED:
        lf_creationFailed(result.value);
        break;
    }
}

void LiveAircraft::liveAIAdded(const SimResult& result)
{
    // A rejected id leaves the record's objectId as it was; gf_handleSimResult starts the
    // countdown all the same.
    if (!lf_isAiObject(result.objectId)) {
        gf_logWarning(fmt::format("{} objectId in liveAIAdded {}", callsign, result.objectId));
        return;
    }
    objectId = static_cast<std::uint32_t>(result.objectId);
    heightAboveGround = result.d2;
    // The first point decides whether the aircraft starts on the ground, so points must not be
    // empty.
    if (!points.front().airborne) {
        onGround = true;
        altitudeRate = 0.0;
        if (phase == FlightPhase::AtStand) {
            parkedSlot = g_currentSlot.load();
            if (LOG.value && !recreated) {
                gf_logLine(fmt::format("{:8}: {:8} parks {}", gf_standLabel(*this), callsign, gf_clockText()));
            }
            // Static aircraft still waiting to be added at this stand are dropped, since the live
            // one now occupies it.
            std::erase_if(g_toBeAdded, [&](const StaticToAdd& s) { return s.standNumber == standNumber; });
        }
        recreated = false;
        rotationCounter = 1;
    }
    setFlightPlan();
    // The outcome is kept so that a failure is handled after g_simConnectMutex has been released.
    bool failed = false;
    {
        std::lock_guard lock(g_simConnectMutex);
        failed = scFailed(SimConnect_RequestDataOnSimObject(g_simConnect.load(), REQUEST_AI_STATIC_CG,
                                                            DEFINITION_AI_STATIC_CG, objectId, ScPeriod::Once));
    }
    if (failed) {
        gf_logWarning("SimConnect request StaticCG fails");
        gf_simConnectRequestFailed();
    }
}

void gf_allLightsToggle(bool& finished, SimResult& entry)
{
    if (entry.counter < 0) {
        return;
    }
    if (entry.kind == AI_CREATED_LIVE) {
        if (entry.counter < g_countdownTicks) {
            ++entry.counter;
            // The lights are toggled on passes 50 and 100, and two toggles bring them back to
            // their first state. A failed event is logged and the countdown goes on.
            if ((entry.counter == 50 || entry.counter == 100) && lf_isAiObject(entry.objectId)) {
                bool failed = false;
                {
                    std::lock_guard lock(g_simConnectMutex);
                    failed = scFailed(SimConnect_TransmitClientEvent(
                        g_simConnect.load(), static_cast<std::uint32_t>(entry.objectId), EVENT_ALL_LIGHTS_TOGGLE, 0,
                        GROUP_AI_EVENTS, ScEventFlagDefault));
                }
                if (failed) {
                    gf_logWarning("SimConnect gf_allLightsToggle fails");
                }
            }
            return;
        }
        // After 200 counting passes the next one ends the countdown. The entry is closed before
        // gf_liveInSim runs, so an exception there does not repeat the ending.
        entry.counter = -1;
        finished = true;
        if (LiveAircraft* a = lf_findByHexid(g_liveAircraft, entry.value)) {
            gf_liveInSim(*a);
            // A removal asked for during the creation is carried out now, when liveAIAdded has
            // bound the object id that gf_removeAircraft needs.
            if (a->removeWhenCreated) {
                gf_removeAircraft(*a);
            }
        }
        return;
    }
    // A static entry counts the same 200 passes but leaves the lights alone.
    if (entry.counter < g_countdownTicks) {
        ++entry.counter;
        return;
    }
    for (auto& s : g_staticAircraft) {
        if (gf_staticInSim(entry, s)) {
            break;
        }
    }
    // An entry whose aircraft has left the list is dropped as well.
    entry.counter = -1;
    finished = true;
}

bool gf_staticInSim(SimResult& entry, AircraftRecord& a)
{
    if (a.hexid != static_cast<std::uint32_t>(entry.value)) {
        return false;
    }
    // State and object id must be set before the removal test below: gf_removeAircraft queues the
    // id and, finding InSim instead of Removing, starts a fresh wait.
    a.state = AircraftState::InSim;
    a.waitSinceTick = -1;
    a.objectId = static_cast<std::uint32_t>(entry.objectId);
    a.parkedShutdown();
    entry.counter = -1;
    if (LOG.value) {
        gf_logLine(fmt::format("{:8}: {:8} parked {}", gf_standLabel(a), a.callsign, gf_clockText()));
    }
    if (a.removeWhenCreated) {
        gf_removeAircraft(a);
    }
    return true;
}

void gf_objectRemoved(std::int32_t objectId)
{
    if (LiveAircraft* a = lf_findByObjectId(g_liveAircraft, objectId)) {
        // The object went in order to be created anew. The record keeps its stand, and the next
        // aircraft pass admits it again as New.
        if (a->state == AircraftState::Recreate) {
            a->state = AircraftState::New;
            a->waitSinceTick = -1;
            a->recreated = true;
            a->throttleIndex = 5;
            a->flapsIndex = 4;
            a->objectId = 0;
            return;
        }
        // The flight plan file is named after the object id, so it has no use once that object is
        // gone.
        if (a->flightPlanSet) {
            const auto file = g_flightPlanFolder / gf_flightPlanFileName(objectId);
            if (std::filesystem::exists(file)) {
                std::filesystem::remove(file);
            }
        }
        // Has no effect after a requested removal, which gave the stand back at once; it frees the
        // stand of an object that went unasked.
        gf_releaseStand(*a);
        lf_eraseUnordered(g_liveAircraft, a);
        return;
    }
    if (AircraftRecord* s = lf_findByObjectId(g_staticAircraft, objectId)) {
        lf_eraseUnordered(g_staticAircraft, s);
    }
}

}  // namespace vrx
