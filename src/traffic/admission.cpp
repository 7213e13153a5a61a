#include "traffic/admission.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/collision.h"
#include "traffic/removal.h"
#include "traffic/sim_results.h"
#include "traffic/tick.h"

namespace vrx {

std::set<std::string> g_noMatchSet;

namespace {

constexpr double g_feetPerNm = 6076.11549;

double lf_wrapHeading(double h)
{
    if (h > g_twoPi) {
        h -= g_twoPi;
    } else if (h < 0.0) {
        h += g_twoPi;
    }
    return h;
}

// The user-proximity check; true when the front point is to be dropped.
bool lf_heldBackByUser(LiveAircraft& a)
{
    const TrackPoint& p0 = a.points.front();
    const UserAircraftState& user = g_userAircraftCopy;
    if (g_userOnGround.load()) {
        const double d = gf_distanceNm(p0, gf_userPosition());
        if (a.heldForUser) {
            if (user.groundSpeed > 8.0) {
                return true;
            }
            if (!p0.airborne && (p0.groundSpeed > 8.0 || d < 500.0 / 1852.0)) {
                return true;
            }
        }
        return !p0.airborne && COLLISION_USER_GND.value && d < 150.0 / 1852.0;
    }
    if (!COLLISION_USER_AIR.value) {
        return false;
    }
    if (p0.airborne) {
        if (a.userNearTrack()) {
            a.heldForUser = true;
            return true;
        }
        return false;
    }
    if (a.heldForUser) {
        return true;
    }
    const double d = gf_distanceNm(gf_userPosition(), a.position());
    if (d <= 1.5 && user.heightAboveGround < 1000.0) {
        const double across =
            std::abs(std::sin(std::abs(gf_initialBearing(gf_userPosition(), a.position()) - user.heading))) * d *
            g_feetPerNm;
        if (across <= 500.0) {
            a.heldForUser = true;
            return true;
        }
    }
    return false;
}

int lf_liveInSimulatorCount()
{
    return static_cast<int>(std::count_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                          [](const LiveAircraft& a) { return a.state == AircraftState::InSim; }));
}

void lf_setPhase(LiveAircraft& a, FlightPhase phase)
{
    if (a.phase != phase) {
        a.previousPhase = a.phase;
        a.phase = phase;
    }
}

void lf_recordParkedTime(std::uint32_t hexid, std::int32_t halfHour)
{
    auto it = std::find_if(g_parkedTimes.begin(), g_parkedTimes.end(),
                           [&](const ParkedTime& t) { return t.hexid == hexid; });
    if (it != g_parkedTimes.end()) {
        it->hh = halfHour;
    } else {
        g_parkedTimes.push_back(ParkedTime{hexid, halfHour});
    }
}

enum class StandOutcome { Placed, Taxi, DropFront, Erase };

// Looks for a stand for an aircraft first seen on the ground near the park airport.
StandOutcome lf_placeAtStand(LiveAircraft& a)
{
    TrackPoint& p0 = a.points.front();
    const TrackPoint& p1 = a.points[1];
    LatLon q;
    if (p0.stationary) {
        q = p0;
    } else if (p1.groundSpeed <= 5.0 && gf_distanceNm(a.points.back(), p0) <= 35.0 / 1852.0) {
        q = a.points.back();
    } else {
        return StandOutcome::Taxi;
    }
    auto stand = gf_findStandForAircraft(q, a, 55.0 / 1852.0, p0.stationary);
    if (stand == g_stands.end()) {
        return p1.stationary ? StandOutcome::DropFront : StandOutcome::Taxi;
    }
    if (!g_reservedStand.empty() && stand->id == g_reservedStand) {
        return StandOutcome::Erase;
    }
    const UserAircraftState lastUser = g_userAircraft.get();
    const std::string userStand = gf_nearestStandName(LatLon{lastUser.lat, lastUser.lon});
    if (!userStand.empty() && stand->id == userStand) {
        return StandOutcome::Erase;
    }
    bool allowed = true;
    for (auto& other : g_liveAircraft) {
        if (gf_checkStandOwner(allowed, stand->number, a.callsign, other)) {
            break;
        }
    }
    if (!allowed) {
        return StandOutcome::Erase;
    }
    for (const std::int32_t neighbour : stand->adjacent) {
        for (auto& other : g_liveAircraft) {
            if (gf_checkAdjacentAtPlacement(neighbour, a, *stand, allowed, other)) {
                break;
            }
        }
        if (!allowed) {
            return StandOutcome::Erase;
        }
    }
    gf_clearStaticForStand(a, *stand);

    p0.stationary = true;
    p0.groundSpeed = 0.0;
    a.standLat = stand->lat;
    a.standLon = stand->lon;
    a.standHeading = stand->heading;
    a.standNumber = stand->number;
    a.cargoStand = stand->cargo;
    lf_setPhase(a, FlightPhase::AtStand);
    stand->occupied = true;
    a.parkedSince = gf_systemTime100ns();
    a.leaveSteps = 0;
    a.standLastDistance = 0.0;
    a.markCargoStand();

    a.points.resize(1);
    TrackPoint& parked = a.points.front();
    parked.lat = a.standLat;
    parked.lon = a.standLon;
    parked.track = a.standHeading * g_radToDeg;

    const WeekSlot slot = g_currentSlot.load();
    if (gf_addRealOption(a.standNumber, a, false, slot, false)) {
        lf_recordParkedTime(a.hexid, slot.halfHour);
    }
    gf_enforceMaxPark(1);
    return StandOutcome::Placed;
}

}  // namespace

