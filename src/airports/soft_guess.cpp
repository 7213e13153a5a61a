/*
 * Picks a plausible stand for an aircraft and has it learned there as a soft option.
 * gf_learnSoftOption first tries to renew a stand that already knows the aircraft, then applies
 * the rate limit, gives way to real options and asks lf_guessSoftStand for a new stand. The guess
 * collects candidates by aircraft class, in passes that go from strict to loose and stop at the
 * first that finds something, and gf_bestSoftCandidate picks the winner. The passes read g_stands
 * without changing it, and g_parkedTimes carries the last learning time of each aircraft from one
 * call to the next.
 */
#include "airports/soft_guess.h"

#include <algorithm>
#include <cmath>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "traffic/traffic.h"

namespace vrx {

// Holds at most one entry per hexid, as both places that append search first. The order means
// nothing: removal moves the last entry into the gap.
std::vector<ParkedTime> g_parkedTimes;

namespace {

// Metres divided by 1852 give nautical miles, the unit of the half spans and stand radii.
constexpr double kSmallSpanNm = 17.8 / 1852.0;
constexpr double kSmallStepNm = 14.0 / 1852.0;
constexpr double kLargeStepNm = 21.0 / 1852.0;

// MustFit asks gf_standFits, which still allows a slightly too wide aircraft; Any takes every size
// and leaves the choice to the fit value.
enum class FitRule { MustFit, Any };

// One pass of a collection: which stands it takes and how it scores them.
struct Pass {
    bool (*takes)(const Stand&, bool gate);
    FitRule fitRule;
    bool mustBeFree;
    bool absoluteFit;  // |half span - radius| in place of radius - half span
    bool scoreTest;    // a candidate with a lower score than the best so far is skipped
};

// Rounding to whole steps makes stands of similar size equal, so score or chance can decide
// between them: with a step of 14 m, 6 m to spare gives 0 and 8 m gives 1.
int lf_fit(double difference, double step) { return static_cast<int>(std::round(difference / step)); }

void lf_runPass(const Pass& pass, bool gate, WeekSlot slot, const LiveAircraft& aircraft,
                std::vector<SoftCandidate>& candidates)
{
    const double halfSpan = aircraft.halfWingspan;
    const double step = halfSpan <= kSmallSpanNm ? kSmallStepNm : kLargeStepNm;
    // The limits tighten as the table is walked: fits 2, 1, 1, 2 collect the first three stands
    // and skip the last. Worse early candidates stay in the vector, so the winner must still be
    // picked afterwards. A fit above 100 is never taken.
    int bestFit = 100;
    int bestScore = 0;
    for (const Stand& stand : g_stands) {
        if (!pass.takes(stand, gate) || (pass.fitRule == FitRule::MustFit && !gf_standFits(stand, halfSpan)) ||
            (pass.mustBeFree && !gf_noOptionAt(stand.options, slot))) {
            continue;
        }
        // Where too small stands are admitted, a signed difference would favour the smallest one.
        // For a half span of 30 m and a radius of 9 m it gives -1, ahead of a perfect 0; the
        // absolute value gives 1.
        const int fit = pass.absoluteFit ? lf_fit(std::fabs(halfSpan - stand.radius), step)
                                         : lf_fit(stand.radius - halfSpan, step);
        if (fit > bestFit) {
            continue;
        }
        const int score = gf_anyOptionMatches(stand.options, aircraft.callsign, aircraft) ? 1 : 0;
        // Fit is tested before this, so a stand that knows the flight is still skipped when its
        // fit is worse than the last one taken.
        if (pass.scoreTest && score < bestScore) {
            continue;
        }
        candidates.push_back(SoftCandidate{stand.id, fit, score});
        bestFit = fit;
        bestScore = score;
    }
}

// Runs the passes in order until one of them found a candidate.
void lf_runPasses(std::initializer_list<Pass> passes, bool gate, WeekSlot slot, const LiveAircraft& aircraft,
                  std::vector<SoftCandidate>& candidates)
{
    // Measured against the size at entry, so candidates already in the vector do not end the
    // passes early.
    const std::size_t before = candidates.size();
    for (const Pass& pass : passes) {
        lf_runPass(pass, gate, slot, aircraft, candidates);
        if (candidates.size() > before) {
            return;
        }
    }
}

// Gate and ramp stands exclude each other here, which lets the caller try one side and then the
// other.
bool lf_paxClass(const Stand& s, bool gate) { return !s.cargo && !s.heli && (gate ? !s.ramp : s.ramp); }
bool lf_cargoClass(const Stand& s, bool) { return s.cargo && !s.heli; }
bool lf_notHeli(const Stand& s, bool) { return !s.heli; }
bool lf_heli(const Stand& s, bool) { return s.heli; }
bool lf_ramp(const Stand& s, bool) { return s.ramp; }

}  // namespace

void lf_collectPaxCandidates(WeekSlot slot, bool gate, const LiveAircraft& aircraft,
                             std::vector<SoftCandidate>& candidates)
{
    // The second pass runs only when no free stand of the class fits; it then takes the closest
    // size, even one that is too small.
    lf_runPasses({{lf_paxClass, FitRule::MustFit, true, false, true}, {lf_paxClass, FitRule::Any, true, true, true}},
                 gate, slot, aircraft, candidates);
}

void lf_collectCargoCandidates(WeekSlot slot, const LiveAircraft& aircraft, std::vector<SoftCandidate>& candidates)
{
    // Cargo stands of any size come before other stands; only when no cargo stand is free are all
    // stands but helipads considered. Neither test looks at the gate argument.
    lf_runPasses({{lf_cargoClass, FitRule::MustFit, true, false, true},
                  {lf_cargoClass, FitRule::Any, true, true, true},
                  {lf_notHeli, FitRule::MustFit, true, false, true},
                  {lf_notHeli, FitRule::Any, true, true, true}},
                 false, slot, aircraft, candidates);
}

void lf_collectHeliCandidates(WeekSlot slot, const LiveAircraft& aircraft, std::vector<SoftCandidate>& candidates)
{
    // Unlike the other classes, size is never waived here. The last two passes give up the free
    // slot instead, so a helicopter can share a stand that has an option at that time.
    lf_runPasses({{lf_heli, FitRule::MustFit, true, false, true},
                  {lf_ramp, FitRule::MustFit, true, false, true},
                  {lf_heli, FitRule::MustFit, false, true, false},
                  {lf_ramp, FitRule::MustFit, false, true, false}},
                 false, slot, aircraft, candidates);
}

std::size_t gf_bestSoftCandidate(const std::vector<SoftCandidate>& candidates)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const SoftCandidate& c = candidates[i];
        const SoftCandidate& b = candidates[best];
        // The "<=" lets a later equal candidate win, so after a shuffle equal ones are drawn by
        // chance. An empty vector would give 0, which is no valid index.
        if (c.score > b.score || (c.score == b.score && c.fit <= b.fit)) {
            best = i;
        }
    }
    return best;
}

