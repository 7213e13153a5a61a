// The 20-minute renewal: static aircraft found again, parked before or after a new candidate's
// start (also across the week's end), live callsigns, the swap to the coupled callsign, the live
// and static surplus, the renumbering of set-aside options.
#include <gtest/gtest.h>

#include <algorithm>

#include "static_fixture.h"

namespace vrx::statictest {
namespace {

// Drives the renewal of static parking against hand-built stands, static records and live
// aircraft, and checks which aircraft stay, which go to Removing and which entries wait to be
// created. A test fills the stands and aircraft, may set the current slot or the wanted
// percentage, calls gf_adjustStaticParking and then reads the results from the aircraft states,
// g_stayers, g_toBeAdded and the status events. All of this is global state, so tests that loop
// over cases clear the stands or static aircraft before each one. Slots are a day from 1 (Monday)
// to 7 and a half hour from 0 to 47.
class StaticRenewal : public StaticTest {
protected:
    void SetUp() override
    {
        StaticTest::SetUp();
        fake::liveries().addLivery("", "", "Any Livery");
        // With 100 percent each stand may be filled, so no aircraft is dropped as surplus unless a
        // test lowers the value.
        parking_percentage.value = 100;
    }

    static std::vector<std::string> stayerCallsigns()
    {
        std::vector<std::string> callsigns;
        for (const StaticStayer& s : g_stayers) {
            callsigns.push_back(s.callsign);
        }
        return callsigns;
    }

    static bool removing(const AircraftRecord& a) { return a.state == AircraftState::Removing; }

    static bool shown(const std::string& text)
    {
        for (const auto& e : testing::FakeShell::instance().statusEvents()) {
            // The text must match exactly, a trailing line break included, and the event must also
            // have been meant for the log.
            if (e.text == text && e.log) {
                return true;
            }
        }
        return false;
    }

