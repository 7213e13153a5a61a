// Random choices on one generator per thread.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vrx {

// The calling thread's generator: created on its first use in the thread and seeded once with one
// value from std::random_device (or from seam::setRandomSeed). Never shared between threads.
extern thread_local std::mt19937 g_randomEngine;

// 0..n-1 from the generator's next output modulo n; 0 without drawing when RANDOM is off or n < 2.
std::uint64_t gf_randomIndex(std::uint64_t n);
// A uniform random permutation in place; nothing when RANDOM is off or fewer than 2 entries.
void gf_shuffle(std::vector<std::string>& items);
// a + a*p/100 or a - a*p/100, the sign from the lowest bit of one draw (1 minus); a when p <= 0.
// Draws in every case and does not look at RANDOM.
double gf_jitter(double a, double p);

}  // namespace vrx
