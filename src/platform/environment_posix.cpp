#include "platform/environment.h"

#include <cstdlib>

namespace vrx::platform {

std::optional<std::string> environmentValue(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool setEnvironmentValue(std::string_view name, const std::optional<std::string>& value)
{
    const std::string key(name);
    if (value) return ::setenv(key.c_str(), value->c_str(), 1) == 0;
    return ::unsetenv(key.c_str()) == 0;
}

}  // namespace vrx::platform
