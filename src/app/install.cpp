#include "app/install.h"

#include <system_error>

#include <fmt/format.h>

#include "app/startup.h"
#include "app/status.h"
#include "foundation/foundation.h"
#include "platform/platform.h"

namespace vrx {

namespace {

constexpr std::string_view kMachineHive = "HKEY_LOCAL_MACHINE";

std::string lf_keyOf(int version)
{
    return fmt::format("SOFTWARE\\Lockheed Martin\\Prepar3D v{}", version);
}

// "\" as "/", no repeated separators, no trailing one (a lone root stays).
std::string lf_normalised(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const char d = c == '\\' ? '/' : c;
        if (d == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(d);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool lf_anySet(const std::array<StringParameter*, 10>& folders)
{
    for (const StringParameter* folder : folders) {
        if (!folder->getValue().empty()) return true;
    }
    return false;
}

void lf_noInstallPath()
{
    ALL_INSTALL_PATH.value = std::string();
    ALL_INSTALL_PATH.showValue();
    throw UserErrorException(user_err::noInstallPath);
}

// Static initialisation: before the main window exists.
const bool l_versionsRead = [] {
    gf_readInstalledVersions();
    return true;
}();

}  // namespace

std::atomic<bool> g_p3dV5Installed{false};
std::atomic<bool> g_p3dV6Installed{false};
std::filesystem::path g_stockSceneryFolder;

void gf_readInstalledVersions()
{
    g_p3dV5Installed = gf_p3dKeyExists(5);
    g_p3dV6Installed = gf_p3dKeyExists(6);
}

bool gf_p3dKeyExists(int version)
{
    try {
        return platform::registryKeyExists(kMachineHive, lf_keyOf(version));
    } catch (...) {
        return false;
    }
}

std::filesystem::path gf_readP3dSetupPath(int version)
{
    try {
        const std::optional<std::string> value = platform::registryReadString(kMachineHive, lf_keyOf(version), "SetupPath");
        return value ? platform::pathFromUtf8(*value) : std::filesystem::path();
    } catch (...) {
        return {};
    }
}

void lf_detectSimulator()
{
    const int n = (g_p3dV6Installed.load() ? 6 : 0) + (g_p3dV5Installed.load() ? 5 : 0);
    if (n > 6) {
        throw UserErrorException(user_err::severalInstallPaths);
    }
    if (n == 5 || n == 6) {
        gf_logLine(fmt::format("P3Dv{}detected", n));
        const std::filesystem::path folder = gf_readP3dSetupPath(n);
        if (folder.empty()) lf_noInstallPath();
        const std::string text = folder.string();
        ALL_INSTALL_PATH.value = text;
        ALL_INSTALL_PATH.showValue();
        SIM_INSTALL_PATH.set(text);
        return;
    }
    gf_showStatus("P3D not detected?", true);
    if (lf_anySet(g_liveryFolders) || lf_anySet(g_airportFolders)) return;
    lf_noInstallPath();
}

std::string gf_getP3dVersion()
{
    const std::string path = SIM_INSTALL_PATH.getValue();
    for (const auto& [mark, version] : {std::pair{"v5", "5"}, {"V5", "5"}, {"v6", "6"}, {"V6", "6"}}) {
        if (path.find(mark) != std::string::npos) return version;
    }
    const std::int32_t configured = P3D_VERSION.value.load();
    if (configured > 4) return std::to_string(configured);
    throw UserErrorException(user_err::simVersionUnknown, P3D_VERSION.name);
}

void lf_setStockSceneryFolder()
{
    const std::string install = SIM_INSTALL_PATH.getValue();
    // Without an install path there is no stock folder (a relative "Scenery" would refuse every
    // folder that merely contains that word).
    if (install.empty()) {
        g_stockSceneryFolder.clear();
        return;
    }
    g_stockSceneryFolder = std::filesystem::path(install) / "Scenery";
    std::error_code error;
    if (!std::filesystem::exists(g_stockSceneryFolder, error)) {
        gf_showStatus(fmt::format("Stock airports path does not exist: {}", g_stockSceneryFolder.string()), true);
    }
}

bool gf_isInsideFolder(std::string_view folder, std::string_view path)
{
    const std::string inner = lf_normalised(folder);
    if (inner.empty()) return false;
    const std::string candidate = lf_normalised(path);
    if (candidate.size() < inner.size() || candidate.compare(0, inner.size(), inner) != 0) return false;
    return candidate.size() == inner.size() || inner.back() == '/' || candidate[inner.size()] == '/';
}

bool gf_isInStockScenery(std::string_view path)
{
    return !SIM_INSTALL_PATH.getValue().empty() && gf_isInsideFolder(g_stockSceneryFolder.string(), path);
}

void lf_collectAddonFolders(const std::array<StringParameter*, 10>& folders, std::vector<std::string>& out)
{
    for (const StringParameter* folder : folders) {
        const std::string value = folder->getValue();
        if (value.empty()) continue;
        if (gf_isInStockScenery(value)) {
            throw UserErrorException(user_err::stockAirportsFolder, folder->name);
        }
        out.push_back(value);
    }
}

}  // namespace vrx
