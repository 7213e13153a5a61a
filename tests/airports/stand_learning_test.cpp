/*
 * Checks how a stand learns from aircraft parked on it. An aircraft and a week slot go into
 * gf_addRealOption or gf_addSoftOption, which create or extend an option of the stand and note the
 * slot under the aircraft's hexid in realSlots or softSlots. A later call for the same hexid
 * starts from that entry, so the order of calls within a test matters. Further tests cover the
 * pairing of callsigns, the search helpers and the average shown for static aircraft. Most cases
 * work on the fifth of the five stands that the fixture sets up.
 */
#include <fmt/format.h>

#include "airports/stand_fixture.h"
#include "support/fake_liveries.h"

namespace vrx {
namespace {

using namespace standtest;

// Days run from 1 for Monday to 7 for Sunday and half hours from 0 to 47, so slot 20 on this day
// starts at 10:00.
constexpr int kTuesday = 2;

class StandLearningTest : public StandTest {
protected:
    void SetUp() override
    {
        // The base must run first: it empties the stand table, and the stands added below then get
        // the numbers 1 to 5.
        StandTest::SetUp();
        fake::resetLiveries();
        for (int i = 1; i <= 5; ++i) {
            // The stands lie 40 m apart in a row to the north with a radius of 20 m, so neighbours
            // touch without overlapping.
            addStand(fmt::format("S{}", i), at(40.0 * i), 20.0);
        }
    }

