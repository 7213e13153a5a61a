// The livery cache per hexid, liveries the simulator refused and their summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrx {

// Livery title matched per hexid; views into the livery tables.
extern std::unordered_map<std::uint32_t, std::string_view> g_hexidLiveryCache;
// Titles the simulator refused to create, in failure order, duplicates kept; matching skips them.
extern std::vector<std::string_view> g_failedLiveries;
// "type airline" of every failed creation.
extern std::vector<std::string> g_failedCreations;
// Titles refused before the run stops with user error 81.
inline constexpr std::size_t g_failedLiveryLimit = 20;

// Sorted, de-duplicated failed creations, each with two leading blanks.
std::vector<std::string> gf_createFailedList();

}  // namespace vrx
