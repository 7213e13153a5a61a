// What the airports scan leaves for each decoded airport: a link file to the archived stand file of
// its publisher, a stand file generated from the scenery, or both.
#include <algorithm>
#include <array>
#include <functional>

#include <fmt/format.h>

#include "airports/scan_internal.h"
#include "liveries/liveries.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_simaddon = "simaddon";
constexpr std::string_view k_unknown = "unknown";

// Two tasks that decode the same airport write its stand file one after the other.
std::array<std::mutex, 64> g_standFileLocks;

std::mutex& lf_standFileLock(const std::string& icao)
{
    return g_standFileLocks[std::hash<std::string>{}(icao) % g_standFileLocks.size()];
}

std::optional<std::string> lf_simaddonArchiveKey(const std::string& icao)
{
    if (!g_simaddonsP3D.contains(icao)) {
        gf_addScanLogLine(fmt::format("{} does not exist as simaddon", icao));
        return std::nullopt;
    }
    std::string key = gf_serverKey(k_simaddon, icao);
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<std::string> lf_thirdpartyArchiveKey(const std::string& publisher, const std::string& icao,
                                                   std::int32_t& archivedCount)
{
    // The publisher comes from the downloaded database: percent-encoded, and refused when it is not
    // one safe part of the key (gf_serverKey logs why).
    const std::string key = gf_serverKey(publisher, icao);
    if (key.empty()) {
        gf_addScanLogLine(fmt::format("{}publisher \"{}\" refused for the server key of {}", g_warningPrefix, publisher, icao));
        return std::nullopt;
    }
    for (const ThirdpartyEntry& entry : g_thirdparties) {
        if (entry.pub != publisher) continue;
        const gf_matchThirdpartyArpt match{publisher, icao, archivedCount};
        for (const std::string& item : entry.arpts) {
            if (match(item)) return key;
        }
    }
    gf_addScanLogLine(fmt::format("thirdparty {} {} does not exist", publisher, icao));
    return std::nullopt;
}

// Writes the link file; a link that could not be written does not count.
bool lf_writeLinkFile(const fs::path& folder, const std::string& icao, const std::string& key)
{
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path path = folder / (icao + ".txt");
    if (!gf_writeTextFile(key, path, true)) {
        gf_addScanLogLine(fmt::format("{}link file {} could not be written", g_warningPrefix, path.string()));
        return false;
    }
    return true;
}

}  // namespace

std::string gf_publisherFromFileName(const std::string& bglPath)
{
    if (bglPath.find("ORBX") != std::string::npos || gf_containsIcase(bglPath, "ORBX")) {
        gf_addScanLogLine(fmt::format("from filename => publisher  {}", k_simaddon));
        return std::string(k_simaddon);
    }
    for (const std::vector<std::string>& group : g_publishers) {
        for (const std::string& name : group) {
            // An empty name matches nothing.
            if (name.empty()) continue;
            if (bglPath.find(name) != std::string::npos || gf_containsIcase(bglPath, name)) return group.front();
        }
    }
    return std::string(k_unknown);
}

bool lf_linkSimaddon(const std::string& icao)
{
    const std::optional<std::string> key = lf_simaddonArchiveKey(icao);
    if (!key || !lf_writeLinkFile(g_myOrbxFolder, icao, *key)) return false;
    gf_addScanLogLine(fmt::format("{} airport {} linked to {}", k_simaddon, icao, *key));
    return true;
}

bool lf_linkThirdparty(const std::string& publisher, const std::string& icao, std::int32_t& archivedCount)
{
    const std::optional<std::string> key = lf_thirdpartyArchiveKey(publisher, icao, archivedCount);
    if (!key || !lf_writeLinkFile(g_myThirdpartyFolder, icao, *key)) return false;
    gf_addScanLogLine(fmt::format("thirdparty airport {} linked to {}", icao, *key));
    return true;
}

bool lf_linkToArchive(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath)
{
    std::lock_guard lock(g_archiveLinkMutex);
    archivedCount = 0;
    airport.bglPath = bglPath;
    airport.publisher = gf_publisherFromFileName(bglPath);
    bool linked = false;
    if (airport.publisher == k_unknown) {
        linked = false;
    } else if (airport.publisher == k_simaddon) {
        linked = lf_linkSimaddon(airport.icao);
    } else {
        linked = lf_linkThirdparty(airport.publisher, airport.icao, archivedCount);
    }
    if (linked) g_scanProducedOutput.exchange(true);
    return linked;
}

void lf_writeGeneratedFile(AirportFile& airport)
{
    const std::size_t n = airport.stands.size();
    if (n == 0) return;
    const fs::path folder = airport.publisher == k_simaddon ? g_myOrbxFolder : g_myThirdpartyFolder;
    const std::string fileName = airport.icao + ".xml";
    const auto helipads = std::count_if(airport.stands.begin(), airport.stands.end(), [](const Stand& s) { return s.heli; });
    std::string line = fmt::format("Generated {}: {} position{}", fileName, n, gf_plural(static_cast<long long>(n)));
    if (helipads > 0) line += fmt::format(", of which {} helipad{}", helipads, gf_plural(helipads));
    gf_addScanLogLine(line);
    std::sort(airport.stands.begin(), airport.stands.end(), [](const Stand& a, const Stand& b) { return a.id < b.id; });
    fs::create_directories(folder);
    const fs::path path = folder / fileName;
    bool written;
    {
        std::lock_guard lock(lf_standFileLock(airport.icao));
        written = airport.write(path, false);
    }
    if (written) {
        g_scanProducedOutput.exchange(true);
    } else {
        gf_addScanLogLine(fmt::format("{}Generating {} did not succeed", g_warningPrefix, path.string()));
    }
}

void lf_generateIfNeeded(AirportFile& airport, bool linked, std::int32_t archivedCount)
{
    const auto n = static_cast<long long>(airport.stands.size());
    const bool moreThanArchived = archivedCount < n && airport.publisher != k_simaddon;
    if (moreThanArchived) {
        gf_addScanLogLine(fmt::format("{}{} has {} parkpos while archived one has {}", g_warningPrefix, airport.icao, n,
                                      archivedCount));
    }
    if (!linked || moreThanArchived) lf_writeGeneratedFile(airport);
}

bool ScanAirportSink::link(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath)
{
    return lf_linkToArchive(airport, archivedCount, bglPath);
}

void ScanAirportSink::finish(AirportFile& airport, bool linked, std::int32_t archivedCount)
{
    lf_generateIfNeeded(airport, linked, archivedCount);
}

}  // namespace vrx
