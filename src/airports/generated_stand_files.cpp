// What the airports scan leaves for each decoded airport: a link file to the archived stand file of
// its publisher, a stand file generated from the scenery, or both.
#include <algorithm>
#include <array>
#include <functional>

#include <fmt/format.h>

#include "airports/scan_internal.h"
#include "liveries/liveries.h"
#include "platform/platform.h"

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

bool lf_startsWithParts(const std::vector<std::string_view>& parts, const std::vector<std::string_view>& head,
                        bool ignoreCase)
{
    if (head.empty() || head.size() > parts.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (ignoreCase ? !platform::sameNameIgnoringCase(parts[i], head[i]) : parts[i] != head[i]) return false;
    }
    return true;
}

// The part of a BGL path that names its scenery, so that the user's home or the simulator's folder
// never decides the publisher: the path from the scenery root's own name down (from its parent's
// name when the root is an add-on's "scenery" folder), or from the first name below the simulator's
// install folder when the root lies inside it. A path outside the root is taken whole.
std::string lf_sceneryPartOfPath(std::string_view bglPath, std::string_view sceneryRoot)
{
    const std::vector<std::string_view> parts = gf_pathParts(bglPath);
    const std::vector<std::string_view> root = gf_pathParts(sceneryRoot);
    if (!lf_startsWithParts(parts, root, false)) return std::string(bglPath);
    std::size_t first = root.size() - 1;
    if (first > 0 && platform::sameNameIgnoringCase(root[first], "scenery")) --first;
    const std::string install = SIM_INSTALL_PATH.getValue();
    if (!install.empty()) {
        const std::string installText = lf_folderPath(install).string();
        const std::vector<std::string_view> installParts = gf_pathParts(installText);
        if (lf_startsWithParts(root, installParts, true)) first = installParts.size();
    }
    std::string part;
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (!part.empty()) part += '\\';
        part += parts[i];
    }
    return part;
}

bool lf_isLetter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 characters count as letters.
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte >= 0x80;
}

// A publisher name in the text, as written or in any letter case, never as a pattern. A name of
// three characters or fewer counts only as a word of its own: where it begins or ends with a
// letter, no letter may stand next to it.
bool lf_namesPublisher(std::string_view text, std::string_view name)
{
    if (name.empty()) return false;
    if (name.size() > 3) return text.find(name) != std::string_view::npos || gf_containsIcase(text, name);
    for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
        if (!platform::sameNameIgnoringCase(text.substr(at, name.size()), name)) continue;
        const std::size_t after = at + name.size();
        const bool freeBefore = at == 0 || !lf_isLetter(text[at - 1]) || !lf_isLetter(name.front());
        const bool freeAfter = after == text.size() || !lf_isLetter(text[after]) || !lf_isLetter(name.back());
        if (freeBefore && freeAfter) return true;
    }
    return false;
}

}  // namespace

std::string gf_publisherFromFileName(const std::string& bglPath, const std::string& sceneryRoot)
{
    const std::string text = lf_sceneryPartOfPath(bglPath, sceneryRoot);
    if (lf_namesPublisher(text, "ORBX")) {
        gf_addScanLogLine(fmt::format("from filename => publisher  {}", k_simaddon));
        return std::string(k_simaddon);
    }
    for (const std::vector<std::string>& group : g_publishers) {
        for (const std::string& name : group) {
            if (lf_namesPublisher(text, name)) return group.front();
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

bool lf_linkToArchive(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath,
                      const std::string& sceneryRoot)
{
    std::lock_guard lock(g_archiveLinkMutex);
    archivedCount = 0;
    airport.bglPath = bglPath;
    airport.publisher = gf_publisherFromFileName(bglPath, sceneryRoot);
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
    return lf_linkToArchive(airport, archivedCount, bglPath, m_sceneryRoot);
}

void ScanAirportSink::finish(AirportFile& airport, bool linked, std::int32_t archivedCount)
{
    lf_generateIfNeeded(airport, linked, archivedCount);
}

}  // namespace vrx
