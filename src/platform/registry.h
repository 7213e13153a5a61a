// The Windows registry as the program reads it: a JSON file named by TARNWICK_REGISTRY, holding
// hives, keys and string values:
//   {"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Lockheed Martin\\Prepar3D v5": {"SetupPath": "/opt/P3D v5/"}}}
// No variable, no file or a broken file means no key. Names are matched without regard to case, as
// the registry does. Read only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrx::platform {

// The key can be opened for reading.
bool registryKeyExists(std::string_view hive, std::string_view key);
// A string value of a key; nothing when the key or the value is missing or not a string.
std::optional<std::string> registryReadString(std::string_view hive, std::string_view key, std::string_view value);

}  // namespace vrx::platform
