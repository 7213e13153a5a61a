// The one reporter of the exceptions that end the start-up thread, the main loop and the exit handler.
#pragma once

#include <string_view>

namespace vrx {

// Call only inside a catch handler: shows the exception under way as the latched error text (also
// logged) and, for a system error or another standard exception other than a user or format error,
// requests exit with SYSTEM_ERROR. Never raises.
void lf_reportException(std::string_view functionName) noexcept;

}  // namespace vrx
