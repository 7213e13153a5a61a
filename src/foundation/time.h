// UTC time texts, the program clock and the half hours of the week.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrx {

// A half hour of the week: day 1..7 (Monday 1), half hour 0..47 (0 is 00:00-00:29); 336 per week.
// Eight bytes, day in the low half, so that it is stored and replaced as one atomic 64-bit value;
// aligned to its size so that every compiler keeps that atomic lock-free (no atomic library).
struct alignas(8) WeekSlot {
    std::int32_t day = 0;
    std::int32_t halfHour = 0;

    friend bool operator==(const WeekSlot&, const WeekSlot&) = default;

    // The 64-bit form: day in the low 32 bits, half hour in the high 32 bits.
    std::uint64_t toBits() const;
    static WeekSlot fromBits(std::uint64_t bits);
    // "day={} hh={}".
    std::string text() const;
};
static_assert(sizeof(WeekSlot) == 8 && alignof(WeekSlot) == 8, "a week slot is one aligned 64-bit value");

inline constexpr int g_halfHoursPerDay = 48;
inline constexpr int g_halfHoursPerWeek = 336;

// The week slot of the program clock as last refreshed (day 0 until the first refresh).
extern std::atomic<WeekSlot> g_currentSlot;

// Where the program clock finds RealTraffic's traffic time: a function that returns the time of the
// newest traffic line (seconds since 1970 UTC) while RealTraffic reports its professional edition,
// else 0. Set once by the traffic link; nullptr (the default) means the PC clock only.
using TrafficTimeFn = double (*)();
void gf_setTrafficTimeSource(TrafficTimeFn fn);

// "Www Mmm dd hh:mm:ss yyyy" (24 characters, day zero-padded, English names) of a UTC time.
// Times outside the years 0..9999 are clamped to that range.
std::string gf_utcText(std::int64_t secondsSince1970);
// hh:mm:ss of the PC clock, UTC.
std::string gf_utcClockText();
// hh:mm:ss of the program clock, UTC.
std::string gf_clockText();
// "Mmm dd, yyyy" of the PC clock, UTC.
std::string gf_dateText();
// The program clock, whole seconds since 1970 UTC: the traffic time when the source gives one
// (truncated toward zero, not 0), else the PC clock.
std::int64_t gf_programTime();
// Half hour 0..47 of the program clock.
int gf_halfHourNow();
// WeekSlot of the program clock.
WeekSlot gf_weekSlotNow();
// 1..7 for "Mon".."Sun" (exact case), else 0 after a log line.
int lf_decodeDay(std::string_view abbreviation);
// "Monday".."Sunday", or "wrong day" outside 1..7.
const std::string& gf_dayName(int day);
// Half hours from the earlier to the later slot; a Monday counts as later than a Sunday (week wrap).
std::int32_t gf_halfHoursBetween(WeekSlot a, WeekSlot b);

// Position 0..335 of a slot in the week (Monday 00:00 is 0).
int gf_slotIndex(WeekSlot slot);
// Half hours since the slot at the moment now, 0..335, counting back across the week's end.
// Unlike the earlier/later decision above this is a strict order: sort by age, with a stable sort.
int gf_slotAge(WeekSlot now, WeekSlot slot);

namespace seam {
using WeekSlotFn = WeekSlot (*)();
// Replaces the result of gf_weekSlotNow; nullptr restores the program clock.
void setWeekSlotNow(WeekSlotFn fn);
}  // namespace seam

}  // namespace vrx
