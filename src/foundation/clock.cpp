/*
 * Gives the program its time and its sleeps, with each source replaceable at run time. A read
 * loads its hook and calls it, or falls back to the std::chrono clock when the hook is null. The
 * manual clock fills all five hooks with functions that share one counter, so a sleep moves every
 * clock forward together.
 */
#include "foundation/clock.h"

#include <atomic>
#include <thread>

#include "foundation/random.h"
#include "foundation/textfile.h"
#include "foundation/time.h"

namespace vrx {

namespace {

std::atomic<seam::PcTimeFn> s_pcTime{nullptr};
std::atomic<seam::SystemTimeFn> s_systemTime{nullptr};
std::atomic<seam::TickCountFn> s_tickCount{nullptr};
std::atomic<seam::SteadyFn> s_steadyNow{nullptr};
std::atomic<seam::SleepFn> s_sleep{nullptr};

// Stands still except when the clock is started or advanced; resetAll leaves its value as it is.
std::atomic<std::int64_t> s_manual100ns{0};

// 100 ns units since 1970 of the real system clock.
std::int64_t lf_realSystem100ns()
{
    using Units = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Units>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Whole units are cut off: a counter of 25,000,000 reads as 2 s here and as 2500 ms in the tick
// count.
std::int64_t lf_manualPcTime() { return s_manual100ns.load() / 10'000'000; }
std::int64_t lf_manualSystem100ns() { return s_manual100ns.load(); }
std::uint64_t lf_manualTickCount() { return static_cast<std::uint64_t>(s_manual100ns.load() / 10'000); }
std::chrono::steady_clock::time_point lf_manualSteadyNow()
{
    // The count times 100 must fit 64 bits of nanoseconds, which holds for about 292 years from
    // 1970.
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(s_manual100ns.load() * 100)));
}
void lf_manualSleep(std::chrono::nanoseconds duration)
{
    // gf_sleepUntil passes a negative duration for a point in the past; without this test it would
    // turn the clock back.
    if (duration.count() > 0) seam::advanceManualClock(duration);
}

}  // namespace

std::int64_t gf_pcTimeNow()
{
    // The hook is loaded once into a local, so a reset to null by another thread cannot come
    // between test and call.
    if (seam::PcTimeFn fn = s_pcTime.load()) return fn();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t gf_systemTime100ns()
{
    if (seam::SystemTimeFn fn = s_systemTime.load()) return fn();
    return lf_realSystem100ns();
}

std::uint64_t gf_tickCount()
{
    if (seam::TickCountFn fn = s_tickCount.load()) return fn();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::chrono::steady_clock::time_point gf_steadyNow()
{
    if (seam::SteadyFn fn = s_steadyNow.load()) return fn();
    return std::chrono::steady_clock::now();
}

void gf_sleepFor(std::chrono::nanoseconds duration)
{
    if (seam::SleepFn fn = s_sleep.load()) {
        fn(duration);
        return;
    }
    if (duration.count() > 0) gf_sleepUntil(std::chrono::steady_clock::now() + duration);
}

void gf_sleepUntil(std::chrono::steady_clock::time_point due)
{
    if (seam::SleepFn fn = s_sleep.load()) {
        // The hook takes a duration, so the point is measured against the replaceable steady
        // clock, the one callers build it from.
        fn(due - gf_steadyNow());
        return;
    }
    // A sleep of the system may end a little early (Windows rounds it to its timer's period):
    // slept again until the point is reached.
    for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(due - now);
    }
}

namespace seam {

void setPcTime(PcTimeFn fn) { s_pcTime.store(fn); }
void setSystemTime100ns(SystemTimeFn fn) { s_systemTime.store(fn); }
void setTickCount(TickCountFn fn) { s_tickCount.store(fn); }
void setSteadyNow(SteadyFn fn) { s_steadyNow.store(fn); }
void setSleep(SleepFn fn) { s_sleep.store(fn); }

void useManualClock(std::int64_t start100ns)
{
    // Stored before the hooks, so a thread that meets a new hook already reads the start value.
    s_manual100ns.store(start100ns);
    setPcTime(&lf_manualPcTime);
    setSystemTime100ns(&lf_manualSystem100ns);
    setTickCount(&lf_manualTickCount);
    setSteadyNow(&lf_manualSteadyNow);
    setSleep(&lf_manualSleep);
}

void advanceManualClock(std::chrono::nanoseconds step)
{
    // Parts below 100 ns are dropped: a step of 250 ns adds 2 units.
    s_manual100ns.fetch_add(step.count() / 100);
}

std::int64_t manualClock100ns() { return s_manual100ns.load(); }

void resetAll()
{
    setPcTime(nullptr);
    setSystemTime100ns(nullptr);
    setTickCount(nullptr);
    setSteadyNow(nullptr);
    setSleep(nullptr);
    setRandomSeed(nullptr);
    setWeekSlotNow(nullptr);
    setTextFileLimit(0);
}

}  // namespace seam
}  // namespace vrx