// Ticks from now to the first ground point of a new arrival that leave time to create it in the air
// and fly its final stages.
constexpr std::int64_t kLandingLeadTicks = 800;

void lf_admitNewAircraft(LiveAircraft& a)
{
    const TrackPoint& p0 = a.points.front();
    const std::int32_t lead = (p0.airborne || p0.groundSpeed == 0.0) ? 100 : 300;
    if (g_trafficTick.load() < p0.dueTick - lead) {
        return;
    }
    if (a.points.size() == 1) {
        a.erase = true;
        return;
    }
    if (gf_isGhostCallsign(a.callsign) &&
        std::find(g_removedGhosts.begin(), g_removedGhosts.end(), a.callsign) != g_removedGhosts.end()) {
        a.erase = true;
        return;
    }
    const bool anyAirborne = std::any_of(a.points.begin(), a.points.end(), [](const TrackPoint& p) { return p.airborne; });
    const auto firstOnGround =
        std::find_if(a.points.begin(), a.points.end(), [](const TrackPoint& p) { return !p.airborne; });
    // A feed that starts shortly before touchdown: an arrival whose first ground point lies far enough
    // ahead is placed in the air and lands, instead of appearing on the runway.
    const bool landsLater = p0.airborne && firstOnGround != a.points.end() &&
                            static_cast<std::int64_t>(firstOnGround->dueTick) - g_trafficTick.load() >= kLandingLeadTicks;
    if (anyAirborne && firstOnGround != a.points.end() && !landsLater) {
        a.points.pop_front();
        return;
    }
    if (lf_heldBackByUser(a)) {
        a.points.pop_front();
        return;
    }
    if (g_liveCreationQueue.size() > 10 && a.phase == FlightPhase::Unplaced) {
        a.points.pop_front();
        return;
    }
    const std::int32_t maxLive = MAX_LIVE.value;
    if (maxLive != -1) {
        const auto n = static_cast<std::size_t>(lf_liveInSimulatorCount()) + g_requestedHexids.size() +
                       g_liveCreationQueue.size();
        if (n >= static_cast<std::size_t>(std::max(maxLive, 0)) &&
            gf_removeFarthestLive(gf_distanceNm(gf_userPosition(), a.points.front()))) {
            a.erase = true;
            return;
        }
    }
    const std::string blocked = BLOCK_CALLSIGN.getValue();
    if (!blocked.empty() && blocked == a.callsign) {
        a.erase = true;
        return;
    }
    if (!a.regcode.empty()) {
        std::optional<DbaseRecord> record;
        for (const auto& form : gf_regcodeVariants(a.regcode)) {
            if (gf_findDbaseRecord(form, record)) {
                break;
            }
        }
        if (record) {
            a.airline = record->airl;
            a.type = record->type;
            if (!record->opr.empty()) {
                a.airline = record->opr;
            }
            a.cargo = record->cargo;
            if (!a.hasUsableCallsign()) {
                a.callsign = a.regcode;
            }
        }
    }
    if (!a.hasUsableCallsign()) {
        a.erase = true;
        return;
    }
    if (a.airline.empty() && !a.airlineFromCallsign()) {
        a.airline = "PVT";
    }
    if (g_noMatchSet.contains(a.noMatchKey())) {
        a.erase = true;
        return;
    }
    if (gf_isGhostCallsign(a.callsign) && gf_ghostHasLiveTwin(a.callsign)) {
        a.erase = true;
        return;
    }
    a.placeFirst();
}

