/*
 * Runs the traffic core tick by tick. gf_trafficTick applies the simulator results, moves the live
 * aircraft and passes their positions on through g_aiPositionBuffers, then works off the removal,
 * creation and incoming traffic queues a few entries at a time. The state of a record selects what
 * a tick does with it, and a record that waits too long for the simulator is dropped. The reset
 * functions empty the shared lists, taking the locks that guard them one after the other.
 */
#include "traffic/tick.h"

#include <algorithm>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "traffic/admission.h"
#include "traffic/collision.h"
#include "traffic/failed_liveries.h"
#include "traffic/intake.h"
#include "traffic/range.h"
#include "traffic/removal.h"
#include "traffic/sim_results.h"

namespace vrx {

std::vector<LiveAircraft> g_liveAircraft;
std::vector<AircraftRecord> g_staticAircraft;
std::deque<TrafficRecord> g_trafficQueue;
// Guards g_trafficQueue and g_acceptTraffic.
std::mutex g_trafficQueueMutex;
bool g_acceptTraffic = false;
// Worked from the back, one per tick, so the hexid added last is requested first.
std::vector<std::uint32_t> g_requestedHexids;
std::deque<AiCreateRequest> g_liveCreationQueue;
std::deque<AiCreateRequest> g_staticCreationQueue;
std::deque<std::uint32_t> g_removalQueue;
std::vector<std::string> g_removedGhosts;
std::deque<std::uint32_t> g_twinCheckHexids;
// waitSinceTick and dueTick are measured against this count.
std::atomic<std::int32_t> g_trafficTick{0};
// Shortens the interval between range requests from 100 to 20 ticks.
bool g_fastRangeRequest = false;

namespace {

template <typename C>
void lf_reserve(C& container, std::size_t n)
{
    if (container.capacity() < n) {
        container.reserve(n);
    }
}

const char* lf_waitName(AircraftState state)
{
    switch (state) {
    case AircraftState::CreationRequested:
        return "creation";
    case AircraftState::Recreate:
        return "re-creation";
    case AircraftState::Removing:
        return "removal";
    default:
        return "answer";
    }
}

// A record that waited for the simulator too long is dropped and gives its stand back.
bool lf_waitedTooLong(const AircraftRecord& a, std::int32_t n)
{
    // A negative waitSinceTick means that no wait is running. A wait begun at tick 1000 is over
    // once n reaches 1000 + g_simWaitTimeoutTicks.
    if (a.waitSinceTick < 0 || n - a.waitSinceTick < g_simWaitTimeoutTicks) {
        return false;
    }
    return a.state == AircraftState::CreationRequested || a.state == AircraftState::Recreate ||
           a.state == AircraftState::Removing;
}

void lf_dropWaitingRecord(AircraftRecord& a, bool live)
{
    gf_logWarning(fmt::format("{} no {} reported by the simulator within {} s, record dropped", a.idText(),
                              lf_waitName(a.state), g_simWaitTimeoutTicks / 100));
    // Clearing standNumber keeps the erase pass from releasing the stand again, when another
    // aircraft may already have taken it.
    if (live) {
        gf_releaseStand(a);
        a.standNumber = 0;
    }
    // The record is only marked, because the caller is still looping over the list.
    a.erase = true;
}

// The aircraft pass and the buffer swap.
void lf_stepAllAircraft(std::int32_t n)
{
    auto& fill = g_aiPositionBuffers.fill();
    bool anyErase = false;
    for (std::size_t i = 0; i < g_liveAircraft.size(); ++i) {
        LiveAircraft& a = g_liveAircraft[i];
        if (a.state == AircraftState::InSim) {
            gf_moveLiveAircraft(a, n, fill);
        } else if (a.state == AircraftState::New) {
            lf_admitNewAircraft(a);
        } else if (lf_waitedTooLong(a, n)) {
            lf_dropWaitingRecord(a, true);
        }
        anyErase = anyErase || a.erase;
    }
    if (anyErase) {
        std::erase_if(g_liveAircraft, [](LiveAircraft& a) {
            if (a.erase) {
                // Needed for records removed while New, which gf_removeAircraft marks without
                // giving their stand back.
                gf_releaseStand(a);
            }
            return a.erase;
        });
    }

    // At 50 frames per second or less the tick does not wait for a busy lock: its positions are
    // thrown away, and the next tick supplies newer ones. Above 50 it waits and hands them over.
    std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (g_frameRate.load() <= 50.0f) {
            // Without this the next tick would append to the old entries, and 200 aircraft would
            // leave 400 updates.
            fill.clear();
            return;
        }
        lock.lock();
    }
    g_aiPositionBuffers.swapRoles();
}

// Static records that waited for the simulator too long.
void lf_dropStuckStatic(std::int32_t n)
{
    bool anyErase = false;
    for (auto& s : g_staticAircraft) {
        if (lf_waitedTooLong(s, n)) {
            lf_dropWaitingRecord(s, false);
            anyErase = true;
        }
    }
    if (anyErase) {
        std::erase_if(g_staticAircraft, [](const AircraftRecord& s) { return s.erase; });
    }
}

// The creation of this request has been handed to the simulator link: its record now waits.
void lf_startCreationWait(const AiCreateRequest& request, std::int32_t n)
{
    if (request.hexid > STATIC_HEXID_LIMIT) {
        auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                               [&](const LiveAircraft& a) { return a.hexid == request.hexid; });
        // The wait starts at the handover, so time spent in the queue does not count. A record
        // that is now in another state keeps its own wait.
        if (it != g_liveAircraft.end() && it->state == AircraftState::CreationRequested) {
            it->waitSinceTick = n;
        }
    } else {
        auto it = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                               [&](const AircraftRecord& s) { return s.hexid == request.hexid; });
        if (it != g_staticAircraft.end() && it->state == AircraftState::CreationRequested) {
            it->waitSinceTick = n;
        }
    }
}

