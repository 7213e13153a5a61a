#include "platform/c_locale.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>

namespace vrx::platform {

double strtodInCLocale(const char* text, char** end)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return cLocale != locale_t{} ? ::strtod_l(text, end, cLocale) : std::strtod(text, end);
}

}  // namespace vrx::platform
