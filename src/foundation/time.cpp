/*
 * Turns seconds since 1970 into UTC texts and into slots of a week counted in half hours.
 * gf_programTime picks the time: the registered traffic time source when it yields a usable value,
 * else the PC clock. gf_utcText formats it with fixed columns, and the clock, date and slot
 * functions cut their parts out of that text by position, so a change of its layout must be
 * followed in each of them. The remaining functions compare slots across the end of the week. The
 * registered functions and the current slot are atomics.
 */
#include "foundation/time.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "foundation/clock.h"
#include "foundation/log.h"

namespace vrx {

// Day and half hour are exchanged as one value, so a reader cannot get the day of one slot with
// the half hour of another.
static_assert(std::atomic<WeekSlot>::is_always_lock_free, "the current slot must be one atomic 64-bit value");

std::atomic<WeekSlot> g_currentSlot{WeekSlot{}};

namespace {

std::atomic<TrafficTimeFn> s_trafficTime{nullptr};
std::atomic<seam::WeekSlotFn> s_weekSlotNow{nullptr};

// Sunday comes first to match std::chrono's weekday encoding; lf_decodeDay counts from Monday = 1
// instead.
constexpr std::array<const char*, 7> k_weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> k_months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The range of times whose text keeps its 24 characters: years 0000 to 9999.
constexpr std::int64_t k_firstTime = -62167219200;  // 0000-01-01 00:00:00 UTC
constexpr std::int64_t k_lastTime = 253402300799;   // 9999-12-31 23:59:59 UTC

// A two-digit decimal field of a time text.
int lf_twoDigits(const std::string& text, std::size_t at)
{
    // Stays 0 when no digit stands at the position. The text must hold at least two characters
    // from there.
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + 2, value);
    return value;
}

}  // namespace

std::uint64_t WeekSlot::toBits() const
{
    // The step through uint32 stops a negative day from spreading its sign into the upper half.
    // Day 1 with half hour 2 gives 0x0000000200000001.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(day))
           | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(halfHour)) << 32);
}

WeekSlot WeekSlot::fromBits(std::uint64_t bits)
{
    return WeekSlot{static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu)),
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32))};
}

void gf_setTrafficTimeSource(TrafficTimeFn fn) { s_trafficTime.store(fn); }

std::string gf_utcText(std::int64_t secondsSince1970)
{
    // Clamping keeps the year at four digits, on which the fixed columns rely. 0 gives "Thu Jan 01
    // 00:00:00 1970": month at 4, day at 8, hour at 11, minute at 14, year at 20.
    const std::int64_t clamped = secondsSince1970 < k_firstTime ? k_firstTime
                                 : secondsSince1970 > k_lastTime ? k_lastTime
                                                                 : secondsSince1970;
    // The UTC calendar of the civil day count, the same on every system.
    const std::chrono::sys_seconds time{std::chrono::seconds{clamped}};
    // floor rounds towards the past, so times before 1970 work too: -1 falls on the day before, at
    // 23:59:59.
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{time - day};
    return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {:04}",
                       k_weekdays[std::chrono::weekday{day}.c_encoding() % 7],
                       k_months[(static_cast<unsigned>(date.month()) + 11) % 12], static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       static_cast<int>(date.year()));
}

std::string gf_utcClockText() { return gf_utcText(gf_pcTimeNow()).substr(11, 8); }

std::string gf_clockText() { return gf_utcText(gf_programTime()).substr(11, 8); }

std::string gf_dateText()
{
    const std::string text = gf_utcText(gf_pcTimeNow());
    // Gives "Jan 01, 1970" for second 0.
    return text.substr(4, 6) + ", " + text.substr(20, 4);
}

std::int64_t gf_programTime()
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it.
    if (TrafficTimeFn fn = s_trafficTime.load()) {
        const double trafficTime = fn();
        // Only a finite time within the int64 range converts; anything else counts as no time.
        if (std::isfinite(trafficTime) && trafficTime > -9.2e18 && trafficTime < 9.2e18) {
            const auto seconds = static_cast<std::int64_t>(trafficTime);
            // The fraction is already cut off, so 0.5 counts as no time as well.
            if (seconds != 0) return seconds;
        }
    }
    return gf_pcTimeNow();
}

