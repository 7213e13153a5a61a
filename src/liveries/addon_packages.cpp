// The AI add-on packages of the simulator's own lists: add-ons.cfg with each active package's
// add-on.xml, and simobjects.cfg. Their SimObjects folders join the scan's folder list.
#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/scan_internal.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

bool lf_holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The words may stand anywhere in the line, and only these three spellings count.
bool lf_holdsPath(std::string_view line)
{
    return (lf_holds(line, "Path") || lf_holds(line, "PATH") || lf_holds(line, "path")) && lf_holds(line, "=");
}

// A section header: a line that begins with "[" once blanks are trimmed. A path that merely holds
// "Package" or "Entry" stays a line of its section.
bool lf_isHeaderLine(std::string_view line) { return gf_trim(line).starts_with('['); }

// The lines of one section of a package list, and whether it is the kind the reader takes.
struct ListSection {
    bool insideSection = false;
    // Kept until the section ends, because the line that makes it active may come after its path
    // lines.
    std::vector<std::string> lines;

    bool isActive() const
    {
        bool active = false;
        // The same flag passes through all lines in order; a section without lines is inactive.
        for (const std::string& line : lines) gf_isActiveTrueLine(line, active);
        return active;
    }
};

// Cuts at the first "=", so "Path=C:\a=b" gives "C:\a=b". Without a "=", find returns npos, adding
// 1 wraps to 0, and the whole line comes back.
std::string lf_afterEquals(std::string_view line) { return std::string(line.substr(line.find('=') + 1)); }

// One line of an active package section: a path line names a package folder.
void lf_packagePathLine(const std::string& line, std::vector<std::string>& packages)
{
    if (!lf_holdsPath(line)) return;
    const std::string value = lf_afterEquals(line);
    gf_logLine("path found:" + value);
    packages.push_back(gf_trim(value));
}

// Called at each header for the section before it, and once more at the end of the list.
void lf_finishPackageSection(ListSection& section, std::vector<std::string>& packages)
{
    if (section.isActive()) {
        for (const std::string& line : section.lines) lf_packagePathLine(line, packages);
    }
    // Cleared for inactive sections too, or their lines would be judged together with those of the
    // next section.
    section.lines.clear();
}

void lf_addonsCfgLine(const std::string& line, ListSection& section, std::vector<std::string>& packages)
{
    if (lf_isHeaderLine(line)) {
        // The collected lines belong to the previous section and must be used up before the new
        // one adds its own.
        lf_finishPackageSection(section, packages);
        section.insideSection = lf_holds(line, "Package") || lf_holds(line, "PACKAGE") || lf_holds(line, "package");
        return;
    }
    // Lines left out here reach neither the active test nor the path test.
    if (section.insideSection && !lf_holds(line, "Required") && !lf_holds(line, "REQUIRED")) {
        section.lines.push_back(line);
    }
}

// One line of add-on.xml: the path line right after a SimObjects category line names a folder.
void lf_addonXmlLine(const std::string& line, bool& pathLineNext, const fs::path& addonFolder,
                     std::vector<std::string>& folders)
{
    if (pathLineNext) {
        // The flag lasts for one line whatever that line holds: a path two lines below the
        // category is not taken.
        pathLineNext = false;
        const std::string path = gf_extractPath(line);
        if (path.empty() || lf_holds(path, "Lights Reborn") || lf_holds(path, "Aerosoft Geneva Professional")) return;
        gf_logLine("      Simobjects found:" + path);
        // A relative path is relative to the package's folder, as the simulator reads it.
        folders.push_back(lf_isAbsoluteSimText(path) ? path : (addonFolder / lf_simTextPath(path)).string());
        return;
    }
    if (lf_holds(line, "SimObjects") || lf_holds(line, "SIMOBJECTS") || lf_holds(line, "Simobjects") ||
        lf_holds(line, "simobjects")) {
        pathLineNext = true;
    }
}

void lf_readAddonXml(const std::string& packageFolder, std::vector<std::string>& folders)
{
    const fs::path folder = lf_simTextPath(packageFolder);
    const fs::path file = folder / "add-on.xml";
    // A package without this file is passed over silently; only a file that exists but cannot be
    // read is logged.
    if (!fs::exists(file)) return;
    gf_logLine("   exploring " + file.string());
    std::vector<std::string> lines;
    if (!gf_readExtTextFileToStringVector(file, lines)) {
        gf_logLine(file.string() + " not found!");
        return;
    }
    // Starts anew for each file, so a category line at the end of one package cannot claim the
    // first line of the next.
    bool pathLineNext = false;
    for (const std::string& line : lines) lf_addonXmlLine(line, pathLineNext, folder, folders);
}

