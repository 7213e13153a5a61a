#include "foundation/version.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

bool lf_isDigit(char c) { return c >= '0' && c <= '9'; }

// What the ECMAScript pattern "(\d+).(\d+).(\d+)" matches in the whole text (each '.' any character
// but a line feed or carriage return), with the groups a backtracking matcher picks: the longest
// first group, then the longest second. Linear in the text's length and without recursion, so a
// text of any length is safe.
struct ThreeNumbers {
    std::string_view first, second, third;
};

std::optional<ThreeNumbers> lf_matchThreeNumbers(std::string_view text)
{
    const std::size_t n = text.size();
    // run[i]: the number of digits from position i on.
    std::vector<std::size_t> run(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        run[i] = lf_isDigit(text[i]) ? run[i + 1] + 1 : 0;
    }
    const auto anyCharacter = [&text](std::size_t i) { return text[i] != '\n' && text[i] != '\r'; };
    for (std::size_t length1 = run[0]; length1 >= 1; --length1) {
        const std::size_t separator1 = length1;
        if (separator1 + 4 > n || !anyCharacter(separator1)) continue;
        const std::size_t start2 = separator1 + 1;
        // The second separator ends the second group and is followed by digits up to the end.
        const std::size_t highest = std::min(start2 + run[start2], n - 2);
        for (std::size_t separator2 = highest; separator2 > start2; --separator2) {
            if (run[separator2 + 1] != n - separator2 - 1) break;  // the third group must reach the end
            if (!anyCharacter(separator2)) continue;
            return ThreeNumbers{text.substr(0, length1), text.substr(start2, separator2 - start2),
                                text.substr(separator2 + 1)};
        }
    }
    return std::nullopt;
}

int lf_decimal(std::string_view digits) { return std::stoi(std::string(digits)); }

}  // namespace

Version::Version(std::string_view text)
{
    if (text.empty()) return;
    try {
        if (const std::optional<ThreeNumbers> numbers = lf_matchThreeNumbers(text)) {
            major = lf_decimal(numbers->first);
            minor = lf_decimal(numbers->second);
            patch = lf_decimal(numbers->third);
            return;
        }
        const nlohmann::json document = nlohmann::json::parse(text);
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
