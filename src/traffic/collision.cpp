/*
 * Decides which live and static aircraft have to leave the simulator because they are in the
 * user's way, on or too near a stand that is being taken, or beyond the parked limits. Each
 * decision ends in gf_removeAircraft, and only aircraft in state InSim are picked for it. The
 * stand checks judge one candidate per call, so the caller walks the aircraft list, as goToStand
 * does for an arrival. Wingspans are compared directly with distances in nautical miles, so they
 * must be in that unit too.
 */
#include "traffic/collision.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/admission.h"
#include "traffic/removal.h"
#include "traffic/sim_results.h"
#include "traffic/tick.h"

namespace vrx {

std::vector<LiveParked> g_liveParked;

namespace {

constexpr double g_feetPerNauticalMile = 6076.11549;
constexpr std::int64_t g_100nsPerSecond = 10'000'000;
constexpr std::int64_t g_100nsPerMinute = 600'000'000;

// User position at the last ground check of the static aircraft.
LatLon g_lastStaticCheckPosition;

LatLon lf_standPositionOf(const AircraftRecord& a) { return LatLon{a.standLat, a.standLon}; }

// Both tests are needed: an aircraft at its stand but already in state Removing no longer counts
// as parked.
bool lf_parkedInSim(const LiveAircraft& a)
{
    return a.phase == FlightPhase::AtStand && a.state == AircraftState::InSim;
}

void lf_logDetail(const std::string& line)
{
    if (LOG.value) {
        gf_logLine(line);
    }
}

// Holds the hexid instead of a reference, so callers look the aircraft up again in g_liveAircraft
// before removing it.
struct ParkedSeconds {
    std::uint32_t hexid;
    std::int64_t seconds;
};

// The live aircraft parked in the simulator with their seconds parked, longest first.
std::vector<ParkedSeconds> lf_parkedLongestFirst()
{
    const std::int64_t now = gf_systemTime100ns();
    std::vector<ParkedSeconds> list;
    for (const auto& a : g_liveAircraft) {
        if (lf_parkedInSim(a)) {
            list.push_back({a.hexid, (now - a.parkedSince) / g_100nsPerSecond});
        }
    }
    // Aircraft with equal whole seconds keep their order in g_liveAircraft.
    std::stable_sort(list.begin(), list.end(),
                     [](const ParkedSeconds& x, const ParkedSeconds& y) { return x.seconds > y.seconds; });
    return list;
}

}  // namespace

bool gf_avoidUserAirCollision(LiveAircraft& a)
{
    if (a.state != AircraftState::InSim) {
        return false;
    }
    const UserAircraftState& user = g_userAircraftCopy;
    const double d = gf_distanceNm(gf_userPosition(), a.position());
    if (!a.onGround) {
        // An airborne aircraft matters only within 4 NM and less than 1000 of altitude difference.
        if (d > 4.0 || std::abs(a.altitude - user.altitude) >= 1000.0) {
            return false;
        }
        const double theta = gf_angleDiff(a.heading, gf_initialBearing(gf_userPosition(), a.position())) * g_radToDeg;
        double folded = 0.0;
        // Folds the angle between the aircraft's heading and the line from the user to it, so that
        // the cosine of the result equals the absolute sine of theta. Theta 10 gives 80, and theta
        // -170 gives 80 as well. The last branch relies on theta not being below -180.
        if (theta >= 0.0 && theta <= 90.0) {
            folded = 90.0 - theta;
        } else if (theta > 90.0) {
            folded = theta - 90.0;
        } else if (theta >= -90.0) {
            folded = theta + 90.0;
        } else {
            folded = 90.0 - (theta + 180.0);
        }
        // Cosine times distance is how far the user lies sideways of the aircraft's track line, in
        // feet. At 0.5 NM, theta 10 gives about 528 and the aircraft is removed; theta 30 gives
        // about 1519 and it stays.
        if (std::cos(folded * g_degToRad) * d * g_feetPerNauticalMile <= 700.0) {
            gf_removeAircraft(a);
            return true;
        }
        return false;
    }
    if (user.heightAboveGround >= 500.0 || d > 1.0) {
        return false;
    }
    const double theta = gf_angleDiff(user.heading, gf_initialBearing(gf_userPosition(), a.position()));
    // Here the sideways distance is measured from the user's own heading line. At 0.5 NM an
    // aircraft 0.9 degrees off gives about 48 feet and is removed, one 1 degree off gives about 53
    // and stays.
    if (std::sin(std::abs(theta)) * d * g_feetPerNauticalMile <= 50.0) {
        gf_removeAircraft(a);
        return true;
    }
    return false;
}

void gf_avoidUserGroundCollision()
{
    const LatLon user = gf_userPosition();
    const double userHalfSpan = g_userHalfWingSpan.load();
    for (auto& a : g_liveAircraft) {
        if (!a.onGround || a.state != AircraftState::InSim) {
            continue;
        }
        // Live aircraft are tested on every call, since they can move while the user stands still.
        // The first hit ends the call before the user position is stored, so the static check is
        // still due next time.
        if (gf_distanceNm(user, a.position()) <= (userHalfSpan + a.halfWingspan) * 1.15) {
            gf_removeAircraft(a);
            return;
        }
    }
    if (user.lat == g_lastStaticCheckPosition.lat && user.lon == g_lastStaticCheckPosition.lon) {
        return;
    }
    // Stored before the walk, so a user who stands still costs one pass over the static aircraft
    // and not one per call.
    g_lastStaticCheckPosition = user;
    for (auto& s : g_staticAircraft) {
        if (s.state == AircraftState::InSim &&
            gf_distanceNm(user, lf_standPositionOf(s)) <= (userHalfSpan + s.halfWingspan) * 1.1) {
            gf_removeAircraft(s);
            return;
        }
    }
}

// Compares this aircraft's current position with the static one's stand, with a margin of 10
// percent on the two half wingspans. The result tells the caller that a removal was made and its
// walk can stop.
bool LiveAircraft::removeCollidingStatic(AircraftRecord& s) const
{
    if (s.state != AircraftState::InSim ||
        gf_distanceNm(position(), lf_standPositionOf(s)) > (halfWingspan + s.halfWingspan) * 1.1) {
        return false;
    }
    lf_logDetail(fmt::format("{:8}: {:8} removed for collision avoidance with live {}", gf_standLabel(s), s.callsign,
                             callsign));
    gf_removeAircraft(s);
    return true;
}

void gf_checkLiveParkedCollisions()
{
    if (!COLLISION_LIVE_PARKED_GND.value || g_staticAircraft.empty()) {
        return;
    }
    for (auto& live : g_liveAircraft) {
        // Departing and rolling-out aircraft are left out, and so is one that has not moved since
        // its last check, which saves the walk over the static aircraft.
        if (!live.onGround || (live.phase != FlightPhase::Taxi && live.phase != FlightPhase::ToStand) ||
            live.state != AircraftState::InSim || live.departing || live.rollOut ||
            (live.lat == live.checkLat && live.lon == live.checkLon)) {
            continue;
        }
        live.checkLat = live.lat;
        live.checkLon = live.lon;
        for (auto& s : g_staticAircraft) {
            if (live.removeCollidingStatic(s)) {
                break;
            }
        }
    }
}

// Returns true as soon as the parked aircraft is found on the wanted stand, whether it goes or
// stays; the verdict is in allowed. That is only ever set to false here, so the caller must start
// it as true. The order of the cases matters: equal callsigns are settled before the ghost rules.
bool gf_checkStandOwner(bool& allowed, std::int32_t wantedStand, const std::string& newCallsign, LiveAircraft& p)
{
    if (p.phase != FlightPhase::AtStand || p.standNumber != wantedStand || p.state != AircraftState::InSim) {
        return false;
    }
    const std::string label = gf_standLabel(wantedStand);
    if (newCallsign == p.callsign) {
        lf_logDetail(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", label,
                                 p.callsign, newCallsign));
        gf_removeAircraft(p);
    } else if (p.callsign == gf_withoutLastCharacter(newCallsign)) {
        allowed = false;
        lf_logDetail(fmt::format("{:8}: {:8} ghost {} wants it, but don't do it ... ", label, p.callsign, newCallsign));
    } else if (newCallsign == gf_withoutLastCharacter(p.callsign) ||
               (gf_isGhostCallsign(p.callsign) && !gf_isGhostCallsign(newCallsign))) {
        lf_logDetail(fmt::format("{:8}: {:8} ghost, replace by {}", label, p.callsign, newCallsign));
        gf_removeAircraft(p);
    } else if (!gf_isGhostCallsign(p.callsign) && gf_isGhostCallsign(newCallsign)) {
        allowed = false;
        lf_logDetail(fmt::format("{:8}: {:8} ghost {} wants it, refused ", label, p.callsign, newCallsign));
    } else if (!p.arrivalPending) {
        lf_logDetail(fmt::format("{:8}: {:8} removed because of new {}", label, p.callsign, newCallsign));
        gf_removeAircraft(p);
    } else {
        allowed = false;
        lf_logDetail(fmt::format("{:8}: {:8} other live {} wants it? {} ", label, p.callsign, newCallsign,
                                 gf_clockText()));
    }
    return true;
}