    // A live aircraft parked at its stand for that many minutes.
    static LiveAircraft& parkedLive(std::uint32_t hexid, const std::string& callsign, std::int32_t standNumber,
                                    int minutes)
    {
        // Callers hold the returned reference while they add further aircraft and run the renewal,
        // so the container behind addLive must not move its elements.
        LiveAircraft& a = addLive(hexid, callsign, standNumber, FlightPhase::AtStand);
        // The clock counts units of 100 ns, so one minute is 600,000,000 of them. Five minutes are
        // already 3,000,000,000, more than a signed 32-bit number holds, which is why the product
        // is formed in 64 bits.
        a.parkedSince = gf_systemTime100ns() - static_cast<std::int64_t>(minutes) * 600'000'000LL;
        return a;
    }
};

TEST_F(StaticRenewal, StaticFoundAgainStaysWithoutBeingCreatedAgain)
{
    addStand("A1", {{.callsign = "KLM1"}});
    // The aircraft flies as "KLM1*" while the option is called KLM1; the record carries the
    // option's callsign separately, and it is through this that the renewal finds its option
    // again.
    AircraftRecord& a = addStatic(1, "KLM1*", 1, AircraftState::InSim, {3, 20}, "KLM", "B738", "KLM1");

    gf_adjustStaticParking();

    EXPECT_EQ(stayerCallsigns(), std::vector<std::string>{"KLM1*"});
    // The stand's only option belongs to the aircraft already there, so a new entry would put a
    // second aircraft on the same stand.
    EXPECT_TRUE(g_toBeAdded.empty());
    EXPECT_EQ(a.state, AircraftState::InSim);
    EXPECT_TRUE(shown("Parking adjustments: 0 to be removed, 0 to be added\n"));
    EXPECT_TRUE(logHas(" (utc) It is day 3 (Wednesday), 12.5 hours"));
}

// One stand with one option and one static aircraft of another callsign, judged at the given slot.
struct CandidateCase {
    WeekSlot now;
    Opt candidate;      // the new option on the stand
    WeekSlot parked;    // of the static aircraft there
    bool removed;
};

// The decision compares two ages in half hours. At 3/24 a candidate from half hour 22 has age 2:
// an aircraft parked at 20 has age 4 and leaves, one parked at 22 has age 2 and stays because a
// tie favours the aircraft on the stand, and one parked at 23 has age 1 and stays too.
TEST_F(StaticRenewal, AnotherCandidateTakesTheStandOnlyFromAnAircraftParkedBeforeItsStart)
{
    // Across the week's end the ages are counted forwards to the present slot. At 1/1 an aircraft
    // parked at 7/46 has age 3 against 1 for a candidate from 1/0, and one parked at 6/20 has age
    // 28 + 48 + 1 = 77. Comparing day numbers directly would call both of them newer than the
    // candidate.
    const CandidateCase cases[] = {
        {{3, 24}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .halfHours = {22}}, {3, 20}, true},
        {{3, 24}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .halfHours = {22}}, {3, 22}, false},
        {{3, 24}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .halfHours = {22}}, {3, 23}, false},
        {{3, 24}, {.callsign = "KLM7", .halfHours = {22}}, {3, 21}, true},  // same airline and type, other callsign
        // Sunday late against a candidate that started on Monday early: removed.
        {{1, 1}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .day = 1, .halfHours = {0}}, {7, 46}, true},
        // Monday early against a candidate from Sunday late: stays.
        {{1, 1}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .day = 7, .halfHours = {47}}, {1, 0}, false},
        {{1, 1}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .day = 7, .halfHours = {47}}, {7, 40}, true},
        // Ages count across the week's end: Saturday 10:00 is before a candidate valid since Monday 00:00
        // (on Monday 00:30), though Saturday comes after Monday in the days of the week.
        {{1, 1}, {.airline = "DLH", .type = "A320", .callsign = "DLH2", .day = 1, .halfHours = {0}}, {6, 20}, true},
    };
    for (const CandidateCase& c : cases) {
        // Only the inputs are cleared here. g_toBeAdded and g_stayers must be started afresh by
        // the renewal itself, or the counts below would include entries of earlier cases.
        g_stands.clear();
        g_staticAircraft.clear();
        g_currentSlot = c.now;
        addStand("A1", {c.candidate});
        AircraftRecord& a = addStatic(1, "KLM1*", 1, AircraftState::InSim, c.parked, "KLM", "B738", "KLM1");

        gf_adjustStaticParking();

        const std::string label = c.candidate.callsign + " parked " + std::to_string(c.parked.day) + "/" +
                                  std::to_string(c.parked.halfHour);
        EXPECT_EQ(removing(a), c.removed) << label;
        EXPECT_EQ(g_toBeAdded.size(), c.removed ? 1u : 0u) << label;
        EXPECT_EQ(g_stayers.size(), c.removed ? 0u : 1u) << label;
        if (c.removed) {
            EXPECT_EQ(g_toBeAdded[0].callsign, c.candidate.callsign);
            EXPECT_TRUE(shown("Parking adjustments: 1 to be removed, 1 to be added\n")) << label;
        }
    }
}

// A static aircraft still being created holds its stand: the renewal gives that stand (and the
// stands beside it) to no other aircraft, and the pending aircraft is neither kept nor removed.
TEST_F(StaticRenewal, StandOfAStaticStillBeingCreatedIsNotGivenToAnother)
{
    // These three states all mean that the aircraft is not yet in the simulator but its stand is
    // already spoken for.
    for (const AircraftState state : {AircraftState::New, AircraftState::CreationRequested, AircraftState::Recreate}) {
        SCOPED_TRACE(static_cast<int>(state));
        g_stands.clear();
        g_staticAircraft.clear();
        addStand("A1", {{.airline = "DLH", .type = "A320", .callsign = "DLH2"}});
        addStand("A2", {{.callsign = "KLM3"}});
        addStand("A3", {{.callsign = "KLM4"}});
        // Stand 2 has a valid option of its own and is shut only by being adjacent to stand 1.
        // Without this link KLM3 would be added as well.
        makeAdjacent(1, 2);
        AircraftRecord& pending = addStatic(1, "KLM1*", 1, state, {3, 24}, "KLM", "B738", "KLM1");

        gf_adjustStaticParking();

        EXPECT_EQ(standsToAdd(), std::vector<std::int32_t>{3}) << "neither the pending stand nor its neighbour";
        // The state must be left alone, since a change here would disturb a creation that is still
        // under way.
        EXPECT_EQ(pending.state, state);
        EXPECT_TRUE(g_stayers.empty());
    }
}