void lf_handOverCreation(std::deque<AiCreateRequest>& queue, std::int32_t n)
{
    // The queue must not be empty. Once popped, a live request can no longer be withdrawn by
    // gf_cancelLiveCreation, and a removal has to wait for the object.
    AiCreateRequest request = std::move(queue.front());
    queue.pop_front();
    gf_queueAiCreate(request);
    lf_startCreationWait(request, n);
}

void lf_queueNextCreationRequest()
{
    if (g_requestedHexids.empty()) {
        return;
    }
    const std::uint32_t hexid = g_requestedHexids.back();
    g_requestedHexids.pop_back();
    auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                           [&](const LiveAircraft& a) { return a.hexid == hexid; });
    // The aircraft may have left since its hexid was noted; the hexid is then simply dropped.
    if (it == g_liveAircraft.end()) {
        return;
    }
    AiCreateRequest request;
    request.position.lat = it->lat;
    request.position.lon = it->lon;
    request.position.altitude = it->altitude;
    // The record holds its angles in radians and the request takes degrees, so a heading of 1.5708
    // becomes about 90.
    request.position.pitch = it->pitch * g_radToDeg;
    request.position.bank = it->bank * g_radToDeg;
    request.position.heading = it->heading * g_radToDeg;
    // The first point decides here, as it does in liveAIAdded, and not the onGround flag of the
    // record.
    request.position.onGround = it->points.front().airborne ? 0U : 1U;
    request.position.airspeed = 0;
    request.callsign = it->callsign;
    request.liveryTitle = it->liveryTitle;
    request.hexid = it->hexid;
    g_liveCreationQueue.push_back(std::move(request));
}

}  // namespace

