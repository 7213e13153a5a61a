// Static parking at the park airport: the calculation of the stands that get a static parked
// aircraft, the creation of those aircraft one at a time, the renewal every 20 minutes and leaving
// the park airport with the save of what was learned. Everything runs on the thread of the traffic
// tick, except where a declaration says otherwise.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/foundation.h"

namespace vrx {

struct AircraftRecord;

// One stand found by a search, with the option that filled it.
struct FoundStand {
    std::string airline;
    std::string type;
    std::int32_t standNumber = 0;
    std::int32_t offset = 0;  // half hours back from now at which the option was valid
    std::string registration;
    std::string callsign;
    std::string coupledCallsign;
    bool continues = false;
};

// One static aircraft waiting to be created.
struct StaticToAdd {
    std::int32_t optionId = 0;
    std::int32_t offset = 0;
    std::string airline;
    std::string type;
    std::int32_t standNumber = 0;
    std::string callsign;
    std::string coupledCallsign;
    std::string registration;
    bool learned = false;
    // True: the aircraft carries the option's callsign; false: its coupled callsign.
    bool continues = false;
};

// A static aircraft that stays at a renewal.
struct StaticStayer {
    std::string callsign;         // as created, ending in "*"
    std::string learnedCallsign;  // the option's callsign it was made from
    std::string coupledCallsign;
    std::string registration;
    std::string airline;
    std::string type;
    WeekSlot parkedSlot{};
    std::int32_t standNumber = 0;
    bool leaves = false;  // its option does not continue into the next half hour
};

struct StaticToRemove {
    std::string callsign;
    std::int32_t standNumber = 0;
};

// Waiting to be created, sorted by descending offset: the back is the best fit.
extern std::vector<StaticToAdd> g_toBeAdded;
extern std::vector<StaticToRemove> g_toBeRemoved;
extern std::vector<StaticStayer> g_stayers;
// The callsigns the traffic reader saw since it was told to collect them, as last taken over.
extern std::set<std::string> g_liveCallsigns;
// The offsets at which the last real and soft passes stopped (soft: -1 after a real pass).
extern std::int32_t g_realOffsetReached;
extern std::int32_t g_softOffsetReached;
// Running number of static aircraft, 0..9999; runs on across park airports and restarts.
extern std::int32_t g_staticCounter;
// Parked aircraft (live and static) the park airport is to hold, as the last wanted count gave it;
// 0 or less: none.
extern std::int32_t g_maxParkLive;

// The static parking state back to its start, except the running number (tests, restarts).
void gf_resetStaticParking();

// The slot `offset` half hours before `slot` (across the start of the week).
WeekSlot gf_slotBefore(WeekSlot slot, std::int32_t offset);

// The calculation for the park airport just loaded: fills g_toBeAdded and starts the creation.
void lf_calculateStaticParking();
// The number of static aircraft wanted; also sets the values the window shows.
int lf_wantedStaticCount();
// Real pass and, when needed, soft pass; appends the stands found to g_toBeAdded. counted: the
// aircraft the caller already counts towards wanted.
void lf_searchStaticPositions(WeekSlot now, int wanted, int counted);
// Sweeps for growing offsets; true when the wanted count of used stands was reached.
bool lf_searchStandsPass(WeekSlot now, bool soft, int wanted, std::vector<FoundStand>& found,
                         std::vector<FoundStand>& allFound);
// One sweep over all stands for options valid at now minus offset half hours.
void lf_searchStands(WeekSlot now, bool soft, int offset, std::vector<FoundStand>& found,
                     const std::vector<FoundStand>& allFound);
// Shuffles found while RANDOM is on, then removes up to count entries from its end.
void lf_trimFoundAtRandom(int count, std::vector<FoundStand>& found);
// Reserves the park airport's reserved stand and the stand the user aircraft stands on.
void lf_reserveUserStands();
// Logs the current slot of the program clock and returns it.
WeekSlot lf_logCurrentSlot();
// Takes over the callsigns the traffic reader collected, and stops the collection.
void lf_snapshotLiveCallsigns();

// The callsign a static aircraft of the entry gets with its running number.
std::string gf_staticCallsign(const StaticToAdd& entry, std::int32_t number);
// Creates the next static aircraft of g_toBeAdded (record, livery, queued creation request).
void gf_createNextStaticAircraft();
// Withdraws the queued creations with that callsign and their records; false when none is queued.
// Also called by the exit handler, after the main loop has stopped.
bool gf_cancelStaticCreation(const std::string& callsign);

// The 20-minute renewal.
void gf_adjustStaticParking();
// Decides for one static aircraft whether it stays or is removed.
void lf_examineStatic(AircraftRecord& aircraft);
// Sets the leaves flag of every stayer that still carries its arrival callsign.
void gf_checkStayersNextHalfHour();

// Gives up the park airport: static and grounded live aircraft removed, learned file saved, state
// reset, MAX_LIVE restored. The park airport check, and the exit handler after the main loop stopped.
void gf_leaveParkAirport();
// Saves the learned file when needed and clears all park airport state.
void lf_resetParkAirport();
// Writes the park airport's learned file and reports the result on the status line.
void lf_saveLearnedApf();

}  // namespace vrx
