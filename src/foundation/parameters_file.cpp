/*
 * Changes single settings in parameters.xml by loading the whole file, editing the tree in memory
 * and writing it all back. The load sorts its outcome into loaded, missing or unreadable, and the
 * callers choose by that state whether to write at all. One mutex has to stay held from the load
 * to the write; it is not recursive, so code that already holds it must use the Locked functions.
 */
#include "foundation/parameters_file.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "platform/platform.h"

namespace vrx {

std::mutex& gf_parametersFileMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path gf_parametersFile()
{
    return platform::pathFromUtf8(g_parametersPath);
}

ParametersFileLoad gf_loadParametersLocked(pugi::xml_document& document)
{
    const std::filesystem::path path = gf_parametersFile();
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (result) {
        return {ParametersFileState::Loaded, {}};
    }
    // A failed parse can leave part of a tree behind; the reset gives the caller an empty
    // document.
    document.reset();
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone counts as unreadable,
    // not missing, and is not replaced by a new file.
    const auto status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return {ParametersFileState::Missing, {}};
    }
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error) {
        return {ParametersFileState::Unreadable, error ? error.message() : "the file cannot be opened or read"};
    }
    return {ParametersFileState::Unreadable,
            fmt::format("{} at offset {}", result.description(), static_cast<long long>(result.offset))};
}

namespace {

void lf_warnUnreadable(const std::string& error, std::string_view key)
{
    gf_logWarning(fmt::format("{} cannot be read ({}), it is left as it is: {} not saved",
                              gf_parametersFile().string(), error, key));
}

void lf_writeBack(const pugi::xml_document& document)
{
    // Cleared first so that a leftover error of an earlier call is not logged as the reason for
    // this failure.
    errno = 0;
    if (!gf_writeXmlFile(document, gf_parametersFile())) {
        // The system's reason is taken before anything else can change errno.
        const int reason = errno;
        gf_logString(fmt::format("saving xml did not work? {}: {}", gf_parametersFile().string(),
                                 reason != 0 ? std::generic_category().message(reason) : "reason unknown"));
    }
}

}  // namespace

void gf_saveParameterValue(std::string_view key, const std::string& valueText)
{
    // Held across load and write: two saves that both loaded the old file would otherwise drop one
    // of the changes.
    std::lock_guard lock(gf_parametersFileMutex());
    pugi::xml_document document;
    const ParametersFileLoad load = gf_loadParametersLocked(document);
    if (load.state == ParametersFileState::Unreadable) {
        lf_warnUnreadable(load.error, key);
        return;
    }
    pugi::xml_node parameters = document.child("parameters");
    // After a missing file the document is empty, so the root element is created here.
    if (!parameters) {
        parameters = document.append_child("parameters");
    }
    const pugi::xpath_node found = document.select_node(gf_parameterXPath(key).c_str());
    if (found) {
        pugi::xml_attribute value = found.node().attribute("value");
        if (value) {
            value.set_value(valueText.c_str());
        }
    } else {
        gf_appendStringParameter(parameters, key, valueText);
    }
    lf_writeBack(document);
}

bool gf_removeParameterLocked(std::string_view key)
{
    pugi::xml_document document;
    // A missing file ends here too, so a removal does not create one.
    if (gf_loadParametersLocked(document).state != ParametersFileState::Loaded) {
        return false;
    }
    bool removed = false;
    pugi::xml_node parameters = document.child("parameters");
    if (parameters) {
        const pugi::xpath_node found = document.select_node(gf_parameterXPath(key).c_str());
        if (found) {
            if (found.node().parent() == parameters) {
                parameters.remove_child(found.node());
            }
            gf_logString(fmt::format("Parameter {} removed", key));
            removed = true;
        }
    }
    lf_writeBack(document);
    return removed;
}

bool gf_removeParameter(std::string_view key)
{
    std::lock_guard lock(gf_parametersFileMutex());
    return gf_removeParameterLocked(key);
}

}  // namespace vrx
