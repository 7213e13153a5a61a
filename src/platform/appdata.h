// Where the user's application data and the simulator's common data live on this system.
#pragma once

#include <filesystem>
#include <string_view>

namespace vrx::platform {

// The user's application-data folder, read at each call: TARNWICK_APPDATA when it is set and not
// empty, else Windows: the roaming application-data known folder; elsewhere: $XDG_DATA_HOME, else
// ~/.local/share. The empty path when none can be had.
std::filesystem::path appDataFolder();

// The folder that stands for C:\ProgramData: TARNWICK_COMMON_DATA when it is set and not empty,
// else Windows: the program-data known folder; elsewhere: appDataFolder() / "ProgramData". The
// empty path when none can be had.
std::filesystem::path commonDataFolder();

// A Windows path text as a path of this system: a leading "C:\ProgramData" (any letter case) is
// replaced by commonDataFolder(); backslashes and slashes separate the parts.
std::filesystem::path commonDataPath(std::string_view windowsText);

// A Windows path text as a path of this system. Windows: the text's own path. Elsewhere: its
// '\'- or '/'-separated parts, under "/" when the text starts with a separator.
std::filesystem::path windowsTextPath(std::string_view windowsText);

namespace detail {
// Appends the '\'- or '/'-separated parts of a text to a path; empty parts are skipped.
std::filesystem::path appendTextParts(std::filesystem::path base, std::string_view text);
}  // namespace detail

}  // namespace vrx::platform
