// The static parking calculation: the wanted count, the real and soft passes over the offsets, the
// candidate and set-aside rules, continues, the surplus, the reserved stands and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "static_fixture.h"

namespace vrx::statictest {
namespace {

using StaticParking = StaticTest;

// One row of the table below: the stands at the airport, the three settings, and the results
// expected from them. In the rows, -1 for custom or customMax means that the setting plays no
// part, while a custom value of 0 is a real percentage and gives no static aircraft.
struct WantedCase {
    int stands;
    int percent;      // parking_percentage
    int custom;       // CUSTOM_PARKING_PERCENTAGE
    int customMax;    // CUSTOM_MAX_PARK
    int wanted;
    int shownPercent;
};

TEST_F(StaticParking, WantedCountFollowsStandsPercentagesAndTheCustomMaximum)
{
    // The share of stands is rounded to the nearest count, halves upwards: 25% of 10 is 2.5 and
    // gives 3. With fewer than four stands the result is at least 1, so 10% of 3 gives 1, but 10%
    // of 4 is 0.4 and gives 0. customMax cuts the count and the shown percentage follows the cut:
    // 7 stands at 100% become 5, shown as 71%. With no stands at all, 1 is wanted and 0% is shown
    // once a maximum is set.
    const WantedCase cases[] = {
        {0, 10, -1, -1, 1, 10},  {1, 10, -1, -1, 1, 10},   {2, 10, -1, -1, 1, 10},  {3, 10, -1, -1, 1, 10},
        {0, 30, -1, -1, 1, 30},   {2, 49, -1, -1, 1, 49},  {2, 50, -1, -1, 1, 50},
        {3, 49, -1, -1, 1, 49},  {3, 50, -1, -1, 2, 50},   {4, 10, -1, -1, 0, 10},  {10, 30, -1, -1, 3, 30},
        {10, 25, -1, -1, 3, 25}, {10, 49, -1, -1, 5, 49},  {10, 50, -1, -1, 5, 50}, {10, 30, 0, -1, 0, 0},
        {10, 30, 70, -1, 7, 70}, {100, 40, -1, 5, 5, 5},   {7, 100, -1, 5, 5, 71},  {0, 30, -1, 5, 1, 0},
    };
    for (const WantedCase& c : cases) {
        g_stands.clear();
        for (int i = 0; i < c.stands; ++i) {
            addStand("S" + std::to_string(i + 1));
        }
        parking_percentage.value = c.percent;
        CUSTOM_PARKING_PERCENTAGE.value = c.custom;
        CUSTOM_MAX_PARK.value = c.customMax;
        EXPECT_EQ(lf_wantedStaticCount(), c.wanted) << c.stands << " stands, " << c.percent << "%";
        // lf_wantedStaticCount also stores its result in g_maxParkLive and the percentage in
        // g_shownParkPercent, so both checks depend on the call just above them.
        EXPECT_EQ(g_maxParkLive, c.wanted);
        EXPECT_EQ(g_shownParkPercent.load(), c.shownPercent) << c.stands << " stands, " << c.percent << "%";
    }
}

TEST_F(StaticParking, CalculationFillsStandsLogsAndMarksParkingBusy)
{
    // Half of the four stands is 2, exactly the number of stands that have an option, so nothing
    // has to be cut and both offsets appear in the result.
    parking_percentage.value = 50;
    addStand("A1", {{.registration = "PHBXA", .callsign = "KLM1"}});
    // Half hour 23 is one before the current 24, so this stand is found in the second sweep, with
    // offset 1.
    addStand("A2", {{.airline = "DLH", .type = "A320", .callsign = "DLH2", .halfHours = {23}}});
    addStand("A3");
    addStand("A4");

    lf_calculateStaticParking();

    ASSERT_EQ(g_toBeAdded.size(), 2u);
    // Descending offset: the best fit is created first, from the back.
    EXPECT_EQ(g_toBeAdded[0].standNumber, 2);
    EXPECT_EQ(g_toBeAdded[0].offset, 1);
    EXPECT_EQ(g_toBeAdded[1].standNumber, 1);
    EXPECT_EQ(g_toBeAdded[1].offset, 0);
    const StaticToAdd& best = g_toBeAdded[1];
    EXPECT_EQ(best.optionId, 0);
    // The option of A1 names neither airline nor type, so KLM and B738 here are the values the
    // fixture fills in.
    EXPECT_EQ(best.airline, "KLM");
    EXPECT_EQ(best.type, "B738");
    EXPECT_EQ(best.registration, "PHBXA");
    EXPECT_EQ(best.callsign, "KLM1");
    EXPECT_FALSE(best.learned);
    EXPECT_TRUE(best.continues);
    // The flag stays set after the calculation because there are still aircraft waiting in
    // g_toBeAdded. When nothing is found it is cleared at once, as the next test shows.
    EXPECT_TRUE(g_staticParkingBusy.load());
    EXPECT_TRUE(stand(1).used);
    EXPECT_TRUE(stand(2).used);

    EXPECT_TRUE(logHas(" (utc) It is day 3 (Wednesday), 12.5 hours"));
    // Hours in the log are (half hour + 1) / 2: slot 24 reads as 12.5 hours, and the furthest
    // offset reached, 1, reads as a fit of 1 hour.
    EXPECT_TRUE(logHas("2 real positions found, Max fit=24 hours, day 3, hh:24 or 12.5 hrs fit: 1 hour"))
        << logText();
    EXPECT_TRUE(logHas("2 positions (50% vs wanted 50%, with Max fit=24 hours)\r\n\r\n"));
}

TEST_F(StaticParking, NothingWantedOrFoundLogsAndFreesTheControls)
{
    // 10% of four stands rounds to 0, so nothing is taken although each stand has an option that
    // fits the current slot.
    parking_percentage.value = 10;
    for (int i = 0; i < 4; ++i) {
        addStand("S" + std::to_string(i), {{.callsign = "KLM1"}});
    }
    lf_calculateStaticParking();
    EXPECT_TRUE(g_toBeAdded.empty());
    EXPECT_TRUE(logHas("no parking positions found"));
    EXPECT_FALSE(g_staticParkingBusy.load());

    g_stands.clear();
    lf_calculateStaticParking();  // no stands: one wanted, none found
    EXPECT_EQ(g_maxParkLive, 1);
    EXPECT_TRUE(g_toBeAdded.empty());
}

TEST_F(StaticParking, CustomPercentageZeroStillLogsTheSettingsPercentage)
{
    parking_percentage.value = 30;
    // Zero must not be mistaken for an unused custom setting: falling back to the 30% above would
    // give one aircraft on these four stands.
    CUSTOM_PARKING_PERCENTAGE.value = 0;
    addStand("A1", {{.callsign = "KLM1"}});
    addStand("A2", {{.callsign = "KLM2"}});
    addStand("A3", {{.callsign = "KLM3"}});
    addStand("A4", {{.callsign = "KLM4"}});
    lf_calculateStaticParking();
    EXPECT_TRUE(g_toBeAdded.empty());
    EXPECT_EQ(g_shownParkPercent.load(), 0);

    CUSTOM_PARKING_PERCENTAGE.value = 50;
    lf_calculateStaticParking();
    EXPECT_EQ(g_toBeAdded.size(), 2u);
    // The first percentage is what was reached, 2 of 4 stands. The wanted one comes from
    // parking_percentage, even though the custom 50% decided the count.
    EXPECT_TRUE(logHas("2 positions (50% vs wanted 30%, with Max fit=24 hours)\r\n\r\n"));
}

// One option on one stand, and how many half hours back from now the calculation has to go to find
// it. maxFit is the largest offset allowed, itself included.
struct OffsetCase {
    int maxFit;
    WeekSlot now;
    std::int32_t optionDay;
    int optionHalfHour;
    bool week;
    int offset;  // -1: not found
    std::string logPart;
};

TEST_F(StaticParking, OffsetsReachBackUpToMaxFitAcrossMidnightAndTheWeek)
{
    // Offsets count back through midnight: from day 3, half hour 1, the steps are 3/0, 2/47 and
    // 2/46, so the option at 2/46 has offset 3 and the log gives (3 + 1) / 2 = 2 hours. From 1/0,
    // the option at 7/1 is 47 steps back and still fits, while 7/0 would need 48.
    const OffsetCase cases[] = {
        {0, {3, 24}, 3, 24, false, 0, "Max fit=0.5 hours, day 3, hh:24 or 12.5 hrs fit: 0.5 hour"},
        {0, {3, 24}, 3, 23, false, -1, ""},
        {1, {3, 24}, 3, 22, false, -1, ""},
        {2, {3, 24}, 3, 22, false, 2, "Max fit=1.5 hours, day 3, hh:24 or 12.5 hrs fit: 1.5 hour"},
        {47, {3, 1}, 2, 46, false, 3, "day 3, hh:1 or 1 hrs fit: 2 hour"},
        // Monday goes back to Sunday.
        {47, {1, 1}, 7, 46, false, 3, "day 1, hh:1 or 1 hrs fit: 2 hour"},
        {47, {1, 0}, 7, 1, false, 47, "fit: 24 hour"},
        {47, {1, 0}, 7, 0, false, -1, ""},
        // WEEK matches every day.
        {0, {3, 24}, 5, 24, true, 0, "Max fit=0.5 hours, week, hh:24 or 12.5 hrs fit: 0.5 hour"},
        {0, {3, 24}, 5, 24, false, -1, ""},
    };
    for (const OffsetCase& c : cases) {
        // Several cases look for the same text, such as the line about no positions, so each one
        // needs a log without the lines of the case before it.
        gf_closeLog();
        gf_openLog();
        g_stands.clear();
        MAX_FIT.value = c.maxFit;
        WEEK.value = c.week;
        g_currentSlot = c.now;
        addStand("A1", {{.callsign = "KLM1", .day = c.optionDay, .halfHours = {c.optionHalfHour}}});
        lf_calculateStaticParking();
        if (c.offset < 0) {
            EXPECT_TRUE(g_toBeAdded.empty()) << c.maxFit << " " << c.optionDay << "/" << c.optionHalfHour;
            EXPECT_TRUE(logHas("no parking positions found"));
            continue;
        }
        ASSERT_EQ(g_toBeAdded.size(), 1u) << c.maxFit << " " << c.optionDay << "/" << c.optionHalfHour;
        EXPECT_EQ(g_toBeAdded[0].offset, c.offset);
        EXPECT_EQ(g_realOffsetReached, c.offset);
        // There is no soft option here, and -1 is the mark for a soft pass that found nothing. It
        // has to differ from 0, which means a find in the current half hour.
        EXPECT_EQ(g_softOffsetReached, -1);
        EXPECT_TRUE(logHas(c.logPart)) << logText();
    }
}

TEST_F(StaticParking, HelicopterStandsStayEmptyWhileHelicoptersAreOff)
{
    // The last argument makes this a helicopter stand. The stand and its option stay the same for
    // both calculations, so the difference in the result comes from the HELICOPTERS setting.
    addStand("H1", {{.callsign = "HEL1"}}, -1.0, true);
    HELICOPTERS.value = false;
    lf_calculateStaticParking();
    EXPECT_TRUE(g_toBeAdded.empty());
    HELICOPTERS.value = true;
    lf_calculateStaticParking();
    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{1});
}

TEST_F(StaticParking, RegistrationFoundInAnEarlierSweepSetsTheOptionAside)
{
    parking_percentage.value = 100;
    addStand("A1", {{.registration = "PHBXA", .callsign = "KLM1"}});
    addStand("A2", {{.registration = "PHBXA", .callsign = "KLM2"}});  // same sweep: allowed
    // At offset 0 the first two stands both take PHBXA. At offset 1 KLM3 would fit, but its
    // registration was found in an earlier sweep, so the option is dropped and the stand stays
    // open. At offset 2 KLM4, with another registration, fills it.
    addStand("A3", {{.registration = "PHBXA", .callsign = "KLM3", .halfHours = {23}},
                    {.registration = "PHBXB", .callsign = "KLM4", .halfHours = {22}}});
    lf_calculateStaticParking();

    ASSERT_EQ(g_toBeAdded.size(), 3u);
    EXPECT_EQ(g_toBeAdded[0].standNumber, 3);
    EXPECT_EQ(g_toBeAdded[0].callsign, "KLM4");
    EXPECT_EQ(g_toBeAdded[0].offset, 2);
    // Options are numbered from 1 and an id of 0 marks one that is set aside. The option stays in
    // the list, so the position of the others does not change.
    EXPECT_EQ(stand(3).options[0].id, 0);  // set aside
    EXPECT_EQ(stand(3).options[1].id, 2);
    EXPECT_EQ(g_toBeAdded[1].registration, "PHBXA");
    EXPECT_EQ(g_toBeAdded[2].registration, "PHBXA");
}

TEST_F(StaticParking, CallsignsSeenLiveAreSetAsideAndTheReaderSetIsTakenOver)
{
    parking_percentage.value = 100;
    addStand("A1", {{.callsign = "KLM1"}});
    addStand("A2", {{.callsign = "KLM2"}});
    addStand("A3", {{.callsign = "KLM3", .coupledCallsign = "KLM4"}});
    addStand("A4", {{.callsign = "KLM5"}});
    {
        std::lock_guard lock(g_trafficQueueMutex);
        // Each entry rules out a stand in its own way: KLM1 matches directly, KLM2_ matches KLM2
        // despite the trailing underscore, and KLM4 matches the coupled callsign of the option
        // KLM3. That leaves A4, although all four stands are wanted.
        g_trafficReader.seenCallsigns = {"KLM1", "KLM2_", "KLM4"};
    }
    g_trafficReader.collectCallsigns = true;

    lf_calculateStaticParking();

    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{4});
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(stand(n).options[0].id, 0) << n;
    }
    // The names are taken over as the reader stored them, underscore included. The reader's own
    // set is then empty and its collecting is switched off.
    EXPECT_EQ(g_liveCallsigns, (std::set<std::string>{"KLM1", "KLM2_", "KLM4"}));
    EXPECT_FALSE(g_trafficReader.collectCallsigns.load());
    std::lock_guard lock(g_trafficQueueMutex);
    EXPECT_TRUE(g_trafficReader.seenCallsigns.empty());
}