// At first placement the newcomer yields: a colliding neighbour stays and allowed becomes false.
// True is returned only for such a collision, so after a fitting neighbour the walk goes on.
bool gf_checkAdjacentAtPlacement(std::int32_t neighbourStand, const LiveAircraft& n, const Stand& wanted,
                                 bool& allowed, LiveAircraft& p)
{
    if (p.phase != FlightPhase::AtStand || p.standNumber != neighbourStand || p.state != AircraftState::InSim ||
        p.callsign == n.callsign) {
        return false;
    }
    const double d = gf_distanceNm(gf_standPosition(neighbourStand), LatLon{wanted.lat, wanted.lon});
    // Uses the wingspans of the types and the distance between the two stands. Half spans of 0.010
    // and 0.008 NM collide at 0.017 NM; an exact touch counts as fitting.
    if (gf_halfWingSpan(n.type) + gf_halfWingSpan(p.type) > d) {
        allowed = false;
        lf_logDetail(fmt::format("{:8}: {:8} at adjacent and colliding, {} blocks live {} parking",
                                 gf_standLabel(neighbourStand), p.callsign, gf_standLabel(wanted.number), n.callsign));
        return true;
    }
    lf_logDetail(fmt::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but "
                             "wingspans fit {}",
                             gf_standLabel(neighbourStand), p.callsign, n.callsign, gf_standLabel(wanted.number),
                             gf_clockText()));
    return false;
}

