#include "platform/environment.h"
#include "platform/wide_text.h"

#include <windows.h>

namespace vrx::platform {

std::optional<std::string> environmentValue(std::string_view name)
{
    const std::wstring key = wideFromUtf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return utf8FromWide(value);
        }
        value.resize(length);  // the size it needs, with its null
    }
}

bool setEnvironmentValue(std::string_view name, const std::optional<std::string>& value)
{
    const std::wstring key = wideFromUtf8(name);
    if (!value) return ::SetEnvironmentVariableW(key.c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    return ::SetEnvironmentVariableW(key.c_str(), wideFromUtf8(*value).c_str()) != 0;
}

}  // namespace vrx::platform