// A chosen option at the slot now, further options on the same stand, and whether the aircraft may
// stay there in the next half hour.
struct ContinuesCase {
    WeekSlot now;
    Opt chosen;
    std::vector<Opt> others;
    bool continues;
};

TEST_F(StaticParking, ContinuesFollowsTheNextHalfHourAndTheNextDayAtHalfHour47)
{
    // With a coupled callsign, the option must also list the next half hour: {24, 25} continues at
    // 24 and {24} does not. At half hour 47 the next one is half hour 0 of the following day,
    // looked for among the stand's other options. The callsign there may differ but the type may
    // not, so the A320 does not count. After day 7 comes day 1.
    const ContinuesCase cases[] = {
        {{3, 24}, {.callsign = "KLM1"}, {}, true},
        {{3, 24}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {24, 25}}, {}, true},
        {{3, 24}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {24}}, {}, false},
        {{3, 47}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {47}},
         {{.callsign = "X", .day = 4, .halfHours = {0}}}, true},
        {{3, 47}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {47}},
         {{.callsign = "X", .day = 4, .halfHours = {1}}}, false},
        {{3, 47}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {47}},
         {{.type = "A320", .callsign = "X", .day = 4, .halfHours = {0}}}, false},
        {{3, 47}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {47}}, {}, false},
        {{7, 47}, {.callsign = "KLM1", .coupledCallsign = "KLM2", .day = 7, .halfHours = {47}},
         {{.callsign = "X", .day = 1, .halfHours = {0}}}, true},
    };
    for (const ContinuesCase& c : cases) {
        g_stands.clear();
        g_currentSlot = c.now;
        std::vector<Opt> options{c.chosen};
        options.insert(options.end(), c.others.begin(), c.others.end());
        addStand("A1", options);
        lf_calculateStaticParking();
        ASSERT_EQ(g_toBeAdded.size(), 1u);
        // The options of the next day lie ahead of the current slot and are out of reach when
        // searching back, so KLM1 is the one chosen even when there are others.
        EXPECT_EQ(g_toBeAdded[0].callsign, "KLM1");
        EXPECT_EQ(g_toBeAdded[0].continues, c.continues) << c.now.day << "/" << c.now.halfHour;
    }
}

