// The simulator's install folder: registry detection of Prepar3D v5 and v6, the major version, the
// stock scenery folder and the check of the add-on airport folders against it.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/settings.h"

namespace vrx {

// The registry keys of the two versions exist; read at static initialisation.
extern std::atomic<bool> g_p3dV5Installed;
extern std::atomic<bool> g_p3dV6Installed;
// Reads the two flags from the registry again (static initialisation; tests that change it).
void gf_readInstalledVersions();

// The key "SOFTWARE\Lockheed Martin\Prepar3D v<version>" can be opened.
bool gf_p3dKeyExists(int version);
// Its "SetupPath" value; empty when the key or the value is missing.
std::filesystem::path gf_readP3dSetupPath(int version);

// With SIM_INSTALL_PATH empty: takes the install folder of the one installed version (saved), goes on
// without one when none is installed but a livery or add-on airport folder is set, else throws
// UserErrorException 151; two installed versions throw 153.
void lf_detectSimulator();

// SIM_INSTALL_PATH joined with "Scenery"; empty while no install path is known. Written by the
// start-up thread before the scans start and emptied by the restart reset, read by the scans.
extern std::filesystem::path g_stockSceneryFolder;
// Sets g_stockSceneryFolder; shows "Stock airports path does not exist: {}" when it does not.
void lf_setStockSceneryFolder();

// The path text lies in the folder text or is it: whole leading components compared byte for byte,
// "\" and "/" alike, repeated and trailing separators ignored. An empty folder holds nothing.
bool gf_isInsideFolder(std::string_view folder, std::string_view path);
// The folder text lies inside the stock scenery folder; false while that is not known.
bool gf_isInStockScenery(std::string_view path);

// Appends the non-empty folder settings in order; throws UserErrorException 42 naming the first one
// that lies inside the stock scenery folder.
void lf_collectAddonFolders(const std::array<StringParameter*, 10>& folders, std::vector<std::string>& out);

}  // namespace vrx