TEST_F(StaticRenewal, StaticWhoseCallsignIsLiveIsRemoved)
{
    // The option also holds half hour 25, the one after the present. With 24 alone the aircraft
    // would be due for the swap to KLM2 and be removed even in the case where no related callsign
    // is live.
    addStand("A1", {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {24, 25}}});
    struct Case {
        std::set<std::string> seen;
        bool removed;
    };
    // "KLM1_" seen: the search sets the option aside, so the aircraft has no valid option left either.
    const Case cases[] = {{{"KLM1"}, true}, {{"KLM2"}, true}, {{"KLM1_"}, true}, {{"DLH1"}, false}};
    for (const Case& c : cases) {
        // The stand is kept between the cases, so an option set aside in the "KLM1_" case has to
        // be numbered again by the next renewal; otherwise the aircraft of the last case would
        // have no option and would not stay.
        g_staticAircraft.clear();
        AircraftRecord& a = addStatic(1, "KLM1*", 1, AircraftState::InSim, {3, 20}, "KLM", "B738", "KLM1", "KLM2");
        {
            // The inner block releases the mutex before the renewal runs, because the renewal
            // looks at these callsigns itself.
            std::lock_guard lock(g_trafficQueueMutex);
            g_trafficReader.seenCallsigns = c.seen;
        }
        gf_adjustStaticParking();
        EXPECT_EQ(removing(a), c.removed) << *c.seen.begin();
    }
}

TEST_F(StaticRenewal, OptionOfALiveParkedCallsignIsSetAside)
{
    addStand("A1", {{.callsign = "DLH1"}});
    addStand("A2", {{.callsign = "KLM2", .coupledCallsign = "DLH1"}, {.callsign = "KLM3", .halfHours = {23}}});
    addStand("A3");
    // DLH1 is live on stand 3, which blocks the option of that callsign on stand 1 and also KLM2
    // on stand 2, whose coupled callsign it is.
    parkedLive(20001, "DLH1", 3, 5);

    gf_adjustStaticParking();

    // An id of 0 marks an option as set aside; the option itself stays in the stand's list.
    EXPECT_EQ(stand(1).options[0].id, 0);
    EXPECT_EQ(stand(2).options[0].id, 0);
    ASSERT_EQ(g_toBeAdded.size(), 1u);
    EXPECT_EQ(g_toBeAdded[0].callsign, "KLM3") << "the stand is filled by another option in a later sweep";
    // KLM3 is valid from half hour 23 and the present is 24, so it is found one half hour back.
    EXPECT_EQ(g_toBeAdded[0].offset, 1);
}

TEST_F(StaticRenewal, LeavingStayerIsCreatedAgainUnderItsCoupledCallsign)
{
    // The option ends with half hour 24, the present one. As it does not hold 25, the aircraft has
    // reached the point where it changes to its coupled callsign.
    addStand("A1", {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {20, 21, 22, 23, 24}}});
    AircraftRecord& a = addStatic(1, "KLM1*", 1, AircraftState::InSim, {3, 20}, "KLM", "B738", "KLM1", "KLM2");
    a.regcode = "PHBXA";

    gf_adjustStaticParking();

    EXPECT_TRUE(removing(a));
    EXPECT_TRUE(g_stayers.empty());
    // The same stand appears on both sides of the renewal: the old record leaves, and an entry
    // with the same registration is queued to follow it.
    ASSERT_EQ(g_toBeAdded.size(), 1u);
    const StaticToAdd& e = g_toBeAdded[0];
    EXPECT_EQ(e.callsign, "KLM1");
    EXPECT_EQ(e.coupledCallsign, "KLM2");
    EXPECT_EQ(e.registration, "PHBXA");
    EXPECT_FALSE(e.continues);
    // Now is half hour 24 and the aircraft parked at 20, so the offset is 4. The creation below
    // counts back by it and arrives at 3/20 again.
    EXPECT_EQ(e.offset, 4) << "the age of its parked slot";
    EXPECT_TRUE(shown("Parking adjustments: 1 to be removed, 1 to be added\n"));

    gf_createNextStaticAircraft();
    // The leaving record is still in the list in state Removing, so the new one is the second.
    ASSERT_EQ(g_staticAircraft.size(), 2u);
    EXPECT_EQ(g_staticAircraft.back().callsign, "KLM2*");
    EXPECT_EQ(g_staticAircraft.back().parkedSlot, (WeekSlot{3, 20})) << "it keeps the time its stay began";
}

