// The static parking calculation: which stands of the park airport get a static parked aircraft,
// and which aircraft, from the stand options valid now or up to MAX_FIT half hours back.
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

// Picks stands in repeated sweeps over g_stands and leaves the result in g_toBeAdded, ordered for
// creation from the back. A run clears the stand flags, reserves the user's stands and works out
// the wanted count; then a real pass sweeps offset by offset until enough stands are used, and a
// soft pass may fill the rest. The sweeps depend on the flags used, reserved and blocked, which
// must be reset before a run and kept through both passes. Finds of the latest sweep sit in found
// and earlier ones in allFound, so that trimming starts with the latest.
std::vector<StaticToAdd> g_toBeAdded;
std::vector<StaticToRemove> g_toBeRemoved;
std::vector<StaticStayer> g_stayers;
std::set<std::string> g_liveCallsigns;
std::int32_t g_realOffsetReached = 0;
std::int32_t g_softOffsetReached = -1;
std::int32_t g_maxParkLive = 0;

namespace {

int lf_usedStandCount()
{
    return static_cast<int>(std::count_if(g_stands.begin(), g_stands.end(), [](const Stand& s) { return s.used; }));
}

Stand* lf_standOfNumber(std::int32_t number)
{
    auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    return it == g_stands.end() ? nullptr : &*it;
}

// Percentages and counts rounded to the nearest integer, halves away from zero.
int lf_roundedShare(double numerator, double denominator)
{
    // A zero denominator, as with an airport without stands, gives 0 instead of a division by
    // zero.
    return denominator <= 0.0 ? 0 : static_cast<int>(std::lround(numerator / denominator));
}

bool lf_isLiveCallsign(const std::string& callsign)
{
    // The reader's set may hold the callsign with a trailing "_", so both forms are looked up. The
    // test for empty keeps a missing callsign from matching a bare "_".
    return !callsign.empty() && (g_liveCallsigns.contains(callsign) || g_liveCallsigns.contains(callsign + "_"));
}

// The option's aircraft would touch a static aircraft in the simulator on an adjacent stand.
bool lf_collidesWithAdjacentStatic(const Stand& stand, const StandOption& option)
{
    // Only static aircraft already in the simulator count here; neighbours chosen during this run
    // are kept apart by the blocked flag instead.
    for (const std::int32_t number : stand.adjacent) {
        auto it = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(), [&](const AircraftRecord& a) {
            return a.standNumber == number && a.state == AircraftState::InSim;
        });
        if (it == g_staticAircraft.end()) {
            continue;
        }
        const double d = gf_distanceNm(LatLon{it->standLat, it->standLon}, LatLon{stand.lat, stand.lon});
        // The wings would overlap when the stands are closer than both half spans together: halves
        // of 0.010 and 0.012 need a distance of at least 0.022.
        if (d < gf_halfWingSpan(it->type) + gf_halfWingSpan(option.type)) {
            return true;
        }
    }
    return false;
}

// A static of the option fits the stand and keeps clear of the stands kept free for the user. An
// option seen parked at this very stand (not soft) proved both; a soft option is only a guess.
bool lf_staticFitsStand(const Stand& stand, const StandOption& option)
{
    if (!option.soft) {
        return true;
    }
    if (!gf_standFits(stand, gf_halfWingSpan(option.type))) {
        return false;
    }
    return std::none_of(stand.adjacent.begin(), stand.adjacent.end(), [](std::int32_t number) {
        const Stand* neighbour = lf_standOfNumber(number);
        return neighbour != nullptr && neighbour->reserved;
    });
}

// The candidate that the static aircraft already on this stand was made from, so that it is kept;
// only a candidate that is valid now counts. 0 when none.
std::int32_t lf_candidateOfStaticOnStand(const Stand& stand, const std::vector<std::int32_t>& candidates)
{
    for (const AircraftRecord& aircraft : g_staticAircraft) {
        if (aircraft.standNumber != stand.number) {
            continue;
        }
        for (const StandOption& option : stand.options) {
            if (std::find(candidates.begin(), candidates.end(), option.id) == candidates.end()) {
                continue;
            }
            const bool sameCallsign = aircraft.callsign == option.callsign + "*" ||
                                      aircraft.callsign == option.coupledCallsign + "*";
            // Callsigns alone are not enough: airline and type must agree too before the parked
            // aircraft is taken as made from this option.
            if (sameCallsign && gf_sameAirlineAndType(option, aircraft)) {
                return option.id;
            }
        }
    }
    return 0;
}

