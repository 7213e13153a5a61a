// Link files and generated stand files of the add-on airports the scan finds.
#pragma once

#include <string>

namespace vrx {

// The publisher id of a BGL path found under the scenery root (the folder the scenery list or a
// folder setting names), decided by the scenery's part of the path only: "simaddon" when it names
// ORBX in any letter case, else the first name of the first publisher group of the database with a
// name in it (a name of up to three characters only as a word of its own), else "unknown".
std::string gf_publisherFromFileName(const std::string& bglPath, const std::string& sceneryRoot);

}  // namespace vrx
