// Random choices on the thread's generator, switched by the setting RANDOM.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"

namespace vrx {
namespace {

// Seeds this thread's generator with 99 before each test, which makes the draws repeatable, and
// puts the global RANDOM back afterwards so that other tests are not affected.
class RandomChoices : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = RANDOM.value.load();
        g_randomEngine.seed(99);
    }
    void TearDown() override { RANDOM.value = saved; }
    bool saved = true;
};

TEST_F(RandomChoices, IndexDrawsOnlyWhenThereIsAChoice)
{
    RANDOM.value = true;
    // A second generator with the same seed predicts the outputs and shows how many were drawn.
    std::mt19937 twin(99);
    for (std::uint64_t n : {0ull, 1ull}) {
        EXPECT_EQ(gf_randomIndex(n), 0u);
    }
    // Nothing was drawn above: the next index is the twin's first output.
    EXPECT_EQ(gf_randomIndex(1000), twin() % 1000);
    EXPECT_EQ(gf_randomIndex(7), twin() % 7);
    // One output has 32 bits and is below 2^40, so the remainder is the output itself and a single
    // draw is enough.
    EXPECT_EQ(gf_randomIndex(1ull << 40), twin() % (1ull << 40));
    std::map<std::uint64_t, int> seen;
    for (int i = 0; i < 3000; ++i) ++seen[gf_randomIndex(3)];
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [index, count] : seen) {
        EXPECT_LT(index, 3u);
        // About 1000 hits per index are expected from 3000 draws.
        EXPECT_GT(count, 800);
    }

    RANDOM.value = false;
    std::mt19937 before = g_randomEngine;
    for (std::uint64_t n : {0ull, 1ull, 2ull, 50ull}) EXPECT_EQ(gf_randomIndex(n), 0u);
    EXPECT_EQ(g_randomEngine, before);  // off: nothing drawn
}

TEST_F(RandomChoices, ShuffleIsAPermutationOnlyWhileOn)
{
    const std::vector<std::string> original = {"a", "b", "c", "d", "e", "f"};
    RANDOM.value = true;
    std::set<std::vector<std::string>> orders;
    for (int i = 0; i < 200; ++i) {
        std::vector<std::string> items = original;
        gf_shuffle(items);
        std::vector<std::string> sorted = items;
        std::sort(sorted.begin(), sorted.end());
        // The original is in ascending order, so sorting must give it back if nothing was lost or
        // doubled.
        EXPECT_EQ(sorted, original);
        orders.insert(items);
    }
    // Six items have 720 orders, so 200 shuffles should rarely repeat one.
    EXPECT_GT(orders.size(), 100u);
    std::vector<std::string> one = {"x"};
    gf_shuffle(one);
    EXPECT_EQ(one, std::vector<std::string>{"x"});

    RANDOM.value = false;
    std::vector<std::string> items = original;
    gf_shuffle(items);
    EXPECT_EQ(items, original);
}

TEST_F(RandomChoices, JitterAddsOrSubtractsWhateverRandomSays)
{
    for (const bool on : {true, false}) {
        RANDOM.value = on;
        std::set<double> values;
        for (int i = 0; i < 100; ++i) values.insert(gf_jitter(10.0, 5.0));
        // 5 percent of 10 is 0.5, and both signs must turn up.
        EXPECT_EQ(values, (std::set<double>{9.5, 10.5}));
        // Copied before the call: an odd output subtracts and an even one adds.
        std::mt19937 twin = g_randomEngine;
        EXPECT_EQ(gf_jitter(10.0, 5.0), (twin() & 1u) ? 9.5 : 10.5);
        // No change without a positive percentage, but the draw still happens.
        EXPECT_EQ(gf_jitter(10.0, 0.0), 10.0);
        EXPECT_EQ(gf_jitter(10.0, -3.0), 10.0);
        // Matches the two calls with no positive percentage, so both generators end in the same
        // state.
        twin();
        twin();
        EXPECT_EQ(g_randomEngine, twin);
    }
}

}  // namespace
}  // namespace vrx
