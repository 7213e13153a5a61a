// Text is UTF-8 inside the program. Paths are made from it and turned back into it here only:
// on Windows a path made straight from a std::string would read its bytes in the C library's
// 8-bit code page, not as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vrx::platform {

// The path of a UTF-8 text. On Windows a text that is not valid UTF-8 (8-bit text taken byte for
// byte from a file) is read in the system's ANSI code page, as Windows programs read such names.
// Elsewhere the bytes are the path's own.
std::filesystem::path pathFromUtf8(std::string_view text);

// The UTF-8 text of a path. On Windows a name that is not valid UTF-16 keeps its readable part,
// each broken unit standing as U+FFFD. Elsewhere the path's own bytes.
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace vrx::platform
