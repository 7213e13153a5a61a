// Link files and generated stand files of the add-on airports the scan finds.
#pragma once

#include <string>

namespace vrx {

// The publisher id of a BGL path: "simaddon" when it names ORBX in any letter case, else the first
// name of the first publisher group of the database with a name in the path, else "unknown".
std::string gf_publisherFromFileName(const std::string& bglPath);

}  // namespace vrx