    // Stand number 5, at index 4. It is looked up anew on each call.
    static Stand& stand5() { return g_stands[4]; }
    // Walks upwards, so the result is sorted and can be compared with a plain list.
    static std::vector<int> halfHoursOf(const StandOption& o)
    {
        std::vector<int> set;
        for (int hh = 0; hh < 48; ++hh) {
            if (o.halfHours.test(static_cast<std::size_t>(hh))) {
                set.push_back(hh);
            }
        }
        return set;
    }
};

TEST_F(StandLearningTest, ArrivalLearnsANewOptionAndTheSlotOfItsHexid)
{
    // The stand's single option has id 3. The new one gets 4, one above it, and not 2, which would
    // be its place in the list.
    stand5().options.push_back(option(3, 1, {4}, "D-OTHER"));
    const LiveAircraft a = aircraft();
    ASSERT_TRUE(gf_addRealOption(5, a, false, WeekSlot{kTuesday, 20}, false));
    ASSERT_EQ(stand5().options.size(), 2u);
    const StandOption& o = stand5().options.back();
    EXPECT_EQ(o.id, 4);
    EXPECT_EQ(halfHoursOf(o), std::vector<int>{20});
    EXPECT_EQ(o.day, kTuesday);
    EXPECT_TRUE(o.learned);
    EXPECT_FALSE(o.soft);
    EXPECT_EQ(o.registration, "D-AIAB");
    EXPECT_EQ(o.callsign, "DLH123");
    ASSERT_EQ(stand5().realSlots.count(a.hexid), 1u);
    EXPECT_EQ(stand5().realSlots.at(a.hexid).slot, (WeekSlot{kTuesday, 20}));
    // The entry ties the aircraft to the option it was learned into, so that a later half hour can
    // extend that option.
    EXPECT_EQ(stand5().realSlots.at(a.hexid).optionId, 4);
    EXPECT_EQ(g_learnedUpdates, 1);
    EXPECT_EQ(g_shownLearnedUpdates.load(), 1);

    // A second arrival in the same half hour learns nothing.
    EXPECT_FALSE(gf_addRealOption(5, a, false, WeekSlot{kTuesday, 20}, false));
    EXPECT_EQ(g_learnedUpdates, 1);
}

TEST_F(StandLearningTest, NothingIsLearnedWithoutStandRegistrationOrCallsign)
{
    EXPECT_FALSE(gf_addRealOption(5, aircraft({.regcode = ""}), false, WeekSlot{kTuesday, 20}, false));
    EXPECT_FALSE(gf_addRealOption(5, aircraft({.callsign = ""}), false, WeekSlot{kTuesday, 20}, false));
    // Stand 9 is beyond the table of five. Two lines on, number 1 is refused as well, because the
    // table is empty by then.
    EXPECT_FALSE(gf_addRealOption(9, aircraft(), false, WeekSlot{kTuesday, 20}, false));
    g_stands.clear();
    EXPECT_FALSE(gf_addRealOption(1, aircraft(), false, WeekSlot{kTuesday, 20}, false));
    EXPECT_EQ(g_learnedUpdates, 0);
}

// One aircraft learned twice on the same stand, with the state expected after the second call.
struct GapCase {
    const char* name;
    WeekSlot first;
    WeekSlot second;
    std::vector<int> halfHours;   // of the option learned first, afterwards
    WeekSlot entryAfter;          // the hexid's learned slot afterwards
};

TEST_F(StandLearningTest, GapFillWithinFiveHalfHours)
{
    const GapCase cases[] = {
        {"20 to 23 fills 21 and 22", {kTuesday, 20}, {kTuesday, 23}, {20, 21, 22, 23}, {kTuesday, 23}},
        {"next half hour", {kTuesday, 20}, {kTuesday, 21}, {20, 21}, {kTuesday, 21}},
        {"5 half hours fill 4", {kTuesday, 20}, {kTuesday, 25}, {20, 21, 22, 23, 24, 25}, {kTuesday, 25}},
        {"6 half hours: no fill, slot kept", {kTuesday, 20}, {kTuesday, 26}, {20, 26}, {kTuesday, 20}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one hexid, so options and entries both have to go; a leftover entry
        // would make the first call an extension.
        stand5().options.clear();
        stand5().realSlots.clear();
        const LiveAircraft a = aircraft();
        ASSERT_TRUE(gf_addRealOption(5, a, true, c.first, false));
        // The gap is the difference of the two half hours. From 20 to 25 it is 5, so 21 to 24 are
        // filled in and the entry moves to 25. From 20 to 26 it is 6: the option gets 26 alone and
        // the entry stays at 20.
        ASSERT_TRUE(gf_addRealOption(5, a, true, c.second, false));
        ASSERT_EQ(stand5().options.size(), 1u);
        EXPECT_EQ(halfHoursOf(stand5().options[0]), c.halfHours);
        EXPECT_EQ(stand5().realSlots.at(a.hexid).slot, c.entryAfter);
    }
}

TEST_F(StandLearningTest, SundayToMondayOverMidnight)
{
    Stand& s = stand5();
    s.options.push_back(option(1, 7, {46}, "D-AIAB", "DLH123"));
    s.options.push_back(option(2, 1, {10}, "D-AIAB", "DLH123"));
    // The entry is placed by hand and points to Sunday's option. From Sunday 46 to Monday 1 is 48
    // - 46 + 1 = 3 half hours, within the limit of five, so the gap is filled across midnight: 47
    // belongs to Sunday, 0 and 1 to Monday.
    s.realSlots.emplace(20001, LearnedSlot{WeekSlot{7, 46}, 1});
    // The callsign differs from the one in both options, which shows that extending Sunday's
    // option leaves its callsigns alone and that the new option takes this one.
    const LiveAircraft a = aircraft({.callsign = "DLH9"});
    ASSERT_TRUE(gf_addRealOption(5, a, true, WeekSlot{1, 1}, false));
    ASSERT_EQ(s.options.size(), 3u);
    EXPECT_EQ(halfHoursOf(s.options[0]), (std::vector<int>{46, 47})) << "Sunday's option gets 47";
    EXPECT_EQ(s.options[0].callsign, "DLH123");
    EXPECT_EQ(s.options[0].coupledCallsign, "") << "its callsigns are not touched";
    EXPECT_EQ(halfHoursOf(s.options[1]), (std::vector<int>{1, 10})) << "Monday's option found and extended";
    const StandOption& created = s.options[2];
    EXPECT_EQ(created.id, 3);
    EXPECT_EQ(created.day, 1);
    EXPECT_EQ(halfHoursOf(created), (std::vector<int>{0, 1}));
    EXPECT_EQ(created.callsign, "DLH9");
    EXPECT_EQ(s.realSlots.at(20001).slot, (WeekSlot{1, 1}));
    EXPECT_EQ(s.realSlots.at(20001).optionId, 3);
}

TEST_F(StandLearningTest, ArchivedOptionsAreNeverChanged)
{
    // Registration, callsign and day all fit the aircraft; what differs is that learned is false.
    // The call neither extends this option nor puts a new one beside it.
    stand5().options.push_back(option(1, kTuesday, {10}, "D-AIAB", "DLH123", false));
    EXPECT_FALSE(gf_addRealOption(5, aircraft(), true, WeekSlot{kTuesday, 20}, false));
    EXPECT_EQ(halfHoursOf(stand5().options[0]), std::vector<int>{10});
    EXPECT_EQ(stand5().options.size(), 1u);
    EXPECT_EQ(g_learnedUpdates, 0);
}

TEST_F(StandLearningTest, LeavingForgetsTheHexidAndSetAsideOptionsAreKept)
{
    Stand& s = stand5();
    s.options.push_back(option(1, 3, {1}, "X"));
    s.options.push_back(option(2, 3, {1}, "Y"));
    // Id 0 marks an option as set aside. Two of them stand between the numbered options and the
    // new one, so a clean-up on insertion would show in the size and the order.
    s.options.push_back(option(0, 3, {1}, "Z"));
    s.options.push_back(option(0, 3, {1}, "W"));
    const LiveAircraft a = aircraft({.callsign = "DLH123_"});
    // The last argument asks to forget the aircraft. It has no effect on the entry here because
    // this call creates the option; the next call extends it and then drops the entry.
    ASSERT_TRUE(gf_addRealOption(5, a, true, WeekSlot{kTuesday, 20}, true));
    ASSERT_EQ(s.options.size(), 5u) << "options set aside by a search are learned data and stay";
    EXPECT_EQ(s.options[2].registration, "Z");
    EXPECT_EQ(s.options[3].registration, "W");
    EXPECT_EQ(s.options[4].id, 5) << "the new option takes the number of its place";
    EXPECT_EQ(s.options[4].callsign, "DLH123") << "stored without its trailing underscore";
    EXPECT_EQ(s.realSlots.count(a.hexid), 1u) << "a new option keeps the new entry";
    ASSERT_TRUE(gf_addRealOption(5, a, true, WeekSlot{kTuesday, 21}, true));
    EXPECT_EQ(s.realSlots.count(a.hexid), 0u) << "forget drops the entry after extending";
    EXPECT_TRUE(s.options[4].halfHours.test(21));
    // The entry was dropped above, so it is put back by hand. The half hour 21 is already in the
    // option, so the call returns false and still removes the entry: the result tells whether
    // something was learned, not whether the entry changed.
    s.realSlots.emplace(a.hexid, LearnedSlot{WeekSlot{kTuesday, 21}, 5});
    EXPECT_FALSE(gf_addRealOption(5, a, true, WeekSlot{kTuesday, 21}, true));
    EXPECT_EQ(s.realSlots.count(a.hexid), 0u) << "an option that has the half hour is forgotten too";
}

TEST_F(StandLearningTest, TheDatabaseGivesTheOptionItsAirlineAndType)
{
    // The third field of the record goes before the first when it is filled: CLH is stored, not
    // DLH. In the second record it is empty, so DLH is used.
    fake::liveries().dbase["D-AIAB"] = DbaseRecord{"DLH", "A20N", "CLH", false};
    fake::liveries().dbase["D-AIAC"] = DbaseRecord{"DLH", "A321", "", false};
    ASSERT_TRUE(gf_addRealOption(1, aircraft({.regcode = "D-AIAB"}), false, WeekSlot{kTuesday, 20}, false));
    ASSERT_TRUE(gf_addRealOption(2, aircraft({.regcode = "D-AIAC"}), false, WeekSlot{kTuesday, 20}, false));
    // There is no record for D-XXXX, so the aircraft's own airline and type are stored.
    ASSERT_TRUE(gf_addRealOption(3, aircraft({.airline = "EWG", .regcode = "D-XXXX"}), false, WeekSlot{kTuesday, 20},
                                 false));
    EXPECT_EQ(g_stands[0].options[0].airline, "CLH");
    EXPECT_EQ(g_stands[0].options[0].type, "A20N");
    EXPECT_EQ(g_stands[1].options[0].airline, "DLH");
    EXPECT_EQ(g_stands[1].options[0].type, "A321");
    EXPECT_EQ(g_stands[2].options[0].airline, "EWG");
    EXPECT_EQ(g_stands[2].options[0].type, "A320");
}

TEST_F(StandLearningTest, CallsignsAToBToCToA)
{
    Stand& s = stand5();
    s.options.push_back(option(1, kTuesday, {}, "D-AIAB", "A"));
    // The columns are the callsign passed in, then the callsign and the coupled callsign expected.
    // A stays in the first field throughout; B fills the second and C replaces B. A itself, an
    // empty callsign and C with a trailing underscore change nothing.
    const char* steps[][3] = {{"B", "A", "B"}, {"C", "A", "C"}, {"A", "A", "C"}, {"", "A", "C"}, {"C_", "A", "C"}};
    int hh = 10;
    for (const auto& step : steps) {
        // Each step uses a fresh half hour, so the return value and the bit tested below belong to
        // this step. The slot says day 5 although the option is for Tuesday, because the option is
        // picked by its id.
        ASSERT_TRUE(s.extendOption(WeekSlot{5, hh}, 1, step[0]));
        EXPECT_EQ(s.options[0].callsign, step[1]) << step[0];
        EXPECT_EQ(s.options[0].coupledCallsign, step[2]) << step[0];
        EXPECT_TRUE(s.options[0].halfHours.test(static_cast<std::size_t>(hh))) << "the slot's day is not looked at";
        ++hh;
    }
    // No option has id 7, so nothing is extended.
    EXPECT_FALSE(s.extendOption(WeekSlot{5, 3}, 7, "X"));
    s.options[0].callsign.clear();
    s.options[0].coupledCallsign.clear();
    // With both fields empty the callsign goes into the first one, not the coupled one.
    ASSERT_TRUE(s.extendOption(WeekSlot{5, 3}, 1, "Q"));
    EXPECT_EQ(s.options[0].callsign, "Q");
}

TEST_F(StandLearningTest, CoupledCallsignSearchWindow)
{
    struct Case {
        AircraftCategory category;
        int optionHalfHour;
        const char* flightCallsign;
        bool found;
    };
    // The search is made at half hour 3. For Heavy the window reaches 14 half hours ahead, to 17,
    // and for Large 10, to 13; one more is too far. An option at 0, three earlier, is still found.
    // The flight may match either callsign of the pair, without regard to a trailing underscore,
    // but DLH402 matches neither.
    const Case cases[] = {
        {AircraftCategory::Heavy, 17, "DLH400", true},  {AircraftCategory::Heavy, 18, "DLH400", false},
        {AircraftCategory::Large, 13, "DLH400", true},  {AircraftCategory::Large, 14, "DLH400", false},
        {AircraftCategory::Large, 0, "DLH401_", true},  {AircraftCategory::Large, 3, "DLH402", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionHalfHour);
        stand5().options.clear();
        StandOption o = option(1, kTuesday, {c.optionHalfHour}, "D-AIAB", "DLH400");
        o.coupledCallsign = "DLH401";
        stand5().options.push_back(o);
        LiveAircraft flight = aircraft({.callsign = c.flightCallsign, .category = c.category});
        // A marker text, so a failed search can be seen to leave the field untouched.
        flight.learnedCallsign = "unchanged";
        lf_searchForCoupledCsAroundThisTime(WeekSlot{kTuesday, 3}, flight);
        EXPECT_EQ(flight.learnedCallsign, c.found ? "DLH400" : "unchanged");
        EXPECT_EQ(flight.coupledCallsign, c.found ? "DLH401" : "");
    }
    // Another day, another airline or no coupled callsign: no winner.
    stand5().options[0].halfHours.set(3);
    // The plus sign turns each lambda into a plain function pointer; without it the four would
    // have different types and could not share one list.
    for (auto change : {+[](StandOption& o) { o.day = 3; }, +[](StandOption& o) { o.airline = "BAW"; },
                        +[](StandOption& o) { o.coupledCallsign.clear(); }, +[](StandOption& o) { o.id = 0; }}) {
        // The option is restored at the end of the round, so each change is tested alone against
        // an option that otherwise fits.
        StandOption saved = stand5().options[0];
        change(stand5().options[0]);
        LiveAircraft flight = aircraft({.callsign = "DLH400"});
        lf_searchForCoupledCsAroundThisTime(WeekSlot{kTuesday, 3}, flight);
        EXPECT_EQ(flight.coupledCallsign, "");
        stand5().options[0] = saved;
    }
}

TEST_F(StandLearningTest, OptionHelpers)
{
    // One real, one soft and one set-aside option on the same day; the helpers treat the three
    // kinds differently.
    std::vector<StandOption> options{option(1, kTuesday, {0}, "D-AIAB"), option(2, kTuesday, {30}, "D-AIAC", "", true, true),
                                     option(0, kTuesday, {10}, "D-AIAB")};
    struct Around {
        int hh;
        const char* registration;
        bool found;
    };
    // The search covers the given half hour and one on either side, and wraps within the day: 47
    // finds the option at 0, while 2 is too far from it. The soft option at 30 and the set-aside
    // one at 10 are not found even at their own half hour.
    for (const Around& c : std::initializer_list<Around>{{47, "D-AIAB", true}, {1, "D-AIAB", true}, {2, "D-AIAB", false},
                                                         {0, "D-AIAC", false}, {30, "D-AIAC", false},
                                                         {10, "D-AIAB", false}}) {
        EXPECT_EQ(gf_findRealOptionAround(options, WeekSlot{kTuesday, c.hh}, c.registration) != options.end(), c.found)
            << c.hh << " " << c.registration;
    }
    EXPECT_FALSE(gf_noOptionAt(options, WeekSlot{kTuesday, 0}));
    EXPECT_FALSE(gf_noOptionAt(options, WeekSlot{kTuesday, 30})) << "soft options count";
    EXPECT_TRUE(gf_noOptionAt(options, WeekSlot{kTuesday, 10})) << "set-aside options do not";
    EXPECT_TRUE(gf_noOptionAt(options, WeekSlot{3, 0}));
    const LiveAircraft a = aircraft();
    EXPECT_TRUE(gf_anyOptionMatches(options, "X", a)) << "airline and type";
    // The aircraft and the options are those of the line above; the empty text alone turns the
    // result to false.
    EXPECT_FALSE(gf_anyOptionMatches(options, "", a));
}

TEST_F(StandLearningTest, TestRange)
{
    struct Case {
        std::vector<int> halfHours;
        int start;
        int offset;
        bool result;
        int previousDay;
    };
    // The range runs from start back over offset half hours, both ends included: 10 and 5 reach
    // down to 5 but not to 4. Running past midnight without a hit gives the overrun in
    // previousDay: 2 and 5 end 3 half hours into the day before. An overrun of 60 is given as 46.
    // In the other cases, a hit or a start of 48 among them, it is -1.
    const Case cases[] = {
        {{}, 2, 5, false, 3},   {{}, 10, 5, false, -1}, {{5}, 10, 5, true, -1}, {{4}, 10, 5, false, -1},
        {{0}, 2, 5, true, -1},  {{}, 0, 60, false, 46}, {{47}, 47, 0, true, -1}, {{}, 48, 1, false, -1},
    };
    for (const Case& c : cases) {
        // A value no case expects, so an output that was never written would fail the check.
        int previousDay = 99;
        StandOption o = option(1, 1, c.halfHours, "R");
        EXPECT_EQ(testRange(o, c.start, c.offset, previousDay), c.result) << c.start << "/" << c.offset;
        EXPECT_EQ(previousDay, c.previousDay) << c.start << "/" << c.offset;
    }
}

TEST_F(StandLearningTest, SoftOptionsNeedNoRegistrationAndAreKeptApart)
{
    // gf_addRealOption refuses an aircraft without registration; soft learning accepts it and
    // files the slot under the hexid in softSlots.
    const LiveAircraft a = aircraft({.regcode = ""});
    ASSERT_TRUE(gf_addSoftOption(2, a, false, WeekSlot{kTuesday, 20}));
    ASSERT_EQ(g_stands[1].options.size(), 1u);
    EXPECT_TRUE(g_stands[1].options[0].soft);
    EXPECT_EQ(g_stands[1].softSlots.count(a.hexid), 1u);
    EXPECT_EQ(g_stands[1].realSlots.count(a.hexid), 0u);
    // Half hour 22 is two after the entry at 20, so 21 is filled in as it is for real options.
    ASSERT_TRUE(gf_addSoftOption(2, a, true, WeekSlot{kTuesday, 22}));
    EXPECT_EQ(halfHoursOf(g_stands[1].options[0]), (std::vector<int>{20, 21, 22}));
    EXPECT_FALSE(gf_addSoftOption(2, a, true, WeekSlot{kTuesday, 22}));
    EXPECT_EQ(g_stands[1].softSlots.count(a.hexid), 1u) << "soft learning never forgets";
}

TEST_F(StandLearningTest, AverageFitOfTheStaticAircraft)
{
    g_currentSlot = WeekSlot{kTuesday, 20};
    // One aircraft is in the simulator, one is being removed and one has been requested. The one
    // being removed does not count, which leaves 2 in the checks below.
    for (auto [slot, state] : {std::pair{WeekSlot{kTuesday, 17}, AircraftState::InSim},
                               std::pair{WeekSlot{kTuesday, 16}, AircraftState::Removing},
                               std::pair{WeekSlot{kTuesday, 1}, AircraftState::CreationRequested}}) {
        FlightIdentity id;
        id.callsign = "S*";
        g_staticAircraft.emplace_back(AircraftData(std::move(id)), 1, 0.0, 0.0, 0.0, false);
        g_staticAircraft.back().parkedSlot = slot;
        g_staticAircraft.back().state = state;
    }
    // A negative start value shows whether the call has written the average. With false it returns
    // the count and leaves the shown value alone.
    g_shownStaticAverageFit = -1.0F;
    EXPECT_EQ(gf_updateStaticAverageFit(false), 2);
    EXPECT_FLOAT_EQ(g_shownStaticAverageFit.load(), -1.0F);
    EXPECT_EQ(gf_updateStaticAverageFit(true), 2);
    EXPECT_FLOAT_EQ(g_shownStaticAverageFit.load(), 2.25F);
    WEEK.value = true;
    g_shownStaticAverageFit = -1.0F;
    EXPECT_EQ(gf_updateStaticAverageFit(true), 2);
    EXPECT_FLOAT_EQ(g_shownStaticAverageFit.load(), -1.0F) << "not shown while WEEK is on";
    WEEK.value = false;
    // With no aircraft left there is nothing to divide by; the shown value becomes 0 instead of
    // keeping the last average.
    g_staticAircraft.clear();
    EXPECT_EQ(gf_updateStaticAverageFit(true), 0);
    EXPECT_FLOAT_EQ(g_shownStaticAverageFit.load(), 0.0F);
}

}  // namespace
}  // namespace vrx