TEST_F(StaticRenewal, OffsetOfALeavingStayerIsCappedAt47)
{
    addStand("A1", {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {24}}});
    // From 2/10 to 3/24 it is 38 half hours to midnight and 24 more, 62 in all, which is above the
    // cap of 47.
    addStatic(1, "KLM1*", 1, AircraftState::InSim, {2, 10}, "KLM", "B738", "KLM1", "KLM2");
    gf_adjustStaticParking();
    ASSERT_EQ(g_toBeAdded.size(), 1u);
    EXPECT_EQ(g_toBeAdded[0].offset, 47);
}

// The options of one stand and the static aircraft on it, with the callsign it bears now and the
// coupled one it could change to.
struct SwapCase {
    WeekSlot now;
    std::vector<Opt> options;
    std::string coupled;  // of the static aircraft
    std::string callsign;  // of the static aircraft
    bool swapped;
};

// A swap needs three things: a coupled callsign, an aircraft not yet flying under it, and no
// option that carries the stay into the next half hour. After half hour 47 that is half hour 0 of
// the next day, and day 7 is followed by day 1.
TEST_F(StaticRenewal, SwapFollowsTheNextHalfHourAndTheNextDayAtHalfHour47)
{
    // A continuation must match in type as well as callsign: at 3/47 the KLM1 option of day 4
    // prevents the swap when its type is the same, but not when it is an A320.
    const SwapCase cases[] = {
        {{3, 24}, {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {24, 25}}}, "KLM2", "KLM1*", false},
        {{3, 24}, {{.callsign = "KLM1", .halfHours = {24}}}, "", "KLM1*", false},  // no coupled callsign
        {{3, 24}, {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {24}}}, "KLM2", "KLM2*", false},
        {{3, 47},
         {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {47}},
          {.callsign = "KLM1", .day = 4, .halfHours = {0}}},
         "KLM2", "KLM1*", false},
        {{3, 47},
         {{.callsign = "KLM1", .coupledCallsign = "KLM2", .halfHours = {47}},
          {.type = "A320", .callsign = "KLM1", .day = 4, .halfHours = {0}}},
         "KLM2", "KLM1*", true},
        {{7, 47},
         {{.callsign = "KLM1", .coupledCallsign = "KLM2", .day = 7, .halfHours = {47}},
          {.callsign = "KLM1", .day = 1, .halfHours = {0}}},
         "KLM2", "KLM1*", false},
        {{7, 47}, {{.callsign = "KLM1", .coupledCallsign = "KLM2", .day = 7, .halfHours = {47}}}, "KLM2", "KLM1*", true},
    };
    for (const SwapCase& c : cases) {
        g_stands.clear();
        g_staticAircraft.clear();
        g_currentSlot = c.now;
        addStand("A1", c.options);
        AircraftRecord& a = addStatic(1, c.callsign, 1, AircraftState::InSim, c.now, "KLM", "B738", "KLM1", c.coupled);
        gf_adjustStaticParking();
        EXPECT_EQ(removing(a), c.swapped) << c.now.day << "/" << c.now.halfHour << " " << c.callsign;
        // A swap queues exactly one entry, for the aircraft's successor on the same stand.
        EXPECT_EQ(g_toBeAdded.size(), c.swapped ? 1u : 0u);
    }
}

TEST_F(StaticRenewal, MoreLiveParkedThanWantedRemovesTheLongestParkedFirst)
{
    // Half of four stands gives two wanted, so one of the three live aircraft has to go.
    parking_percentage.value = 50;
    for (int i = 1; i <= 4; ++i) {
        addStand("A" + std::to_string(i));
    }
    LiveAircraft& shortest = parkedLive(20001, "DLH1", 1, 5);
    // The longest parked is added second, so neither taking the first nor taking the last of the
    // list would pass.
    LiveAircraft& longest = parkedLive(20002, "DLH2", 2, 60);
    LiveAircraft& middle = parkedLive(20003, "DLH3", 3, 30);

    gf_adjustStaticParking();

    EXPECT_TRUE(shown("Parking adjustments: 1 more live ac than wanted"));
    EXPECT_TRUE(removing(longest));
    EXPECT_FALSE(removing(middle));
    EXPECT_FALSE(removing(shortest));
    EXPECT_TRUE(logHas("live parked DLH2"));
    ASSERT_EQ(g_liveParked.size(), 2u);
    // The stands of the two remaining live aircraft must still count as used, or statics could be
    // placed on top of them.
    EXPECT_TRUE(stand(1).used);
    EXPECT_TRUE(stand(3).used);
}

