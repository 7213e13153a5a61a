/*
 * Records which aircraft use which stand at which half hour of the week, and answers questions
 * about those options. gf_addRealOption and gf_addSoftOption both lead to lf_addOption, which
 * finds the stand by number and then either appends an option or sets a further half hour in an
 * existing one. A per-stand record of an aircraft's last learned slot lets it fill short gaps
 * between sightings through Stand::extendOption. A successful change ends in
 * gf_countLearnedUpdate. The stands must be numbered beforehand, since learning looks them up by
 * number.
 */
#include "airports/stand_learning.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

std::int32_t g_learnedUpdates = 0;

namespace {

// The pointer leads into g_stands and holds only until that vector grows or is reordered. An
// unknown number gives nullptr, which callers must test.
Stand* lf_standOfNumber(std::int32_t number)
{
    const auto it = std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    return it == g_stands.end() ? nullptr : &*it;
}

int lf_nextDay(int day) { return day >= 7 ? 1 : day + 1; }

// Extends the option with the gap - 1 half hours before now, oldest first, then now itself.
void lf_fillLearnedGap(WeekSlot now, const LiveAircraft& aircraft, int gap, std::int32_t standNumber,
                       std::int32_t optionId)
{
    Stand* stand = lf_standOfNumber(standNumber);
    if (stand == nullptr) {
        return;
    }
    // With gap 3 and now at half hour 20, back runs 2, 1 and fills 18 and 19; half hour 20 follows
    // after the loop. A gap of 1 skips the loop.
    for (int back = gap - 1; back >= 1; --back) {
        WeekSlot slot = now;
        for (int i = 0; i < back; ++i) {
            slot = gf_previousHalfHour(slot);
        }
        if (!stand->extendOption(slot, optionId, aircraft.callsign)) {
            break;
        }
    }
    stand->extendOption(now, optionId, aircraft.callsign);
}

// The gap - 1 half hours before now, oldest first: up to and with a half hour 47 into the option that
// held the aircraft before midnight (its callsigns untouched), the rest into the new option of today.
void lf_fillLearnedGapOverMidnight(WeekSlot now, const LiveAircraft& aircraft, bool crossing,
                                   std::int32_t newOptionId, int gap, std::int32_t standNumber,
                                   std::int32_t oldOptionId)
{
    Stand* stand = lf_standOfNumber(standNumber);
    if (stand == nullptr) {
        return;
    }
    bool crossed = false;
    // From half hour 46 to half hour 1 of the next day the gap is 3: back 2 gives 47, which goes
    // into the old option and sets crossed, and back 1 gives 0, which goes into the new one. The
    // half hour of now is left to the caller, whose addOption has already set it.
    for (int back = gap - 1; back >= 1; --back) {
        WeekSlot slot = now;
        for (int i = 0; i < back; ++i) {
            slot = gf_previousHalfHour(slot);
        }
        const bool ok = crossed ? stand->extendOption(slot, newOptionId, aircraft.callsign)
                                : stand->extendOption(slot, oldOptionId, std::string());
        if (!ok) {
            break;
        }
        if (crossing && slot.halfHour == 47) {
            crossed = true;
        }
    }
}

std::vector<StandOption>::iterator lf_findOption(Stand& stand, WeekSlot slot, const std::string& registration,
                                                 bool soft)
{
    // The registration must match exactly as text; airline, type and callsign play no part. The
    // first match in vector order wins.
    return std::find_if(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.id != 0 && o.day == slot.day && o.registration == registration && o.soft == soft;
    });
}