// Needs at least one candidate, since front() on an empty vector is undefined. With RANDOM off the
// first valid option in the stand's order wins. With it on, the aircraft already parked here is
// preferred to a shuffle, so a recalculation does not swap it needlessly. The shuffle reorders the
// caller's list.
std::int32_t lf_chooseCandidate(const Stand& stand, std::vector<std::int32_t>& candidates)
{
    if (candidates.size() < 2 || !RANDOM.value.load()) {
        return candidates.front();
    }
    // Id 0 means none and is never a candidate, so the result can serve as the condition.
    if (const std::int32_t kept = lf_candidateOfStaticOnStand(stand, candidates)) {
        return kept;
    }
    std::shuffle(candidates.begin(), candidates.end(), g_randomEngine);
    return candidates.front();
}

// The first set-aside rule that holds for the option.
bool lf_setAside(const StandOption& option, const std::vector<FoundStand>& allFound)
{
    // Options without a registration skip this test; otherwise two unknown registrations would
    // count as the same aircraft.
    if (!option.registration.empty() &&
        std::any_of(allFound.begin(), allFound.end(),
                    [&](const FoundStand& f) { return f.registration == option.registration; })) {
        return true;
    }
    if (lf_isLiveCallsign(option.callsign) || lf_isLiveCallsign(option.coupledCallsign)) {
        return true;
    }
    // An empty callsign names no live aircraft.
    return std::any_of(g_liveParked.begin(), g_liveParked.end(), [&](const LiveParked& p) {
        return !p.callsign.empty() && (p.callsign == option.callsign || p.callsign == option.coupledCallsign);
    });
}

// Whether the option's aircraft stays into the half hour after now.
bool lf_continues(const Stand& stand, const StandOption& option, WeekSlot now)
{
    // Without a coupled callsign there is no change to expect, so the aircraft keeps the option's
    // own callsign.
    if (option.coupledCallsign.empty()) {
        return true;
    }
    // Counted from now and not from the slot the option was found at: an option found at offset 3
    // is still tested for the half hour after now.
    if (now.halfHour + 1 < g_halfHoursPerDay) {
        return option.halfHours.test(static_cast<std::size_t>(now.halfHour + 1));
    }
    // In the last half hour of the day the answer lies with the next day's options, and day 7
    // wraps to day 1. An option of the same airline and type valid in the first half hour there
    // means that the aircraft stays.
    const std::int32_t nextDay = now.day == 7 ? 1 : now.day + 1;
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.id > 0 && o.day == nextDay && gf_sameAirlineAndType(o, option) && o.halfHours.test(0);
    });
}

// Fills each free stand with at most one option valid at the slot offset half hours back. A chosen
// option marks its stand used and its neighbours blocked at once, so the order of g_stands affects
// which later stands can still be filled.
void lf_sweep(WeekSlot now, bool soft, int offset, std::vector<FoundStand>& found,
              const std::vector<FoundStand>& allFound)
{
    const WeekSlot slot = gf_slotBefore(now, offset);
    const bool week = WEEK.value.load();
    const bool helicopters = HELICOPTERS.value.load();
    std::vector<std::int32_t> candidates;
    for (Stand& stand : g_stands) {
        if (stand.reserved || stand.used) {
            continue;
        }
        candidates.clear();
        if (!stand.blocked && (!stand.heli || helicopters)) {
            for (const StandOption& option : stand.options) {
                // With WEEK on the day is ignored and the half hour alone decides. Id 0 marks an
                // option that was set aside earlier.
                if (option.id != 0 && option.soft == soft && (week || option.day == slot.day) &&
                    option.halfHours.test(static_cast<std::size_t>(slot.halfHour)) &&
                    lf_staticFitsStand(stand, option) && !lf_collidesWithAdjacentStatic(stand, option)) {
                    candidates.push_back(option.id);
                }
            }
        }
        if (candidates.empty()) {
            continue;
        }
        const std::int32_t choice = lf_chooseCandidate(stand, candidates);
        auto chosen = std::find_if(stand.options.begin(), stand.options.end(),
                                   [&](const StandOption& o) { return o.id > 0 && o.id == choice; });
        if (chosen == stand.options.end()) {
            continue;
        }
        if (lf_setAside(*chosen, allFound)) {
            // Clearing the id takes the option out of all later sweeps too. The stand stays free,
            // so another of its options can win at the next offset.
            chosen->id = 0;
            continue;
        }
        found.push_back(FoundStand{chosen->airline, chosen->type, stand.number, offset, chosen->registration,
                                   chosen->callsign, chosen->coupledCallsign, lf_continues(stand, *chosen, now)});
        stand.used = true;
        for (const std::int32_t number : stand.adjacent) {
            if (Stand* neighbour = lf_standOfNumber(number)) {
                neighbour->blocked = true;
            }
        }
    }
}

