// Stand records of an airport: stands, their options and learned slots, the text form of a set of
// half hours, valid positions, overlaps and the same-option rule. Included by airports/airports.h.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/foundation.h"

namespace vrx {

struct AircraftData;

// Bit i: half hour i of a day (hour x 2, plus 1 from minute 30 on).
using HalfHours = std::bitset<48>;

// One use of a stand (file element `opt`). Begins with airline and type, like the other records
// that gf_sameAirlineAndType compares.
struct StandOption {
    std::string airline;          // ICAO airline code
    std::string type;             // ICAO aircraft type code
    std::string registration;
    std::string callsign;
    std::string coupledCallsign;  // "" when none (written after a colon in files)
    HalfHours halfHours;
    std::int32_t id = 0;          // 1.. within its stand; 0: set aside by a search (saved all the same)
    std::int32_t day = 0;         // 1 (Monday) .. 7
    bool learned = false;         // from a learned file or learned in this run
    bool soft = false;            // a guess, not an aircraft seen parked
};

// Per stand and aircraft hexid: the last half hour the aircraft was learned there and the option
// it was learned into.
struct LearnedSlot {
    WeekSlot slot;
    std::int32_t optionId = 0;
};

// Position of a stand as the readers build it: degrees, heading in radians.
struct StandPosition {
    double lat = 0.0;
    double lon = 0.0;
    double heading = 0.0;
};

// One parking position (file element `parkpos`).
struct Stand {
    Stand() = default;
    // Takes over the id and the options; the radius is given in metres and held in nautical miles.
    Stand(std::string idText, std::vector<StandOption> optionList, StandPosition position, double radiusMetres,
          bool isCargo, bool isRamp, bool isHeli);

    std::vector<StandOption> options;                        // read order, learned ones behind
    std::unordered_map<std::uint32_t, LearnedSlot> realSlots;  // by hexid
    std::unordered_map<std::uint32_t, LearnedSlot> softSlots;  // by hexid
    std::string id;                                          // unique within one airport
    std::vector<std::int32_t> adjacent;  // numbers of the stands that overlap this one
    double lat = 0.0;                    // degrees
    double lon = 0.0;                    // degrees
    double heading = 0.0;                // radians (degrees in files)
    double radius = 0.0;                 // nautical miles (metres in files)
    std::int32_t number = 0;             // 1..N in g_stands; 0 until the park airport is read
    bool manual = false;                 // added by hand in a learned file
    bool radiusChanged = false;          // learned radius differs from the archived file
    bool cargoChanged = false;           // learned cargo flag differs from the archived file
    bool renamedDuplicate = false;       // airports scan only
    bool used = false;                   // run time: got a static aircraft in this search
    bool occupied = false;               // run time: a live aircraft stands on it
    bool reserved = false;               // run time: kept free for the user aircraft
    bool blocked = false;                // run time: adjacent to a used stand
    bool cargo = false;
    bool ramp = false;
    bool heli = false;

    // Stand choice: used := true, and the overlapping stands are blocked.
    void markUsed();
    // Stand learning: appends a learned option (the callsign without one trailing "_"; airline and
    // type from the database when it knows the registration) and returns its id.
    std::int32_t addOption(const AircraftData& aircraft, bool soft, WeekSlot slot, const std::string& callsign,
                           const std::string& registration);
    // Adds the slot's half hour to the option of that id and records the callsign (the second one
    // becomes the coupled callsign, a later third replaces it); false when there is no such option.
    bool extendOption(WeekSlot slot, std::int32_t optionId, const std::string& callsign);
};

// The stands of the park airport: the stand file's order, then the stands added by hand.
// Changed only on the start-up thread.
extern std::vector<Stand> g_stands;

// Room reserved for the options of one `parkpos` element while it is read.
inline constexpr std::size_t g_optionsReserve = 128;

// The `hh` reader: comma-separated half hours 0..47; the first bad piece ends the reading with the
// warning "exception {} in lf_hours2bitset", keeping the half hours read before it.
HalfHours lf_hours2bitset(std::string_view text);
// The `hh` writer: the set half hours ascending, joined by commas ("" for none).
std::string lf_bitset2hours(const HalfHours& halfHours);
// False only near latitude 0, longitude 0 (0..0.0009, 0..0.05), where missing attributes land.
bool lf_isValidStandPosition(double lat, double lon);
// Fills `adjacent` of every stand of g_stands from the numbers: overlapping when the radii add up to
// more than 1.1 x their distance.
void lf_computeAdjacentStands();
// Numbers the stands of g_stands 1, 2, 3 ... in vector order.
void lf_numberStands();
// Same day, soft flag, registration, airline and type, and at least one shared half hour.
bool lf_isSameOption(const StandOption& candidate, const StandOption& present);

}  // namespace vrx