bool gf_removeStandOccupant(std::int32_t standNumber, LiveAircraft& p)
{
    if (p.phase != FlightPhase::AtStand || p.standNumber != standNumber || p.state != AircraftState::InSim) {
        return false;
    }
    lf_logDetail(fmt::format("{:8}: {:8} removed {}", gf_standLabel(p), p.callsign, gf_clockText()));
    gf_removeAircraft(p);
    return true;
}

// The opposite of gf_checkAdjacentAtPlacement: the aircraft arriving from a taxi has priority, and
// the parked neighbour is removed if the wingspans do not fit.
void gf_clearAdjacentOnArrival(std::int32_t neighbourStand, const LiveAircraft& arriving, const Stand& taken,
                               LiveAircraft& p)
{
    if (p.phase != FlightPhase::AtStand || p.standNumber != neighbourStand || p.state != AircraftState::InSim) {
        return;
    }
    const double d = gf_distanceNm(gf_standPosition(neighbourStand), LatLon{taken.lat, taken.lon});
    if (gf_halfWingSpan(p.type) + gf_halfWingSpan(arriving.type) > d) {
        lf_logDetail(fmt::format("{:8}: {:8} removed by adjacent parking {} {}", gf_standLabel(neighbourStand),
                                 p.callsign, arriving.callsign, gf_utcClockText()));
        gf_removeAircraft(p);
    } else {
        lf_logDetail(fmt::format(
            "{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but wingspans fit",
            gf_standLabel(neighbourStand), p.callsign, arriving.callsign, gf_standLabel(taken.number)));
    }
}

