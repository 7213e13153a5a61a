// Time texts, the program clock, week slots and their distances.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fndb_test_util.h"
#include "foundation/foundation.h"

namespace vrx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;

// The fake clocks are handed over as plain function pointers, which cannot carry state, so the
// tests steer them through these two variables.
std::atomic<std::int64_t> s_pcTime{0};
std::atomic<double> s_trafficTime{0.0};

std::int64_t fakePcTime() { return s_pcTime.load(); }
double fakeTrafficTime() { return s_trafficTime.load(); }

// Monday 2023-11-13 00:00:00 UTC.
constexpr std::int64_t k_monday = 1699833600;

// Puts the program clock under the tests' control: the PC time comes from s_pcTime, and no traffic
// source is set until a test sets one. Both are undone afterwards, because the hooks are global
// and would otherwise reach into later tests.
class ProgramClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        seam::setPcTime(&fakePcTime);
        gf_setTrafficTimeSource(nullptr);
    }
    void TearDown() override
    {
        seam::resetAll();
        gf_setTrafficTimeSource(nullptr);
    }
};

TEST(UtcText, AsctimeFormWithZeroPaddedDay)
{
    struct Case {
        std::int64_t time;
        const char* text;
    };
    // The negative times lie before 1970: -1 is the last second of 1969. The leap days of 2000 and
    // 2024 are there because 2000, though divisible by 100, is a leap year.
    const std::vector<Case> cases = {
        {0, "Thu Jan 01 00:00:00 1970"},
        {1700000000, "Tue Nov 14 22:13:20 2023"},
        {-1, "Wed Dec 31 23:59:59 1969"},
        {1709208000, "Thu Feb 29 12:00:00 2024"},
        {1709626026, "Tue Mar 05 08:07:06 2024"},
        {951868799, "Tue Feb 29 23:59:59 2000"},
        {253402300799, "Fri Dec 31 23:59:59 9999"},
        {-62135596800, "Mon Jan 01 00:00:00 0001"},
        // Outside the years 0..9999 the text keeps its form at the nearest end of that range.
        {std::numeric_limits<std::int64_t>::max(), "Fri Dec 31 23:59:59 9999"},
        {std::numeric_limits<std::int64_t>::min(), "Sat Jan 01 00:00:00 0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const std::string text = gf_utcText(c.time);
        EXPECT_EQ(text, c.text);
        // 24 characters is the asctime form without its closing line feed.
        EXPECT_EQ(text.size(), 24u);
    }
}

TEST_F(ProgramClock, TextsAndSlotsFollowThePcClockWithoutTrafficTime)
{
    s_pcTime = 1700000000;
    EXPECT_EQ(gf_programTime(), 1700000000);
    EXPECT_EQ(gf_clockText(), "22:13:20");
    EXPECT_EQ(gf_utcClockText(), gf_clockText());
    EXPECT_EQ(gf_dateText(), "Nov 14, 2023");
    // Days count from Monday as 1, so Tuesday is 2. 22:13 lies in half hour 22 * 2 + 0 = 44.
    EXPECT_EQ(gf_weekSlotNow(), (WeekSlot{2, 44}));
    s_pcTime = 1709626026;
    EXPECT_EQ(gf_dateText(), "Mar 05, 2024");
    EXPECT_EQ(gf_utcClockText(), "08:07:06");
}

TEST_F(ProgramClock, TrafficTimeRulesOnlyWhenItIsThere)
{
    s_pcTime = k_monday;
    gf_setTrafficTimeSource(&fakeTrafficTime);
    struct Case {
        double traffic;
        std::int64_t programTime;
    };
    const std::vector<Case> cases = {
        {0.0, k_monday},                  // no traffic line yet: the PC clock
        {0.9, k_monday},                  // truncated to 0
        {-0.9, k_monday},
        {1700000000.9, 1700000000},       // truncated toward zero
        {-5.5, -5},
        {std::nan(""), k_monday},         // a time that is no number is no time
        {std::numeric_limits<double>::infinity(), k_monday},
        {1e300, k_monday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traffic);
        s_trafficTime = c.traffic;
        EXPECT_EQ(gf_programTime(), c.programTime);
    }
    // The PC clock still stands at Monday 00:00:00, so 22:13:20 and slot {2, 44} can come from the
    // traffic time alone, and the two texts checked last from the PC clock alone.
    s_trafficTime = 1700000000.9;
    EXPECT_EQ(gf_clockText(), "22:13:20");
    EXPECT_EQ(gf_weekSlotNow(), (WeekSlot{2, 44}));
    EXPECT_EQ(gf_halfHourNow(), 44);
    // The link's texts and the date keep to the PC clock.
    EXPECT_EQ(gf_utcClockText(), "00:00:00");
    EXPECT_EQ(gf_dateText(), "Nov 13, 2023");
}

// The cases sit on both sides of the half-hour borders: 0:29:59 is still 0 and 0:30:00 is already
// 1. In general it is hour * 2, plus 1 from minute 30 on, so 11:59:59 gives 23.
TEST_F(ProgramClock, HalfHoursOfTheDay)
{
    struct Case {
        int hour;
        int minute;
        int second;
        int halfHour;
    };
    const std::vector<Case> cases = {{0, 0, 0, 0},   {0, 29, 59, 0},  {0, 30, 0, 1},   {11, 59, 59, 23},
                                     {12, 0, 0, 24}, {23, 29, 0, 46}, {23, 30, 0, 47}, {23, 59, 59, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        // Two days after Monday is Wednesday, hence day 3 in the expected slot.
        s_pcTime = k_monday + 2 * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
        EXPECT_EQ(gf_halfHourNow(), c.halfHour);
        EXPECT_EQ(gf_weekSlotNow(), (WeekSlot{3, c.halfHour}));
    }
}

TEST_F(ProgramClock, EveryHalfHourOfTheWeekHasItsOwnSlot)
{
    // Two weeks are walked, so the index must also start again: step 336 is the second Monday and
    // has index 0 like step 0.
    for (int i = 0; i < 2 * g_halfHoursPerWeek; ++i) {
        // 1799 seconds into the half hour is its last second, where a clock that rounded up would
        // already give the next slot.
        s_pcTime = k_monday + i * 1800 + 1799;
        const WeekSlot slot = gf_weekSlotNow();
        ASSERT_EQ(gf_slotIndex(slot), i % g_halfHoursPerWeek) << "step " << i;
        // Step 335, for example, gives 335 / 48 = 6 and so day 7, with half hour 335 % 48 = 47.
        // The asserts stop at the first wrong step instead of reporting hundreds.
        ASSERT_EQ(slot.day, (i / g_halfHoursPerDay) % 7 + 1);
        ASSERT_EQ(slot.halfHour, i % g_halfHoursPerDay);
    }
}

TEST_F(ProgramClock, WeekSlotSeamReplacesTheClock)
{
    s_pcTime = k_monday;
    seam::setWeekSlotNow([] { return WeekSlot{6, 13}; });
    EXPECT_EQ(gf_weekSlotNow(), (WeekSlot{6, 13}));
    // A null function takes the replacement away again, so the slot follows the fake PC clock,
    // which stands at Monday midnight.
    seam::setWeekSlotNow(nullptr);
    EXPECT_EQ(gf_weekSlotNow(), (WeekSlot{1, 0}));
}

// With the slots numbered 0 to 335, a Sunday and a Monday are measured across the end of the week:
// {7, 0} is 288 and {1, 47} is 47, so 336 - 288 + 47 = 95. The other pairs in the table take the
// plain difference, even where the way round would be shorter: {6, 0} to {1, 0} is 240, not 96.
TEST(WeekSlots, HalfHoursBetweenAcrossTheWeekWrap)
{
    struct Case {
        WeekSlot a;
        WeekSlot b;
        int halfHours;
    };
    const std::vector<Case> cases = {
        {{7, 47}, {1, 0}, 1},     // Sunday night to Monday morning
        {{1, 0}, {2, 0}, 48},
        {{3, 10}, {3, 10}, 0},
        {{6, 0}, {1, 0}, 240},    // Saturday and Monday: five days apart, not two
        {{7, 0}, {1, 0}, 48},
        {{7, 0}, {1, 47}, 95},
        {{7, 47}, {1, 47}, 48},
        {{1, 0}, {7, 47}, 1},
        {{5, 20}, {5, 21}, 1},
        {{5, 21}, {5, 20}, 1},
        {{1, 0}, {6, 47}, 287},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.day << "/" << c.a.halfHour << " " << c.b.day << "/" << c.b.halfHour);
        EXPECT_EQ(gf_halfHoursBetween(c.a, c.b), c.halfHours);
        // The distance has no direction, so swapping the slots must not change it.
        EXPECT_EQ(gf_halfHoursBetween(c.b, c.a), c.halfHours);
    }
}

// Age is how far a slot lies behind now, going back around the week: (now - slot) modulo 336. From
// {2, 0}, index 48, back to {7, 0}, index 288, it is 48 - 288 + 336 = 96. A slot one step ahead of
// now therefore counts as the oldest, 335.
TEST(WeekSlots, AgeIsAStrictOrderAcrossTheWeekWrap)
{
    struct Case {
        WeekSlot now;
        WeekSlot slot;
        int age;
    };
    const std::vector<Case> cases = {
        {{1, 0}, {7, 47}, 1},  {{1, 0}, {1, 0}, 0},   {{1, 0}, {1, 1}, 335},
        {{3, 5}, {3, 4}, 1},   {{7, 47}, {1, 0}, 335}, {{2, 0}, {7, 0}, 96},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_slotAge(c.now, c.slot), c.age);
    }
    // Sorting by age with a stable sort gives the newest first, whichever day now is.
    std::mt19937 generator(7);
    for (int round = 0; round < 20; ++round) {
        // The modulo and the + 1 keep days in 1..7 and half hours in 0..47. The generator's fixed
        // seed gives the same slots on each run, so a failure can be repeated.
        const WeekSlot now{static_cast<int>(generator() % 7) + 1, static_cast<int>(generator() % 48)};
        std::vector<WeekSlot> slots;
        for (int i = 0; i < 50; ++i) {
            slots.push_back({static_cast<int>(generator() % 7) + 1, static_cast<int>(generator() % 48)});
        }
        // The comparison must be a strict weak order, or std::stable_sort has undefined behaviour.
        // Comparing two ages with < meets this, because an age depends on now and its own slot
        // alone.
        auto byAge = [now](const WeekSlot& x, const WeekSlot& y) { return gf_slotAge(now, x) < gf_slotAge(now, y); };
        std::stable_sort(slots.begin(), slots.end(), byAge);
        EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end(), byAge));
        for (std::size_t i = 1; i < slots.size(); ++i) {
            const int older = gf_slotAge(now, slots[i]);
            const int newer = gf_slotAge(now, slots[i - 1]);
            // Equal ages are allowed, since 50 random slots out of 336 may repeat.
            EXPECT_LE(newer, older);
            EXPECT_GE(older, 0);
            EXPECT_LT(older, g_halfHoursPerWeek);
        }
    }
}