void gf_requestAiInRange()
{
    bool failed = false;
    {
        std::lock_guard lock(g_simConnectMutex);
        // A negative radius is raised to 0, since -1 would become 4294967295 as an unsigned value.
        failed = scFailed(SimConnect_RequestDataOnSimObjectType(
            g_simConnect.load(), REQUEST_AI_IN_RANGE, DEFINITION_AI_IN_RANGE,
            static_cast<std::uint32_t>(std::max(0, g_trafficRadiusMetres.load())), ScSimObjectType::Aircraft));
    }
    if (failed) {
        gf_logWarning("SimConnect request ac within range fails");
        gf_simConnectRequestFailed();
    }
}

// The copy is refreshed every 100 ticks, so the position can be that old.
LatLon gf_userPosition() { return LatLon{g_userAircraftCopy.lat, g_userAircraftCopy.lon}; }

void gf_moveLiveAircraft(LiveAircraft& a, std::int32_t n, std::vector<AiPositionUpdate>& fill)
{
    // The points list must not be empty. Once its first point is due, advance runs and the speeds
    // are set anew; feet per minute become feet per second, so 1800 gives 30.
    if (n >= a.points.front().dueTick) {
        a.advance();
        a.verticalSpeed = a.verticalSpeedFpm / 60.0;
        a.trueAirspeed = a.points.front().stationary ? 0.0 : a.speed;
    }
    // Tested after advance, so a record that leaves InSim there is neither stepped nor reported.
    if (a.state != AircraftState::InSim) {
        return;
    }
    if (!a.points.front().stationary) {
        a.step();
    }
    // A stationary aircraft is reported too, though it was not stepped. Without an object id there
    // is nothing to move.
    if (a.objectId != 0) {
        fill.push_back(AiPositionUpdate{a.lat, a.lon, a.pitch, a.bank, a.heading, a.altitude, a.verticalSpeed,
                                        a.trueAirspeed, a.objectId});
    }
}

// Clears the stand's occupied flag but keeps standNumber in the record. A release in Removing
// could free a stand that another aircraft has taken since.
void gf_releaseStand(AircraftRecord& aircraft)
{
    // A record in Removing gave its stand back when its removal was asked for.
    if (aircraft.standNumber == 0 || aircraft.state == AircraftState::Removing) {
        return;
    }
    auto it = std::find_if(g_stands.begin(), g_stands.end(),
                           [&](const Stand& s) { return s.number == aircraft.standNumber; });
    if (it != g_stands.end()) {
        it->occupied = false;
    }
}

void gf_trafficTick()
{
    const std::int32_t n = g_trafficTick.load();

    // Results come first, so objects created or removed since the last tick are known before the
    // aircraft are moved.
    gf_processSimResults();

    lf_stepAllAircraft(n);
    if (n % 100 == 0) {
        lf_dropStuckStatic(n);
    }

    // One removal goes out every 10 ticks, so 30 queued objects take about 300 ticks.
    if (n % 10 == 0) {
        if (!g_removalQueue.empty()) {
            const std::uint32_t objectId = g_removalQueue.front();
            g_removalQueue.pop_front();
            gf_queueAiRemove(objectId);
        }
        // Multiples of 50 are also multiples of 10, so the nesting skips none. One live creation
        // is handed over at a time, and static ones wait until the live queue is empty.
        if (n % 50 == 0) {
            if (!g_liveCreationQueue.empty()) {
                lf_handOverCreation(g_liveCreationQueue, n);
            } else {
                if (!g_staticCreationQueue.empty()) {
                    lf_handOverCreation(g_staticCreationQueue, n);
                }
                if (!g_toBeAdded.empty()) {
                    gf_createNextStaticAircraft();
                }
            }
        }
    }

    {
        std::lock_guard lock(g_trafficQueueMutex);
        // Two records at most are taken per tick, so a backlog of 100 lasts 50 ticks. The queue
        // stays locked while they are processed.
        for (int taken = 0; taken < 2 && !g_trafficQueue.empty(); ++taken) {
            lf_takeTrafficRecord(g_trafficQueue.front());
            g_trafficQueue.pop_front();
        }
    }

    lf_queueNextCreationRequest();

    if (n % (g_fastRangeRequest ? 20 : 100) == 0 && !g_simConnectError.load()) {
        gf_requestAiInRange();
    }

    if (n % 100 == 0) {
        gf_sendUserPosition();
        g_userAircraftCopy = gf_requestUserPosition();
    }

    // Advanced last, so code called during the tick reads the same value as n.
    g_trafficTick = n + 1;
}

