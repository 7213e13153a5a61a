// The registration-code sources: the user's text files in input/my_regcodes and the downloaded
// AIG-regcodes.xml, each read into a list of RegcodeEntry. Start-up thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// A livery title with its registrations (plain, sorted, unique) and a special flag. An entry without
// registrations names a title that must not be used.
struct RegcodeEntry {
    std::string title;
    std::vector<std::string> regcodes;
    bool special = false;
};

// Every regular file directly in the folder whose upper-cased extension is ".TXT", read through the
// encoding-aware reader (a UTF-8 mark dropped, UTF-16 converted); true when every line was well formed.
bool gf_readRegcodeTextFiles(const std::filesystem::path& folder, std::vector<RegcodeEntry>& entries);
// One line of a text file: "title", "title;regs" or "title;regs;#"; appends at most one entry and
// clears `result` on a bad line (with its warning).
void gf_parseRegcodeLine(const std::filesystem::path& file, std::vector<RegcodeEntry>& entries, bool& result,
                         std::string_view line);
// The `livery` elements of AIG-regcodes.xml (registrations in their stored form); false only when the
// file cannot be parsed. Leaves the file in place with two backups (name0, name00).
bool gf_readAigRegcodes(const std::filesystem::path& file, std::vector<RegcodeEntry>& entries);

}  // namespace vrx
