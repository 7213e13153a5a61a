/*
 * Holds the park airport's stands and the rules on them: unit conversion when a stand is built,
 * the text form of half-hour sets, numbering, overlaps and option equality. lf_numberStands must
 * run before lf_computeAdjacentStands, which tells stands apart by number and stores those
 * numbers. Both work on g_stands in place, so a change to its order or size calls for running both
 * again.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "airports/airports.h"

namespace vrx {

std::vector<Stand> g_stands;

Stand::Stand(std::string idText, std::vector<StandOption> optionList, StandPosition position, double radiusMetres,
             bool isCargo, bool isRamp, bool isHeli)
    : options(std::move(optionList)),
      id(std::move(idText)),
      lat(position.lat),
      lon(position.lon),
      heading(position.heading),
      radius(radiusMetres / 1852.0),
      cargo(isCargo),
      ramp(isRamp),
      heli(isHeli)
{
    adjacent.reserve(8);
}

namespace {

// The decimal string-to-integer conversion of the readers: leading white space and a sign allowed,
// characters behind the digits ignored. Throws with the program's own texts.
int lf_pieceToInt(std::string_view piece)
{
    // std::from_chars accepts neither leading white space nor a plus sign, so both are consumed by
    // hand.
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    const char* first = piece.data() + i;
    const char* last = piece.data() + piece.size();
    long long magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude);
    if (end == first) {
        throw std::invalid_argument(fmt::format("half hour \"{}\" is not a number", piece));
    }
    const long long value = negative ? -magnitude : magnitude;
    // On overflow from_chars leaves magnitude at 0, so without the error test a huge number would
    // pass as half hour 0.
    if (error == std::errc::result_out_of_range || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        throw std::out_of_range(fmt::format("half hour \"{}\" is out of range", piece));
    }
    return static_cast<int>(value);
}

}  // namespace

HalfHours lf_hours2bitset(std::string_view text)
{
    HalfHours result;
    try {
        std::size_t start = 0;
        // "3,4,50,6" keeps 3 and 4: 50 throws and 6 is not reached. Empty text and a trailing
        // comma pass without a warning, but "3,,4" stops at the empty piece.
        while (start < text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string_view::npos) {
                comma = text.size();
            }
            const int value = lf_pieceToInt(text.substr(start, comma - start));
            if (value < 0 || value > 47) {
                throw std::out_of_range(fmt::format("half hour {} is not within 0..47", value));
            }
            result.set(static_cast<std::size_t>(value));
            start = comma + 1;
        }
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("exception {} in lf_hours2bitset", e.what()));
    }
    return result;
}

// The text reads back through lf_hours2bitset to the same set.
std::string lf_bitset2hours(const HalfHours& halfHours)
{
    std::string text;
    for (std::size_t i = 0; i < halfHours.size(); ++i) {
        if (halfHours.test(i)) {
            if (!text.empty()) {
                text += ',';
            }
            text += std::to_string(i);
        }
    }
    return text;
}

bool lf_isValidStandPosition(double lat, double lon)
{
    return !(lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05);
}

void lf_numberStands()
{
    std::int32_t n = 0;
    for (Stand& stand : g_stands) {
        stand.number = ++n;
    }
}

namespace {

bool lf_overlap(const Stand& q, const Stand& p)
{
    // Radii of 0.02 each add up to 0.04: at distance 0.03 that exceeds 0.033, an overlap; at 0.037
    // it stays below 0.0407. The number test keeps a stand from overlapping itself.
    return p.number != q.number && p.radius + q.radius > 1.1 * gf_distanceNm(LatLon{q.lat, q.lon}, LatLon{p.lat, p.lon});
}

}  // namespace

void lf_computeAdjacentStands()
{
    // A great-circle distance is never shorter than the latitude difference as an arc, so only
    // stands within (own radius + largest radius) / 1.1 of latitude can overlap: a sweep over the
    // stands sorted by latitude tests the same pairs that overlap, in far fewer distance steps.
    constexpr double nmPerRadian = g_distanceFactorNm / 2.0;
    std::vector<std::size_t> order;
    order.reserve(g_stands.size());
    double maxRadius = 0.0;
    bool sweep = true;
    for (std::size_t i = 0; i < g_stands.size(); ++i) {
        Stand& stand = g_stands[i];
        stand.adjacent.clear();
        // A NaN latitude would break the ordering std::sort relies on, so stands without a finite
        // latitude stay out of the sweep.
        if (std::isfinite(stand.lat)) {
            order.push_back(i);
            // Beyond 90 degrees the latitude bound no longer holds, so a single such stand
            // switches all of them to the pairwise loop.
            sweep = sweep && std::abs(stand.lat) <= 90.0;
        }
        // The reach of a stand depends on the largest radius, since its partner may be far bigger
        // than itself.
        if (stand.radius > maxRadius) {
            maxRadius = stand.radius;
        }
    }
    if (!sweep) {
        for (Stand& q : g_stands) {
            for (const Stand& p : g_stands) {
                if (lf_overlap(q, p)) q.adjacent.push_back(p.number);
            }
        }
    } else {
        std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return g_stands[a].lat < g_stands[b].lat; });
        for (std::size_t k = 0; k < order.size(); ++k) {
            Stand& q = g_stands[order[k]];
            // Degrees of latitude beyond which no stand can overlap q, with a margin for rounding.
            const double reach = (q.radius + maxRadius) / 1.1 / nmPerRadian * g_radToDeg * (1.0 + 1e-6) + 1e-12;
            // Sorted by latitude, so the first stand out of reach ends the walk. The test j-- > 0
            // compares before it decrements, so the body starts at k - 1 and ends with index 0.
            for (std::size_t j = k; j-- > 0 && !(q.lat - g_stands[order[j]].lat > reach);) {
                if (lf_overlap(q, g_stands[order[j]])) q.adjacent.push_back(g_stands[order[j]].number);
            }
            for (std::size_t j = k + 1; j < order.size() && !(g_stands[order[j]].lat - q.lat > reach); ++j) {
                if (lf_overlap(q, g_stands[order[j]])) q.adjacent.push_back(g_stands[order[j]].number);
            }
            // The two walks collect in latitude order; sorting gives ascending numbers, as the
            // pairwise loop does for stands numbered in vector order.
            std::sort(q.adjacent.begin(), q.adjacent.end());
        }
    }
    for (Stand& q : g_stands) {
        q.adjacent.shrink_to_fit();
    }
}

// Half hours 10, 11 against 11, 12 share 11 and can match. Callsigns, ids and the learned flag are
// not compared.
bool lf_isSameOption(const StandOption& candidate, const StandOption& present)
{
    // The cheap tests first: most options of a stand differ in day or half hours.
    return candidate.day == present.day && candidate.soft == present.soft &&
           (candidate.halfHours & present.halfHours).any() && candidate.registration == present.registration &&
           candidate.airline == present.airline && candidate.type == present.type;
}

}  // namespace vrx
