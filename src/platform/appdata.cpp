/*
 * Rebuilds Windows path text as a path of this system, splitting at either separator and swapping
 * a leading C:\ProgramData for the folder that plays its part here.
 */
#include "platform/appdata.h"
#include "platform/names.h"
#include "platform/paths.h"

#include <string>

namespace vrx::platform {

namespace detail {

std::filesystem::path appendTextParts(std::filesystem::path base, std::string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = text.size();
        // Skipping empty parts lets "\a\\b" add just "a" and "b".
        if (end > start) base /= pathFromUtf8(text.substr(start, end - start));
        start = end + 1;
    }
    return base;
}

}  // namespace detail

std::filesystem::path commonDataPath(std::string_view windowsText)
{
    constexpr std::string_view root = "C:\\ProgramData";
    // The root must end at a separator or at the end of the text, so "C:\ProgramDataOld" is not
    // redirected.
    if (windowsText.size() >= root.size() && sameNameIgnoringCase(windowsText.substr(0, root.size()), root)
        && (windowsText.size() == root.size() || windowsText[root.size()] == '\\' || windowsText[root.size()] == '/')) {
        return detail::appendTextParts(commonDataFolder(), windowsText.substr(root.size()));
    }
    return windowsTextPath(windowsText);
}

}  // namespace vrx::platform
