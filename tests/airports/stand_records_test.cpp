/*
 * Checks the stand records: the half-hour text in both directions, the values a new stand starts
 * with, the position test, the lists of overlapping stands, the comparison of options and the
 * copying of a stand. The text tests read their results back through a log capture, since a bad
 * piece shows up as a log line and not as an error to the caller. The adjacency tests share the
 * global g_stands, which their fixture empties around each test. They fill it, call
 * lf_numberStands and then lf_computeAdjacentStands, in that order because the lists hold stand
 * numbers.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/airports.h"
#include "foundation/fndb_test_util.h"

namespace vrx {
namespace {

using testing::LogCapture;

// Sets one bit per listed half hour, so order and repeats in the list make no difference. Values
// have to lie in 0 to 47, as the cast would turn a negative one into a huge position.
HalfHours halfHoursOf(std::initializer_list<int> bits)
{
    HalfHours set;
    for (int b : bits) set.set(static_cast<std::size_t>(b));
    return set;
}

// One text with the half hours it should give and the number of log lines it should cause. The
// order within expected is free, because it is turned into a set before the comparison.
struct HoursCase {
    std::string text;
    std::vector<int> expected;
    int warnings;
};

TEST(StandRecords, HalfHourTextIsReadPieceByPieceAndStopsAtTheFirstBadPiece)
{
    // Reading ends at the first bad piece but keeps what came before: "3,,5" gives 3, logs one
    // line for the empty piece and never reaches 5. A comma at the very end opens no further
    // piece, so "3,4," logs nothing, while "," alone has an empty first piece and does. A number
    // counts by its leading digits, so "7x" reads as 7.
    const std::vector<HoursCase> cases = {
        {"", {}, 0},
        {"3,4,", {3, 4}, 0},
        {"3,,5", {3}, 1},
        {"48", {}, 1},
        {"-1", {}, 1},
        {"05,6", {5, 6}, 0},
        {" 7", {7}, 0},
        {"7x,8", {7, 8}, 0},
        {"+9", {9}, 0},
        {"1,x,3", {1}, 1},
        {",", {}, 1},
        {"47,0", {0, 47}, 0},
        {"99999999999999999999", {}, 1},
        {"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,"
         "38,39,40,41,42,43,44,45,46,47",
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
          24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        {
            // The capture lives for one case, so lines from an earlier text are not counted again.
            // The matching lines are copied to the outer vector, which outlives it.
            LogCapture log;
            HalfHours expected;
            for (int b : c.expected) expected.set(static_cast<std::size_t>(b));
            EXPECT_EQ(lf_hours2bitset(c.text), expected);
            for (const auto& line : log.entries()) {
                // Searching backwards from position 0 can match only at the start, which makes
                // this a prefix test. Together with the ending it leaves out log lines that come
                // from elsewhere.
                if (line.rfind(std::string(g_warningPrefix) + "exception ", 0) == 0 &&
                    line.ends_with(" in lf_hours2bitset")) {
                    warnings.push_back(line);
                }
            }
        }
        EXPECT_EQ(static_cast<int>(warnings.size()), c.warnings);
    }
}

TEST(StandRecords, BadPiecesAreReportedWithTheProgramsOwnTexts)
{
    LogCapture log;
    lf_hours2bitset("3,,5");
    lf_hours2bitset("48");
    lf_hours2bitset("99999999999999999999");
    const auto lines = log.entries();
    // Stops the test on a wrong count, because the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(lines.size(), 3u);
    // The text is quoted where no number could be made of it, as with the empty piece and the
    // twenty nines. 48 was read as a number and failed only the range test, so it appears without
    // quotes.
    EXPECT_EQ(lines[0], "===> exception half hour \"\" is not a number in lf_hours2bitset");
    EXPECT_EQ(lines[1], "===> exception half hour 48 is not within 0..47 in lf_hours2bitset");
    EXPECT_EQ(lines[2], "===> exception half hour \"99999999999999999999\" is out of range in lf_hours2bitset");
}

TEST(StandRecords, HalfHourSetsAreWrittenAscending)
{
    // The empty set gives empty text, and no comma follows the last number. The last check goes
    // through both functions: "47,0" comes back as "0,47", so a round trip keeps the set but not
    // the order of the text.
    EXPECT_EQ(lf_bitset2hours(halfHoursOf({})), "");
    EXPECT_EQ(lf_bitset2hours(halfHoursOf({0, 47})), "0,47");
    EXPECT_EQ(lf_bitset2hours(halfHoursOf({3, 4, 47})), "3,4,47");
    EXPECT_EQ(lf_bitset2hours(halfHoursOf({14, 15, 16, 17})), "14,15,16,17");
    EXPECT_EQ(lf_bitset2hours(lf_hours2bitset("47,0")), "0,47");
}

TEST(StandRecords, ConstructorHoldsTheRadiusInNauticalMilesAndStartsClear)
{
    StandOption option;
    option.airline = "KLM";
    // The radius goes in as metres and is held in nautical miles: 30 / 1852 is about 0.0162. The
    // three flags are cargo, ramp and heli in that order, and they are given as true, false, true
    // so that swapping ramp with a neighbour would show.
    const Stand stand("A1", {option}, {52.3, 4.7, g_pi / 2}, 30.0, true, false, true);
    EXPECT_EQ(stand.id, "A1");
    ASSERT_EQ(stand.options.size(), 1u);
    EXPECT_EQ(stand.options[0].airline, "KLM");
    EXPECT_DOUBLE_EQ(stand.radius, 30.0 / 1852.0);
    EXPECT_NEAR(stand.radius, 0.0162, 0.0001);
    EXPECT_DOUBLE_EQ(stand.lat, 52.3);
    EXPECT_DOUBLE_EQ(stand.lon, 4.7);
    EXPECT_DOUBLE_EQ(stand.heading, g_pi / 2);
    EXPECT_TRUE(stand.cargo);
    EXPECT_FALSE(stand.ramp);
    EXPECT_TRUE(stand.heli);
    // Zero means not numbered yet, as lf_numberStands counts from 1.
    EXPECT_EQ(stand.number, 0);
    EXPECT_FALSE(stand.manual || stand.radiusChanged || stand.cargoChanged || stand.renamedDuplicate || stand.used ||
                 stand.occupied || stand.reserved || stand.blocked);
    EXPECT_TRUE(stand.realSlots.empty());
    EXPECT_TRUE(stand.softSlots.empty());
    EXPECT_TRUE(stand.adjacent.empty());
    // The constructor reserves room for neighbours ahead of time. Computing the adjacency gives
    // that room back for a stand that has none, which the first adjacency test checks.
    EXPECT_GE(stand.adjacent.capacity(), 8u);
}

TEST(StandRecords, ValidPositionsExcludeOnlyTheCornerAtZero)
{
    struct Case {
        double lat, lon;
        bool valid;
    };
    // The refused corner is latitude 0 to 0.0009 together with longitude 0 to 0.05, edges
    // included. One coordinate outside is enough to be valid: 0.00091 passes at longitude 0.05,
    // and so does 0.06 at latitude 0.0005. The slightly negative values are valid too, so a test
    // on absolute values would fail here.
    for (const Case c : {Case{0.0005, 0.01, false}, Case{-0.0001, 0.01, true}, Case{0.0005, 0.06, true},
                         Case{0.0, 0.0, false}, Case{0.0009, 0.05, false}, Case{0.00091, 0.05, true},
                         Case{0.0, -0.01, true}, Case{52.3, 4.7, true}}) {
        EXPECT_EQ(lf_isValidStandPosition(c.lat, c.lon), c.valid) << c.lat << "," << c.lon;
    }
}

// g_stands is global, so it is emptied before and after each test to keep stands from reaching
// another one.
class Adjacency : public ::testing::Test {
protected:
    void SetUp() override { g_stands.clear(); }
    void TearDown() override { g_stands.clear(); }
    // A stand on the equator at the given longitude (degrees = 60 NM each) with a radius in NM.
    static void add(const std::string& id, double lonNm, double radiusNm)
    {
        // The constructor expects metres and divides by 1852, so the radius in nautical miles is
        // multiplied up first.
        g_stands.emplace_back(id, std::vector<StandOption>{}, StandPosition{10.0, 10.0 + lonNm / 60.0, 0.0},
                              radiusNm * 1852.0, false, false, false);
    }
};

TEST_F(Adjacency, OverlapNeedsTheRadiiToExceedElevenTenthsOfTheDistance)
{
    // At latitude 10 a degree of longitude is 60 cos(10) NM; place the stands by distance instead.
    const LatLon a{10.0, 10.0};
    const double nmPerDegree = gf_distanceNm(a, LatLon{10.0, 11.0});
    auto addAt = [&](const std::string& id, double nm, double radiusNm) {
        g_stands.emplace_back(id, std::vector<StandOption>{}, StandPosition{10.0, 10.0 + nm / nmPerDegree, 0.0},
                              radiusNm * 1852.0, false, false, false);
    };
    addAt("A", 0.0, 0.01);
    addAt("B", 0.018, 0.01);  // 0.02 > 0.0198: overlap
    addAt("C", 0.5, 0.01);    // far from both
    // Numbers have to be given before the lists are built, since the lists hold these numbers and
    // not indexes: A at index 0 appears as 1 in the list of B.
    lf_numberStands();
    lf_computeAdjacentStands();
    EXPECT_EQ(g_stands[0].number, 1);
    EXPECT_EQ(g_stands[2].number, 3);
    EXPECT_EQ(g_stands[0].adjacent, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(g_stands[1].adjacent, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(g_stands[2].adjacent.empty());
    EXPECT_EQ(g_stands[2].adjacent.capacity(), 0u);
}

TEST_F(Adjacency, ExactlyElevenTenthsIsNoOverlapAndListsAreAscending)
{
    // Radii of zero are placeholders. The real ones depend on the measured distance and are set
    // below, once the stands are in place.
    add("A", 0.0, 0.0);
    add("B", 0.06, 0.0);
    add("C", 0.0, 1.0);  // large enough to overlap both
    lf_numberStands();
    const double d = gf_distanceNm(LatLon{g_stands[0].lat, g_stands[0].lon}, LatLon{g_stands[1].lat, g_stands[1].lon});
    // A gets 0.55 d and B whatever is left of 1.1 d, so that the sum meets the limit exactly. The
    // assertion guards this, because a rounding difference would put the pair on one side of the
    // limit and the test would no longer try the equal case.
    g_stands[0].radius = 0.5 * 1.1 * d;
    g_stands[1].radius = 1.1 * d - g_stands[0].radius;
    ASSERT_EQ(g_stands[0].radius + g_stands[1].radius, 1.1 * d);
    lf_computeAdjacentStands();
    EXPECT_EQ(g_stands[0].adjacent, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(g_stands[1].adjacent, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(g_stands[2].adjacent, (std::vector<std::int32_t>{1, 2}));
    // The smallest step over the limit makes A and B neighbours, so the comparison is a strict
    // "greater than". The second run also shows that the lists are rebuilt: A holds 2 and 3, not
    // the old 3 with new entries behind it.
    g_stands[1].radius += 1e-9;
    lf_computeAdjacentStands();
    EXPECT_EQ(g_stands[0].adjacent, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(Adjacency, EveryOverlappingPairIsFoundWhateverTheLayout)
{
    // Random airports (dense and sparse, near the poles and the date line, mixed radii, a few
    // stands without a position) against the pairwise rule.
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        g_stands.clear();
        const double lat0 = -89.9 + 179.8 * unit(generator);
        const double lon0 = -180.0 + 360.0 * unit(generator);
        // The spread is in degrees: 0.002 is about 220 m of latitude, where many stands overlap,
        // and 0.05 is about 5.5 km, where few do.
        const double spread = round % 2 == 0 ? 0.002 : 0.05;
        const int n = 2 + static_cast<int>(generator() % 150);
        for (int i = 0; i < n; ++i) {
            // In every fifth round one stand has a radius of 3000 m among others of 5 to 65 m. A
            // search that looks only as far as the usual radii would miss its neighbours.
            const double radiusMetres = (round % 5 == 0 && i == 0) ? 3000.0 : 5.0 + 60.0 * unit(generator);
            double lat = std::clamp(lat0 + spread * (unit(generator) - 0.5), -90.0, 90.0);
            // Set after the clamp, so that it stays NaN. Comparisons with NaN are false, so with a
            // NaN distance the pairwise rule finds no neighbour for this stand and puts it in no
            // other list.
            if (round % 7 == 0 && i == 1) lat = std::nan("");
            g_stands.emplace_back("S" + std::to_string(i), std::vector<StandOption>{},
                                  StandPosition{lat, lon0 + spread * (unit(generator) - 0.5), 0.0}, radiusMetres, false,
                                  false, false);
        }
        lf_numberStands();
        lf_computeAdjacentStands();
        // The expected list is built by trying all pairs in the order of g_stands, which is
        // ascending by number. Comparing whole vectors therefore checks the order as well as the
        // members.
        for (const Stand& q : g_stands) {
            std::vector<std::int32_t> expected;
            for (const Stand& p : g_stands) {
                if (p.number != q.number &&
                    p.radius + q.radius > 1.1 * gf_distanceNm(LatLon{q.lat, q.lon}, LatLon{p.lat, p.lon})) {
                    expected.push_back(p.number);
                }
            }
            ASSERT_EQ(q.adjacent, expected) << "round " << round << " stand " << q.id;
        }
    }
}

TEST(StandRecords, SameOptionNeedsTheSameKeysAndOneSharedHalfHour)
{
    StandOption present;
    present.airline = "KLM";
    present.type = "B738";
    present.registration = "PH-BXA";
    present.callsign = "KLM123";
    present.day = 3;
    present.halfHours = halfHoursOf({14, 15});
    present.id = 4;

    // Callsigns, id and the learned flag differ here and must not matter. The half hours 14, 15
    // and 15, 20 share only 15, and that one is enough.
    StandOption same = present;
    same.callsign = "KLM999";
    same.coupledCallsign = "KLM998";
    same.id = 9;
    same.learned = true;
    same.halfHours = halfHoursOf({15, 20});
    EXPECT_TRUE(lf_isSameOption(same, present));

    struct Case {
        const char* what;
        void (*change)(StandOption&);
    };
    // Each case changes one thing in a copy that would otherwise match. Apart from the first, the
    // half hours stay equal, so the refusal can come only from the changed key.
    for (const Case c : {Case{"no shared half hour", [](StandOption& o) { o.halfHours = halfHoursOf({16, 17}); }},
                         Case{"day", [](StandOption& o) { o.day = 4; }},
                         Case{"soft", [](StandOption& o) { o.soft = true; }},
                         Case{"registration", [](StandOption& o) { o.registration = "PH-BXB"; }},
                         Case{"airline", [](StandOption& o) { o.airline = "TRA"; }},
                         Case{"type", [](StandOption& o) { o.type = "B737"; }}}) {
        StandOption candidate = present;
        c.change(candidate);
        EXPECT_FALSE(lf_isSameOption(candidate, present)) << c.what;
    }
}

TEST(StandRecords, CopiesKeepEveryField)
{
    Stand stand("B2", {}, {1.0, 2.0, 3.0}, 40.0, false, true, false);
    // Both slot maps, the neighbours, the number and several flags get values that differ from
    // those of a new stand, so a member left out of the copy would show up as its starting value.
    stand.realSlots[0xABCDEFu] = LearnedSlot{WeekSlot{2, 30}, 5};
    stand.softSlots[7u] = LearnedSlot{WeekSlot{1, 1}, 1};
    stand.adjacent = {3, 4};
    stand.number = 2;
    stand.manual = stand.radiusChanged = stand.cargoChanged = stand.occupied = stand.blocked = true;
    const Stand copy = stand;
    EXPECT_EQ(copy.realSlots.at(0xABCDEFu).optionId, 5);
    EXPECT_EQ(copy.realSlots.at(0xABCDEFu).slot, (WeekSlot{2, 30}));
    EXPECT_EQ(copy.softSlots.size(), 1u);
    EXPECT_EQ(copy.adjacent, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(copy.number, 2);
    EXPECT_TRUE(copy.manual && copy.radiusChanged && copy.cargoChanged && copy.occupied && copy.blocked && copy.ramp);
}

}  // namespace
}  // namespace vrx
