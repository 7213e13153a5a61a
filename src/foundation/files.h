// Counting, listing and emptying folders (one level, links followed).
#pragma once

#include <filesystem>
#include <string>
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

}  // namespace vrx
