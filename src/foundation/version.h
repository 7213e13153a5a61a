// A program or file version: major.minor.patch.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrx {

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    constexpr Version() = default;
    constexpr Version(std::int32_t majorValue, std::int32_t minorValue, std::int32_t patchValue)
        : major{majorValue}, minor{minorValue}, patch{patchValue}
    {
    }
    // Three decimal numbers with any one character between them (the whole text), else a JSON
    // object with "major", "minor" and "patch". Never throws: what could not be read stays 0.
    explicit Version(std::string_view text);

    // "{}.{}.{}".
    std::string toString() const;
    std::string asText() const;
    // 0.0.0 means no version.
    bool isEmpty() const;

    // Field by field, major first.
    friend auto operator<=>(const Version&, const Version&) = default;
};

// The program's own version, 10.8.2 (constant-initialised, so usable during static initialisation).
extern const Version g_programVersion;

}  // namespace vrx