// Looks for a stand at the end of the taxi route, clears it and its neighbours, then redirects the
// aircraft there. False means that no stand was taken and nothing was removed. The route must have
// at least one point.
bool LiveAircraft::goToStand(bool wide)
{
    const LatLon end = points.back();
    if (end.lat == standSearchLat && end.lon == standSearchLon) {
        return false;
    }
    // Remembered before the search, so a failed search is not repeated until the route has a new
    // end point, even if wide differs.
    standSearchLat = end.lat;
    standSearchLon = end.lon;
    auto stand = gf_findStandForAircraft(end, *this, wide ? 0.029697624190064796 : 0.010799136069114472, wide);
    if (stand == g_stands.end()) {
        return false;
    }
    // The reserved stand and the one nearest the user are refused before any removal, so a refusal
    // costs no parked aircraft.
    if (!g_reservedStand.empty() && stand->id == g_reservedStand) {
        return false;
    }
    const UserAircraftState lastUser = g_userAircraft.get();
    const std::string userStand = gf_nearestStandName(LatLon{lastUser.lat, lastUser.lon});
    if (!userStand.empty() && stand->id == userStand) {
        return false;
    }
    for (auto& other : g_liveAircraft) {
        if (gf_removeStandOccupant(stand->number, other)) {
            break;
        }
    }
    for (const std::int32_t neighbour : stand->adjacent) {
        // No early exit here, unlike the occupant walk above: each live aircraft is tested against
        // each adjacent stand.
        for (auto& other : g_liveAircraft) {
            gf_clearAdjacentOnArrival(neighbour, *this, *stand, other);
        }
    }
    gf_clearStaticForStand(*this, *stand);

    standLat = stand->lat;
    standLon = stand->lon;
    standHeading = stand->heading;
    standNumber = stand->number;
    cargoStand = stand->cargo;
    // Drops the rest of the taxi route but keeps its first point, from which the way to the stand
    // is added below.
    points.resize(1);
    // Without this test, a second stand choice would overwrite previousPhase with ToStand.
    if (phase != FlightPhase::ToStand) {
        previousPhase = phase;
        phase = FlightPhase::ToStand;
    }
    addStandPoints(LatLon{stand->lat, stand->lon}, stand->heading);
    return true;
}

void gf_freeReservedStand()
{
    auto stand = gf_findStandByName(g_reservedStand);
    // An unknown stand name ends the call without a removal.
    if (stand == g_stands.end()) {
        return;
    }
    const std::int32_t number = stand->number;
    for (auto& s : g_staticAircraft) {
        if (s.standNumber == number && s.state == AircraftState::InSim) {
            gf_removeAircraft(s);
            return;
        }
    }
    for (auto& a : g_liveAircraft) {
        if (a.standNumber == number && lf_parkedInSim(a)) {
            gf_removeAircraft(a);
            return;
        }
    }
}

void gf_enforceMaxPark(int newcomers)
{
    const int parkedLive = static_cast<int>(std::count_if(g_liveAircraft.begin(), g_liveAircraft.end(), lf_parkedInSim));
    const std::int32_t wanted = g_maxParkLive;
    // Also guards front() below: with a limit of at least 1 and newcomers 0 or 1, exceeding it
    // means that at least one live aircraft is parked. Larger newcomers values would break this.
    if (!INITIAL_LOAD_ONLY.value && wanted > 0 && newcomers + parkedLive > wanted) {
        const auto longest = lf_parkedLongestFirst();
        const std::uint32_t hexid = longest.front().hexid;
        auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(), [&](const LiveAircraft& a) {
            return a.hexid == hexid && a.state == AircraftState::InSim;
        });
        if (it != g_liveAircraft.end()) {
            gf_logLine(fmt::format("{:}: {:8} max park exceeded, removed", gf_standLabel(*it), it->callsign));
            gf_removeAircraft(*it);
        }
    }
    // Aircraft in state Removing still count as present. With a limit of 20, one newcomer, 5 live
    // and 15 present make 21, so a static one has to go.
    const int present = static_cast<int>(std::count_if(g_staticAircraft.begin(), g_staticAircraft.end(), [](const auto& s) {
        return s.state == AircraftState::InSim || s.state == AircraftState::Removing;
    }));
    if (present == 0 || newcomers + parkedLive + present <= wanted) {
        return;
    }
    // Latest parked first, by age within the week, so that the order holds across the week's end.
    const WeekSlot now = g_currentSlot.load();
    // This reorders g_staticAircraft itself, so indices or references into it taken earlier no
    // longer point to the same aircraft.
    std::stable_sort(g_staticAircraft.begin(), g_staticAircraft.end(),
                     [&](const AircraftRecord& x, const AircraftRecord& y) {
                         return gf_slotAge(now, x.parkedSlot) < gf_slotAge(now, y.parkedSlot);
                     });
    AircraftRecord& earliest = g_staticAircraft.back();
    // If the earliest is already on its way out, this call removes no other static aircraft in its
    // place.
    if (earliest.state == AircraftState::InSim) {
        gf_removeAircraft(earliest);
    }
}