TEST_F(StaticParking, AdjacentStaticInTheSimulatorOrAUsedNeighbourKeepsAStandEmpty)
{
    parking_percentage.value = 100;
    // Half spans are in nautical miles: 0.009 * 1852 is 16.7 m, and two of them need 33.3 m where
    // the stands are 20 m apart.
    fake::liveries().defaultHalfSpan = 0.009;  // 16.7 m: two of them touch at 20 m
    addStand("A1", {{.callsign = "KLM1"}}, 0.0);
    addStand("A2", {}, 20.0);
    makeAdjacent(1, 2);
    addStatic(1, "DLH9*", 2, AircraftState::CreationRequested, {3, 20});
    lf_calculateStaticParking();
    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{1}) << "a static aircraft not yet in the simulator is no obstacle";

    // The same aircraft becomes an obstacle once its state is InSim. Nothing else changes between
    // the two calculations.
    g_staticAircraft.back().state = AircraftState::InSim;
    lf_calculateStaticParking();
    EXPECT_TRUE(g_toBeAdded.empty());

    fake::liveries().defaultHalfSpan = 0.005;  // 9.3 m each: 18.5 m fits beside
    lf_calculateStaticParking();
    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{1});

    // A stand used in the sweep blocks its neighbour.
    g_staticAircraft.clear();
    stand(2).options.push_back(option({.callsign = "KLM2"}));
    // The option is put in by hand, so it needs its number too: with an id of 0 it would count as
    // set aside, and the stand would stay empty for the wrong reason.
    stand(2).options.back().id = 1;
    lf_calculateStaticParking();
    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{1});
    // The half span is still 9.3 m, which was narrow enough to park beside the static aircraft
    // above. Between two stands of one calculation the neighbour is blocked all the same.
    EXPECT_TRUE(stand(2).blocked);
}

