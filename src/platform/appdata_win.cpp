#include "platform/appdata.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/wide_text.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace vrx::platform {

namespace {

// A known folder of the shell as it is now; the empty path when the shell cannot tell it.
std::filesystem::path lf_knownFolder(const KNOWNFOLDERID& id)
{
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
    std::filesystem::path path;
    if (SUCCEEDED(result) && folder != nullptr) path = std::filesystem::path(std::wstring(folder));
    // The buffer is the caller's to free, also when the call failed.
    ::CoTaskMemFree(folder);
    return path;
}

}  // namespace

std::filesystem::path appDataFolder()
{
    if (std::string value = environmentText("TARNWICK_APPDATA"); !value.empty()) return pathFromUtf8(value);
    return lf_knownFolder(FOLDERID_RoamingAppData);
}

std::filesystem::path commonDataFolder()
{
    if (std::string value = environmentText("TARNWICK_COMMON_DATA"); !value.empty()) return pathFromUtf8(value);
    return lf_knownFolder(FOLDERID_ProgramData);
}

std::filesystem::path windowsTextPath(std::string_view windowsText)
{
    return pathFromUtf8(windowsText);
}

}  // namespace vrx::platform
