// The Windows registry as the program reads it, read only. Hives are named "HKEY_LOCAL_MACHINE" and
// "HKEY_CURRENT_USER"; keys and values are matched without regard to case, as the registry does.
// Windows: the registry itself, keys opened for reading in the 64-bit view.
// Elsewhere: a JSON file named by TARNWICK_REGISTRY, holding hives, keys and string values:
//   {"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Lockheed Martin\\Prepar3D v5": {"SetupPath": "/opt/P3D v5/"}}}
// No variable, no file or a broken file means no key.
// Any failure (no such hive, key or value, a value that is no string, a denied access) reads as
// "no key" or "no value"; nothing is raised.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrx::platform {

// The key can be opened for reading.
bool registryKeyExists(std::string_view hive, std::string_view key);
// A string value (REG_SZ) of a key, in UTF-8; nothing when the key or the value is missing or not a
// string.
std::optional<std::string> registryReadString(std::string_view hive, std::string_view key, std::string_view value);

}  // namespace vrx::platform