// The shared steps of real and soft learning.
bool lf_addOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool trackSlot, WeekSlot slot,
                  bool forget, bool soft)
{
    Stand* stand = lf_standOfNumber(standNumber);
    if (stand == nullptr) {
        return false;
    }
    // Real and soft sightings keep separate records, so a guess does not move the last slot of an
    // aircraft seen parked.
    auto& slots = soft ? stand->softSlots : stand->realSlots;
    const std::uint32_t hexid = aircraft.hexid;
    const auto option = lf_findOption(*stand, slot, aircraft.regcode, soft);
    if (option == stand->options.end()) {
        const std::int32_t id = stand->addOption(aircraft, soft, slot, aircraft.callsign, aircraft.regcode);
        // try_emplace inserts only for an aircraft without a record; an existing one keeps its
        // earlier slot and option id.
        slots.try_emplace(hexid, LearnedSlot{slot, id});
        gf_countLearnedUpdate();
        return true;
    }
    const auto hh = static_cast<std::size_t>(slot.halfHour);
    if (option->halfHours.test(hh)) {
        if (forget) {
            slots.erase(hexid);
        }
        return false;
    }
    if (!option->learned) {
        return false;  // archived options are never changed
    }
    option->halfHours.set(hh);
    const std::int32_t optionId = option->id;  // the option may move when a new one is added below
    if (!trackSlot) {
        if (forget) {
            slots.erase(hexid);
        }
    } else if (auto entry = slots.find(hexid); entry == slots.end()) {
        if (!forget) {
            slots.emplace(hexid, LearnedSlot{slot, optionId});
        }
    } else {
        // A reference into the map, not into options, so it stays valid when addOption below makes
        // the options vector grow.
        LearnedSlot& learned = entry->second;
        if (!(learned.slot == slot)) {
            // Gaps of up to 5 half hours are bridged. Last 10 and now 13 on the same day match at
            // gap 3. Last 46 on day 7 and now 1 on day 1 match there too, since 1 - 46 + 48 = 3.
            for (int gap = 1; gap <= 5; ++gap) {
                const bool sameDay = learned.slot.day == slot.day && (learned.slot.halfHour + gap) % 48 == slot.halfHour;
                const bool overMidnight =
                    slot.day == lf_nextDay(learned.slot.day) && slot.halfHour - learned.slot.halfHour + 48 == gap;
                if (sameDay) {
                    lf_fillLearnedGap(slot, aircraft, gap, standNumber, optionId);
                    learned.slot = slot;
                    break;
                }
                if (overMidnight) {
                    // An option holds a single day, so the half hours after midnight cannot join
                    // the old one. The new option must exist before the fill, which reaches it by
                    // id, and the old id must be passed on before it is overwritten.
                    const std::int32_t newId =
                        stand->addOption(aircraft, soft, slot, aircraft.callsign, aircraft.regcode);
                    lf_fillLearnedGapOverMidnight(slot, aircraft, true, newId, gap, standNumber, learned.optionId);
                    learned.optionId = newId;
                    learned.slot = slot;
                    break;
                }
            }
        }
        if (forget) {
            // Erased last, because learned refers into this entry.
            slots.erase(entry);
        }
    }
    gf_countLearnedUpdate();
    return true;
}

}  // namespace

void gf_countLearnedUpdate()
{
    ++g_learnedUpdates;
    if (g_shownLearnedUpdates.load() != g_learnedUpdates) {
        g_shownLearnedUpdates = g_learnedUpdates;
        gf_requestRepaint(WindowBand::Airport);
    }
}

WeekSlot gf_nextHalfHour(WeekSlot slot)
{
    if (slot.halfHour >= 47) {
        return WeekSlot{lf_nextDay(slot.day), 0};
    }
    return WeekSlot{slot.day, slot.halfHour + 1};
}

// Undoes gf_nextHalfHour for days 1..7 and half hours 0..47: day 1, half hour 0 goes back to day
// 7, half hour 47.
WeekSlot gf_previousHalfHour(WeekSlot slot)
{
    if (slot.halfHour <= 0) {
        return WeekSlot{slot.day <= 1 ? 7 : slot.day - 1, 47};
    }
    return WeekSlot{slot.day, slot.halfHour - 1};
}

// Returns a view of the caller's characters, so the text passed in must outlive it. "AB1_" gives
// "AB1", while "AB1__" keeps one underscore.
std::string_view gf_learningCallsign(std::string_view callsign)
{
    if (!callsign.empty() && callsign.back() == '_') {
        callsign.remove_suffix(1);
    }
    return callsign;
}