int gf_halfHourNow()
{
    const std::string text = gf_utcText(gf_programTime());
    const int hour = lf_twoDigits(text, 11);
    const int minute = lf_twoDigits(text, 14);
    // 13:45 gives 2 * 13 + 1 = 27.
    return (2 * hour + (minute >= 30 ? 1 : 0)) % g_halfHoursPerDay;
}

WeekSlot gf_weekSlotNow()
{
    if (seam::WeekSlotFn fn = s_weekSlotNow.load()) return fn();
    // Day and half hour come from a single text, so midnight cannot pass between them.
    const std::string text = gf_utcText(gf_programTime());
    const int hour = lf_twoDigits(text, 11);
    const int minute = lf_twoDigits(text, 14);
    return WeekSlot{lf_decodeDay(std::string_view(text).substr(0, 3)),
                    (2 * hour + (minute >= 30 ? 1 : 0)) % g_halfHoursPerDay};
}

int lf_decodeDay(std::string_view abbreviation)
{
    static constexpr std::array<std::string_view, 7> days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (abbreviation == days[i]) return static_cast<int>(i) + 1;
    }
    gf_logLine(fmt::format("lf_decodeDay ?  {}", abbreviation));
    // 0 lies outside the days 1 to 7; gf_dayName answers it with "wrong day".
    return 0;
}

const std::string& gf_dayName(int day)
{
    static const std::map<int, std::string> names{{1, "Monday"}, {2, "Tuesday"},  {3, "Wednesday"}, {4, "Thursday"},
                                                  {5, "Friday"}, {6, "Saturday"}, {7, "Sunday"}};
    static const std::string wrongDay = "wrong day";
    const auto found = names.find(day);
    return found == names.end() ? wrongDay : found->second;
}

// The distance between two slots, whichever is passed first. Monday and Sunday count as neighbours
// across the week's end: Monday half hour 2 and Sunday half hour 46 give (1 - 7) * 48 + 2 - 46 =
// -332, and adding the week's 336 makes 4. Other pairs are taken within one week.
std::int32_t gf_halfHoursBetween(WeekSlot a, WeekSlot b)
{
    bool aIsLater;
    if (a.day == 1 && b.day == 7) {
        aIsLater = true;
    } else if (b.day == 1 && a.day == 7) {
        aIsLater = false;
    } else if (a.day != b.day) {
        aIsLater = a.day > b.day;
    } else {
        aIsLater = a.halfHour >= b.halfHour;
    }
    const WeekSlot& later = aIsLater ? a : b;
    const WeekSlot& earlier = aIsLater ? b : a;
    std::int32_t result = (later.day - earlier.day) * g_halfHoursPerDay + later.halfHour - earlier.halfHour;
    if (later.day == 1 && earlier.day == 7) result += g_halfHoursPerWeek;
    return result;
}

std::string WeekSlot::text() const { return fmt::format("day={} hh={}", day, halfHour); }

// Counts from Monday 00:00 = 0 up to 335 for the last half hour of Sunday.
int gf_slotIndex(WeekSlot slot) { return (slot.day - 1) * g_halfHoursPerDay + slot.halfHour; }

int gf_slotAge(WeekSlot now, WeekSlot slot)
{
    const int difference = (gf_slotIndex(now) - gf_slotIndex(slot)) % g_halfHoursPerWeek;
    // The remainder keeps the sign of the difference, so a negative one is moved up by a week.
    // With now at index 0 and slot at 335 the age is 1; a slot just ahead of now gets 335.
    return difference < 0 ? difference + g_halfHoursPerWeek : difference;
}

namespace seam {
void setWeekSlotNow(WeekSlotFn fn) { s_weekSlotNow.store(fn); }
}  // namespace seam

}  // namespace vrx