std::vector<Stand>::iterator lf_guessSoftStand(WeekSlot slot, const LiveAircraft& aircraft, bool allowNextHalfHour)
{
    std::vector<SoftCandidate> candidates;
    candidates.reserve(256);
    // The order matters: a cargo helicopter is placed as a helicopter, and a cargo aircraft of
    // airline "PVT" as cargo.
    if (aircraft.category == AircraftCategory::Rotorcraft) {
        lf_collectHeliCandidates(slot, aircraft, candidates);
    } else if (aircraft.cargo) {
        lf_collectCargoCandidates(slot, aircraft, candidates);
    } else if (aircraft.category == AircraftCategory::Light || aircraft.category == AircraftCategory::Buzjets ||
               aircraft.airline == "PVT") {
        lf_collectPaxCandidates(slot, false, aircraft, candidates);
    } else {
        // Airports whose code starts with K try gates first without drawing a number; elsewhere
        // the remainders 10 to 99 do, about 90 of 100 draws. The other side is tried only when the
        // first gives nothing.
        const bool gate = (!g_parkAirportIcao.empty() && g_parkAirportIcao.front() == 'K') || g_randomEngine() % 100 >= 10;
        lf_collectPaxCandidates(slot, gate, aircraft, candidates);
        if (candidates.empty()) {
            lf_collectPaxCandidates(slot, !gate, aircraft, candidates);
        }
    }
    if (candidates.empty()) {
        if (allowNextHalfHour && g_stands.size() < 11) {
            // Passing false ends the recursion after one step, so at most one further half hour is
            // looked at.
            return lf_guessSoftStand(gf_nextHalfHour(slot), aircraft, false);
        }
        return g_stands.end();
    }
    // The shuffle affects only ties in score and fit; without it the last of the equal stands in
    // table order wins.
    if (candidates.size() > 1 && RANDOM.value.load()) {
        std::shuffle(candidates.begin(), candidates.end(), g_randomEngine);
    }
    const std::string& id = candidates[gf_bestSoftCandidate(candidates)].standId;
    return gf_findStandByName(id);
}

