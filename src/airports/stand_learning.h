// Stand learning: real and soft options per half hour of the week, the gap fill between two
// sightings, the coupled callsign search, the option helpers and the average fit of static aircraft.
// Everything runs on the start-up thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/time.h"

namespace vrx {

struct StandOption;
struct AircraftData;
struct AircraftRecord;
struct LiveAircraft;

// Learning changes since the park airport's stand file was loaded; not 0: the learned file is saved.
extern std::int32_t g_learnedUpdates;
// ++g_learnedUpdates, and the main window's count follows it (repainted when it changed).
void gf_countLearnedUpdate();

// The half hour after / before a slot; past 47 comes 0 of the next day, after Sunday (7) Monday (1).
WeekSlot gf_nextHalfHour(WeekSlot slot);
WeekSlot gf_previousHalfHour(WeekSlot slot);
// The callsign without one trailing "_".
std::string_view gf_learningCallsign(std::string_view callsign);

// False for an empty callsign; otherwise whether some option matches the flight (OptionMatch).
bool gf_anyOptionMatches(const std::vector<StandOption>& options, std::string_view callsign,
                         const AircraftData& aircraft);
// No option in use of the slot's day has the slot's half hour.
bool gf_noOptionAt(const std::vector<StandOption>& options, WeekSlot slot);
// The first real option in use of the slot's day and that registration holding hh, hh - 1 or hh + 1
// (wrapping within the day); the end when none.
std::vector<StandOption>::const_iterator gf_findRealOptionAround(const std::vector<StandOption>& options,
                                                                 WeekSlot slot, const std::string& registration);
// Whether the option has a half hour among start, start - 1, ... down to max(start - offset, 0).
// previousDayCount: -1, or, when the range reaches below half hour 0 without a hit, the half hours it
// reaches into the previous day (offset - start, at most 46). A start above 47 is logged and gives false.
bool testRange(const StandOption& option, int start, int offset, int& previousDayCount);

// Learns the aircraft as a real option of the stand of that number at the slot; true when something
// was learned. trackSlot: follow the aircraft's last learned half hour here and fill the gap since;
// forget: drop that record afterwards (the aircraft leaves the stand).
bool gf_addRealOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool trackSlot, WeekSlot slot,
                      bool forget);
// The same for a soft option (a guess, no registration or callsign needed, never forgotten).
bool gf_addSoftOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool trackSlot, WeekSlot slot);

// Gives the flight the callsign and coupled callsign of the first learned option of its airline of
// today, within 10 half hours of now (14 for a Heavy), whose callsign or coupled callsign it flies.
void lf_searchForCoupledCsAroundThisTime(WeekSlot now, LiveAircraft& flight);

// Counting step of the average fit: true for a static aircraft in the simulator (InSim or Removing);
// with addHalfHours it also sums the half hours since each was parked.
struct StaticFitSum {
    WeekSlot now{};
    bool addHalfHours = false;
    std::int64_t halfHours = 0;
    bool operator()(const AircraftRecord& record);
};
// The number of static aircraft in the simulator; with show (and WEEK off) also the average fit shown
// in the main window, repainted when it changed.
int gf_updateStaticAverageFit(bool show);

}  // namespace vrx