void LiveAircraft::placeFirst()
{
    {
        TrackPoint& p0 = points[0];
        TrackPoint& p1 = points[1];
        if (p1.stationary) {
            p0.stationary = true;
            p0.groundSpeed = 0.0;
            p1.groundSpeed = 0.0;
            if (points.size() > 2 && points[2].stationary) {
                points[2].groundSpeed = 0.0;
            }
        } else {
            p0.stationary = false;
        }
    }
    if (phase == FlightPhase::Unplaced) {
        if (!findLivery()) {
            g_noMatchSet.insert(noMatchKey());
            erase = true;
            return;
        }
        const TrackPoint& p0 = points.front();
        if (p0.airborne) {
            lf_setPhase(*this, FlightPhase::Airborne);
        } else if (g_parkAirportLoaded.load() && !g_parkAirportIcao.empty() &&
                   gf_distanceNm(p0, g_parkAirportPosition) <= 5.0) {
            switch (lf_placeAtStand(*this)) {
            case StandOutcome::Placed:
                break;
            case StandOutcome::Taxi:
                lf_setPhase(*this, FlightPhase::Taxi);
                break;
            case StandOutcome::DropFront:
                points.pop_front();
                return;
            case StandOutcome::Erase:
                erase = true;
                return;
            }
        } else {
            lf_setPhase(*this, FlightPhase::Taxi);
        }
    }
    if (erase) {
        return;
    }
    g_twinCheckHexids.push_back(hexid);

    const TrackPoint& p0 = points.front();
    lat = p0.lat;
    lon = p0.lon;
    altitude = p0.altitude;
    bank = p0.hasRoll ? p0.roll : 0.0;
    verticalSpeed = p0.verticalSpeed;
    trueAirspeed = p0.trueAirspeed;
    if (!p0.airborne) {
        pitch = 0.6 * g_degToRad;
    } else {
        const double v = p0.verticalSpeed;
        const double x = v < 0.0 ? std::max(-3000.0, v) * 0.5 : std::min(2400.0, v);
        pitch = (-3.0 - (x / 600.0) * 2.2) * g_degToRad;
    }
    if (keptHeading) {
        heading = *keptHeading;
    } else if (phase == FlightPhase::AtStand) {
        heading = standHeading;
    } else if (points.size() < 2 || points[1].stationary) {
        heading = p0.track * g_degToRad;
    } else {
        heading = gf_initialBearing(p0, points[1]);
    }
    heading = lf_wrapHeading(heading);
    headingRate = p0.airborne ? 0.0 : heading;
    state = AircraftState::CreationRequested;
    heldForUser = false;
    g_requestedHexids.push_back(hexid);
    if (!gf_isGhostCallsign(callsign)) {
        gf_removeGhostOf(callsign);
    }
}

void gf_clearStaticForStand(const LiveAircraft& a, const Stand& s)
{
    for (auto& other : g_staticAircraft) {
        if (other.standNumber != s.number) {
            continue;
        }
        const bool sameLive = other.learnedCallsign == a.callsign || other.regcode == a.regcode;
        const std::string line =
            fmt::format("{:8}: {:8} {} makes place for{} {} {} {}", gf_standLabel(s.number), other.callsign,
                        other.regcode, sameLive ? " the same live version" : "", a.callsign, a.regcode, gf_clockText());
        if (other.state == AircraftState::InSim) {
            if (LOG.value) {
                gf_logLine(line);
            }
            gf_removeAircraft(other);
        } else if (other.state == AircraftState::CreationRequested) {
            AircraftRecord& waiting = other;
            const std::string callsign = waiting.callsign;
            if (!gf_cancelStaticCreation(callsign)) {
                waiting.removeWhenCreated = true;
            } else if (LOG.value) {
                gf_logLine("queued " + line);
            }
        }
        break;
    }
    for (const std::int32_t neighbour : s.adjacent) {
        const LatLon neighbourPosition = gf_standPosition(neighbour);
        for (auto& other : g_staticAircraft) {
            if (other.standNumber != neighbour || other.state != AircraftState::InSim) {
                continue;
            }
            const double reach = gf_halfWingSpan(a.type) + gf_halfWingSpan(other.type);
            if (gf_distanceNm(neighbourPosition, LatLon{s.lat, s.lon}) < reach) {
                if (LOG.value) {
                    gf_logLine(fmt::format("{:8}: {:8} removed by adjacent parking {} at {}", gf_standLabel(neighbour),
                                           other.callsign, a.callsign, s.number));
                }
                gf_removeAircraft(other);
                break;
            }
        }
    }
}

bool gf_removeFarthestLive(double distanceNm)
{
    double best = distanceNm;
    std::optional<std::uint32_t> candidate;
    for (const auto& a : g_liveAircraft) {
        if (a.state != AircraftState::InSim) {
            continue;
        }
        const double e = gf_distanceNm(gf_userPosition(), a.position());
        if (e > best + 0.1) {
            candidate = a.hexid;
            best = e;
        }
    }
    if (!candidate) {
        return true;
    }
    auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                           [&](const LiveAircraft& a) { return a.hexid == *candidate; });
    gf_removeAircraft(*it);
    return false;
}

}  // namespace vrx
