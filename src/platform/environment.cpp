#include "platform/environment.h"

namespace vrx::platform {

std::string environmentText(std::string_view name)
{
    return environmentValue(name).value_or(std::string());
}

}  // namespace vrx::platform