TEST_F(StaticRenewal, WantedZeroRemovesEveryLiveParkedAircraftUnlessInitialLoadOnly)
{
    parking_percentage.value = 10;  // 4 stands: none wanted
    for (int i = 1; i <= 4; ++i) {
        addStand("A" + std::to_string(i), {{.callsign = "KLM" + std::to_string(i)}});
    }
    LiveAircraft& a = parkedLive(20001, "DLH1", 1, 5);
    LiveAircraft& b = parkedLive(20002, "DLH2", 2, 10);
    AircraftRecord& s = addStatic(1, "KLM3*", 3, AircraftState::InSim, {3, 24}, "KLM", "B738", "KLM3");

    // This run comes first because it leaves the live aircraft in place. In the other order they
    // would already be in state Removing and the check would say nothing.
    INITIAL_LOAD_ONLY.value = true;
    gf_adjustStaticParking();
    EXPECT_FALSE(removing(a));
    EXPECT_FALSE(removing(b));
    EXPECT_TRUE(removing(s)) << "stayers are trimmed to the wanted count";

    INITIAL_LOAD_ONLY.value = false;
    gf_adjustStaticParking();
    EXPECT_TRUE(removing(a));
    EXPECT_TRUE(removing(b));
    // With none wanted, the stands freed by the live aircraft get no static entries either,
    // although each has a valid option.
    EXPECT_TRUE(g_toBeAdded.empty());
}

TEST_F(StaticRenewal, SurplusRemovesNewEntriesThenTheStayersParkedLongestAgo)
{
    // Three static aircraft and the new entry KLM4 compete for two places: the entry is dropped
    // first, then one stayer.
    parking_percentage.value = 50;  // 2 of 4
    addStand("A1", {{.callsign = "KLM1", .halfHours = {10, 24}}});
    addStand("A2", {{.callsign = "KLM2", .halfHours = {10, 24}}});
    addStand("A3", {{.callsign = "KLM3", .halfHours = {10, 24}}});
    addStand("A4", {{.callsign = "KLM4"}});
    // Across the week's end: Tuesday is the most recent, last Thursday the oldest.
    AircraftRecord& older = addStatic(1, "KLM1*", 1, AircraftState::InSim, {4, 10}, "KLM", "B738", "KLM1");
    // Seen from 3/24 the ages are 62 half hours for 2/10, 110 for 1/10 and 302 for 4/10. Sorted by
    // plain day number, 4/10 would wrongly look the newest.
    AircraftRecord& newest = addStatic(2, "KLM2*", 2, AircraftState::InSim, {2, 10}, "KLM", "B738", "KLM2");
    AircraftRecord& middle = addStatic(3, "KLM3*", 3, AircraftState::InSim, {1, 10}, "KLM", "B738", "KLM3");

    gf_adjustStaticParking();

    EXPECT_EQ(stayerCallsigns(), (std::vector<std::string>{"KLM2*", "KLM3*"}));
    EXPECT_TRUE(removing(older));
    EXPECT_FALSE(removing(newest));
    EXPECT_FALSE(removing(middle));
    EXPECT_TRUE(g_toBeAdded.empty());
}

TEST_F(StaticRenewal, RenewalNumbersSetAsideOptionsAgain)
{
    addStand("A1", {{.callsign = "KLM1"}, {.callsign = "KLM2", .halfHours = {2}}});
    // Ids of 0 stand for what an earlier search left behind. The renewal gives each option its
    // place in the list, counted from 1, even KLM2, which is not valid now.
    stand(1).options[0].id = 0;
    stand(1).options[1].id = 0;
    gf_adjustStaticParking();
    EXPECT_EQ(stand(1).options[0].id, 1);
    EXPECT_EQ(stand(1).options[1].id, 2);
    EXPECT_EQ(g_toBeAdded.size(), 1u);
    // The renewal leaves the flag set while an entry is still waiting to be created.
    EXPECT_TRUE(g_staticParkingBusy.load());
}

