/*
 * Finds the data folders from environment variables, where the first one that is not empty wins,
 * and maps Windows path text onto slash paths.
 */
#include "platform/appdata.h"
#include "platform/environment.h"
#include "platform/paths.h"

#include <string>

namespace vrx::platform {

std::filesystem::path appDataFolder()
{
    if (std::string value = environmentText("TARNWICK_APPDATA"); !value.empty()) return pathFromUtf8(value);
    if (std::string value = environmentText("XDG_DATA_HOME"); !value.empty()) return pathFromUtf8(value);
    if (std::string home = environmentText("HOME"); !home.empty()) return pathFromUtf8(home) / ".local" / "share";
    return {};
}

std::filesystem::path commonDataFolder()
{
    if (std::string value = environmentText("TARNWICK_COMMON_DATA"); !value.empty()) return pathFromUtf8(value);
    std::filesystem::path appData = appDataFolder();
    // Without this test the result would be the relative path "ProgramData".
    if (appData.empty()) return {};
    return appData / "ProgramData";
}

std::filesystem::path windowsTextPath(std::string_view windowsText)
{
    std::filesystem::path result;
    // appendTextParts drops the empty part before a leading separator, so the root is set here:
    // "\a\b" becomes "/a/b", "a\b" stays relative.
    if (!windowsText.empty() && (windowsText.front() == '\\' || windowsText.front() == '/')) result = "/";
    return detail::appendTextParts(result, windowsText);
}

}  // namespace vrx::platform
