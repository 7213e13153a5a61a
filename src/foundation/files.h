// Counting, listing and emptying folders (one level, links followed).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vrx {

// Regular files directly in the folder (an entry linking to one counts); 0 when it does not exist.
// Throws std::filesystem::filesystem_error when the folder cannot be read.
int gf_countFiles(const std::filesystem::path& folder);
// Stems of the regular files directly in the folder whose upper-cased extension is ".XML" and whose
// stem has 4 characters, in directory order. Throws filesystem_error, also for a missing folder.
std::vector<std::string> gf_listIcaoXmlFiles(const std::filesystem::path& folder);
// Removes every file and empty sub-folder directly in the folder, when it is one. A failure throws
// UserErrorException 5 with the failure's text; what was removed before stays removed.
void gf_emptyFolder(const std::filesystem::path& folder);
// Copies `from` over `to`, replacing a file that is there in one step: the copy goes to a temporary
// file beside `to` first, so a failed copy leaves `to` as it was. (The Windows C++ runtime's
// copy_file with overwrite_existing refuses every existing target.) Sets `error` on failure.
void gf_copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
// As above; a failure throws std::filesystem::filesystem_error.
void gf_copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vrx
