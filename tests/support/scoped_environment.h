// Environment variables set (or removed, with nullopt) for the life of the object; the values they
// had are put back in reverse order.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"

namespace vrx::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            platform::setEnvironmentValue(it->first, it->second);
        }
    }

    void set(const std::string& name, const std::optional<std::string>& value)
    {
        m_saved.emplace_back(name, platform::environmentValue(name));
        platform::setEnvironmentValue(name, value);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace vrx::test
