#include "platform/wide_text.h"
#include "platform/paths.h"

#include <windows.h>

#include <climits>

#include <fmt/format.h>

namespace vrx::platform {

namespace {

// MultiByteToWideChar in one code page; false when the text is not valid in it.
bool lf_toWide(unsigned codePage, DWORD flags, std::string_view text, std::wstring& out)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    out.resize(static_cast<std::size_t>(needed));
    return ::MultiByteToWideChar(codePage, flags, text.data(), length, out.data(), needed) == needed;
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text)
{
    std::wstring wide;
    if (text.empty()) return wide;
    if (lf_toWide(CP_UTF8, MB_ERR_INVALID_CHARS, text, wide)) return wide;
    if (lf_toWide(CP_ACP, 0, text, wide)) return wide;
    // A text longer than the calls take: its bytes as the first 256 code points.
    return std::wstring(text.begin(), text.end());
}

std::string utf8FromWide(std::wstring_view text)
{
    std::string out;
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return out;
    const int length = static_cast<int>(text.size());
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<std::size_t>(needed));
    const int written =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::string windowsErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = utf8FromWide(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) text = fmt::format("error {}", code);
    return text;
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(wideFromUtf8(text));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    return utf8FromWide(path.native());
}

}  // namespace vrx::platform
