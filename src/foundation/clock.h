// The program's clocks, sleeps and random seeds, each reached through one replaceable seam.
// Production uses the real clocks; tests replace one kind at a time or switch on the manual clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace vrx {

// PC clock: seconds since 1970-01-01 UTC.
std::int64_t gf_pcTimeNow();
// System clock in 100 ns units since 1970-01-01 UTC (used for durations such as time parked).
std::int64_t gf_systemTime100ns();
// Monotonic millisecond counter (its start is arbitrary).
std::uint64_t gf_tickCount();
// Steady clock; loops sleep until points on it.
std::chrono::steady_clock::time_point gf_steadyNow();
// Sleeps; a negative duration or a point in the past returns at once.
void gf_sleepFor(std::chrono::nanoseconds duration);
void gf_sleepUntil(std::chrono::steady_clock::time_point due);

namespace seam {

using PcTimeFn = std::int64_t (*)();
using SystemTimeFn = std::int64_t (*)();
using TickCountFn = std::uint64_t (*)();
using SteadyFn = std::chrono::steady_clock::time_point (*)();
using SleepFn = void (*)(std::chrono::nanoseconds);
using SeedFn = std::uint32_t (*)();

// Each setter replaces one kind; nullptr restores the real source. Safe to call while other
// threads read the clocks (the hooks are atomic pointers).
void setPcTime(PcTimeFn fn);
void setSystemTime100ns(SystemTimeFn fn);
void setTickCount(TickCountFn fn);
void setSteadyNow(SteadyFn fn);
void setSleep(SleepFn fn);
// Seeds of the per-thread random generators created from now on (default: std::random_device).
void setRandomSeed(SeedFn fn);

// Manual clock: one time base, in 100 ns units since 1970, behind the PC clock, the system clock,
// the tick counter and the steady clock; a sleep advances it by the time slept instead of waiting.
void useManualClock(std::int64_t start100ns);
void advanceManualClock(std::chrono::nanoseconds step);
std::int64_t manualClock100ns();

// Restores every real source (clocks, sleep, seeds, week slot, text file limit); the traffic time
// source stays.
void resetAll();

}  // namespace seam
}  // namespace vrx
