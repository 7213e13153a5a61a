// Helpers shared by the stand file readers, the lookup and the downloads of src/airports.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

namespace vrx {

// The first `parameter` element of the top-level `parameters` element with that name; empty when
// there is none.
pugi::xml_node lf_parameterElement(const pugi::xml_document& document, std::string_view name);

// Position in g_stands by stand id (the first stand of an id).
using StandIndex = std::unordered_map<std::string, std::size_t>;
StandIndex lf_standIndex();

// The file a local stand file reference ("airports/..." or "airports\\...") names: inside the
// airports folder, with no "..", empty or absolute component and no control character; empty
// (logged) otherwise.
std::optional<std::filesystem::path> lf_localReferencePath(const std::string& reference);

// A fresh name for one download's temporary file in the folder: stem.<pid>.<n>.xml, so that
// parallel downloads and a user's own files never meet.
std::filesystem::path lf_uniqueDownloadPath(const std::filesystem::path& folder, std::string_view stem);

// The address of a server key: the download server's stand folder followed by the key, each
// component percent-encoded; empty (logged) when the key is not one of the three archive forms
// with a safe ICAO code and publisher.
std::string lf_serverKeyAddress(const std::string& key);

}  // namespace vrx
