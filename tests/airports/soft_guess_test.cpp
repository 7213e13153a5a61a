/*
 * Checks how an airliner that disappears near the park airport is given a guessed stand, and when
 * that guess is refused. gf_learnSoftOption is run for the whole path: the gates, the rate limit,
 * a stand that already knows the aircraft, then the guess and the learning. lf_guessSoftStand and
 * gf_bestSoftCandidate are also called directly to test the choice alone. The tests share the
 * global stand table, the parked times and the park airport, so loops clear what an earlier case
 * would leave behind. The clock is fixed through a seam, which makes slots such as "one half hour
 * ago" exact.
 */
#include <fmt/format.h>

#include "airports/stand_fixture.h"
#include "support/fake_liveries.h"

namespace vrx {
namespace {

using namespace standtest;

// Days run from 1 for Monday to 7 for Sunday and half hours from 0 to 47, so this is Wednesday at
// 10:00.
constexpr WeekSlot kNow{3, 20};
WeekSlot lf_now() { return kNow; }

class SoftGuessTest : public StandTest {
protected:
    void SetUp() override
    {
        StandTest::SetUp();
        fake::resetLiveries();
        seam::setWeekSlotNow(lf_now);
        // The park airport is shared under this mutex, so its code and position are set together
        // while it is held.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = "EDDF";
        g_parkAirportPosition = g_origin;
        g_learnSoftAllowed = true;
    }

    // An airliner without stand near the park airport, 2000 ft above ground.
    static LiveAircraft vanished(AircraftSpec spec = {}, double nm = 1.0, double height = 2000.0)
    {
        // One nautical mile is 1852 m. The defaults put the aircraft 1852 m out at 2000 ft, inside
        // both limits that Gates checks.
        LiveAircraft a = aircraft(spec, at(nm * 1852.0, 45.0));
        a.heightAboveGround = height;
        return a;
    }

    // Counts over the whole table, so a test sees that something was learned without knowing which
    // stand was picked.
    static int softOptions()
    {
        int n = 0;
        for (const Stand& s : g_stands) {
            n += static_cast<int>(std::count_if(s.options.begin(), s.options.end(), [](const StandOption& o) { return o.soft; }));
        }
        return n;
    }