std::int32_t Stand::addOption(const AircraftData& aircraft, bool soft, WeekSlot slot, const std::string& callsign,
                              const std::string& registration)
{
    StandOption option;
    option.callsign = std::string(gf_learningCallsign(callsign));
    // A half hour outside 0..47 throws std::out_of_range here, before anything is appended to
    // options.
    option.halfHours.set(static_cast<std::size_t>(slot.halfHour));
    // Options set aside by a static search stay (they are saved like the others). The new id is above
    // every id and at least the number of its place, which the next renewal's numbering gives it.
    std::int32_t last = static_cast<std::int32_t>(options.size());
    // Three options with ids 1, 0, 0 give the new id 4; ids 1, 0, 5 give 6.
    for (const StandOption& o : options) {
        last = std::max(last, o.id);
    }
    option.id = last + 1;
    option.airline = aircraft.airline;
    option.type = aircraft.type;
    if (!registration.empty()) {
        // The database's type and airline take precedence over the aircraft's own; the first
        // spelling with a record decides, and opr comes before airl.
        for (const std::string& form : gf_regcodeVariants(registration)) {
            std::optional<DbaseRecord> record;
            if (gf_findDbaseRecord(form, record) && record) {
                option.type = record->type;
                option.airline = record->opr.empty() ? record->airl : record->opr;
                break;
            }
        }
    }
    // Stored as given, not in the spelling that was found: lf_findOption compares the exact text
    // on the next sighting.
    option.registration = registration;
    option.day = slot.day;
    option.learned = true;
    option.soft = soft;
    // May reallocate and so invalidate iterators and pointers into options; the returned id stays
    // usable.
    options.push_back(std::move(option));
    return options.back().id;
}

bool Stand::extendOption(WeekSlot slot, std::int32_t optionId, const std::string& callsign)
{
    try {
        const std::string_view c = gf_learningCallsign(callsign);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const StandOption& o) { return o.id != 0 && o.id == optionId; });
        if (option == options.end()) {
            return false;
        }
        // Set before the callsign is looked at, so the gap fill over midnight can pass an empty
        // one to extend the hours alone.
        option->halfHours.set(static_cast<std::size_t>(slot.halfHour));
        if (c.empty()) {
            return true;
        }
        // AB1, AB2 and AB3 in turn leave AB1 with AB3 coupled: the first callsign stays and only
        // the coupled one is replaced.
        if (option->callsign.empty()) {
            option->callsign = c;
        } else if (option->coupledCallsign.empty()) {
            if (c != option->callsign) {
                option->coupledCallsign = c;
            }
        } else if (c != option->callsign && c != option->coupledCallsign) {
            option->coupledCallsign = c;
        }
        return true;
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("Update Option exception {} {}", slot.text(), e.what()));
        return false;
    }
}

bool gf_anyOptionMatches(const std::vector<StandOption>& options, std::string_view callsign,
                         const AircraftData& aircraft)
{
    if (callsign.empty()) {
        return false;
    }
    return std::any_of(options.begin(), options.end(), OptionMatch{callsign, aircraft});
}

bool gf_noOptionAt(const std::vector<StandOption>& options, WeekSlot slot)
{
    return std::none_of(options.begin(), options.end(), [&](const StandOption& o) {
        return o.id != 0 && o.day == slot.day && o.halfHours.test(static_cast<std::size_t>(slot.halfHour));
    });
}

std::vector<StandOption>::const_iterator gf_findRealOptionAround(const std::vector<StandOption>& options,
                                                                 WeekSlot slot, const std::string& registration)
{
    const int hh = slot.halfHour;
    // An option covers one day, so the neighbours wrap inside it: hh 0 looks at 47 and 1 of the
    // same day, not at the day before.
    const auto before = static_cast<std::size_t>(hh == 0 ? 47 : hh - 1);
    const auto after = static_cast<std::size_t>(hh == 47 ? 0 : hh + 1);
    return std::find_if(options.begin(), options.end(), [&](const StandOption& o) {
        return o.id != 0 && o.day == slot.day && !o.soft && o.registration == registration &&
               (o.halfHours.test(static_cast<std::size_t>(hh)) || o.halfHours.test(before) || o.halfHours.test(after));
    });
}

