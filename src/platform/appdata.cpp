#include "platform/appdata.h"
#include "platform/names.h"

#include <cstdlib>
#include <string>

namespace vrx::platform {

namespace {

// The value of an environment variable, empty when unset.
std::string lf_env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Appends the '\'- or '/'-separated parts of a text to a path; empty parts are skipped.
std::filesystem::path lf_appendParts(std::filesystem::path base, std::string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) base /= std::string(text.substr(start, end - start));
        start = end + 1;
    }
    return base;
}

}  // namespace

std::filesystem::path appDataFolder()
{
    if (std::string value = lf_env("TARNWICK_APPDATA"); !value.empty()) return value;
    if (std::string value = lf_env("XDG_DATA_HOME"); !value.empty()) return value;
    if (std::string home = lf_env("HOME"); !home.empty()) return std::filesystem::path(home) / ".local" / "share";
    return {};
}

std::filesystem::path commonDataFolder()
{
    if (std::string value = lf_env("TARNWICK_COMMON_DATA"); !value.empty()) return value;
    std::filesystem::path appData = appDataFolder();
    if (appData.empty()) return {};
    return appData / "ProgramData";
}

std::filesystem::path commonDataPath(std::string_view windowsText)
{
    constexpr std::string_view root = "C:\\ProgramData";
    if (windowsText.size() >= root.size() && sameNameIgnoringCase(windowsText.substr(0, root.size()), root)
        && (windowsText.size() == root.size() || windowsText[root.size()] == '\\' || windowsText[root.size()] == '/')) {
        return lf_appendParts(commonDataFolder(), windowsText.substr(root.size()));
    }
    std::filesystem::path result;
    if (!windowsText.empty() && (windowsText.front() == '\\' || windowsText.front() == '/')) result = "/";
    return lf_appendParts(result, windowsText);
}

}  // namespace vrx::platform
