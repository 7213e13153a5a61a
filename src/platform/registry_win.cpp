#include "platform/registry.h"
#include "platform/names.h"
#include "platform/wide_text.h"

#include <windows.h>

namespace vrx::platform {

namespace {

// The predefined key of a hive name; null for a name that is none.
HKEY lf_hive(std::string_view hive)
{
    if (sameNameIgnoringCase(hive, "HKEY_LOCAL_MACHINE") || sameNameIgnoringCase(hive, "HKLM")) return HKEY_LOCAL_MACHINE;
    if (sameNameIgnoringCase(hive, "HKEY_CURRENT_USER") || sameNameIgnoringCase(hive, "HKCU")) return HKEY_CURRENT_USER;
    return nullptr;
}

// An open registry key, closed with its owner.
class OpenKey {
public:
    OpenKey(std::string_view hive, std::string_view key)
    {
        const HKEY root = lf_hive(hive);
        if (root == nullptr) return;
        const std::wstring name = wideFromUtf8(key);
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(root, name.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) == ERROR_SUCCESS) {
            m_key = opened;
        }
    }
    ~OpenKey()
    {
        if (m_key != nullptr) ::RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

bool registryKeyExists(std::string_view hive, std::string_view key)
{
    const OpenKey opened(hive, key);
    return opened.get() != nullptr;
}

std::optional<std::string> registryReadString(std::string_view hive, std::string_view key, std::string_view value)
{
    const OpenKey opened(hive, key);
    if (opened.get() == nullptr) return std::nullopt;
    const std::wstring name = wideFromUtf8(value);
    // The value may grow between the size query and the read: asked again with the new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        if (::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS
            || type != REG_SZ) {
            return std::nullopt;
        }
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LONG result = ::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &size);
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        // A stored string need not end in a null; the text ends at the first one.
        data.resize(size / sizeof(wchar_t));
        if (const std::size_t end = data.find(L'\0'); end != std::wstring::npos) data.resize(end);
        return utf8FromWide(data);
    }
    return std::nullopt;
}

}  // namespace vrx::platform