// Room set aside in advance spares reallocations while the lists grow. The sizes are no limits.
void gf_reserveTrafficContainers()
{
    lf_reserve(g_liveAircraft, 512);
    lf_reserve(g_staticAircraft, 256);
    lf_reserve(g_requestedHexids, 64);
    lf_reserve(g_removedGhosts, 64);
    {
        // Held while g_stands is changed, here and in gf_clearTrafficState, and released at the
        // end of the block.
        const StandTableChange change;
        lf_reserve(g_stands, 512);
    }
    lf_reserve(g_toBeAdded, 256);
    lf_reserve(g_toBeRemoved, 256);
    std::lock_guard lock(g_simResultMutex);
    lf_reserve(g_simResults, 256);
    lf_reserve(g_lightsTogglePending, 128);
}

// Object ids still in g_removalQueue are discarded unsent, so removals that matter must be worked
// off before this call.
void gf_clearTrafficState()
{
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao.clear();
        g_parkAirportIata.clear();
        g_parkAirportPosition = {};
        g_parkAirportElevation = 0.0;
    }

    // exchange reads the old count and sets it to 0 in one step; a repaint is requested only if
    // the count was not 0 already.
    if (g_liveCount.exchange(0) != 0) {
        gf_requestRepaint(WindowBand::Information);
    }
    const int parkedLive = g_parkedLiveCount.exchange(0);
    // Both counts are exchanged before the test, because || would skip the second one when the
    // first is not 0.
    const int parkedStatic = g_parkedStaticCount.exchange(0);
    if (parkedLive != 0 || parkedStatic != 0) {
        gf_requestRepaint(WindowBand::Airport);
    }

    {
        std::lock_guard lock(g_simResultMutex);
        g_simResults.clear();
        g_lightsTogglePending.clear();
    }
    g_removedGhosts.clear();
    g_requestedHexids.clear();
    g_removalQueue.clear();
    g_liveCreationQueue.clear();
    g_staticCreationQueue.clear();
    g_staticAircraft.clear();
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
    }
    g_liveAircraft.clear();
    g_twinCheckHexids.clear();
    g_hexidLiveryCache.clear();

    g_toBeAdded.clear();
    g_toBeRemoved.clear();
    {
        const StandTableChange change;
        g_stands.clear();
    }
    g_parkedTimes.clear();
    g_learnedUpdates = 0;
    g_parkAirportChosen = false;
    g_learnSoftAllowed = false;

    g_fastRangeRequest = false;
    g_staticParkingBusy = false;
    gf_requestRepaint(WindowBand::Controls);
    g_qnhHpa = 1013;
    g_noMatchSet.clear();
}

// Goes further than gf_clearTrafficState: it also forgets earlier failures, restarts the tick
// count and returns the range to its setting.
void gf_resetTrafficCore()
{
    gf_clearTrafficState();
    // The records with waits and due ticks from the old count are gone by now, so counting can
    // start again at 0.
    g_trafficTick = 0;
    g_failedLiveries.clear();
    g_failedCreations.clear();
    g_liveParked.clear();
    gf_resetCollisionState();
    g_trafficRadiusNm = static_cast<double>(LATERAL_RANGE.value.load());
    // A nautical mile is 1852 m, so a range of 10 gives 18520.
    g_trafficRadiusMetres = LATERAL_RANGE.value.load() * 1852;
    g_autoRangeTenNm = false;
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = false;
    }
    // The same lock covers the buffer swap in lf_stepAllAircraft.
    std::lock_guard lock(g_simConnectMutex);
    g_aiPositionBuffers.reset();
}

}  // namespace vrx
