// Reading and rewriting parameters.xml; every read-change-write of the file is serialised.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vrx {

// Taken for every load-change-write of parameters.xml (single saves, removals and the settings load).
std::mutex& gf_parametersFileMutex();

// The path of parameters.xml now (follows gf_resetDataFolders).
std::filesystem::path gf_parametersFile();

enum class ParametersFileState {
    Loaded,
    Missing,     // no file
    Unreadable,  // a file that exists but cannot be read or parsed
};

struct ParametersFileLoad {
    ParametersFileState state;
    std::string error;  // Unreadable: the parser's or the system's description
};

// Loads parameters.xml into the document (default parse options). Caller holds the mutex.
ParametersFileLoad gf_loadParametersLocked(pugi::xml_document& document);

// Writes one setting's value text into parameters.xml: the first element of the key gets the value
// (an element without a value attribute is left as it is), a missing one is appended. A missing
// file is written anew with this setting; a file that exists but cannot be read is left untouched.
void gf_saveParameterValue(std::string_view key, const std::string& valueText);

// Removes the setting's element from parameters.xml and rewrites the file; true when found.
bool gf_removeParameter(std::string_view key);
// The same; caller holds the mutex.
bool gf_removeParameterLocked(std::string_view key);

}  // namespace vrx
