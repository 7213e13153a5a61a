// Fake of the airports, stands and parking services for tests: the globals of that subsystem,
// configurable answers and a record of every call the traffic core makes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airports/airports.h"

namespace vrx::fake {

struct StandSearch {
    LatLon position;
    std::uint32_t hexid = 0;
    double maxDistanceNm = 0.0;
    bool allowOptionMatch = false;
};

struct RealOptionCall {
    std::int32_t standNumber = 0;
    std::uint32_t hexid = 0;
    bool trackSlot = false;
    WeekSlot slot{};
    bool forget = false;
};

struct SoftOptionCall {
    std::uint32_t hexid = 0;
    bool onGround = false;
};

struct AirportsFake {
    // gf_findStandForAircraft: when set it decides (returns an index into g_stands or nullopt);
    // otherwise the nearest unoccupied stand within the distance is taken.
    std::function<std::optional<std::size_t>(const StandSearch&)> standChooser;
    // gf_nearestStandName: the answer for every position.
    std::string nearestStandName;
    // gf_addRealOption: the answer.
    bool addRealOptionResult = false;

    std::vector<StandSearch> standSearches;
    std::vector<LatLon> nearestStandQueries;
    std::vector<RealOptionCall> realOptionCalls;
    std::vector<SoftOptionCall> softOptionCalls;
    std::vector<std::string> cancelCalls;  // callsign of each gf_cancelStaticCreation
    int createNextStaticCalls = 0;
    int writeParkAirportsCalls = 0;  // gf_writeParkAirports
    std::vector<std::uint32_t> coupledSearches;  // hexid of each lf_searchForCoupledCsAroundThisTime

    // Services the application shell calls (main phase, main loop, exit handler).
    bool readParkAirportsResult = true;
    int readParkAirportsCalls = 0;
    std::vector<bool> checkParkAirportCalls;  // showCalculating of each gf_checkParkAirport
    // gf_rereadParkAirports: the answer and the message it fills in.
    bool rereadResult = false;
    std::string rereadText;
    std::vector<bool> rereadCalls;  // checkReserved of each call
    std::vector<std::pair<std::string, LatLon>> putFirstCalls;  // gf_putParkAirportFirst
    int applyRequestsCalls = 0;  // gf_applyParkAirportRequests
    int leaveParkAirportCalls = 0;
    int adjustStaticParkingCalls = 0;
    // gf_updateStaticAverageFit: the answer.
    int staticAverageFitResult = 0;
    std::vector<bool> staticAverageFitCalls;  // show of each call
    // Start-up: gf_readAirports and gf_scanAddonAirports (answers and calls).
    bool readAirportsResult = true;
    int readAirportsCalls = 0;
    bool scanAddonAirportsResult = true;
    std::vector<std::pair<bool, std::vector<std::string>>> scanAddonAirportsCalls;  // automatic, folders
    // Runs inside the calls above when set (for tests that watch the order of the shell's steps).
    std::function<void(const std::string& call)> onShellCall;
};

AirportsFake& airports();
// Back to no park airport, no stands, empty lists and default answers.
void resetAirports();

// Appends a stand with the next number (1..N) and returns its number.
std::int32_t addStand(const std::string& id, double lat, double lon, double headingRadians = 0.0,
                      std::vector<std::int32_t> adjacent = {}, bool cargo = false);
// Sets the park airport and marks its stands loaded.
void setParkAirport(const std::string& icao, LatLon position, double elevationFeet, const std::string& iata = {});

}  // namespace vrx::fake
