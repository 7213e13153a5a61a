#include "airports/stand_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "airports/airports.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {

NearestStandCache g_nearestStandCache;
std::mutex g_standTableMutex;

namespace {

// Set while a StandTableChange is alive; read and written under g_standTableMutex.
bool l_tableChanging = false;
std::uint64_t l_tableVersion = 0;

// The stands' positions sorted by latitude, so that the nearest-stand search looks only at the
// stands of a narrow latitude band. Rebuilt under g_standTableMutex when the table changed.
struct IndexedStand {
    double lat;
    double lon;
    double cosLat;
    std::size_t table;  // position in g_stands
};
std::vector<IndexedStand> l_index;
const Stand* l_indexedData = nullptr;
std::size_t l_indexedSize = 0;
std::uint64_t l_indexedVersion = ~std::uint64_t{0};

// The great-circle distance is at least the latitude difference (one NM per minute of arc), and at
// least (2/pi) * longitude difference * sqrt(cos lat1 * cos lat2); the bounds carry a small slack
// so that rounding never drops a stand that gf_distanceNm puts within reach.
constexpr double kSlack = 1.0 + 1e-9;
constexpr double kLonFactor = 0.63;  // below 2/pi

double lf_degreesFor(double nm) { return nm / 60.0 * kSlack + 1e-12; }

double lf_lonDifference(double a, double b)
{
    double d = std::fabs(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

bool lf_lonMayBeWithin(double lonDifference, double cosProduct, double reachDegrees)
{
    return lonDifference * std::sqrt(std::max(cosProduct, 0.0)) * kLonFactor <= reachDegrees;
}

void lf_refreshIndex()
{
    if (l_indexedData == g_stands.data() && l_indexedSize == g_stands.size() && l_indexedVersion == l_tableVersion) {
        return;
    }
    l_index.clear();
    l_index.reserve(g_stands.size());
    for (std::size_t i = 0; i < g_stands.size(); ++i) {
        const Stand& s = g_stands[i];
        l_index.push_back({s.lat, s.lon, std::cos(s.lat * g_degToRad), i});
    }
    std::sort(l_index.begin(), l_index.end(), [](const IndexedStand& a, const IndexedStand& b) {
        return a.lat < b.lat || (a.lat == b.lat && a.table < b.table);
    });
    l_indexedData = g_stands.data();
    l_indexedSize = g_stands.size();
    l_indexedVersion = l_tableVersion;
}

// Nearest stand within 55 m in table order semantics: the smallest distance, ties to the earlier stand.
std::string lf_searchNearest(LatLon position)
{
    lf_refreshIndex();
    const double reach = lf_degreesFor(g_standSearchNm);
    const double cosUser = std::cos(position.lat * g_degToRad);
    auto it = std::lower_bound(l_index.begin(), l_index.end(), position.lat - reach,
                               [](const IndexedStand& s, double lat) { return s.lat < lat; });
    double best = 900.0;
    std::size_t bestTable = g_stands.size();
    for (; it != l_index.end() && it->lat <= position.lat + reach; ++it) {
        if (!lf_lonMayBeWithin(lf_lonDifference(it->lon, position.lon), cosUser * it->cosLat, reach)) {
            continue;
        }
        const double d = gf_distanceNm(position, LatLon{it->lat, it->lon});
        if (d <= g_standSearchNm && (d < best || (d == best && it->table < bestTable))) {
            best = d;
            bestTable = it->table;
        }
    }
    return bestTable < g_stands.size() ? g_stands[bestTable].id : std::string();
}

void lf_widen(Stand& stand, double halfWingspanNm)
{
    stand.radiusChanged = true;
    stand.radius = halfWingspanNm - g_wideningMarginNm;
    gf_countLearnedUpdate();
}

}  // namespace

StandTableChange::StandTableChange()
{
    std::lock_guard lock(g_standTableMutex);
    l_tableChanging = true;
}

StandTableChange::~StandTableChange()
{
    std::lock_guard lock(g_standTableMutex);
    l_tableChanging = false;
    ++l_tableVersion;
}

bool gf_standFits(const Stand& stand, double halfWingspanNm)
{
    return halfWingspanNm - stand.radius <= g_fitToleranceNm;
}

std::string gf_nearestStandName(LatLon position)
{
    std::lock_guard lock(g_standTableMutex);
    if (l_tableChanging || g_stands.empty() || !g_userOnGround.load()) {
        return {};
    }
    NearestStandCache& cache = g_nearestStandCache;
    if (position.lat == cache.position.lat && position.lon == cache.position.lon) {
        return cache.answer;
    }
    cache.answer = lf_searchNearest(position);
    cache.position = position;
    return cache.answer;
}

bool OptionMatch::operator()(const StandOption& option) const
{
    if (option.id == 0 || option.soft) {
        return false;
    }
    return option.callsign == callsign || option.coupledCallsign == callsign ||
           (option.airline == aircraft.airline && option.type == aircraft.type);
}

std::vector<Stand>::iterator gf_findStandForAircraft(LatLon position, const LiveAircraft& aircraft, double maxNm,
                                                     bool allowOptionMatch)
{
    const double halfSpan = aircraft.halfWingspan;
    const auto none = g_stands.end();
    auto result = none;
    auto widened = none;
    auto optionStand = none;
    double best = 900.0;
    double bestOption = 900.0;
    const OptionMatch match{aircraft.callsign, aircraft};
    // The reserved stand and the stand under the user are refused to every live aircraft; refused
    // here, before any widening, so that the next stand is offered instead.
    const UserAircraftState user = g_userAircraft.get();
    const std::string userStand = gf_nearestStandName(LatLon{user.lat, user.lon});
    const auto refused = [&](const Stand& stand) {
        return (!g_reservedStand.empty() && stand.id == g_reservedStand) || (!userStand.empty() && stand.id == userStand);
    };

    // A stand beyond both maxNm and the option reach can play no part: a cheap bound skips it.
    const double reach = lf_degreesFor(std::max(maxNm, g_optionMatchNm));
    const double cosUser = std::cos(position.lat * g_degToRad);
    for (auto it = g_stands.begin(); it != g_stands.end(); ++it) {
        Stand& stand = *it;
        if (stand.occupied || std::fabs(stand.lat - position.lat) > reach ||
            !lf_lonMayBeWithin(lf_lonDifference(stand.lon, position.lon),
                               cosUser * std::cos(stand.lat * g_degToRad), reach) ||
            refused(stand)) {
            continue;
        }
        const double d = gf_distanceNm(position, LatLon{stand.lat, stand.lon});
        if (d <= maxNm && d < best) {
            if (gf_standFits(stand, halfSpan)) {
                result = it;
                best = d;
                allowOptionMatch = false;
            } else if (d <= g_standWideningNm) {
                result = it;
                widened = it;
                best = d;
                allowOptionMatch = false;
            }
        } else if (allowOptionMatch && d <= g_optionMatchNm && d < bestOption && gf_standFits(stand, halfSpan) &&
                   !aircraft.callsign.empty() &&
                   std::any_of(stand.options.begin(), stand.options.end(), match)) {
            optionStand = it;
            bestOption = d;
        }
    }
    if (result == none) {
        result = optionStand;
    }
    if (result == none) {
        return none;
    }
    if (result->heli != (aircraft.category == AircraftCategory::Rotorcraft)) {
        return none;
    }
    if (result == widened) {
        lf_widen(*result, halfSpan);
    }
    return result;
}

std::vector<Stand>::iterator gf_findStandByName(const std::string& id)
{
    return std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.id == id; });
}

void Stand::markUsed()
{
    used = true;
    for (const std::int32_t n : adjacent) {
        const auto other =
            std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == n; });
        if (other != g_stands.end()) {
            other->blocked = true;
        }
    }
}

}  // namespace vrx
