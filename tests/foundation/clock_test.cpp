// The clock seams: real clocks by default, each kind replaceable, and the manual clock.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

using namespace std::chrono_literals;

class ClockSeams : public ::testing::Test {
protected:
    void TearDown() override { seam::resetAll(); }
};

std::atomic<int> s_slept{0};
void countingSleep(std::chrono::nanoseconds duration) { s_slept += static_cast<int>(duration.count() / 1000000); }

TEST_F(ClockSeams, RealClocksByDefault)
{
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t now = gf_pcTimeNow();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2);
    EXPECT_NEAR(static_cast<double>(gf_systemTime100ns()) / 1e7, static_cast<double>(now), 2.0);
    const std::uint64_t ticks = gf_tickCount();
    const auto steady = gf_steadyNow();
    gf_sleepFor(20ms);
    EXPECT_GE(gf_tickCount() - ticks, 19u);
    EXPECT_GE(gf_steadyNow() - steady, 20ms);
    const auto due = gf_steadyNow() + 15ms;
    gf_sleepUntil(due);
    EXPECT_GE(gf_steadyNow(), due);
    // Past points and negative durations return at once.
    gf_sleepUntil(gf_steadyNow() - 1s);
    gf_sleepFor(-5s);
}

TEST_F(ClockSeams, ManualClockMovesEveryClockTogether)
{
    const std::int64_t start = 1700000000LL * 10'000'000;
    seam::useManualClock(start);
    EXPECT_EQ(gf_pcTimeNow(), 1700000000);
    EXPECT_EQ(gf_systemTime100ns(), start);
    const std::uint64_t ticks = gf_tickCount();
    const auto steady = gf_steadyNow();
    const auto wallBefore = std::chrono::steady_clock::now();
    gf_sleepFor(90s);
    EXPECT_LT(std::chrono::steady_clock::now() - wallBefore, 5s);  // nobody waited
    EXPECT_EQ(gf_pcTimeNow(), 1700000090);
    EXPECT_EQ(gf_tickCount() - ticks, 90000u);
    EXPECT_EQ(gf_steadyNow() - steady, 90s);
    gf_sleepUntil(gf_steadyNow() + 250ms);
    EXPECT_EQ(gf_systemTime100ns(), start + 902'500'000);
    gf_sleepUntil(gf_steadyNow() - 1s);  // a point in the past changes nothing
    EXPECT_EQ(seam::manualClock100ns(), start + 902'500'000);
    seam::advanceManualClock(10s);
    EXPECT_EQ(gf_clockText(), "22:15:00");
    seam::resetAll();
    EXPECT_GT(gf_pcTimeNow(), 1700000000 + 86400LL * 365);
}

TEST_F(ClockSeams, EachKindCanBeReplacedAlone)
{
    seam::setPcTime([] { return std::int64_t{42}; });
    seam::setSystemTime100ns([] { return std::int64_t{4200}; });
    seam::setTickCount([] { return std::uint64_t{7}; });
    seam::setSteadyNow([] { return std::chrono::steady_clock::time_point(1h); });
    EXPECT_EQ(gf_pcTimeNow(), 42);
    EXPECT_EQ(gf_systemTime100ns(), 4200);
    EXPECT_EQ(gf_tickCount(), 7u);
    EXPECT_EQ(gf_steadyNow().time_since_epoch(), 1h);
    s_slept = 0;
    seam::setSleep(&countingSleep);
    gf_sleepFor(30ms);
    gf_sleepUntil(std::chrono::steady_clock::time_point(1h + 12ms));
    EXPECT_EQ(s_slept.load(), 42);
    seam::setPcTime(nullptr);
    EXPECT_GT(gf_pcTimeNow(), 1700000000);
    EXPECT_EQ(gf_tickCount(), 7u);
}

}  // namespace
}  // namespace vrx
