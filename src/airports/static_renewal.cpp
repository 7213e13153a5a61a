// The 20-minute renewal of the static parked aircraft: the search runs again over all stands, each
// static aircraft in the simulator is kept or removed, leaving ones are created again under their
// coupled callsign, and the live and static surplus over the wanted count is removed.
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

namespace {

// Half hours the examined aircraft of this renewal count back from.
WeekSlot l_now{};

Stand* lf_standOfNumber(std::int32_t number)
{
    auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    return it == g_stands.end() ? nullptr : &*it;
}

bool lf_staticPending(const AircraftRecord& a)
{
    return !a.erase && (a.state == AircraftState::New || a.state == AircraftState::CreationRequested ||
                        a.state == AircraftState::Recreate);
}

// The parked slot lies before the start `offset` half hours back from now. Ages within the week keep
// this a strict order across the week's end (Sunday late is before Monday early).
bool lf_parkedBefore(WeekSlot parked, std::int32_t offset)
{
    return gf_slotAge(l_now, parked) > offset;
}

void lf_stays(const AircraftRecord& a)
{
    g_stayers.push_back(StaticStayer{a.callsign, a.learnedCallsign, a.coupledCallsign, a.regcode, a.airline, a.type,
                                     a.parkedSlot, a.standNumber, false});
}

void lf_toBeRemoved(const AircraftRecord& a)
{
    g_toBeRemoved.push_back(StaticToRemove{a.callsign, a.standNumber});
}

std::vector<StaticToAdd>::iterator lf_firstEntryOnStand(std::int32_t number)
{
    return std::find_if(g_toBeAdded.begin(), g_toBeAdded.end(),
                        [&](const StaticToAdd& e) { return e.standNumber == number; });
}

// The collision rule against a new entry on the adjacent stand; true when it decided.
bool lf_stayerFitsBeside(const AircraftRecord& a, double half, std::int32_t adjacentNumber)
{
    const LatLon here{a.standLat, a.standLon};
    auto q = std::find_if(g_toBeAdded.begin(), g_toBeAdded.end(), [&](const StaticToAdd& e) {
        if (e.standNumber != adjacentNumber) {
            return false;
        }
        const Stand* stand = lf_standOfNumber(adjacentNumber);
        return stand != nullptr && gf_distanceNm(LatLon{stand->lat, stand->lon}, here) < gf_halfWingSpan(e.type) + half;
    });
    if (q == g_toBeAdded.end()) {
        return false;
    }
    if (lf_parkedBefore(a.parkedSlot, q->offset)) {
        lf_toBeRemoved(a);
    } else {
        lf_stays(a);
        g_toBeAdded.erase(q);
    }
    return true;
}

// An option of the stand for the aircraft's airline and type on that day that holds a half hour of
// the window from start back over width half hours; tested: such an option existed.
bool lf_optionHoldsWindow(const Stand& stand, const AircraftRecord& a, std::int32_t day, int start, int width,
                          bool& tested, int& previousDayCount)
{
    for (const StandOption& option : stand.options) {
        if (option.id == 0 || option.day != day || !gf_sameAirlineAndType(option, a)) {
            continue;
        }
        tested = true;
        if (testRange(option, start, width, previousDayCount)) {
            return true;
        }
    }
    return false;
}

bool lf_stillValid(const Stand& stand, const AircraftRecord& a)
{
    const int maxOff = std::min(std::max(g_realOffsetReached, g_softOffsetReached), 47);
    bool tested = false;
    int previousDayCount = -1;
    if (lf_optionHoldsWindow(stand, a, l_now.day, l_now.halfHour, maxOff, tested, previousDayCount)) {
        return true;
    }
    if (!tested || previousDayCount < 0) {
        return false;
    }
    const int k = std::min(maxOff - l_now.halfHour, 46);
    const std::int32_t dayBefore = l_now.day == 1 ? 7 : l_now.day - 1;
    bool testedBefore = false;
    int unused = -1;
    return lf_optionHoldsWindow(stand, a, dayBefore, g_halfHoursPerDay - 1, k, testedBefore, unused);
}

}  // namespace

