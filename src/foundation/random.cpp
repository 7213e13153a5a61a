#include "foundation/random.h"

#include <algorithm>
#include <atomic>

#include "foundation/clock.h"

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

double gf_jitter(double a, double p)
{
    const std::uint32_t draw = g_randomEngine();
    if (p <= 0.0) return a;
    const double change = a * p / 100.0;
    return (draw & 1u) ? a - change : a + change;
}

namespace seam {
void setRandomSeed(SeedFn fn) { s_seed.store(fn); }
}  // namespace seam

}  // namespace vrx
