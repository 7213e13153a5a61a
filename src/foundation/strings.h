// Text helpers shared by the readers and the messages.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

inline constexpr std::string_view g_pluralSuffix = "s";
inline constexpr std::string_view g_lineFeed = "\n";
inline constexpr std::string_view g_emptyText = "";
// Blank, tab, line feed, carriage return.
inline constexpr std::string_view g_trimSet = " \t\n\r";

// Without leading and trailing characters of the trim set.
std::string gf_trim(std::string_view text);
// The fields between ';' (or ','), each trimmed: no field for an empty text, none after a final
// separator, an empty one between two separators in a row or before a leading one.
std::vector<std::string> gf_splitSemicolon(std::string_view text);
std::vector<std::string> gf_splitComma(std::string_view text);
// gf_splitComma's fields sorted by byte value with repeats removed.
std::list<std::string> gf_splitCommaSortedUnique(std::string_view text);
// Removes the blanks around the commas of a list (via gf_splitComma) when the text holds any
// character of the trim set; otherwise leaves it unchanged.
void gf_compactCommaList(std::string& text);
// The part before the first ':'. after := the part behind it when no second ':' follows, the empty
// text when there is no ':' at all; with two or more colons after is left as it was.
std::string gf_splitAtColon(std::string_view text, std::string& after);
// The text between the first "<Path>" and the first "</Path>" (to the end of the text when that
// "</Path>" lies before "<Path>"); empty when either is missing.
std::string gf_extractPath(std::string_view text);
// The names between the separators of a path text, '\' and '/' alike; empty names dropped.
std::vector<std::string_view> gf_pathParts(std::string_view path);
// Sets active when the line holds "Active", "ACTIVE" or "active" and also "True", "TRUE" or "true";
// never clears it, so a section's lines can be passed one by one.
void gf_isActiveTrueLine(std::string_view line, bool& active);
// The text with a-z upper-cased equals the expected (upper-case) text.
bool gf_upperEquals(std::string_view expectedUpper, std::string_view text);
// The title equals the text followed by '*'.
bool gf_equalsWithStar(std::string_view text, std::string_view title);
// "{:.0f}" of a whole value, else "{:.1F}".
std::string gf_numberText(float value);
// g_pluralSuffix when the count is not 1, else the empty text.
std::string_view gf_plural(long long count);

}  // namespace vrx