void gf_enforceMaxParkTime()
{
    const std::int64_t now = gf_systemTime100ns();
    for (auto& a : g_liveAircraft) {
        if (!lf_parkedInSim(a)) {
            continue;
        }
        // An aircraft with arrivalPending is listed with 0 minutes and is exempt from the time
        // limit.
        if (a.arrivalPending) {
            g_liveParked.push_back({a.callsign, {}, a.standNumber, 0});
            continue;
        }
        const auto minutes = static_cast<std::int32_t>((now - a.parkedSince) / g_100nsPerMinute);
        const std::int32_t limit = a.category == AircraftCategory::Heavy ? 180 : 90;
        // Minutes are cut to whole ones and must exceed the limit: 90 minutes 59 seconds still
        // stays, 91 minutes goes. The walk continues after a removal, so gf_removeAircraft must
        // leave the list's elements in place.
        if (!INITIAL_LOAD_ONLY.value && minutes > limit) {
            gf_removeAircraft(a);
        } else {
            g_liveParked.push_back({a.callsign, {}, a.standNumber, minutes});
        }
    }
    std::stable_sort(g_liveParked.begin(), g_liveParked.end(),
                     [](const LiveParked& x, const LiveParked& y) { return x.minutesParked < y.minutesParked; });
}

void gf_removeLongestParkedLive(int count)
{
    const auto longest = lf_parkedLongestFirst();
    std::set<std::uint32_t> chosen;
    // A negative count becomes 0, and one above the number parked takes them all.
    const auto n = std::min(static_cast<std::size_t>(std::max(count, 0)), longest.size());
    for (std::size_t i = 0; i < n; ++i) {
        chosen.insert(longest[i].hexid);
    }
    for (auto& a : g_liveAircraft) {
        if (chosen.contains(a.hexid)) {
            gf_logLine(fmt::format("live parked {} at {} removed", a.idText(), gf_standLabel(a)));
            gf_removeAircraft(a);
        }
    }
}

// The count is returned in both cases; the shown average changes only with update set.
int gf_updateLiveAverageFit(bool update)
{
    const WeekSlot now = g_currentSlot.load();
    int count = 0;
    std::int64_t halfHours = 0;
    for (const auto& a : g_liveAircraft) {
        if (lf_parkedInSim(a)) {
            ++count;
            if (update) {
                halfHours += gf_halfHoursBetween(a.parkedSlot, now);
            }
        }
    }
    if (update) {
        // Two half hours make an hour, and 0.5 is added to the average. Two aircraft parked 3 and
        // 5 half hours give 8 / 4 + 0.5 = 2.5. With none parked the value is 0, which avoids
        // dividing by zero.
        const float fit = count == 0 ? 0.0f
                                     : static_cast<float>(static_cast<double>(halfHours) / (2.0 * count) + 0.5);
        // The exchange stores the new value and returns the old one, so a repaint is requested
        // only on a change.
        if (g_shownLiveAverageFit.exchange(fit) != fit) {
            gf_requestRepaint(WindowBand::Airport);
        }
    }
    return count;
}

void gf_resetCollisionState() { g_lastStaticCheckPosition = {}; }

}  // namespace vrx
