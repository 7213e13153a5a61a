/*
 * Defines the livery list and how its records compare.
 */
#include "liveries/livery_data.h"

#include <tuple>

namespace vrx {

std::vector<LiveryData> g_liveries;

bool operator==(const LiveryData& a, const LiveryData& b)
{
    return a.title == b.title && a.airline == b.airline && a.type == b.type && a.atc_id == b.atc_id &&
           a.cargo == b.cargo;
}

bool operator<(const LiveryData& a, const LiveryData& b)
{
    // Cargo is left out, so two records differing only there are unordered yet not equal.
    return std::tie(a.airline, a.type, a.atc_id, a.title) < std::tie(b.airline, b.type, b.atc_id, b.title);
}

}  // namespace vrx
