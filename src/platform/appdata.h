// Where the user's application data and the simulator's common data live on this system.
#pragma once

#include <filesystem>
#include <string_view>

namespace vrx::platform {

// The user's application-data folder: TARNWICK_APPDATA, else $XDG_DATA_HOME, else ~/.local/share.
// Read from the environment at each call; the empty path when none of them is set.
std::filesystem::path appDataFolder();

// The folder that stands for C:\ProgramData: TARNWICK_COMMON_DATA, else appDataFolder() / "ProgramData".
std::filesystem::path commonDataFolder();

// A Windows path text as a path of this system: a leading "C:\ProgramData" (any letter case) is
// replaced by commonDataFolder(); backslashes become the native separator.
std::filesystem::path commonDataPath(std::string_view windowsText);

}  // namespace vrx::platform
