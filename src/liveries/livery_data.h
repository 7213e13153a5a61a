// One installed AI livery for one airline, and the livery list of the current start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrx {

struct LiveryData {
    std::string airline;  // ICAO airline code; "ZZZ" generic, "PVT" private; empty: a record not made
    std::string type;     // ICAO type code
    std::string title;    // as the simulator knows it
    std::string atc_id;   // the registration painted on the livery (1 to 12 bytes), or empty
    std::int32_t priority = 0;  // livery folder number 1..10; 0 when read back from the saved list
    bool cargo = false;

    // title, airline, type, atc_id and cargo equal; priority not compared.
    friend bool operator==(const LiveryData& a, const LiveryData& b);
    // By airline, type, atc_id, title, as byte strings.
    friend bool operator<(const LiveryData& a, const LiveryData& b);
};

// The livery list: scanned or read back from the saved list, then turned into the livery tables and
// emptied. Start-up thread only.
extern std::vector<LiveryData> g_liveries;

}  // namespace vrx