bool testRange(const StandOption& option, int start, int offset, int& previousDayCount)
{
    previousDayCount = -1;
    try {
        if (start < 0) {
            throw std::out_of_range(fmt::format("half hour {} below 0", start));
        }
        // test() checks its position: a start above 47 throws std::out_of_range.
        if (option.halfHours.test(static_cast<std::size_t>(start))) {
            return true;
        }
        for (int hh = start - 1; hh >= std::max(start - offset, 0); --hh) {
            if (option.halfHours.test(static_cast<std::size_t>(hh))) {
                return true;
            }
        }
        // Start 2 and offset 5 test 2, 1 and 0, then report 5 - 2 = 3. Start 10 and offset 4 stop
        // at 6, so the count stays -1.
        if (start - offset < 0) {
            previousDayCount = std::min(offset - start, 46);
        }
        return false;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{}exception {} in testRange, start: {}, offset: {}", "===> ", e.what(), start, offset));
        return false;
    }
}

bool gf_addRealOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool trackSlot, WeekSlot slot,
                      bool forget)
{
    try {
        // Real options are found again by registration, so an aircraft without one is refused, as
        // is one without a callsign.
        if (g_stands.empty() || aircraft.regcode.empty() || aircraft.callsign.empty()) {
            return false;
        }
        return lf_addOption(standNumber, aircraft, trackSlot, slot, forget, false);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("Add real option exception, hh_now: {}, {}", slot.halfHour, e.what()));
        return false;
    }
}

bool gf_addSoftOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool trackSlot, WeekSlot slot)
{
    try {
        if (g_stands.empty()) {
            return false;
        }
        return lf_addOption(standNumber, aircraft, trackSlot, slot, false, true);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("Add soft option exception, hh_now: {}, {}", slot.halfHour, e.what()));
        return false;
    }
}

void lf_searchForCoupledCsAroundThisTime(WeekSlot now, LiveAircraft& flight)
{
    try {
        const int window = flight.category == AircraftCategory::Heavy ? 14 : 10;
        decltype(StandOption::halfHours) mask;
        // Clipped to today, without wrapping: at half hour 5 the mask covers 0..15, or 0..19 for a
        // Heavy.
        for (int hh = std::max(now.halfHour - window, 0); hh <= std::min(now.halfHour + window, 47); ++hh) {
            mask.set(static_cast<std::size_t>(hh));
        }
        const std::string_view c = gf_learningCallsign(flight.callsign);
        for (const Stand& stand : g_stands) {
            for (const StandOption& o : stand.options) {
                if (o.id != 0 && o.day == now.day && (o.halfHours & mask).any() && o.airline == flight.airline &&
                    !o.coupledCallsign.empty() && (c == o.callsign || c == o.coupledCallsign)) {
                    // Copied in the option's order, whichever of the two is flown: a flight AB2
                    // that matches AB1 coupled with AB2 gets AB1 as learnedCallsign. Without a
                    // match the flight keeps its values.
                    flight.learnedCallsign = o.callsign;
                    flight.coupledCallsign = o.coupledCallsign;
                    return;
                }
            }
        }
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("lf_searchForCoupledCsAroundThisTime {}", e.what()));
    }
}

bool StaticFitSum::operator()(const AircraftRecord& record)
{
    if (record.state != AircraftState::InSim && record.state != AircraftState::Removing) {
        return false;
    }
    if (addHalfHours) {
        halfHours += gf_halfHoursBetween(record.parkedSlot, now);
    }
    return true;
}

int gf_updateStaticAverageFit(bool show)
{
    // The total lives inside sum, so this one object must see all records; an algorithm taking it
    // by value would add to a copy.
    StaticFitSum sum{g_currentSlot.load(), show};
    int count = 0;
    for (const AircraftRecord& record : g_staticAircraft) {
        if (sum(record)) {
            ++count;
        }
    }
    if (show && !WEEK.value.load()) {
        // Half hours over 2 x count are average hours, plus 0.5: 3 aircraft with 12 half hours
        // give 12 / 6 + 0.5 = 2.5. Count 0 is handled apart to avoid dividing by zero.
        const float fit = count == 0 ? 0.0F
                                     : static_cast<float>(static_cast<double>(sum.halfHours) / (2.0 * count) + 0.5);
        if (g_shownStaticAverageFit.exchange(fit) != fit) {
            gf_requestRepaint(WindowBand::Airport);
        }
    }
    return count;
}

}  // namespace vrx