// Example: wanted 10, counted 0, 7 in allFound and 5 in found give a surplus of 2, so found
// shrinks to 3 and the total is 10. If the surplus is larger than found, the loop at the end takes
// the rest from the back of allFound.
void lf_trimAfterPass(int wanted, int counted, std::vector<FoundStand>& found, std::vector<FoundStand>& allFound)
{
    // The surplus counts the last sweep's stands too, so that with RANDOM on the stands that stay are
    // drawn from all of that sweep, not the first ones in list order.
    const int s1 = static_cast<int>(allFound.size() + found.size()) + counted - wanted;
    if (s1 > 0 && !found.empty()) {
        lf_trimFoundAtRandom(s1, found);
    }
    allFound.insert(allFound.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    found.clear();
    while (static_cast<int>(allFound.size()) + counted - wanted > 0 && !allFound.empty()) {
        allFound.pop_back();
    }
}

void lf_setFitHidden(std::atomic<float>& fit)
{
    // -1 stands for hidden; exchange returns the old value, so a repaint is requested only if
    // something was shown.
    if (fit.exchange(-1.0F) != -1.0F) {
        gf_requestRepaint(WindowBand::Airport);
    }
}

}  // namespace

void gf_resetStaticParking()
{
    g_toBeAdded.clear();
    g_toBeRemoved.clear();
    g_stayers.clear();
    g_liveCallsigns.clear();
    g_realOffsetReached = 0;
    g_softOffsetReached = -1;
    g_maxParkLive = 0;
}

WeekSlot gf_slotBefore(WeekSlot slot, std::int32_t offset)
{
    // The % operator keeps the sign in C++, so a week is added before the second one. Index 0 with
    // offset 1 gives -1, then 335, which is day 7, half hour 47.
    const int index = ((gf_slotIndex(slot) - offset) % g_halfHoursPerWeek + g_halfHoursPerWeek) % g_halfHoursPerWeek;
    return WeekSlot{index / g_halfHoursPerDay + 1, index % g_halfHoursPerDay};
}

WeekSlot lf_logCurrentSlot()
{
    const WeekSlot now = g_currentSlot.load();
    // The logged hour is the end of the half hour: half hour 0 shows 0.5 and 47 shows 24.
    gf_logLine(fmt::format("\n{} (utc) It is day {} ({}), {} hours", gf_clockText(), now.day, gf_dayName(now.day),
                           gf_numberText(static_cast<float>(now.halfHour * 0.5 + 0.5))));
    return now;
}

void lf_snapshotLiveCallsigns()
{
    // Cleared before the swap so that the reader gets an empty set back for its next collection.
    g_liveCallsigns.clear();
    g_trafficReader.collectCallsigns.exchange(false);
    // The reader inserts under this mutex; the whole set is handed over in one swap.
    std::lock_guard lock(g_trafficQueueMutex);
    g_liveCallsigns.swap(g_trafficReader.seenCallsigns);
}