    // An empty string means that no stand was found, which lets the cases compare the result with
    // a plain id.
    static std::string guessed(const LiveAircraft& a, WeekSlot slot = kNow)
    {
        const auto it = lf_guessSoftStand(slot, a, true);
        return it == g_stands.end() ? std::string() : it->id;
    }
};

TEST_F(SoftGuessTest, Gates)
{
    struct Case {
        const char* name;
        double nm;
        double height;
        bool onGround;
        bool learnSoft;
        bool allowed;
        std::int32_t standNumber;
        bool learned;
    };
    // Each refused row breaks one condition. The distance limit lies between 4.9 and 5.1 NM. The
    // height limit refuses exactly 2500 ft, but applies only in the air, so the same height on the
    // ground is learned.
    const Case cases[] = {
        {"4.9 NM at 2400 ft", 4.9, 2400, false, true, true, 0, true},
        {"2500 ft", 4.9, 2500, false, true, true, 0, false},
        {"2500 ft on the ground", 4.9, 2500, true, true, true, 0, true},
        {"5.1 NM", 5.1, 0, true, true, true, 0, false},
        {"LEARN_SOFT off", 1, 0, true, false, true, 0, false},
        {"not allowed here", 1, 0, true, true, false, 0, false},
        {"has a stand", 1, 0, true, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_stands.clear();
        // A parked time left by a case that learned would make the rate limit refuse the next one,
        // whatever its row says.
        g_parkedTimes.clear();
        addStand("G1", at(100.0), 25.0);
        LEARN_SOFT.value = c.learnSoft;
        g_learnSoftAllowed = c.allowed;
        LiveAircraft a = vanished({}, c.nm, c.height);
        a.standNumber = c.standNumber;
        gf_learnSoftOption(a, c.onGround);
        EXPECT_EQ(softOptions(), c.learned ? 1 : 0);
    }
    g_stands.clear();
    addStand("G1", at(100.0), 25.0);
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao.clear();
    }
    // The aircraft is on the ground and 1 NM away with learning still switched on by the last row,
    // so only the empty airport code can refuse it.
    gf_learnSoftOption(vanished(), true);
    EXPECT_EQ(softOptions(), 0) << "no park airport";
}

TEST_F(SoftGuessTest, RateLimitAcrossMidnightOfTheHalfHours)
{
    struct Case {
        int learnedAt;
        int now;
        bool allowed;
    };
    // At least three half hours must have passed, counted forwards round the day of 48. From 45 to
    // 0 is 3 and allowed, from 46 to 0 is 2 and refused. From 0 to 47 counts as 47, not as one
    // step back.
    const Case cases[] = {{20, 20, false}, {20, 21, false}, {20, 22, false}, {20, 23, true},
                          {47, 0, false},  {46, 0, false},  {45, 0, true},   {0, 47, true}};
    for (const Case& c : cases) {
        g_parkedTimes = {ParkedTime{7, c.learnedAt}};
        EXPECT_EQ(lf_softLearnRateLimit(WeekSlot{1, c.now}, 7), c.allowed) << c.learnedAt << " -> " << c.now;
        // An allowed call moves the entry to the current half hour; a refused one leaves the old
        // time, so repeated attempts do not extend the wait.
        EXPECT_EQ(g_parkedTimes.front().hh, c.allowed ? c.now : c.learnedAt);
    }
    g_parkedTimes.clear();
    // An aircraft without an entry is allowed at once and gets one.
    EXPECT_TRUE(lf_softLearnRateLimit(WeekSlot{1, 5}, 9));
    ASSERT_EQ(g_parkedTimes.size(), 1u);
    EXPECT_EQ(g_parkedTimes.front().hh, 5);
}

TEST_F(SoftGuessTest, AKnownRealOptionAroundNowStopsTheGuess)
{
    // The option is a real one of the same registration, one half hour before now. G2 is free and
    // would be guessed otherwise.
    addStand("G1", at(100.0), 25.0).options.push_back(option(1, kNow.day, {kNow.halfHour - 1}, "D-AIAB"));
    addStand("G2", at(200.0), 25.0);
    gf_learnSoftOption(vanished(), true);
    EXPECT_EQ(softOptions(), 0);
    ASSERT_EQ(g_parkedTimes.size(), 1u) << "the rate limit entry stays";
}

TEST_F(SoftGuessTest, AStandThatKnowsTheHexidLearnsAgainFirst)
{
    addStand("G1", at(100.0), 25.0);
    Stand& known = addStand("G2", at(200.0), 25.0);
    known.options.push_back(option(1, kNow.day, {kNow.halfHour - 2}, "D-AIAB", "", true, true));
    known.softSlots.emplace(20001, LearnedSlot{WeekSlot{kNow.day, kNow.halfHour - 2}, 1});
    // From 19 to 20 is one half hour, too short for a new guess. Learning again at the known stand
    // does not depend on that limit.
    g_parkedTimes = {ParkedTime{20001, kNow.halfHour - 1}};  // the rate limit would refuse a guess
    gf_learnSoftOption(vanished(), true);
    EXPECT_EQ(known.options.size(), 1u);
    // The option was last seen at half hour 18 and now is 20; the half hour between them is filled
    // in too, so the stay has no gap.
    EXPECT_TRUE(known.options[0].halfHours.test(static_cast<std::size_t>(kNow.halfHour - 1)));
    EXPECT_TRUE(known.options[0].halfHours.test(static_cast<std::size_t>(kNow.halfHour)));
    EXPECT_EQ(g_parkedTimes.front().hh, kNow.halfHour);
    EXPECT_TRUE(g_stands[0].options.empty());
}

TEST_F(SoftGuessTest, BelowElevenStandsTheNextHalfHourIsTried)
{
    // All stands are taken now. With 8 stands the guess goes on to half hour 21, where only G3 is
    // taken; with 11 there is no second try and no stand is found.
    for (int stands : {8, 11}) {
        SCOPED_TRACE(stands);
        g_stands.clear();
        for (int i = 0; i < stands; ++i) {
            addStand(fmt::format("G{}", i), at(50.0 * i), 25.0).options.push_back(option(1, kNow.day, {kNow.halfHour}, "X"));
        }
        g_stands[3].options.push_back(option(2, kNow.day, {kNow.halfHour + 1}, "Y"));
        const std::string id = guessed(aircraft());
        if (stands < 11) {
            EXPECT_FALSE(id.empty());
            EXPECT_NE(id, "G3") << "G3 is taken in the next half hour too";
        } else {
            EXPECT_EQ(id, "");
        }
    }
    // Half hour 47 of Sunday is followed by half hour 0 of Monday.
    g_stands.clear();
    addStand("free on Monday", g_origin, 25.0).options.push_back(option(1, 7, {47}, "X"));
    Stand& taken = addStand("taken on Monday", at(50.0), 25.0);
    taken.options.push_back(option(1, 7, {47}, "X"));
    // For slot {7, 47} the next one is {1, 0}: the day has to wrap from 7 to 1 together with the
    // half hour. Only this stand is taken then.
    taken.options.push_back(option(2, 1, {0}, "X"));
    EXPECT_EQ(guessed(aircraft(), WeekSlot{7, 47}), "free on Monday");
}

TEST_F(SoftGuessTest, ClassesOfTheGuess)
{
    struct Case {
        const char* name;
        const char* icao;
        AircraftSpec spec;
        std::vector<std::pair<const char*, StandFlags>> stands;
        const char* expected;
    };
    // Kind of stand comes before position. Private airliners and light aircraft go to a ramp, and
    // a private airliner gets nothing if there is none. Cargo prefers cargo stands but falls back
    // to a gate, while a passenger aircraft gets no stand if only cargo stands exist.
    const Case cases[] = {
        {"K airport: gate first", "KJFK", {}, {{"ramp", {.ramp = true}}, {"gate", {}}}, "gate"},
        {"PVT Large: ramp only", "EDDF", {.airline = "PVT"}, {{"gate", {}}}, ""},
        {"PVT Large on a ramp", "EDDF", {.airline = "PVT"}, {{"gate", {}}, {"ramp", {.ramp = true}}}, "ramp"},
        {"Light: ramp", "KJFK", {.category = AircraftCategory::Light}, {{"gate", {}}, {"ramp", {.ramp = true}}}, "ramp"},
        {"cargo on a cargo stand", "EDDF", {.cargo = true}, {{"gate", {}}, {"cargo", {.cargo = true}}}, "cargo"},
        {"cargo without cargo stands", "EDDF", {.cargo = true}, {{"pad", {.heli = true}}, {"gate", {}}}, "gate"},
        {"passenger never on cargo", "KJFK", {}, {{"cargo", {.cargo = true}}}, ""},
        {"rotorcraft on a pad", "EDDF", {.halfSpanMetres = 8, .category = AircraftCategory::Rotorcraft},
         {{"ramp", {.ramp = true}}, {"pad", {.heli = true}}}, "pad"},
        {"rotorcraft on a ramp", "EDDF", {.halfSpanMetres = 8, .category = AircraftCategory::Rotorcraft},
         {{"gate", {}}, {"ramp", {.ramp = true}}}, "ramp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_stands.clear();
        g_parkAirportIcao = c.icao;
        double metres = 0.0;
        for (const auto& [id, flags] : c.stands) {
            // The distance grows inside the call, so the first stand lies at 50 m and the next at
            // 100 m. Equal radii leave the flags and the order as the only differences.
            addStand(id, at(metres += 50.0), 25.0, flags);
        }
        EXPECT_EQ(guessed(aircraft(c.spec)), c.expected);
    }
}

TEST_F(SoftGuessTest, FitScoreAndTheTieRule)
{
    g_parkAirportIcao = "KJFK";
    // Equal score and fit: the later stand of the table.
    addStand("G1", at(50.0), 25.0);
    addStand("G2", at(100.0), 25.0);
    EXPECT_EQ(guessed(aircraft()), "G2");
    // A better fit wins over a later stand.
    addStand("G3", at(150.0), 60.0);
    // G3 comes later but is far too large at 60 m, so fit is weighed before the rule of the later
    // stand.
    EXPECT_EQ(guessed(aircraft()), "G2");
    // A stand whose option knows the flight wins.
    g_stands[0].options.push_back(option(1, 1, {1}, "X", "DLH123"));
    EXPECT_EQ(guessed(aircraft()), "G1");
    // Stands that do not fit: 20 m half span in 21 m steps, radius 15 m is fit 0, 5 m fit 1.
    g_stands.clear();
    addStand("r15", at(50.0), 15.0);
    addStand("r5", at(100.0), 5.0);
    // r5 is the later stand and would win a tie, so the better fit decides here.
    EXPECT_EQ(guessed(aircraft({.halfSpanMetres = 20.0})), "r15");
}

TEST_F(SoftGuessTest, BestCandidateInOnePass)
{
    struct Case {
        std::vector<SoftCandidate> candidates;
        std::size_t winner;
    };
    // The second value is the fit, where less is better, and the third is the score, where more is
    // better. Score goes first: {3, 1} beats {1, 0}. With equal scores fit 1 beats fit 3, and full
    // equality goes to the later entry, hence index 2 in the last row.
    const Case cases[] = {
        {{{"a", 3, 0}}, 0},
        {{{"a", 3, 0}, {"b", 3, 0}}, 1},
        {{{"a", 1, 0}, {"b", 3, 0}}, 0},
        {{{"a", 3, 1}, {"b", 1, 0}}, 0},
        // Neither beats the other in the partial order; the score decides.
        {{{"a", 1, 0}, {"b", 3, 1}, {"c", 2, 0}}, 1},
        {{{"a", 3, 1}, {"b", 1, 0}, {"c", 3, 1}}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_bestSoftCandidate(c.candidates), c.winner);
    }
}

TEST_F(SoftGuessTest, AFailedLearningLeavesNoRateLimitBehind)
{
    addStand("G1", at(100.0), 25.0).options.push_back(option(1, kNow.day, {kNow.halfHour}, "D-AIAB", "", true, true));
    // The only stand holds a soft option of this registration at now: the guess for the next half
    // hour picks it, and learning there at now changes nothing. The rate limit entry goes again.
    gf_learnSoftOption(vanished(), true);
    // With the entry gone the aircraft can be tried again at once, unlike after a known real
    // option, where it stays.
    EXPECT_TRUE(g_parkedTimes.empty());
}

}  // namespace
}  // namespace vrx
