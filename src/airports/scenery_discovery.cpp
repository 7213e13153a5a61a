// Scenery discovery: the add-on folders of scenery.cfg and scenery_add-ons.xml, the folder checks,
// and which files of a folder are airport BGL files.
#include <array>

#include <fmt/format.h>

#include "airports/scan_internal.h"
#include "app/app.h"
#include "platform/platform.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

// Stock scenery folder names as scenery.cfg lines carry them, compared case-sensitively.
constexpr std::array<std::string_view, 45> k_stockNames = {
    "\\Cities", "\\CITIES", "\\cities", "\\World", "\\BASE", "\\0006", "\\0007", "\\0103", "\\0106",
    "\\0107",   "\\0206",   "\\0207",   "\\0307",  "\\0407", "\\0505", "\\0506", "\\0507", "\\0606",
    "\\0607",   "\\0706",   "\\0707",   "\\0805",  "\\0806", "\\0807", "\\0900", "\\0906", "\\0907",
    "\\1000",   "\\1006",   "\\1007",   "\\1100",  "\\1102", "\\1107", "\\AFRI", "\\ASIA", "\\AUST",
    "\\EURE",   "\\EURW",   "\\NAMC",   "\\NAME",  "\\NAMW", "\\OCEN", "\\SAME", "\\Global", "\\Bathymetry"};

