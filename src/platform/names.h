// Names of the Windows platform (registry keys, folder and file names) compare without regard to
// the case of ASCII letters.
#pragma once

#include <string_view>

namespace vrx::platform {

bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vrx::platform
