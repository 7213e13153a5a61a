/*
 * Answers the aircraft database and livery matching from tables that a test fills in one shared
 * LiveriesFake, logging the lookups there. The matching members of AircraftData are defined here
 * as well, so a match writes its title straight into the aircraft record. Titles travel as views
 * into titleStore, which means that views handed out earlier must not be used after resetLiveries.
 */
#include "fake_liveries.h"

#include <algorithm>
#include <filesystem>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "traffic/traffic.h"

namespace vrx {

namespace fake {

namespace {
LiveriesFake g_fake;
}

LiveriesFake& liveries() { return g_fake; }

void resetLiveries()
{
    g_fake = LiveriesFake{};
    resetScanDatabase();
}

// A deque keeps its elements in place when it grows at the end, so earlier views stay valid. A
// vector could move the strings and leave them dangling.
std::string_view LiveriesFake::keep(const std::string& title)
{
    titleStore.push_back(title);
    return titleStore.back();
}

std::string_view LiveriesFake::addLivery(const std::string& airline, const std::string& type, const std::string& title)
{
    auto view = keep(title);
    // Builds the key with the same function as matchLivery, so both sides agree. Titles under one
    // key keep their order of adding, which is their order of preference.
    const std::string key = airline.empty() && type.empty() ? std::string() : gf_airlineTypeText(airline, type);
    liveries[key].push_back(view);
    return view;
}

}  // namespace fake

double g_maxHalfWingSpan = 0.04;
std::atomic<bool> g_liveriesProcessed{false};
bool g_dbaseRead = false;

// Returns true or throws, never false. With readDbaseFails set, the download is not even tried.
bool gf_readDbase()
{
    auto& f = fake::liveries();
    ++f.readDbaseCalls;
    if (f.onStartUpCall) f.onStartUpCall("gf_readDbase");
    bool read = !f.readDbaseFails;
    if (read && f.readDbaseDownloads) {
        const std::filesystem::path target = g_inputFolder / "temp2.xml";
        read = gf_downloadDbase(target);
        // Runs after a failed download too, so no temporary file stays behind; removing a file
        // that does not exist is no error.
        std::filesystem::remove(target);
    }
    if (!read) throw SysErrorException(sys_err::dbaseDownload);
    return true;
}

bool gf_scanLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders)
{
    auto& f = fake::liveries();
    f.scanLiveriesCalls.push_back({scan, automatic, prioritize, folders});
    if (f.onStartUpCall) f.onStartUpCall("gf_scanLiveries");
    return f.scanLiveriesResult;
}

// "DABCD" gives "DA-BCD", "D-ABCD" and "DABCD", in that order. Codes of up to four characters,
// with a leading N or with a hyphen give only themselves.
std::vector<std::string> gf_regcodeVariants(const std::string& regcode)
{
    std::vector<std::string> forms;
    if (regcode.size() > 4 && regcode[0] != 'N' && regcode.find('-') == std::string::npos) {
        forms.push_back(regcode.substr(0, 2) + "-" + regcode.substr(2));
        forms.push_back(regcode.substr(0, 1) + "-" + regcode.substr(1));
    }
    forms.push_back(regcode);
    return forms;
}

// Looks up the exact written form without trying variants. On a miss, record keeps its old value.
bool gf_findDbaseRecord(const std::string& regcode, std::optional<DbaseRecord>& record)
{
    auto& f = fake::liveries();
    f.dbaseLookups.push_back(regcode);
    auto it = f.dbase.find(regcode);
    if (it == f.dbase.end()) {
        return false;
    }
    record = it->second;
    return true;
}

// Takes the first variant that has a record, even if its type is empty. Only the code as passed is
// logged, not the variants.
std::string gf_dbaseTypeOfRegcode(const std::string& regcode)
{
    auto& f = fake::liveries();
    f.typeLookups.push_back(regcode);
    for (const auto& form : gf_regcodeVariants(regcode)) {
        auto it = f.dbase.find(form);
        if (it != f.dbase.end()) {
            return it->second.type;
        }
    }
    return {};
}

bool gf_isValidModel(const std::string& type)
{
    return !type.empty() && fake::liveries().validModels.contains(type);
}

AircraftCategory gf_categoryOfType(const std::string& type)
{
    const auto& f = fake::liveries();
    auto it = f.categories.find(type);
    return it == f.categories.end() ? f.defaultCategory : it->second;
}

double gf_halfWingSpan(const std::string& type)
{
    const auto& f = fake::liveries();
    auto it = f.halfSpans.find(type);
    return it == f.halfSpans.end() ? f.defaultHalfSpan : it->second;
}

void gf_logLiveryMatchingSummary() { ++fake::liveries().matchingSummaryCalls; }

void gf_logNoMatchFound() { ++fake::liveries().noMatchFoundCalls; }

// Tries the aircraft's own airline and type first, then the empty key that fits any flight. The
// title is cleared beforehand, so it stays empty when each candidate is missing or listed in
// g_failedLiveries.
void AircraftData::matchLivery()
{
    auto& f = fake::liveries();
    f.matchCalls.push_back(hexid);
    liveryTitle = {};
    for (const auto& key : {gf_airlineTypeText(*this), std::string()}) {
        auto it = f.liveries.find(key);
        if (it == f.liveries.end()) {
            continue;
        }
        for (const auto title : it->second) {
            if (std::find(g_failedLiveries.begin(), g_failedLiveries.end(), title) == g_failedLiveries.end()) {
                liveryTitle = title;
                fsltlTitle = title.find("FSLTL_") != std::string_view::npos;
                return;
            }
        }
    }
}

// As live matching, on the same tables; a record that has a title keeps it. The stand's cargo flag
// becomes the aircraft's, as when its registration finds nothing.
bool AircraftData::matchLiveryAtStand(const Stand& stand)
{
    fake::liveries().standMatchCalls.push_back(stand.id);
    if (!liveryTitle.empty()) {
        return true;
    }
    cargo = stand.cargo;
    matchLivery();
    // Takes back the entry that matchLivery has just appended, so matchCalls lists live matches
    // only.
    fake::liveries().matchCalls.pop_back();
    return !liveryTitle.empty();
}

}  // namespace vrx
