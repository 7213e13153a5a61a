#include "foundation/version.h"

#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vrx {

constinit const Version g_programVersion{10, 8, 2};

namespace {

// The JSON library's numeric conversion of a member, with a fraction truncated; a number outside
// the range of a 32-bit integer is refused like a member of another kind.
std::int32_t lf_jsonInt(const nlohmann::json& object, const char* key)
{
    const nlohmann::json& member = object.at(key);
    if (member.is_number_float()) {
        const double value = member.get<double>();
        if (!std::isfinite(value) || value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0
            || value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0) {
            throw std::out_of_range("version member out of range");
        }
        return static_cast<std::int32_t>(value);
    }
    if (member.is_number_unsigned()) {
        if (member.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::out_of_range("version member out of range");
        }
    } else if (member.is_number_integer()) {
        const std::int64_t value = member.get<std::int64_t>();
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            throw std::out_of_range("version member out of range");
        }
    }
    return member.get<std::int32_t>();
}

}  // namespace

Version::Version(std::string_view text)
{
    if (text.empty()) return;
    try {
        static const std::regex pattern(R"((\d+).(\d+).(\d+))");
        const std::string copy(text);
        std::smatch match;
        if (std::regex_match(copy, match, pattern)) {
            major = std::stoi(match[1].str());
            minor = std::stoi(match[2].str());
            patch = std::stoi(match[3].str());
            return;
        }
        const nlohmann::json document = nlohmann::json::parse(copy);
        major = lf_jsonInt(document, "major");
        minor = lf_jsonInt(document, "minor");
        patch = lf_jsonInt(document, "patch");
    } catch (const std::exception&) {
        // What was read before the failure stays; the rest stays 0.
    }
}

std::string Version::toString() const { return fmt::format("{}.{}.{}", major, minor, patch); }

std::string Version::asText() const { return toString(); }

bool Version::isEmpty() const { return major == 0 && minor == 0 && patch == 0; }

}  // namespace vrx