TEST_F(StaticParking, SurplusOfTheLastSweepIsCutFromItsEndWithRandomOffAndDrawnWithRandomOn)
{
    // The sweep at offset 0 finds A1 and the one at offset 1 finds A2, A3 and A4. That makes four
    // where three are wanted, so one has to go from the last sweep.
    parking_percentage.value = 60;  // 3 of 5
    addStand("A1", {{.callsign = "KLM1"}});
    addStand("A2", {{.callsign = "KLM2", .halfHours = {23}}});
    addStand("A3", {{.callsign = "KLM3", .halfHours = {23}}});
    addStand("A4", {{.callsign = "KLM4", .halfHours = {23}}});
    addStand("A5");

    lf_calculateStaticParking();
    std::vector<std::int32_t> numbers = standsToAdd();
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3}));
    // The trimmed stand stays used.
    EXPECT_TRUE(stand(4).used);

    RANDOM.value = true;
    std::set<std::int32_t> kept;
    // Each run leaves out one of A2, A3 and A4, so two runs with different cuts are enough to
    // collect all three. Thirty runs make a chance failure negligible.
    for (int run = 0; run < 30; ++run) {
        lf_calculateStaticParking();
        numbers = standsToAdd();
        std::sort(numbers.begin(), numbers.end());
        ASSERT_EQ(numbers.size(), 3u);
        // The earlier sweep's stand (the better fit) always stays; the last sweep's surplus is drawn.
        EXPECT_EQ(numbers.front(), 1);
        kept.insert(numbers.begin() + 1, numbers.end());
        EXPECT_TRUE(stand(2).used && stand(3).used && stand(4).used);
    }
    EXPECT_EQ(kept, (std::set<std::int32_t>{2, 3, 4}));
}

