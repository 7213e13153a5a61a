// Stand choice at the park airport: the stand under a position, the stand for a live aircraft,
// stands by name, and the option match that stand learning and the soft guess share.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/geodesy.h"

namespace vrx {

struct Stand;
struct StandOption;
struct AircraftData;
struct LiveAircraft;

// Distances fixed in metres, held in nautical miles.
inline constexpr double g_standSearchNm = 55.0 / 1852.0;    // the stand under a position
inline constexpr double g_standWideningNm = 20.0 / 1852.0;  // a too-small stand this near is widened
inline constexpr double g_optionMatchNm = 85.0 / 1852.0;    // the option fallback reaches this far
inline constexpr double g_fitToleranceNm = 1.8 / 1852.0;    // an aircraft may be this much wider per side
inline constexpr double g_wideningMarginNm = 1.0 / 1852.0;  // a widened stand is the half span less this

// The aircraft of that half span (NM) fits the stand: half span - radius is at most 1.8 m.
bool gf_standFits(const Stand& stand, double halfWingspanNm);

// Id of the nearest stand within 55 m of the position; "" when no stand is that close, no stand is
// loaded or the user aircraft is not on the ground. The last position and answer are cached.
// Callable from any thread: it takes g_standTableMutex.
std::string gf_nearestStandName(LatLon position);

// The stand a live aircraft at the position should take: the nearest unoccupied stand within maxNm
// that fits it (or a too-small one within 20 m, which is widened), else, with allowOptionMatch, the
// nearest fitting stand within 85 m whose options know the flight; a helipad only for a rotorcraft
// and a rotorcraft only on a helipad. The end of g_stands when none. Start-up thread.
std::vector<Stand>::iterator gf_findStandForAircraft(LatLon position, const LiveAircraft& aircraft, double maxNm,
                                                     bool allowOptionMatch);

// The first stand whose id equals the text exactly; the end of g_stands when none.
std::vector<Stand>::iterator gf_findStandByName(const std::string& id);

// An option that is in use (id not 0), real, and carries the flight's callsign (as callsign or
// coupled callsign) or its airline and type.
struct OptionMatch {
    std::string_view callsign;
    const AircraftData& aircraft;
    bool operator()(const StandOption& option) const;
};

// The cache of gf_nearestStandName; lives for the whole process, guarded by g_standTableMutex.
struct NearestStandCache {
    LatLon position;
    std::string answer;
};
extern NearestStandCache g_nearestStandCache;

// Guards the structure of g_stands (its elements' ids and positions, their number and storage) and
// the nearest-stand cache against the readers on the SimConnect thread. Options, radius and flags
// of the stands are changed on the start-up thread without it.
extern std::mutex g_standTableMutex;

// Held by the start-up thread while it fills, clears or reallocates g_stands: meanwhile
// gf_nearestStandName on any thread answers "" without reading the table, so a long load (it may
// download) never blocks the SimConnect thread.
class StandTableChange {
public:
    StandTableChange();
    ~StandTableChange();
    StandTableChange(const StandTableChange&) = delete;
    StandTableChange& operator=(const StandTableChange&) = delete;
};

}  // namespace vrx