TEST_F(StaticRenewal, NewEntryBesideAStayerThatWouldTouchItGoesByTheParkedTime)
{
    fake::liveries().defaultHalfSpan = 0.009;  // two of them touch at 20 m
    addStand("A1", {}, 0.0);
    addStand("A2", {{.airline = "DLH", .type = "A320", .callsign = "DLH2", .halfHours = {22}}}, 20.0);
    makeAdjacent(1, 2);
    // First the aircraft is only requested, so its stand and the adjacent one are closed whatever
    // the ages say. Later the same record is switched to InSim to test the comparison by age.
    AircraftRecord& creating = addStatic(1, "KLM1*", 1, AircraftState::CreationRequested, {3, 23});
    gf_adjustStaticParking();
    EXPECT_TRUE(g_toBeAdded.empty()) << "an aircraft still being created keeps its stand and the ones beside it";
    EXPECT_TRUE(g_stayers.empty()) << "and is neither kept nor removed";
    EXPECT_TRUE(g_toBeRemoved.empty());
    EXPECT_EQ(creating.state, AircraftState::CreationRequested);

    // The entry for stand 2 (offset 2, from half hour 22 on) against the aircraft beside it.
    for (const auto& [parked, removed] : {std::pair{WeekSlot{3, 23}, false}, std::pair{WeekSlot{3, 22}, false},
                                          std::pair{WeekSlot{3, 20}, true}}) {
        // lf_examineStatic is called directly, without the renewal around it, so the lists it
        // reads and writes have to be reset by hand for each case.
        g_stayers.clear();
        g_toBeRemoved.clear();
        g_toBeAdded = {StaticToAdd{0, 2, "DLH", "A320", 2, "DLH2", "", "", false, true}};
        creating.state = AircraftState::InSim;
        creating.parkedSlot = parked;
        lf_examineStatic(creating);
        // The entry has age 2. Parked at 23 (age 1) or 22 (a tie) the aircraft stays and the entry
        // goes; parked at 20 (age 4) the aircraft goes and the entry stays.
        EXPECT_EQ(g_toBeRemoved.size(), removed ? 1u : 0u) << parked.halfHour;
        EXPECT_EQ(g_stayers.size(), removed ? 0u : 1u) << parked.halfHour;
        EXPECT_EQ(g_toBeAdded.size(), removed ? 1u : 0u) << "a stayer takes the entry beside it out";
    }
    // Far enough apart, the entry does not decide.
    fake::liveries().defaultHalfSpan = 0.004;
    // The record still has the parked slot 3/20 of the last case, which lost to the entry while
    // the two touched.
    g_stayers.clear();
    g_toBeRemoved.clear();
    g_toBeAdded = {StaticToAdd{0, 2, "DLH", "A320", 2, "DLH2", "", "", false, true}};
    lf_examineStatic(creating);
    EXPECT_EQ(g_toBeAdded.size(), 1u);
}

TEST_F(StaticRenewal, StaticWithoutANewEntryStaysWhileItsOptionHoldsTheWindow)
{
    // One place is wanted. The static aircraft on stand 2 takes it ahead of a new entry for stand
    // 1, so a stand filled already is not emptied just to fill another.
    parking_percentage.value = 25;  // 1 of 4
    addStand("A1", {{.callsign = "KLM1"}});
    addStand("A2", {{.callsign = "KLM2"}});
    addStand("A3");
    addStand("A4");
    AircraftRecord& s = addStatic(1, "KLM2*", 2, AircraftState::InSim, {3, 24}, "KLM", "B738", "KLM2");

    gf_adjustStaticParking();

    EXPECT_FALSE(removing(s));
    EXPECT_EQ(stayerCallsigns(), std::vector<std::string>{"KLM2*"});
    EXPECT_TRUE(g_toBeAdded.empty()) << "the surplus entry is dropped";

    // Its option no longer holds the window: removed.
    stand(2).options[0].halfHours.reset();
    // Half hour 10 lies before the present 24, and the aircraft parked at 24, so nothing supports
    // its stay any longer.
    stand(2).options[0].halfHours.set(10);
    gf_adjustStaticParking();
    EXPECT_TRUE(removing(s));
}

}  // namespace
}  // namespace vrx::statictest