void lf_reserveUserStands()
{
    // Must run after the flags were cleared and before the first sweep, because sweeps skip
    // reserved stands. A name that matches no stand is ignored.
    if (!g_reservedStand.empty()) {
        auto reserved = gf_findStandByName(g_reservedStand);
        if (reserved != g_stands.end()) {
            reserved->reserved = true;
        }
    }
    const std::string userStand = gf_nearestStandName(gf_userPosition());
    if (!userStand.empty() && userStand != g_reservedStand) {
        auto stand = gf_findStandByName(userStand);
        if (stand != g_stands.end()) {
            stand->reserved = true;
        }
    }
}

int lf_wantedStaticCount()
{
    const std::int32_t custom = CUSTOM_PARKING_PERCENTAGE.value.load();
    const int percent = custom >= 0 ? custom : parking_percentage.value.load();
    const int n = static_cast<int>(g_stands.size());
    int wanted = 1;
    // Very small airports get one aircraft instead of a share that could round to none: 3 stands
    // at 40% give 1, while 3 stands at 50% take the formula and give 2 from 1.5.
    if (!(n <= 1 || (n <= 3 && percent < 50))) {
        wanted = lf_roundedShare(static_cast<double>(percent) * n, 100.0);
    }
    const std::int32_t maxPark = CUSTOM_MAX_PARK.value.load();
    // The cap applies only when it differs from its default, and it can lower the count but not
    // raise it. The shown percentage is then worked back from the result: 4 aircraft on 40 stands
    // show 10.
    if (maxPark != CUSTOM_MAX_PARK.defaultValue) {
        wanted = std::min(maxPark, wanted);
        g_shownParkPercent = lf_roundedShare(static_cast<double>(wanted) * 100.0, n);
    } else {
        g_shownParkPercent = percent;
    }
    g_maxParkLive = wanted;
    g_shownMaxPark = wanted;
    gf_requestRepaint(WindowBand::Airport);
    return wanted;
}

void lf_trimFoundAtRandom(int count, std::vector<FoundStand>& found)
{
    if (RANDOM.value.load()) {
        std::shuffle(found.begin(), found.end(), g_randomEngine);
    }
    // The test for empty lets count exceed the size of found; then all entries go.
    for (int i = 0; i < count && !found.empty(); ++i) {
        found.pop_back();
    }
}

void lf_searchStands(WeekSlot now, bool soft, int offset, std::vector<FoundStand>& found,
                     const std::vector<FoundStand>& allFound)
{
    try {
        // A failing sweep ends here with a warning; stands found and flags set before the
        // exception remain, and the pass goes on with the next offset.
        lf_sweep(now, soft, offset, found, allFound);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("exception in lf_searchStands, day: day={} hh={}, offset {}: {}", now.day,
                                  now.halfHour, offset, e.what()));
    }
}

