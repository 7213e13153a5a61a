/*
 * Cuts, joins and compares short texts without keeping any state, so the functions can be called
 * in any order. The list functions share one splitter, which trims each field through gf_trim;
 * sorting without repeats and compacting a comma list build on its result. Comparisons work on
 * plain bytes and involve no locale. gf_pathParts and gf_plural hand out views, while the
 * splitters return strings of their own.
 */
#include "foundation/strings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vrx {

namespace {

// The fields between separators, read as a line reader reads up to each separator.
std::vector<std::string> lf_split(std::string_view text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // A final separator leaves start equal to the size, so no empty field follows it: "a,,b,"
    // gives "a", "" and "b".
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(gf_trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::string gf_trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(g_trimSet);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(g_trimSet);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> gf_splitSemicolon(std::string_view text) { return lf_split(text, ';'); }

std::vector<std::string> gf_splitComma(std::string_view text) { return lf_split(text, ','); }

std::list<std::string> gf_splitCommaSortedUnique(std::string_view text)
{
    std::vector<std::string> fields = gf_splitComma(text);
    // std::unique drops only equal neighbours, so the sort must come first. The fields are already
    // trimmed, so "b, a,b" gives "a" and "b".
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    return std::list<std::string>(std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
}

void gf_compactCommaList(std::string& text)
{
    // A text without blanks skips the rebuild and so keeps a final comma: "a,b," stays as it is,
    // while "a, b," becomes "a,b".
    if (text.find_first_of(g_trimSet) == std::string::npos) return;
    const std::vector<std::string> fields = gf_splitComma(text);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) joined += ',';
        joined += fields[i];
    }
    text = std::move(joined);
}

// The text must not be a view of after itself, since after is changed before the returned part is
// copied.
std::string gf_splitAtColon(std::string_view text, std::string& after)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        after.clear();
        return std::string(text);
    }
    if (text.find(':', colon + 1) == std::string_view::npos) after = std::string(text.substr(colon + 1));
    return std::string(text.substr(0, colon));
}

std::string gf_extractPath(std::string_view text)
{
    constexpr std::string_view open = "<Path>";
    constexpr std::string_view close = "</Path>";
    const std::size_t openAt = text.find(open);
    const std::size_t closeAt = text.find(close);
    if (openAt == std::string_view::npos || closeAt == std::string_view::npos) return {};
    const std::size_t start = openAt + open.size();
    // Tested first because the unsigned closeAt - start would wrap around here.
    if (closeAt < start) return std::string(text.substr(start));
    return std::string(text.substr(start, closeAt - start));
}

// The parts point into path, whose characters must outlive the result. "C:\a//b" gives "C:", "a"
// and "b".
std::vector<std::string_view> gf_pathParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void gf_isActiveTrueLine(std::string_view line, bool& active)
{
    const auto holds = [line](std::string_view a, std::string_view b, std::string_view c) {
        return line.find(a) != std::string_view::npos || line.find(b) != std::string_view::npos ||
               line.find(c) != std::string_view::npos;
    };
    if (holds("Active", "ACTIVE", "active") && holds("True", "TRUE", "true")) active = true;
}

bool gf_upperEquals(std::string_view expectedUpper, std::string_view text)
{
    if (expectedUpper.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Only ASCII letters are raised; other bytes must match as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != expectedUpper[i]) return false;
    }
    return true;
}

bool gf_equalsWithStar(std::string_view text, std::string_view title)
{
    // The size test comes first, so back() is not reached with an empty title.
    return title.size() == text.size() + 1 && title.back() == '*' && title.substr(0, text.size()) == text;
}

std::string gf_numberText(float value)
{
    // 24.0 gives "24" and 0.5 gives "0.5".
    if (value == std::trunc(value)) return fmt::format("{:.0f}", value);
    return fmt::format("{:.1F}", value);
}

std::string_view gf_plural(long long count) { return count == 1 ? g_emptyText : g_pluralSuffix; }

}  // namespace vrx