// For one stayer that still carries its arrival callsign: finds its option and sets whether it leaves.
struct StayerOptionCheck {
    StaticStayer& stayer;
    const Stand& stand;
    const std::string& name;  // the stayer's callsign without one trailing "*"
    WeekSlot now;

    bool operator()(const StandOption& o) const
    {
        if (o.id <= 0 || o.day != now.day || o.callsign != name || !gf_sameAirlineAndType(o, stayer)) {
            return false;
        }
        if (now.halfHour + 1 < g_halfHoursPerDay) {
            stayer.leaves = !o.halfHours.test(static_cast<std::size_t>(now.halfHour + 1));
        } else {
            const std::int32_t nextDay = now.day == 7 ? 1 : now.day + 1;
            stayer.leaves = std::none_of(stand.options.begin(), stand.options.end(), [&](const StandOption& n) {
                return n.id >= 1 && n.day == nextDay && gf_sameAirlineAndType(n, o) && n.halfHours.test(0);
            });
        }
        return true;
    }
};

void lf_examineStatic(AircraftRecord& a)
{
    if (a.state != AircraftState::InSim || a.learned) {
        return;
    }
    if ((!a.learnedCallsign.empty() && g_liveCallsigns.contains(a.learnedCallsign)) ||
        (!a.coupledCallsign.empty() && g_liveCallsigns.contains(a.coupledCallsign))) {
        lf_toBeRemoved(a);
        return;
    }
    auto e = lf_firstEntryOnStand(a.standNumber);
    if (e != g_toBeAdded.end()) {
        const bool same = gf_sameAirlineAndType(*e, a) &&
                          (e->callsign + "*" == a.callsign || e->coupledCallsign + "*" == a.callsign);
        if (!same && lf_parkedBefore(a.parkedSlot, e->offset)) {
            lf_toBeRemoved(a);
        } else {
            lf_stays(a);
            g_toBeAdded.erase(e);
        }
        return;
    }
    const double half = gf_halfWingSpan(a.type);
    for (const Stand& stand : g_stands) {
        if (stand.number != a.standNumber) {
            continue;
        }
        for (const std::int32_t adjacent : stand.adjacent) {
            if (lf_stayerFitsBeside(a, half, adjacent)) {
                return;
            }
        }
    }
    const Stand* stand = lf_standOfNumber(a.standNumber);
    if (stand != nullptr && lf_stillValid(*stand, a)) {
        lf_stays(a);
    } else {
        lf_toBeRemoved(a);
    }
}

void gf_checkStayersNextHalfHour()
{
    for (StaticStayer& stayer : g_stayers) {
        if (stayer.coupledCallsign.empty() || stayer.callsign.find(stayer.learnedCallsign) == std::string::npos) {
            continue;
        }
        const Stand* stand = lf_standOfNumber(stayer.standNumber);
        if (stand == nullptr) {
            continue;
        }
        std::string name = stayer.callsign;
        if (!name.empty() && name.back() == '*') {
            name.pop_back();
        }
        const StayerOptionCheck check{stayer, *stand, name, l_now};
        for (const StandOption& option : stand->options) {
            if (check(option)) {
                break;
            }
        }
    }
}