void gf_recordParkedTime(std::uint32_t hexid, std::int32_t halfHour)
{
    const auto entry = std::find_if(g_parkedTimes.begin(), g_parkedTimes.end(),
                                    [&](const ParkedTime& t) { return t.hexid == hexid; });
    if (entry == g_parkedTimes.end()) {
        g_parkedTimes.push_back(ParkedTime{hexid, halfHour});
    } else {
        entry->hh = halfHour;
    }
}

bool lf_softLearnRateLimit(WeekSlot now, unsigned hexid)
{
    const auto entry = std::find_if(g_parkedTimes.begin(), g_parkedTimes.end(),
                                    [&](const ParkedTime& t) { return t.hexid == hexid; });
    if (entry == g_parkedTimes.end()) {
        g_parkedTimes.push_back(ParkedTime{hexid, now.halfHour});
        return true;
    }
    // Adding 48 keeps the difference from going negative across midnight: from 47 to 1 gives 2 and
    // is refused, from 47 to 2 gives 3 and is allowed. The day is not stored, so the same half
    // hour on another day is refused as well.
    const int apart = (now.halfHour - entry->hh + 48) % 48;
    if (apart <= 2) {
        return false;
    }
    entry->hh = now.halfHour;
    return true;
}

void gf_learnSoftOption(const LiveAircraft& aircraft, bool onGround)
{
    if (!LEARN_SOFT.value.load() || !g_learnSoftAllowed || g_parkAirportIcao.empty()) {
        return;
    }
    if (gf_distanceNm(LatLon{aircraft.lat, aircraft.lon}, g_parkAirportPosition) > 5.0 ||
        (!onGround && aircraft.heightAboveGround >= 2500.0) || aircraft.standNumber != 0) {
        return;
    }
    const WeekSlot now = gf_weekSlotNow();
    const auto known = std::find_if(g_stands.begin(), g_stands.end(),
                                    [&](const Stand& s) { return s.softSlots.count(aircraft.hexid) != 0; });
    // Renewing a known stand bypasses the rate limit, so the time is recorded separately. If the
    // slot is unchanged or the option is not added, the normal path below goes on.
    if (known != g_stands.end() && !(known->softSlots.at(aircraft.hexid).slot == now) &&
        gf_addSoftOption(known->number, aircraft, true, now)) {
        gf_recordParkedTime(aircraft.hexid, now.halfHour);
        return;
    }
    // This already stores the new time, so an aircraft turned away by the checks below is also
    // held back for the next two half hours.
    if (!lf_softLearnRateLimit(now, aircraft.hexid)) {
        return;
    }
    // A real option for this registration around now, on any stand, takes precedence over a guess.
    if (std::any_of(g_stands.begin(), g_stands.end(), [&](const Stand& s) {
            return gf_findRealOptionAround(s.options, now, aircraft.regcode) != s.options.end();
        })) {
        return;
    }
    const auto stand = lf_guessSoftStand(now, aircraft, true);
    if (stand == g_stands.end()) {
        return;
    }
    // Nothing was learned, so the time stored by the rate limit is removed and the next attempt is
    // not held back.
    if (!gf_addSoftOption(stand->number, aircraft, false, now)) {
        const auto entry = std::find_if(g_parkedTimes.begin(), g_parkedTimes.end(),
                                        [&](const ParkedTime& t) { return t.hexid == aircraft.hexid; });
        if (entry != g_parkedTimes.end()) {
            *entry = g_parkedTimes.back();
            g_parkedTimes.pop_back();
        }
    }
}

}  // namespace vrx
