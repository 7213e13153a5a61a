// The scenery publisher lists of the fake database and its two lookups over them.
#include <algorithm>
#include <charconv>
#include <mutex>

#include "fake_liveries.h"

namespace vrx {

namespace fake {

namespace {
ScanDatabaseFake g_scanFake;
// Scan tasks call the lookups from several threads.
std::mutex g_scanFakeMutex;
}  // namespace

// The reference bypasses the mutex, so read the call lists once the scan tasks have finished.
ScanDatabaseFake& scanDatabase() { return g_scanFake; }

// The lock covers the call lists only. The lookups never take it for the three containers, so no
// scan may be running here.
void resetScanDatabase()
{
    std::lock_guard lock(g_scanFakeMutex);
    g_scanFake = ScanDatabaseFake{};
    g_publishers.clear();
    g_simaddonsP3D.clear();
    g_thirdparties.clear();
}

}  // namespace fake

std::vector<std::vector<std::string>> g_publishers;
std::set<std::string> g_simaddonsP3D;
std::vector<ThirdpartyEntry> g_thirdparties;

bool gf_containsIcase(std::string_view text, std::string_view pattern)
{
    {
        // Held just for the log entry, so parallel scan tasks do not wait for each other's
        // searches.
        std::lock_guard lock(fake::g_scanFakeMutex);
        fake::g_scanFake.containsCalls.emplace_back(text, pattern);
    }
    // std::search finds an empty pattern at the start of the text, so without this line it would
    // match every non-empty text.
    if (pattern.empty()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                       [&](char a, char b) { return lower(a) == lower(b); })
        != text.end();
}

// For icao "EDDF", "EDDF 12" matches and sets count to 12, while "EDDF" or "EDDF x" matches and
// leaves count alone.
bool gf_matchThirdpartyArpt::operator()(std::string_view item) const
{
    {
        std::lock_guard lock(fake::g_scanFakeMutex);
        fake::g_scanFake.matchCalls.emplace_back(item);
    }
    if (item.substr(0, icao.size()) != icao) return false;
    if (item.size() > 4) {
        // Skips the spaces by hand because std::from_chars does not accept leading blanks.
        std::string_view rest = item.substr(4);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error == std::errc()) count = value;
    }
    return true;
}

}  // namespace vrx
