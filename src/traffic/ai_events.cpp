/*
 * Queues the client events and light settings that bring an AI aircraft into the condition its
 * record calls for. The record's setters and gf_liveInSim choose the values and pass them through
 * gf_queueAiEvent or lf_queueLights, which drop ids that are not AI objects. The flaps and
 * throttle setters also remember the last index, so objectId has to be set before they are called:
 * a dropped event still counts as done.
 */
#include "traffic/ai_events.h"

#include <cmath>
#include <mutex>

#include "foundation/foundation.h"
#include "link/link.h"

namespace vrx {

namespace {

// The user's own id and lower ones are refused as well, so nothing is queued for the user's
// aircraft.
bool lf_isAiObject(std::uint32_t objectId) { return objectId != 0 && objectId > g_userObjectId.load(); }

void lf_queueLights(std::uint32_t objectId, const AiLights& lights)
{
    if (lf_isAiObject(objectId)) {
        gf_queueAiLights(objectId, lights);
    }
}

std::uint32_t lf_flag(bool on) { return on ? 1U : 0U; }

}  // namespace

void gf_queueAiEvent(std::uint32_t objectId, SimEventId eventId, std::uint32_t data)
{
    if (!lf_isAiObject(objectId)) {
        return;
    }
    std::lock_guard lock(g_simConnectMutex);
    g_aiClientEvents.push_back(AiClientEvent{objectId, eventId, data});
}

void AircraftRecord::setFlaps(std::int32_t index)
{
    if (index == flapsIndex || category == AircraftCategory::Rotorcraft) {
        return;
    }
    // An index outside 0 to 4 throws here, before an event is queued or flapsIndex changes.
    const auto value = g_flapsValues.at(static_cast<std::size_t>(index));
    gf_queueAiEvent(objectId, EVENT_FLAPS_SET, static_cast<std::uint32_t>(value));
    flapsIndex = index;
}

void AircraftRecord::setGear(std::uint8_t value)
{
    if (category == AircraftCategory::Rotorcraft) {
        return;
    }
    gf_queueAiEvent(objectId, EVENT_GEAR_SET, value);
}

void AircraftRecord::setThrottle(std::int32_t index)
{
    if (index == throttleIndex) {
        return;
    }
    // The table ends at index 4, so 5 is only remembered; a later call with another index sends
    // again.
    if (index != 5) {
        const auto value = g_throttleValues.at(static_cast<std::size_t>(index));
        gf_queueAiEvent(objectId, EVENT_THROTTLE_SET, static_cast<std::uint32_t>(value));
    }
    throttleIndex = index;
}

void AircraftRecord::parkedShutdown()
{
    setThrottle(0);
    setFlaps(0);
    gf_queueAiEvent(objectId, EVENT_ENGINE_AUTO_SHUTDOWN, 0);
    bool cabin = true;
    if (cargoStand) {
        cabin = false;
    } else if (RANDOM.value) {
        cabin = gf_randomIndex(10) <= 8;
    }
    lf_queueLights(objectId, AiLights{lf_flag(NAV_LIGHTS_WHILE_PARKED.value), 0, 0, 0, 0, 1, lf_flag(cabin)});
}

void gf_liveInSim(LiveAircraft& a)
{
    a.state = AircraftState::InSim;
    a.waitSinceTick = -1;
    const bool rotorcraft = a.category == AircraftCategory::Rotorcraft;
    if (a.points.front().airborne) {
        gf_queueAiEvent(a.objectId, EVENT_ENGINE_AUTO_START, 0);
        if (!rotorcraft) {
            gf_queueAiEvent(a.objectId, EVENT_SPOILERS_SET, 0);
        }
        // A value that is not a number counts as low and as high above ground.
        const bool low = !(a.altitude > 10000.0);
        // At exactly 10000 low still holds, and at exactly 2000 highAboveGround already does.
        const bool highAboveGround = !(a.heightAboveGround < 2000.0);
        lf_queueLights(a.objectId, AiLights{1, 1, lf_flag(low), 0, 1, lf_flag(low), lf_flag(highAboveGround)});
        return;
    }
    if (!rotorcraft) {
        gf_queueAiEvent(a.objectId, EVENT_SPOILERS_SET, 0);
    }
    const bool atStand = a.phase == FlightPhase::AtStand;
    std::uint32_t nav = 1;
    if (atStand) {
        gf_queueAiEvent(a.objectId, EVENT_ENGINE_AUTO_SHUTDOWN, 0);
        nav = lf_flag(NAV_LIGHTS_WHILE_PARKED.value);
    } else {
        gf_queueAiEvent(a.objectId, EVENT_ENGINE_AUTO_START, 0);
    }
    lf_queueLights(a.objectId, AiLights{nav, lf_flag(!atStand), 0, lf_flag(a.phase == FlightPhase::Taxi), 0, 1, 1});
    // Index 4 is the largest table value, 16383, chosen for rotorcraft on the ground; setFlaps
    // below has no effect on them.
    a.setThrottle(rotorcraft ? 4 : 0);
    a.setFlaps(a.phase == FlightPhase::Taxi ? 1 : 0);
}

}  // namespace vrx
