#include "platform/paths.h"

namespace vrx::platform {

std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    return path.native();
}

}  // namespace vrx::platform
