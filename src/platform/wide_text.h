// UTF-8 and UTF-16 at the Windows calls of src/platform (Windows build only).
#pragma once

#include <string>
#include <string_view>

namespace vrx::platform {

// UTF-16 of a UTF-8 text; a text that is not valid UTF-8 is read in the ANSI code page.
std::wstring wideFromUtf8(std::string_view text);
// UTF-8 of a UTF-16 text; a unit that is not valid UTF-16 becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);
// The system's text of a Windows error code (GetLastError, WSAGetLastError), in UTF-8, without
// the line end; "error <code>" when the system has no text for it.
std::string windowsErrorText(unsigned long code);

}  // namespace vrx::platform
