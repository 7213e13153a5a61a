/*
 * Checks the score that rates how well the stands are covered by options, kept apart for real and
 * soft options. A stand's term is built from its number of options, distinct days and half hours,
 * then weighted by the stand's size, averaged over the weights of all stands and scaled by
 * 0.00625. The tests fill the global g_stands through add, call lf_QualityFactor and compare
 * rounded values, and some also check the short text made from them. Since the table is global, a
 * test that computes several scores either clears it or deliberately builds on the stands already
 * there.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/airports.h"

namespace vrx {
namespace {

StandOption option(int day, std::initializer_list<int> halfHours, bool soft = false, int id = 1)
{
    StandOption o;
    o.day = day;
    o.soft = soft;
    o.id = id;
    for (int h : halfHours) o.halfHours.set(static_cast<std::size_t>(h));
    return o;
}

class QualityFactorTest : public ::testing::Test {
protected:
    void SetUp() override { g_stands.clear(); }
    void TearDown() override { g_stands.clear(); }
    // Takes the radius in nautical miles and stores metres: the default 30.0 / 1852.0 becomes 30
    // m, while 8.0 becomes 14816 m.
    static Stand& add(std::vector<StandOption> options, double radiusNm = 30.0 / 1852.0)
    {
        return g_stands.emplace_back("S" + std::to_string(g_stands.size() + 1), std::move(options),
                                     StandPosition{}, radiusNm * 1852.0, false, false, false);
    }
};

TEST_F(QualityFactorTest, NoOptionAnywhereGivesMinusOneForBoth)
{
    EXPECT_EQ(lf_QualityFactor(), QualityFactor::of(-1, -1));
    add({});
    add({});
    const QualityFactor qf = lf_QualityFactor();
    EXPECT_EQ(qf.bits, ~std::uint64_t{0});
    EXPECT_EQ(qf.real(), -1);
    EXPECT_EQ(qf.soft(), -1);
}

TEST_F(QualityFactorTest, WorkedNumbersOfOneAndTwoStands)
{
    // The term is 20 for one option, 10000 for having any, 100 for one day and 2 x 2 for the half
    // hours: 10124. With one stand the weight cancels out.
    add({option(3, {14, 15})});
    QualityFactor qf = lf_QualityFactor();
    EXPECT_EQ(qf.real(), 63);  // 10124 x 0.00625 = 63.275
    EXPECT_EQ(qf.soft(), 0);
    EXPECT_EQ(lf_qualityText(qf), "63");

    // A stand without options adds nothing above the line but its weight below it: 0.3 x 10124 /
    // 0.6 halves the score.
    add({});
    qf = lf_QualityFactor();
    EXPECT_EQ(qf.real(), 32);  // 31.6375
    EXPECT_EQ(qf.soft(), 0);
    EXPECT_EQ(lf_qualityText(qf), "32/ 0");
}

TEST_F(QualityFactorTest, PackingPutsRealLowAndSoftHigh)
{
    const QualityFactor qf = QualityFactor::of(63, 20);
    EXPECT_EQ(qf.bits, (std::uint64_t{20} << 32) | 63u);
    // The -1 must stay in the low 32 bits; sign-extended to 64 bits it would overwrite the soft
    // half.
    EXPECT_EQ(QualityFactor::of(-1, 20).real(), -1);
    EXPECT_EQ(QualityFactor::of(-1, 20).soft(), 20);
}

TEST_F(QualityFactorTest, SetAsideOptionsCountOnlyTheirStandsWeight)
{
    add({option(3, {14, 15})});
    // Options with id 0 are not scored, so soft stays 0, but their stand still counts in the
    // divisor and halves the 63.
    add({option(1, {1, 2, 3}, false, 0), option(2, {4}, true, 0)});
    const QualityFactor qf = lf_QualityFactor();
    EXPECT_EQ(qf.real(), 32);
    EXPECT_EQ(qf.soft(), 0);
}

TEST_F(QualityFactorTest, OptionTermStopsAtFourThousandAndGroupsScoreApart)
{
    // 250 x 20 would be 5000, so the limit of 4000 applies. All options share day 1 and add 100
    // once.
    std::vector<StandOption> many(250, option(1, {}));
    add(many);
    // 0.3 x (4000 + 10000 + 100) / 0.3 x 0.00625 = 88.125
    EXPECT_EQ(lf_QualityFactor().real(), 88);

    g_stands.clear();
    std::vector<StandOption> mixed;
    for (int day = 1; day <= 7; ++day) {
        std::initializer_list<int> all = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                          32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
        mixed.push_back(option(day, all, true));
    }
    mixed.push_back(option(8, {1}, true));   // day 8 counts as an option and its half hour, not as a day
    add(mixed);
    // soft: 8 x 20 + 10000 + 700 + 2 x min(337, 600) = 11534 -> 72.0875
    const QualityFactor qf = lf_QualityFactor();
    EXPECT_EQ(qf.soft(), 72);
    // Real is 0, not -1, because options exist even though all are soft.
    EXPECT_EQ(qf.real(), 0);
    EXPECT_EQ(lf_qualityText(qf), " 0/72");
}

TEST_F(QualityFactorTest, LargeStandsWeighMore)
{
    add({option(3, {14, 15})});           // weight 0.3, term 10124
    add({}, 8.0);                         // weight 1.5, no option
    // 0.3 x 10124 / 1.8 x 0.00625 = 10.5458 -> 11
    EXPECT_EQ(lf_QualityFactor().real(), 11);
    g_stands.clear();
    add({}, 0.01);
    add({option(3, {14, 15})}, 8.0);
    // 1.5 x 10124 / 1.8 x 0.00625 = 52.729 -> 53
    EXPECT_EQ(lf_QualityFactor().real(), 53);
    g_stands.clear();
    add({option(3, {14, 15})}, 12.0);  // weight 1
    EXPECT_EQ(lf_QualityFactor().real(), 63);
}

TEST(QualityText, Forms)
{
    // Two spaces mean no score at all. From 45 upward the real value stands alone; below that soft
    // is added, and both are padded to two characters.
    EXPECT_EQ(lf_qualityText(QualityFactor::of(-1, -1)), "  ");
    EXPECT_EQ(lf_qualityText(QualityFactor::of(-1, 20)), "-1/20");
    EXPECT_EQ(lf_qualityText(QualityFactor::of(50, 10)), "50");
    EXPECT_EQ(lf_qualityText(QualityFactor::of(45, 10)), "45");
    EXPECT_EQ(lf_qualityText(QualityFactor::of(44, 5)), "44/ 5");
    EXPECT_EQ(lf_qualityText(QualityFactor::of(5, -1)), " 5/-1");
}

}  // namespace
}  // namespace vrx
