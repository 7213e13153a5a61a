// Loading all settings from parameters.xml at every start-up of a run, with the version migration.
#pragma once

#include <string_view>

namespace vrx {

// Loads every listed setting from parameters.xml (completing the file with the defaults of missing
// settings), migrates them after a program update and clamps the traffic radius. A file that exists
// but cannot be read is kept aside as parameters.broken.xml before the defaults are written.
// Throws the file-system error of a failed removal of install_new_version.exe.
void gf_readParameters();

// True when the key names a livery or add-on airport folder setting ("lfolder" or "afolder" in it).
bool lf_isFolderParameter(std::string_view key);

}  // namespace vrx
