// Numbers read in the "C" locale whatever the process locale is, so '.' is the decimal point.
#pragma once

namespace vrx::platform {

// std::strtod in the "C" locale (std::strtod itself when that locale cannot be had).
double strtodInCLocale(const char* text, char** end);

}  // namespace vrx::platform
