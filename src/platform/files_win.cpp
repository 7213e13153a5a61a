#include "platform/files.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <climits>
#include <string>

namespace vrx::platform {

long processId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    return ::_wfopen(path.c_str(), wideFromUtf8(mode).c_str());
}

bool writeFileToDisk(const std::filesystem::path& path, std::string_view bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool written = true;
    while (written && !bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD count = 0;
        written = ::WriteFile(file, bytes.data(), chunk, &count, nullptr) != 0 && count > 0;
        if (written) bytes.remove_prefix(count);
    }
    written = written && ::FlushFileBuffers(file) != 0;
    return ::CloseHandle(file) != 0 && written;
}

namespace {

// A reader (or a virus scanner) that holds the target open makes the move fail for a moment: try
// again for up to about a second before it counts as failed.
bool lf_moveOver(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags)
{
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | flags) != 0) {
            return true;
        }
        const DWORD error = ::GetLastError();
        const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        if (!busy || attempt == 50) {
            return false;
        }
        ::Sleep(20);
    }
}

}  // namespace

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return lf_moveOver(from, to, MOVEFILE_WRITE_THROUGH);
}

bool moveFileOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return lf_moveOver(from, to, 0);
}

}  // namespace vrx::platform
