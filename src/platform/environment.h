// The process environment, in UTF-8 (Windows: the wide environment, so that non-ASCII values
// survive).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrx::platform {

// The value of a variable; nothing when it is not set.
std::optional<std::string> environmentValue(std::string_view name);
// The value, or the empty text when the variable is not set.
std::string environmentText(std::string_view name);
// Sets the variable, or removes it when the value is nothing; false when the system refuses.
bool setEnvironmentValue(std::string_view name, const std::optional<std::string>& value);

}  // namespace vrx::platform
