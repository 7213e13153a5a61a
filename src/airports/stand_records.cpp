#include <charconv>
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

void lf_computeAdjacentStands()
{
    for (Stand& q : g_stands) {
        q.adjacent.clear();
        for (const Stand& p : g_stands) {
            if (p.number != q.number &&
                p.radius + q.radius > 1.1 * gf_distanceNm(LatLon{q.lat, q.lon}, LatLon{p.lat, p.lon})) {
                q.adjacent.push_back(p.number);
            }
        }
        q.adjacent.shrink_to_fit();
    }
}

bool lf_isSameOption(const StandOption& candidate, const StandOption& present)
{
    return candidate.day == present.day && candidate.soft == present.soft &&
           candidate.registration == present.registration && candidate.airline == present.airline &&
           candidate.type == present.type && (candidate.halfHours & present.halfHours).any();
}

}  // namespace vrx
