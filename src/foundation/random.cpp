/*
 * Draws from a per-thread engine that takes its seed on first use in the thread, so a seed
 * function set later does not affect engines that already exist.
 */
#include "foundation/random.h"

#include <algorithm>
#include <atomic>

#include "foundation/clock.h"
#include "foundation/settings_catalogue.h"

namespace vrx {

namespace {

std::atomic<seam::SeedFn> s_seed{nullptr};

std::uint32_t lf_newSeed()
{
    if (seam::SeedFn fn = s_seed.load()) return fn();
    std::random_device device;
    return device();
}

}  // namespace

thread_local std::mt19937 g_randomEngine{lf_newSeed()};

std::uint64_t gf_randomIndex(std::uint64_t n)
{
    if (!RANDOM.value.load() || n < 2) return 0;
    return static_cast<std::uint64_t>(g_randomEngine()) % n;
}

void gf_shuffle(std::vector<std::string>& items)
{
    if (!RANDOM.value.load() || items.size() < 2) return;
    std::shuffle(items.begin(), items.end(), g_randomEngine);
}

double gf_jitter(double a, double p)
{
    // Drawn before p is tested, so each call advances the sequence by one. With a = 200 and p =
    // 10, an odd draw gives 180, an even one 220.
    const std::uint32_t draw = g_randomEngine();
    if (p <= 0.0) return a;
    const double change = a * p / 100.0;
    return (draw & 1u) ? a - change : a + change;
}

namespace seam {
void setRandomSeed(SeedFn fn) { s_seed.store(fn); }
}  // namespace seam

}  // namespace vrx