// The search is case-sensitive and matches anywhere in the line, so callers list each spelling
// they accept: "Area" does not cover "AREA".
bool lf_containsAny(std::string_view line, std::initializer_list<std::string_view> words)
{
    for (const std::string_view word : words) {
        if (line.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// The folder of the simulator's common data: C:\ProgramData\Lockheed Martin\Prepar3D v<N>.
std::string lf_commonDataText() { return "C:\\ProgramData\\Lockheed Martin\\Prepar3D v" + gf_getP3dVersion(); }

// The reader of scenery.cfg: area sections collected line by line.
class SceneryCfgReader {
public:
    explicit SceneryCfgReader(std::vector<std::string>& folders) : m_folders(folders) {}

    // A header line is not stored; it closes the section before it and opens the next. Lines ahead
    // of the first header belong to no area and are dropped.
    void lf_collectAreaLine(const std::string& line)
    {
        if (lf_containsAny(line, {"Area", "AREA", "area"})) {
            m_headerMet = true;
            if (!m_section.empty()) lf_processAreaSection();
            return;
        }
        if (!m_headerMet) return;
        // Dropped here so that a line such as "Title=Local Fields" cannot pass for a Local line
        // later, which would take "Fields" and all else after the "=" as a path.
        if (lf_containsAny(line, {"Required", "REQUIRED", "Title", "TITLE", "Layer", "LAYER"})) return;
        m_section.push_back(gf_trim(line));
    }

    // No header follows the last area, so without this call after the last line its paths would be
    // lost.
    void finish()
    {
        if (m_headerMet && !m_section.empty()) lf_processAreaSection();
    }

private:
    void lf_processAreaSection()
    {
        // The whole section is checked before a path is taken, because the active line may come
        // after the Local line.
        bool active = false;
        for (const std::string& line : m_section) gf_isActiveTrueLine(line, active);
        if (active) {
            for (const std::string& line : m_section) lf_takeLocalPath(line);
        }
        // Cleared for inactive areas too, or their lines would be judged together with the next
        // area's.
        m_section.clear();
    }

    // Takes the text after the first "="; a Local line without one is ignored. Stock scenery is
    // tested twice, first by folder name on the raw line, then by location on the completed path.
    void lf_takeLocalPath(const std::string& line)
    {
        if (!lf_containsAny(line, {"Local", "LOCAL", "local"}) || lf_isStockSceneryLine(line)) return;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return;
        std::string path = gf_trim(std::string_view(line).substr(equals + 1));
        // Relative to the simulator unless it names a drive (or, on this system, the root).
        if (path.find(":\\") == std::string::npos && !path.starts_with('/')) {
            // With the install path "C:\Sim", the entry "Addon\Field" becomes
            // "C:\Sim\Addon\Field"; the separator is added only when the base lacks one. An empty
            // install path leaves the entry relative.
            std::string base = SIM_INSTALL_PATH.getValue();
            if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
            path = base + path;
        }
        // This has to wait for the completed path, since a relative entry does not yet show that
        // it lies under the install folder.
        if (lf_isStockSceneryPath(path)) return;
        gf_logLine("      found:" + path);
        m_folders.push_back(std::move(path));
    }

    std::vector<std::string>& m_folders;
    std::vector<std::string> m_section;
    bool m_headerMet = false;
};

// Reads one of the simulator's lists into lines; logs path + " not found!" when it cannot.
bool lf_readList(const fs::path& path, std::vector<std::string>& lines)
{
    if (!gf_readExtTextFileToStringVector(path, lines)) {
        gf_logLine(path.string() + " not found!");
        return false;
    }
    return true;
}

}  // namespace

// The folder lists keep the text as it was read; it is turned into a path of this system only
// here, right before the file system is asked.
fs::path lf_folderPath(const std::string& folder) { return platform::commonDataPath(folder); }

// Whole leading path components of the stock scenery folder; nothing is stock without an install path.
bool lf_isStockSceneryPath(std::string_view path) { return gf_isInStockScenery(path); }

// A name matches as the beginning of any path component, so "\World" also catches "\WorldExtra",
// while "\MyWorld" passes because of the leading backslash.
bool lf_isStockSceneryLine(std::string_view line)
{
    for (const std::string_view name : k_stockNames) {
        if (line.find(name) != std::string_view::npos) return true;
    }
    return false;
}

bool lf_isBglExtension(std::string_view extension) { return extension == ".BGL" || extension == ".bgl"; }

// The airport section check comes last, so only regular BGL files with an acceptable path reach
// it. The two excluded words are searched in the whole path, so a folder called "statics" rules
// out everything below it.
bool lf_isAirportSceneryFile(const fs::directory_entry& entry)
{
    if (!entry.is_regular_file()) return false;
    const fs::path& path = entry.path();
    if (!lf_isBglExtension(path.extension().string())) return false;
    const std::string text = path.string();
    if (text.find("statics") != std::string::npos || text.find("_heliports") != std::string::npos) return false;
    return lf_hasAirportSection(path);
}

void lf_takeSceneryCfgLines(const std::vector<std::string>& lines, std::vector<std::string>& folders)
{
    SceneryCfgReader reader(folders);
    for (const std::string& line : lines) reader.lf_collectAreaLine(line);
    reader.finish();
}

void lf_readSceneryCfg(std::vector<std::string>& folders)
{
    const fs::path path = lf_folderPath(lf_commonDataText() + "\\scenery.cfg");
    gf_logLine(fmt::format("\nReading: {} for airport add-ons ...", path.string()));
    // The vector may already hold folders from another list, so the count logged below is the
    // growth, not the size; an unreadable list logs 0.
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readList(path, lines)) lf_takeSceneryCfgLines(lines, folders);
    gf_logLine(fmt::format("{} scenery add-on paths found\n", folders.size() - before));
}

// Each line stands for itself here, with no sections. Stock folders are not filtered out at this
// point; lf_checkAirportFolder does that before a scan.
void lf_readSceneryAddonsXml(std::vector<std::string>& folders)
{
    const fs::path path = lf_folderPath(lf_commonDataText() + "\\scenery_add-ons.xml");
    gf_logLine(fmt::format("\nReading {} for add-on airport ...", path.string()));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readList(path, lines)) {
        for (const std::string& line : lines) {
            // lf_addPathLine
            std::string found = gf_extractPath(line);
            if (found.empty()) continue;
            gf_logLine("found path:" + found);
            folders.push_back(std::move(found));
        }
    }
    gf_logLine(fmt::format("{} scenery add-on paths found\n", folders.size() - before));
}

// An empty entry and a stock folder are passed over silently; a missing path and a path that is no
// folder are each reported.
void lf_checkAirportFolder(const std::string& folder)
{
    if (folder.empty()) return;
    const fs::path path = lf_folderPath(folder);
    if (!fs::exists(path)) {
        gf_showStatus(folder + " does not exist, skipped!", true);
    } else if (fs::is_directory(path)) {
        // Both calls get the folder text as listed, not the converted path, since the stock test
        // compares texts.
        if (!lf_isStockSceneryPath(folder)) lf_scanFolderForAirports(folder);
    } else {
        gf_showStatus(folder + " is not a folder name, skipped!", true);
    }
}

}  // namespace vrx
