/*
 * Helpers for XML trees and for saving them to disk. The attribute readers turn missing or odd
 * text into plain defaults. Elements with a name and a value, settings and meta infos alike, are
 * built by lf_appendNamedValue. Saving runs from gf_saveXml, which logs, through gf_writeXmlFile,
 * which makes the text, to gf_writeFileAtomically, which replaces the file. gf_checkMeta leaves
 * what it read in the shared g_meta objects.
 */
#include "foundation/xml.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/time.h"
#include "foundation/version.h"
#include "platform/platform.h"

namespace vrx {

StringParameter g_metaAuthor("author", "");
StringParameter g_metaDate("date", "");
StringParameter g_metaVersion("version", "");
// Needs its text from the start because gf_writeMeta writes this value, while gf_checkMeta does
// not read it back.
StringParameter g_metaCopyright("copyright", "Copyright Tarnwick_P3D, data file written by the program");

std::string gf_attrText(pugi::xml_node node, const char* attribute)
{
    return node.attribute(attribute).as_string();
}

bool gf_attrBool(pugi::xml_node node, const char* attribute)
{
    return node.attribute(attribute).as_bool(false);
}

namespace {

bool lf_isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtod's reading of a decimal number at the start of a text, in the "C" locale whatever the
// process locale is (so '.' is the decimal point); of a hexadecimal form only its leading 0 counts.
double lf_leadingDouble(const char* text)
{
    // Only looks ahead past blanks and sign; the conversion below gets the whole text again.
    const char* number = text;
    while (lf_isCSpace(*number)) ++number;
    const bool negative = *number == '-';
    if (*number == '+' || *number == '-') ++number;
    // strtod would read "0x1F" as 31; here it gives 0, and "-0x1F" gives -0.0.
    if (number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) return negative ? -0.0 : 0.0;
    return platform::strtodInCLocale(text, nullptr);
}

}  // namespace

std::optional<double> gf_attrFiniteDouble(pugi::xml_node node, const char* attribute)
{
    const pugi::xml_attribute found = node.attribute(attribute);
    if (!found) {
        // An absent attribute is a valid 0.0, so nullopt can only mean a number that is not
        // finite, such as "1e999".
        return 0.0;
    }
    const double value = lf_leadingDouble(found.value());
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

double gf_attrDouble(pugi::xml_node node, const char* attribute)
{
    return gf_attrFiniteDouble(node, attribute).value_or(0.0);
}

std::int32_t gf_attrInt(pugi::xml_node node, const char* attribute)
{
    return node.attribute(attribute).as_int(0);
}

std::string gf_parameterXPath(std::string_view key)
{
    return fmt::format("/parameters/parameter[@name='{}']", key);
}

namespace {

std::string lf_metaInfoXPath(std::string_view name)
{
    return fmt::format("/meta/info[@name='{}']", name);
}

bool lf_appendNamedValue(pugi::xml_node parent, const char* element, std::string_view name, std::string_view value)
{
    // An empty node has the type node_null, so it is refused here too.
    if (parent.type() != pugi::node_document && parent.type() != pugi::node_element) {
        return false;
    }
    pugi::xml_node child = parent.append_child(element);
    if (!child) {
        return false;
    }
    pugi::xml_attribute nameAttribute = child.append_attribute("name");
    // The copy into a string adds the terminating null that a string_view need not have.
    if (!nameAttribute || !nameAttribute.set_value(std::string(name).c_str())) {
        return false;
    }
    pugi::xml_attribute valueAttribute = child.append_attribute("value");
    return valueAttribute && valueAttribute.set_value(std::string(value).c_str());
}

bool lf_appendInfo(pugi::xml_node meta, std::string_view name, std::string_view value)
{
    return lf_appendNamedValue(meta, "info", name, value);
}

bool lf_readMetaInfo(const pugi::xml_document& document, StringParameter& info)
{
    const pugi::xpath_node found = document.select_node(lf_metaInfoXPath(info.name).c_str());
    if (!found) {
        // Emptied so that no value from an earlier document remains. An info element without a
        // value attribute also gives the empty text below, but counts as found.
        info.value = std::string();
        return false;
    }
    info.value = std::string(found.node().attribute("value").as_string());
    return true;
}

// Together with the process id this keeps temporary names apart when several threads or processes
// save the same file.
std::atomic<unsigned> g_tempFileCounter{0};

}  // namespace

bool gf_appendBoolParameter(pugi::xml_node parent, std::string_view key, bool value)
{
    return lf_appendNamedValue(parent, "parameter", key, value ? "true" : "false");
}

bool gf_appendIntParameter(pugi::xml_node parent, std::string_view key, std::int32_t value)
{
    return lf_appendNamedValue(parent, "parameter", key, fmt::format("{}", value));
}

bool gf_appendStringParameter(pugi::xml_node parent, std::string_view key, std::string_view value)
{
    return lf_appendNamedValue(parent, "parameter", key, value);
}

bool gf_writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temp = path;
    // Appends to the file name itself: "a.xml" in process 1234 becomes "a.xml.1234.0.tmp" at the
    // first save, "a.xml.1234.1.tmp" at the next.
    temp += fmt::format(".{}.{}.tmp", platform::processId(), g_tempFileCounter++);
    // The replacement is tried only after the write succeeded, so a half-written file never takes
    // the old one's place.
    if (platform::writeFileToDisk(temp, bytes) && platform::replaceFile(temp, path)) {
        return true;
    }
    std::error_code error;
    // The error_code form does not throw, and a temporary file that was never created is no error.
    std::filesystem::remove(temp, error);
    return false;
}

bool gf_writeXmlFile(const pugi::xml_document& document, const std::filesystem::path& path)
{
    // The whole document becomes text in memory before the disk is touched.
    std::ostringstream text;
    document.save(text);
    return gf_writeFileAtomically(path, text.str());
}

bool gf_saveXml(const pugi::xml_document& document, const std::filesystem::path& path)
{
    if (gf_writeXmlFile(document, path)) {
        gf_logString(fmt::format("\"{}\" saved", path.string()));
        return true;
    }
    gf_logString(fmt::format("could not save to \"{}\"", path.string()));
    return false;
}

bool gf_writeMeta(pugi::xml_node node)
{
    pugi::xml_node meta = node.append_child("meta");
    // The chain stops at the first info that fails. gf_checkMeta searches from /meta at the top,
    // so it finds this block only when the node is the document itself.
    return meta && lf_appendInfo(meta, "author", "Tarnwick_P3D") &&
           lf_appendInfo(meta, "version", g_programVersion.toString()) &&
           lf_appendInfo(meta, "date", gf_dateText()) && lf_appendInfo(meta, "copyright", g_metaCopyright.getValue());
}

bool gf_checkMeta(const pugi::xml_document& document)
{
    // With the date missing, the author is new, the date is emptied and the version keeps its
    // earlier value.
    if (lf_readMetaInfo(document, g_metaAuthor) && lf_readMetaInfo(document, g_metaDate) &&
        lf_readMetaInfo(document, g_metaVersion)) {
        return true;
    }
    gf_logWarning("meta data incorrect?");
    return false;
}

}  // namespace vrx
