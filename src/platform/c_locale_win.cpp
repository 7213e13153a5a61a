#include "platform/c_locale.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>

namespace vrx::platform {

double strtodInCLocale(const char* text, char** end)
{
    static const _locale_t cLocale = ::_create_locale(LC_ALL, "C");
    return cLocale != nullptr ? ::_strtod_l(text, end, cLocale) : std::strtod(text, end);
}

}  // namespace vrx::platform