// Offsets run from 0 up to and including MAX_FIT, so the best fitting options are used first. On
// true the last sweep's finds are still in found, ready for trimming; on false everything has been
// moved to allFound and found is empty.
bool lf_searchStandsPass(WeekSlot now, bool soft, int wanted, std::vector<FoundStand>& found,
                         std::vector<FoundStand>& allFound)
{
    const int before = lf_usedStandCount();
    const int maxFit = MAX_FIT.value.load();
    bool reached = false;
    int offset = 0;
    for (;; ++offset) {
        lf_searchStands(now, soft, offset, found, allFound);
        // Counts used stands of both passes, so a soft pass only has to add what the real pass
        // left open.
        if (lf_usedStandCount() >= wanted) {
            reached = true;
            break;
        }
        allFound.insert(allFound.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        found.clear();
        if (offset >= maxFit) {
            break;
        }
    }
    if (soft) {
        g_softOffsetReached = offset;
    } else {
        g_realOffsetReached = offset;
        g_softOffsetReached = -1;
    }
    const int k = lf_usedStandCount() - before;
    if (k > 0) {
        const std::string when = WEEK.value.load() ? std::string(", week") : fmt::format(", day {}", now.day);
        const std::string fit =
            fmt::format(", hh:{} or {} hrs fit: {} hour", now.halfHour,
                        gf_numberText(static_cast<float>(now.halfHour * 0.5 + 0.5)),
                        gf_numberText(static_cast<float>(offset * 0.5 + 0.5)));
        gf_logLine(fmt::format("{} {} position{} found, Max fit={} hours{}{}", k, soft ? "soft" : "real",
                               k > 1 ? "s" : "", gf_numberText(static_cast<float>(maxFit * 0.5 + 0.5)), when, fit));
    }
    g_softParkingMark = soft && k > 0;
    gf_requestRepaint(WindowBand::Airport);
    return reached;
}

void lf_searchStaticPositions(WeekSlot now, int wanted, int counted)
{
    std::vector<FoundStand> found;
    std::vector<FoundStand> allFound;
    // Trimming is needed only after a pass that reached the count, because one sweep can fill more
    // stands than were missing.
    if (lf_searchStandsPass(now, false, wanted, found, allFound)) {
        lf_trimAfterPass(wanted, counted, found, allFound);
    }
    // The soft pass works on the same flags, so it can take only stands that the real pass left
    // neither used nor blocked.
    if (static_cast<int>(allFound.size()) + counted < wanted && (PARK_SOFT.value.load() || PARK_FAKE.value.load())) {
        if (lf_searchStandsPass(now, true, wanted, found, allFound)) {
            lf_trimAfterPass(wanted, counted, found, allFound);
        }
    }
    for (FoundStand& f : allFound) {
        g_toBeAdded.push_back(StaticToAdd{0, f.offset, std::move(f.airline), std::move(f.type), f.standNumber,
                                          std::move(f.callsign), std::move(f.coupledCallsign),
                                          std::move(f.registration), false, f.continues});
    }
}

void lf_calculateStaticParking()
{
    // The slot is read once and passed on, so that all sweeps of the run use the same time even if
    // the clock moves on.
    const WeekSlot now = lf_logCurrentSlot();
    gf_showStatus("Making changes to airport parking parameters is disabled while static parking takes place ...",
                  false);
    g_toBeAdded.clear();
    g_liveParked.clear();
    g_stayers.clear();
    lf_setFitHidden(g_shownLiveAverageFit);
    lf_setFitHidden(g_shownStaticAverageFit);
    g_softParkingMark = false;
    gf_requestRepaint(WindowBand::Airport);
    lf_snapshotLiveCallsigns();
    // Flags left from an earlier run would keep stands out of the search and count towards the
    // used total.
    for (Stand& stand : g_stands) {
        stand.used = false;
        stand.reserved = false;
        stand.blocked = false;
    }
    lf_reserveUserStands();
    const int wanted = lf_wantedStaticCount();
    if (wanted > static_cast<int>(g_toBeAdded.size())) {
        lf_searchStaticPositions(now, wanted, static_cast<int>(g_toBeAdded.size()));
    }
    // The soft pass starts again at offset 0, so the list is not yet in order. Ascending order
    // puts the worst fits at the back, where the loop below cuts them. The stable sort leaves real
    // finds before soft ones of equal offset.
    std::stable_sort(g_toBeAdded.begin(), g_toBeAdded.end(),
                     [](const StaticToAdd& a, const StaticToAdd& b) { return a.offset < b.offset; });
    while (static_cast<int>(g_toBeAdded.size()) > wanted) {
        g_toBeAdded.pop_back();
    }
    const int n = static_cast<int>(g_toBeAdded.size());
    if (n == 0) {
        gf_logLine("no parking positions found");
        // Nothing will be created, so the controls are released here; otherwise they are disabled
        // at the end of the run.
        gf_enableParkingControls();
        return;
    }
    const int percent = lf_roundedShare(n * 100.0, static_cast<double>(g_stands.size()));
    gf_logLine(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", n, percent,
                           parking_percentage.value.load(),
                           gf_numberText(static_cast<float>(MAX_FIT.value.load() * 0.5 + 0.5))));
    // Turned round because creation takes from the back: offsets 0, 1, 2 become 2, 1, 0, and the
    // aircraft that fits now is created first.
    std::stable_sort(g_toBeAdded.begin(), g_toBeAdded.end(),
                     [](const StaticToAdd& a, const StaticToAdd& b) { return a.offset > b.offset; });
    gf_disableParkingControls();
}

}  // namespace vrx
