// Fake of the aircraft database and the livery matching for tests: configurable tables, and a
// record of every call the traffic core makes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "liveries/liveries.h"

namespace vrx {
struct AircraftData;
}

namespace vrx::fake {

struct LiveriesFake {
    // Database records by written form of the registration (gf_findDbaseRecord looks here).
    std::map<std::string, DbaseRecord> dbase;
    // Valid model codes (gf_isValidModel).
    std::set<std::string> validModels;
    // Category by type; other types get defaultCategory.
    std::map<std::string, AircraftCategory> categories;
    AircraftCategory defaultCategory = AircraftCategory::Large;
    // Half span in NM by type; other types get defaultHalfSpan.
    std::map<std::string, double> halfSpans;
    double defaultHalfSpan = 0.009;
    // Livery titles by "airline type" (first not in g_failedLiveries is taken); empty key matches all.
    std::map<std::string, std::vector<std::string_view>> liveries;

    // Calls made.
    std::vector<std::uint32_t> matchCalls;  // hexid of each matchLivery
    std::vector<std::string> standMatchCalls;  // stand id of each matchLiveryAtStand
    std::vector<std::string> typeLookups;   // registration of each gf_dbaseTypeOfRegcode
    std::vector<std::string> dbaseLookups;  // written form of each gf_findDbaseRecord
    // Start-up: gf_readDbase throws SysErrorException 23 when readDbaseFails is set (or, with
    // readDbaseDownloads, when gf_downloadDbase of the shell fails); gf_scanLiveries answers
    // scanLiveriesResult. onStartUpCall runs inside both ("gf_readDbase", "gf_scanLiveries").
    bool readDbaseFails = false;
    bool readDbaseDownloads = false;
    int readDbaseCalls = 0;
    struct ScanLiveriesCall {
        bool scan = false;
        bool automatic = false;
        bool prioritize = false;
        std::vector<std::string> folders;
    };
    bool scanLiveriesResult = true;
    std::vector<ScanLiveriesCall> scanLiveriesCalls;
    std::function<void(const std::string& call)> onStartUpCall;

    int matchingSummaryCalls = 0;           // gf_logLiveryMatchingSummary
    int noMatchFoundCalls = 0;              // gf_logNoMatchFound

    // Adds a livery title for airline and type (both empty: any flight); the view stays valid until
    // reset.
    std::string_view addLivery(const std::string& airline, const std::string& type, const std::string& title);
    // A stable copy of a title.
    std::string_view keep(const std::string& title);

    std::deque<std::string> titleStore;  // owns the titles
};

LiveriesFake& liveries();
// Back to an empty database and no liveries.
void resetLiveries();

// What the airports scan asks of the database (fake_liveries_database.cpp, which needs nothing of
// the traffic core): its answers are the containers g_publishers, g_simaddonsP3D and g_thirdparties
// themselves, which tests fill.
struct ScanDatabaseFake {
    std::vector<std::pair<std::string, std::string>> containsCalls;  // (text, pattern) of gf_containsIcase
    std::vector<std::string> matchCalls;                             // item of each gf_matchThirdpartyArpt
};
ScanDatabaseFake& scanDatabase();
// Empties the three containers and the calls.
void resetScanDatabase();

}  // namespace vrx::fake
