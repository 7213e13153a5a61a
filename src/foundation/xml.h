// The program's layer over pugixml: attribute readers, the XPath of a setting, appending
// `parameter` elements, saving a document, and the meta block of the program's data files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "foundation/settings.h"

namespace vrx {

// Attribute readers: the first attribute of the name counts; a missing element or attribute gives
// the empty text, false, 0.0 or 0.
std::string gf_attrText(pugi::xml_node node, const char* attribute);
// True when the text begins with '1', 't', 'T', 'y' or 'Y'.
bool gf_attrBool(pugi::xml_node node, const char* attribute);
// The number at the start of the text (blanks, sign, digits, '.', exponent), read in the C locale
// whatever the process locale is; 0.0 when the text does not begin with a number. nan, inf and
// numbers beyond the double range are no numbers: nullopt, so that the reader refuses the item.
std::optional<double> gf_attrFiniteDouble(pugi::xml_node node, const char* attribute);
// gf_attrFiniteDouble with 0.0 in place of a non-finite number.
double gf_attrDouble(pugi::xml_node node, const char* attribute);
// Decimal or 0x hexadecimal with an optional sign, saturating at the 32-bit limits; 0 without digits.
std::int32_t gf_attrInt(pugi::xml_node node, const char* attribute);

// "/parameters/parameter[@name='<key>']". The key must not hold a single quote.
std::string gf_parameterXPath(std::string_view key);

// Append a `parameter` element with the attributes name and value ("true"/"false", decimal, text)
// as the last child of a document or element; false when the parent is empty or of another kind.
bool gf_appendBoolParameter(pugi::xml_node parent, std::string_view key, bool value);
bool gf_appendIntParameter(pugi::xml_node parent, std::string_view key, std::int32_t value);
bool gf_appendStringParameter(pugi::xml_node parent, std::string_view key, std::string_view value);

// Replaces a file with the bytes: written to a temporary file beside it, flushed to disk, then
// renamed over the file, so that a failure leaves the old file as it was. False on failure.
bool gf_writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The document in pugixml's default output (declaration, tab indents, UTF-8), replacing the file
// atomically; nothing logged.
bool gf_writeXmlFile(const pugi::xml_document& document, const std::filesystem::path& path);
// gf_writeXmlFile, then logs "\"{}\" saved" or "could not save to \"{}\"" with the path.
bool gf_saveXml(const pugi::xml_document& document, const std::filesystem::path& path);

// The infos of the meta block: what gf_checkMeta read last, and the copyright text gf_writeMeta writes.
extern StringParameter g_metaAuthor;     // "author"
extern StringParameter g_metaDate;       // "date"
extern StringParameter g_metaVersion;    // "version"
extern StringParameter g_metaCopyright;  // "copyright"

// Appends the `meta` element with the infos author, version, date and copyright; true when all
// four were appended.
bool gf_writeMeta(pugi::xml_node node);
// True when the meta block holds author, date and version (read into the objects above, in this
// order, stopping at the first missing one); otherwise warns "meta data incorrect?".
bool gf_checkMeta(const pugi::xml_document& document);

}  // namespace vrx