namespace {

// The stands chosen by one calculation on a thread of its own, whose generator the seed seam seeds.
std::vector<std::string> chosenStandIds(seam::SeedFn seed)
{
    // The seed has to be in place before the thread starts, since the thread's generator takes it
    // from there. Joining before the results are read keeps the shared lists free of concurrent
    // access.
    seam::setRandomSeed(seed);
    std::thread([] { lf_calculateStaticParking(); }).join();
    std::vector<std::string> ids;
    for (const std::int32_t number : standsToAdd()) ids.push_back(stand(number).id);
    // Sorting makes two draws comparable whatever their order, and the binary searches and the
    // duplicate check of the test below rely on it.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

TEST_F(StaticParking, WithRandomOnTheStaticsAreDrawnAmongAllQualifyingStands)
{
    const std::string groups = "ABCDEF";
    for (const char group : groups) {
        // Six groups of 50 make 300 stands, each with one default option that fits now. All are
        // found in the first sweep, so the choice among them is free of any better or worse fit.
        for (int i = 1; i <= 50; ++i) addStand(std::string(1, group) + std::to_string(i), {{}});
    }
    parking_percentage.value = 100;
    // 100% of 300 stands is cut to 85. In list order that is all 50 of group A and the first 35 of
    // group B, hence B35 is in and B36 is out.
    CUSTOM_MAX_PARK.value = 85;
    const auto groupsOf = [](const std::vector<std::string>& ids) {
        std::set<char> letters;
        for (const std::string& id : ids) letters.insert(id.front());
        return std::string(letters.begin(), letters.end());
    };

    // RANDOM off: the first stands of the list.
    const std::vector<std::string> ordered = chosenStandIds(nullptr);
    ASSERT_EQ(ordered.size(), 85u);
    EXPECT_EQ(groupsOf(ordered), "AB");
    EXPECT_TRUE(std::binary_search(ordered.begin(), ordered.end(), "B35"));
    EXPECT_FALSE(std::binary_search(ordered.begin(), ordered.end(), "B36"));

    RANDOM.value = true;
    const std::vector<std::string> first = chosenStandIds([] { return std::uint32_t{1}; });
    const std::vector<std::string> again = chosenStandIds([] { return std::uint32_t{1}; });
    const std::vector<std::string> second = chosenStandIds([] { return std::uint32_t{2}; });
    for (const std::vector<std::string>* ids : {&first, &second}) {
        EXPECT_EQ(ids->size(), 85u);
        // In a sorted list equal ids stand side by side, so finding no equal neighbours proves
        // that no stand was drawn twice.
        EXPECT_EQ(std::adjacent_find(ids->begin(), ids->end()), ids->end());
        EXPECT_EQ(groupsOf(*ids), groups);
    }
    EXPECT_EQ(first, again);  // drawn from the program's generator
    EXPECT_NE(first, second);
    // 85 of 300 is 28.3%, shown as 28%.
    EXPECT_TRUE(logHas("85 positions (28% vs wanted 100%"));
}

TEST_F(StaticParking, ReservedStandAndTheUsersStandStayFree)
{
    parking_percentage.value = 100;
    addStand("A1", {{.callsign = "KLM1"}});
    addStand("A2", {{.callsign = "KLM2"}});
    addStand("A3", {{.callsign = "KLM3"}});
    // A stand can be kept free in two ways: by its id, as here for A2, or because the user's
    // aircraft stands on it, as for A3 below. All three stands are wanted, so just A1 is left.
    g_reservedStand = "A2";
    UserAircraftState user;
    user.lat = stand(3).lat;
    user.lon = stand(3).lon;
    g_userAircraftCopy = user;
    g_userAircraft.set(user);
    g_userOnGround = true;
    g_userPositionKnown = true;

    lf_calculateStaticParking();

    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{1});
    EXPECT_TRUE(stand(2).reserved);
    EXPECT_TRUE(stand(3).reserved);
}

// A soft option is a guess: its static must fit the stand (its half span at most 1.8 m over the
// stand's radius) and keep off the stands that overlap one kept free for the user. A real option
// was seen parked on that very stand and needs neither test.
TEST_F(StaticParking, SoftStaticsFitTheirStandAndKeepOffTheUsersStand)
{
    // One option on stand 1, with the user on stand 2. The rows vary its size, whether it is soft,
    // and whether the two stands overlap.
    struct Case {
        const char* name;
        double halfSpanMetres;  // of the option's type; the stands have 30 m
        bool soft;
        bool besideUser;        // the stand overlaps the user's stand
        bool parked;
    };
    const Case cases[] = {
        {"soft, fits", 25.0, true, false, true},
        {"soft, 1.8 m over the radius", 31.8, true, false, true},
        {"soft, too large", 40.0, true, false, false},
        {"soft, beside the user's stand", 25.0, true, true, false},
        {"real, too large", 40.0, false, false, true},
        {"real, beside the user's stand", 25.0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_stands.clear();
        parking_percentage.value = 100;
        // Without this the soft rows would stay empty because the soft pass is off, and the two
        // expecting an empty stand would prove nothing.
        PARK_SOFT.value = true;
        // The rows are in metres and the livery fake takes nautical miles, hence the division.
        fake::liveries().halfSpans["A388"] = c.halfSpanMetres / 1852.0;
        addStand("A1", {{.airline = "SIA", .type = "A388", .callsign = "SIA1", .soft = c.soft}});
        addStand("U1");
        // The stands are linked by number, so both must have been added before.
        if (c.besideUser) {
            makeAdjacent(1, 2);
        }
        setUserOnStand(2);

        lf_calculateStaticParking();

        EXPECT_TRUE(stand(2).reserved);
        EXPECT_EQ(standsToAdd(), c.parked ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
    }
}

TEST_F(StaticParking, RandomChoiceKeepsTheStaticAircraftOfACandidateOnly)
{
    RANDOM.value = true;
    // KLM1 and KLM2 fit at offset 0. KLM3, at half hour 10, is 14 half hours back, and the stand
    // is already filled by then, so it is no candidate.
    addStand("A1", {{.callsign = "KLM1"}, {.callsign = "KLM2"}, {.callsign = "KLM3", .halfHours = {10}}});
    addStatic(1, "KLM2*", 1, AircraftState::CreationRequested, {3, 24});
    for (int run = 0; run < 8; ++run) {
        lf_calculateStaticParking();
        ASSERT_EQ(g_toBeAdded.size(), 1u);
        // The asterisk of the static aircraft's callsign is left out of the comparison with the
        // option. If the choice were drawn, KLM1 would be expected to turn up within eight runs.
        EXPECT_EQ(g_toBeAdded[0].callsign, "KLM2");
    }
    // The aircraft on the stand was made from an option that is not valid now: a candidate is drawn.
    g_staticAircraft.back().callsign = "KLM3*";
    std::set<std::string> drawn;
    for (int run = 0; run < 40; ++run) {
        lf_calculateStaticParking();
        ASSERT_EQ(g_toBeAdded.size(), 1u);
        drawn.insert(g_toBeAdded[0].callsign);
    }
    EXPECT_EQ(drawn, (std::set<std::string>{"KLM1", "KLM2"}));
}

TEST_F(StaticParking, SoftPassFillsWhatTheRealPassLeftWhenAllowed)
{
    parking_percentage.value = 100;
    addStand("A1", {{.callsign = "KLM1"}});
    addStand("A2", {{.callsign = "KLM2", .soft = true}});
    // Either setting is enough to allow the soft pass, so both must be off to prevent it. Below,
    // PARK_FAKE alone turns it on.
    PARK_SOFT.value = false;
    PARK_FAKE.value = false;
    lf_calculateStaticParking();
    EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{1});
    EXPECT_FALSE(g_softParkingMark.load());

    PARK_FAKE.value = true;
    lf_calculateStaticParking();
    EXPECT_EQ(g_toBeAdded.size(), 2u);
    EXPECT_TRUE(g_softParkingMark.load());
    EXPECT_EQ(g_softOffsetReached, 0);
    EXPECT_TRUE(logHas("1 soft position found, Max fit=24 hours, day 3"));
}

TEST_F(StaticParking, SlotBeforeWrapsDaysAndTheWeek)
{
    EXPECT_EQ(gf_slotBefore({3, 24}, 0), (WeekSlot{3, 24}));
    EXPECT_EQ(gf_slotBefore({3, 24}, 24), (WeekSlot{3, 0}));
    // 24 steps back reach half hour 0 of day 3, and the 25th goes to half hour 47 of day 2. From
    // day 1 the same step leads to day 7.
    EXPECT_EQ(gf_slotBefore({3, 24}, 25), (WeekSlot{2, 47}));
    EXPECT_EQ(gf_slotBefore({1, 1}, 3), (WeekSlot{7, 46}));
    EXPECT_EQ(gf_slotBefore({1, 0}, 47), (WeekSlot{7, 1}));
}

}  // namespace
}  // namespace vrx::statictest
