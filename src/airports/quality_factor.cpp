/*
 * Rates how well the stands are covered by options, as two scores from 0 to 100, one for real and
 * one for soft options. Each stand gives a term per group, weighted by its radius, and the
 * weighted mean is scaled to the score. Both scores travel packed in one 64-bit value, so they are
 * always copied together.
 */
#include <algorithm>
#include <bitset>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "airports/airports.h"

namespace vrx {

QualityFactor g_parkQualityFactor;

QualityFactor QualityFactor::of(std::int32_t real, std::int32_t soft)
{
    // Soft takes the upper 32 bits, real the lower. The unsigned step stops a real value of -1
    // from spreading its sign bits over soft.
    return QualityFactor{(static_cast<std::uint64_t>(static_cast<std::uint32_t>(soft)) << 32) |
                         static_cast<std::uint32_t>(real)};
}

std::int32_t QualityFactor::real() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); }

std::int32_t QualityFactor::soft() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)); }

namespace {

struct GroupTotals {
    int n = 0;
    // Bits 1 to 7 stand for the days; bit 0 stays unused.
    std::bitset<8> days;
    long long h = 0;
};

// Per-stand term of one group: options, days and half hours, each within its bound.
double lf_groupTerm(const GroupTotals& g)
{
    // One option on one day with 2 half hours gives 20 + 10000 + 100 + 4 = 10124. The highest term
    // is 4000 + 10000 + 700 + 1200 = 15900.
    return static_cast<double>(std::min(20 * g.n, 4000)) + 10000.0 + 100.0 * static_cast<double>(g.days.count()) +
           2.0 * static_cast<double>(std::min<long long>(g.h, 600));
}

std::int32_t lf_score(double sum, double weights)
{
    // If all stands have the term 10124, the score is 63.275, rounded to 63; with 15900 it is 99.
    const double score = std::round(sum / weights * 0.00625);
    return static_cast<std::int32_t>(std::clamp(score, 0.0, 100.0));
}

}  // namespace

QualityFactor lf_QualityFactor()
{
    try {
        const bool anyOption =
            std::any_of(g_stands.begin(), g_stands.end(), [](const Stand& s) { return !s.options.empty(); });
        if (!anyOption) {
            return QualityFactor{};
        }
        double weights = 0.0;
        double real = 0.0;
        double soft = 0.0;
        for (const Stand& stand : g_stands) {
            // The weight is a float constant in the stored files' arithmetic; keep its value.
            const double w = stand.radius <= 7.0 ? static_cast<double>(0.3f) : stand.radius <= 10.0 ? 1.5 : 1.0;
            // Added even for stands without options, so they pull the mean down: one of two equal
            // stands at 10124 gives 32.
            weights += w;
            GroupTotals groups[2];
            for (const StandOption& option : stand.options) {
                if (option.id == 0) {
                    continue;
                }
                GroupTotals& g = groups[option.soft ? 1 : 0];
                ++g.n;
                // An option with another day value still counts in n and h, just not as a day.
                if (option.day >= 1 && option.day <= 7) {
                    g.days.set(static_cast<std::size_t>(option.day));
                }
                g.h += static_cast<long long>(option.halfHours.count());
            }
            if (groups[0].n > 0) {
                real += w * lf_groupTerm(groups[0]);
            }
            if (groups[1].n > 0) {
                soft += w * lf_groupTerm(groups[1]);
            }
        }
        if (!(weights > 0.0)) {
            return QualityFactor::of(0, 0);
        }
        return QualityFactor::of(lf_score(real, weights), lf_score(soft, weights));
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("exception in lf_QualityFactor {}", e.what()));
        return QualityFactor::of(0, 0);
    }
}

std::string lf_qualityText(QualityFactor qf)
{
    if (qf.real() < 0 && qf.soft() < 0) {
        return "  ";
    }
    // From 45 up real stands alone; below, both are shown, such as "30/60".
    if (qf.real() >= 45) {
        return fmt::format("{:2}", qf.real());
    }
    return fmt::format("{:2}/{:2}", qf.real(), qf.soft());
}

}  // namespace vrx
