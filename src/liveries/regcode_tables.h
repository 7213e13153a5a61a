// The registration-code table (registration -> installed title), the special liveries and the
// titles not to be used, from the liveries' own atc_id texts, AIG-regcodes.xml and the user's files.
// Start-up thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrx {

// Registration as its source writes it -> the installed title (a view into the title store).
extern std::unordered_map<std::string, std::string_view> g_regcodeLiveries;
// Titles chosen by registration only, in the order their entries were applied.
extern std::vector<std::string_view> g_specialLiveries;
// Titles the livery scan skips; filled during a scan and emptied by the scan driver.
extern std::vector<std::string> g_dontUseTitles;
// Lines of output/info/OfflineRegcodes.txt.
extern std::vector<std::string> g_regcodeErrors;

// The in-line pass over g_liveries (clashes to output/errors/InlineRegcodes.txt), then
// AIG-regcodes.xml and the user's files (output/info/OfflineRegcodes.txt). Called by the table build.
void gf_buildRegcodeTables();
// Appends the titles without registrations of AIG-regcodes.xml / the user's files to g_dontUseTitles.
void gf_readAigDontUseTitles(const std::filesystem::path& file);
void gf_readMyDontUseTitles();

}  // namespace vrx