// One line of an active simobjects.cfg section.
void lf_simobjectsPathLine(const std::string& line, std::vector<std::string>& folders)
{
    if (!lf_holdsPath(line)) return;
    const std::string value = gf_trim(lf_afterEquals(line));
    // A path without "SimObjects" is taken as written; only the paths below are checked for stock
    // folders and completed.
    if (!lf_holds(line, "SimObjects")) {
        folders.push_back(value);
        return;
    }
    // The simulator's own categories are not add-ons. "Path=SimObjects\Misc" is skipped, while
    // "Path=SimObjects\MyTraffic" goes on. The whole line is searched, so an absolute path that
    // holds one of these words is skipped as well.
    for (const std::string_view stock : {"Airplanes", "Avatars", "Rotorcraft", "GroundVehicles", "Boats", "Animals",
                                         "Misc", "Submersible", "Weapons", "Countermeasures"}) {
        if (lf_holds(line, stock)) return;
    }
    if (lf_isAbsoluteSimText(value)) {
        folders.push_back(value);
    } else {
        // Relative paths in this list start at the simulator's installation folder, unlike those
        // of add-on.xml, which start at the package folder.
        folders.push_back((lf_simTextPath(SIM_INSTALL_PATH.getValue()) / lf_simTextPath(value)).string());
    }
}

void lf_finishEntrySection(ListSection& section, std::vector<std::string>& folders)
{
    if (section.isActive()) {
        for (const std::string& line : section.lines) lf_simobjectsPathLine(line, folders);
    }
    section.lines.clear();
}

void lf_simobjectsCfgLine(const std::string& line, ListSection& section, std::vector<std::string>& folders)
{
    if (lf_isHeaderLine(line)) {
        lf_finishEntrySection(section, folders);
        section.insideSection = lf_holds(line, "Entry") || lf_holds(line, "ENTRY");
        return;
    }
    // A title can look like a path line: "Title=Flight Path Pack" holds both "Path" and "=", and
    // would be added as a folder if it were kept.
    if (section.insideSection && !lf_holds(line, "Title") && !lf_holds(line, "Required")) {
        section.lines.push_back(line);
    }
}

}  // namespace

void lf_readAddonsCfg(std::vector<std::string>& folders)
{
    const fs::path path = gf_getAppDataFolder() / "Lockheed Martin" / ("Prepar3D v" + gf_getP3dVersion()) / "add-ons.cfg";
    gf_logLine(fmt::format("\nReading {} for AI add-on packages...", path.string()));
    // The caller's list may already hold folders, so the number found is taken as the growth from
    // here.
    const std::size_t sizeBefore = folders.size();
    std::vector<std::string> lines;
    // A missing and an unreadable list are treated alike: a log line, no folders added, and the
    // count below still written.
    if (!fs::exists(path) || !gf_readExtTextFileToStringVector(path, lines)) {
        gf_logLine(path.string() + " not found!");
    } else {
        ListSection section;
        std::vector<std::string> packages;
        for (const std::string& line : lines) lf_addonsCfgLine(line, section, packages);
        // No header follows the last section, so it has to be finished here or its packages would
        // be lost.
        if (section.insideSection) lf_finishPackageSection(section, packages);
        // The package files are read only after the whole list, in list order; a package listed
        // twice is read twice.
        for (const std::string& package : packages) lf_readAddonXml(package, folders);
    }
    const std::size_t found = folders.size() - sizeBefore;
    gf_logLine(fmt::format("{} AI add-on package{} found", found, gf_plural(static_cast<long long>(found))));
}

void lf_readSimobjectsCfg(std::vector<std::string>& folders)
{
    const fs::path path =
        lf_simTextPath("C:\\ProgramData\\Lockheed Martin\\Prepar3D v" + gf_getP3dVersion() + "\\simobjects.cfg");
    // Unlike add-ons.cfg, a missing simobjects.cfg ends the step without a log line.
    if (!fs::exists(path)) return;
    gf_logLine(fmt::format("\nReading {} for AI add-on packages...", path.string()));
    const std::size_t sizeBefore = folders.size();
    std::vector<std::string> lines;
    if (!gf_readExtTextFileToStringVector(path, lines)) {
        gf_logLine(path.string() + " not found!");
    } else {
        ListSection section;
        for (const std::string& line : lines) lf_simobjectsCfgLine(line, section, folders);
        // As with the packages, the last entry has no header behind it to finish it.
        if (section.insideSection) lf_finishEntrySection(section, folders);
    }
    gf_logLine(fmt::format("{} AI add-on packages found", folders.size() - sizeBefore));
}

}  // namespace vrx