void gf_adjustStaticParking()
{
    const WeekSlot now = lf_logCurrentSlot();
    l_now = now;
    lf_snapshotLiveCallsigns();
    gf_disableParkingControls();
    g_softParkingMark = false;
    gf_requestRepaint(WindowBand::Airport);

    g_toBeRemoved.clear();
    g_stayers.clear();
    g_liveParked.clear();
    g_toBeAdded.clear();
    for (Stand& stand : g_stands) {
        stand.reserved = false;
        stand.blocked = false;
        stand.used = false;
        std::int32_t id = 1;
        for (StandOption& option : stand.options) {
            option.id = id++;
        }
    }
    lf_reserveUserStands();
    const int wanted = lf_wantedStaticCount();

    gf_enforceMaxParkTime();
    if (wanted > 0 && static_cast<int>(g_liveParked.size()) > wanted) {
        const int excess = static_cast<int>(g_liveParked.size()) - wanted;
        gf_showStatus(fmt::format("Parking adjustments: {} more live ac than wanted", excess), true);
        gf_removeLongestParkedLive(excess);
        g_liveParked.clear();
        gf_enforceMaxParkTime();
    }
    for (Stand& stand : g_stands) {
        if (std::any_of(g_liveParked.begin(), g_liveParked.end(),
                        [&](const LiveParked& p) { return p.standNumber == stand.number; })) {
            stand.markUsed();
        }
    }
    // A static aircraft still on its way into the simulator keeps its stand: the search must not
    // give that stand to another (examination looks only at the aircraft in the simulator).
    for (const AircraftRecord& aircraft : g_staticAircraft) {
        if (lf_staticPending(aircraft)) {
            if (Stand* stand = lf_standOfNumber(aircraft.standNumber)) {
                stand->markUsed();
            }
        }
    }
    const int counted = static_cast<int>(g_liveParked.size());
    if (wanted > counted) {
        lf_searchStaticPositions(now, wanted, counted);
    }

    for (AircraftRecord& aircraft : g_staticAircraft) {
        lf_examineStatic(aircraft);
    }
    // Most recently parked first, by age within the week.
    std::stable_sort(g_stayers.begin(), g_stayers.end(), [&](const StaticStayer& a, const StaticStayer& b) {
        return gf_slotAge(now, a.parkedSlot) < gf_slotAge(now, b.parkedSlot);
    });
    gf_checkStayersNextHalfHour();

    for (const StaticStayer& stayer : g_stayers) {
        if (!stayer.leaves) {
            continue;
        }
        // The new aircraft keeps the time its stay began, as far back as a search can reach.
        const std::int32_t offset = std::min(gf_slotAge(now, stayer.parkedSlot), 47);
        g_toBeAdded.push_back(StaticToAdd{0, offset, stayer.airline, stayer.type, stayer.standNumber,
                                          stayer.learnedCallsign, stayer.coupledCallsign, stayer.registration, false,
                                          false});
        g_toBeRemoved.push_back(StaticToRemove{stayer.callsign, stayer.standNumber});
    }
    std::erase_if(g_stayers, [](const StaticStayer& s) { return s.leaves; });

    std::stable_sort(g_toBeAdded.begin(), g_toBeAdded.end(),
                     [](const StaticToAdd& a, const StaticToAdd& b) { return a.offset < b.offset; });
    int surplus = static_cast<int>(g_toBeAdded.size() + g_liveParked.size() + g_stayers.size()) - wanted;
    while (surplus > 0 && (!g_toBeAdded.empty() || !g_stayers.empty())) {
        if (!g_toBeAdded.empty()) {
            g_toBeAdded.pop_back();
        } else {
            g_toBeRemoved.push_back(StaticToRemove{g_stayers.back().callsign, g_stayers.back().standNumber});
            g_stayers.pop_back();
        }
        --surplus;
    }
    if (!INITIAL_LOAD_ONLY.value.load()) {
        while (surplus > 0 && !g_liveParked.empty()) {
            const std::int32_t number = g_liveParked.back().standNumber;
            g_liveParked.pop_back();
            auto live = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                     [&](const LiveAircraft& l) { return l.standNumber == number; });
            if (live != g_liveAircraft.end()) {
                gf_removeAircraft(*live);
            }
            --surplus;
        }
    }
    std::stable_sort(g_toBeAdded.begin(), g_toBeAdded.end(),
                     [](const StaticToAdd& a, const StaticToAdd& b) { return a.offset > b.offset; });

    gf_showStatus(fmt::format("Parking adjustments: {} to be removed, {} to be added\n", g_toBeRemoved.size(),
                              g_toBeAdded.size()),
                  true);
    while (!g_toBeRemoved.empty()) {
        const std::int32_t number = g_toBeRemoved.back().standNumber;
        g_toBeRemoved.pop_back();
        auto it = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(), [&](const AircraftRecord& s) {
            return s.standNumber == number &&
                   (s.state == AircraftState::InSim || s.state == AircraftState::Removing);
        });
        if (it != g_staticAircraft.end()) {
            gf_removeAircraft(*it);
        }
    }
    if (!g_toBeAdded.empty()) {
        gf_disableParkingControls();
    }
}

}  // namespace vrx
