// The per-thread random generators and the seed seam, with threads of their own.
#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

TEST(RandomThreads, SeedsOfNewThreadsComeFromTheSeam)
{
    seam::setRandomSeed([] { return std::uint32_t{12345}; });
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::thread([&] { first = g_randomEngine(); }).join();
    std::thread([&] { second = g_randomEngine(); }).join();
    std::mt19937 expected(12345);
    const std::uint32_t value = expected();
    EXPECT_EQ(first, value);
    EXPECT_EQ(second, value);
    // Without the seam every thread is seeded from the random device: eight threads agreeing on the
    // first output would be a broken seed.
    seam::setRandomSeed(nullptr);
    std::vector<std::uint32_t> outputs(8);
    for (auto& output : outputs) std::thread([&output] { output = g_randomEngine(); }).join();
    std::sort(outputs.begin(), outputs.end());
    EXPECT_NE(outputs.front(), outputs.back());
}

TEST(RandomThreads, EveryThreadHasItsOwnGenerator)
{
    const std::mt19937* mine = &g_randomEngine;
    const std::mt19937* other = nullptr;
    std::thread([&] { other = &g_randomEngine; }).join();
    EXPECT_NE(mine, other);
}

}  // namespace
}  // namespace vrx