TEST(WeekSlots, StoredAsOneAtomicValueWithTheDayInTheLowHalf)
{
    const WeekSlot slot{5, 33};
    // The half hour sits in the upper 32 bits and the day in the lower 32, so {5, 33} is 33 * 2^32
    // + 5.
    EXPECT_EQ(slot.toBits(), (std::uint64_t{33} << 32) | 5u);
    EXPECT_EQ(WeekSlot::fromBits(slot.toBits()), slot);
    EXPECT_EQ(WeekSlot::fromBits(0), (WeekSlot{0, 0}));
    // Both numbers must fill exactly the 64 bits that toBits returns; another field or a wider
    // type would no longer fit.
    static_assert(sizeof(WeekSlot) == 8);
    // The global slot is kept and put back, so that this test leaves it as it was.
    const WeekSlot before = g_currentSlot.load();
    g_currentSlot.store(slot);
    EXPECT_EQ(g_currentSlot.load(), slot);
    g_currentSlot.store(before);
}

TEST(DayNames, NamesAndAbbreviations)
{
    const std::vector<std::pair<int, const char*>> names = {
        {0, "wrong day"}, {1, "Monday"}, {2, "Tuesday"}, {3, "Wednesday"}, {4, "Thursday"},
        {5, "Friday"},    {6, "Saturday"}, {7, "Sunday"}, {8, "wrong day"}, {-1, "wrong day"}};
    for (const auto& [day, name] : names) {
        EXPECT_EQ(gf_dayName(day), name) << day;
    }
    LogCapture log;
    const std::vector<const char*> abbreviations = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (std::size_t i = 0; i < abbreviations.size(); ++i) {
        EXPECT_EQ(lf_decodeDay(abbreviations[i]), static_cast<int>(i) + 1);
    }
    // The seven known names must log nothing, so the three entries checked at the end come from
    // the rejected texts alone.
    EXPECT_THAT(log.entries(), IsEmpty());
    // Names must match exactly, in letter case and in length. A rejected text gives 0, which is no
    // valid day, and one log entry that quotes it; for the empty text the entry just ends after
    // the blanks.
    EXPECT_EQ(lf_decodeDay("mon"), 0);
    EXPECT_EQ(lf_decodeDay("Monday"), 0);
    EXPECT_EQ(lf_decodeDay(""), 0);
    EXPECT_THAT(log.entries(), ElementsAre("lf_decodeDay ?  mon", "lf_decodeDay ?  Monday", "lf_decodeDay ?  "));
}

}  // namespace
}  // namespace vrx
