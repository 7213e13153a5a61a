// Files as the system keeps them: a C stream opened by path, a file written through to the disk,
// a file replaced by another at once, and the process id that keeps temporary names apart.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace vrx::platform {

// The id of this process.
long processId();

// std::fopen of a path (Windows: the wide name); null on failure.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// Creates or empties the file, writes the bytes and has the system put them on the disk before it
// returns; false when any step fails (the file may then hold a part of them).
bool writeFileToDisk(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` over `to` in one step, replacing a file that is there; the move is on the disk when
// it returns. False when it could not be made (both files are then as they were).
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The same move, not flushed to the disk: for a file rewritten often that other programs read (they
// never see a half file). On Windows, where a program that holds `to` open makes a move fail, both
// moves try again for up to about a second.
bool moveFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vrx::platform
