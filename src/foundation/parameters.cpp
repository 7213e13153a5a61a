/*
 * Loads the program's settings from the parameters file at start and brings those of an older
 * program version up to date. The global settings are gathered into lists by type, and the lists
 * drive reading, filling in defaults and refreshing the controls. The loaded document is saved
 * back at once, so missing keys gain their defaults on disk. It then stays in memory for the
 * update step, which needs the stored numbers as they were before clamping. The traffic radii are
 * derived last, from the lateral range that results.
 */
#include "foundation/parameters.h"

#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameters_file.h"
#include "foundation/settings_catalogue.h"
#include "foundation/version.h"
#include "foundation/xml.h"
#include "traffic/traffic.h"

namespace vrx {

// Matches a part of the key, in lower case only. A match means that the setting gets no default
// entry and that its key is deleted when the value is empty.
bool lf_isFolderParameter(std::string_view key)
{
    return key.find("lfolder") != std::string_view::npos || key.find("afolder") != std::string_view::npos;
}

namespace {

// Holds pointers to the global settings and owns none of them. The lists are split by type because
// the types differ in how they are read and in how their controls are refreshed.
struct LoadLists {
    std::vector<BoolParameter*> bools;
    std::vector<GuiBoolParameter*> boolsWithBox;
    std::vector<IntParameter*> ints;
    std::vector<GuiIntParameter*> intsWithEdit;
    std::vector<StringParameter*> texts;
    std::vector<GuiStringParameter*> textsWithEdit;
};

// A setting missing from these lists is neither read nor given a default by the load. The order
// within each list is also the order in which the keys are added to a new document.
LoadLists lf_buildLists()
{
    LoadLists lists;
    lists.bools = {&RANDOM};
    lists.boolsWithBox = {&AEROWINX, &AFG_AUTOMATIC, &COLLISION_USER_AIR, &COLLISION_USER_GND,
                          &COLLISION_LIVE_PARKED_GND, &SUPPRESS_STUB, &LOG, &ALWAYS_ON_TOP, &SCAN_LIVERIES,
                          &LIG_AUTOMATIC, &LIG_PRIORITIZE, &SCAN_AIRPORTS, &LIGHT_AIRCRAFT, &HELICOPTERS,
                          &HIGH_PERF_AIRCRAFT, &NAV_LIGHTS_WHILE_PARKED, &AUTO_RANGE, &LEARN_SOFT,
                          &STRAIGHT_PBS_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK, &INITIAL_LOAD_ONLY, &GUID_CHANGES};
    lists.ints = {&CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X, &MAIN_WINDOW_Y, &LAST_EPOCH_TIME,
                  &HOLDING_THRESHOLD_METERS, &MAX_HOLDING_MINUTES, &P3D_VERSION};
    lists.intsWithEdit = {&MATCHING_DEPTH, &LATERAL_RANGE, &MAX_FIT, &AUTO_RANGE_ABOVE_HEIGHT,
                          &MAX_LIVE, &AIRPORT_RANGE, &AIRPORT_HEIGHT, &CUSTOM_MAX_PARK};
    lists.texts = {&PROGRAM_VERSION, &SIM_INSTALL_PATH, &PORT_NUMBER};
    // The livery and airport folder settings go among the other texts; lf_isFolderParameter sorts
    // them out later by key.
    lists.texts.insert(lists.texts.end(), g_liveryFolders.begin(), g_liveryFolders.end());
    lists.texts.insert(lists.texts.end(), g_airportFolders.begin(), g_airportFolders.end());
    lists.texts.push_back(&PROGRAM_INSTALL_PATH);
    lists.texts.push_back(&DESTINATION);
    lists.textsWithEdit = {&BLOCK_CALLSIGN};
    return lists;
}

// Writes the values of the settings with a control into their controls.
void lf_refreshControls(const LoadLists& lists)
{
    for (const GuiBoolParameter* setting : lists.boolsWithBox) {
        setting->refresh();
    }
    for (const GuiIntParameter* setting : lists.intsWithEdit) {
        setting->showValue();
    }
    for (const GuiStringParameter* setting : lists.textsWithEdit) {
        setting->showValue();
    }
}

// A new document with every listed setting at its default (no folder keys).
void lf_buildDefaults(const LoadLists& lists, pugi::xml_document& document)
{
    // Drops whatever a failed load may have left in the document before the defaults are added.
    document.reset();
    const pugi::xml_node root = document.append_child("parameters");
    for (BoolParameter* setting : lists.bools) {
        setting->addDefault(root);
    }
    for (GuiBoolParameter* setting : lists.boolsWithBox) {
        setting->addDefault(root);
    }
    for (IntParameter* setting : lists.ints) {
        setting->addDefault(root);
    }
    for (GuiIntParameter* setting : lists.intsWithEdit) {
        setting->addDefault(root);
    }
    for (StringParameter* setting : lists.texts) {
        if (!lf_isFolderParameter(setting->name)) {
            setting->addDefault(root);
        }
    }
    for (GuiStringParameter* setting : lists.textsWithEdit) {
        setting->addDefault(root);
    }
}

// Reads every listed setting from a loaded document and appends the missing ones with their default.
void lf_readLoaded(const LoadLists& lists, pugi::xml_document& document)
{
    // A document without this element gives a null node. The settings are still read, but the
    // tests on root then keep anything from being appended.
    const pugi::xml_node root = document.child("parameters");
    for (BoolParameter* setting : lists.bools) {
        if (!setting->read(document) && root) {
            gf_appendBoolParameter(root, setting->name, setting->value);
        }
    }
    for (GuiBoolParameter* setting : lists.boolsWithBox) {
        if (!setting->read(document) && root) {
            gf_appendBoolParameter(root, setting->name, setting->value);
        }
    }
    for (IntParameter* setting : lists.ints) {
        if (!setting->read(document, true) && root) {
            gf_appendIntParameter(root, setting->name, setting->value);
        }
    }
    for (GuiIntParameter* setting : lists.intsWithEdit) {
        if (!setting->read(document, true) && root) {
            gf_appendIntParameter(root, setting->name, setting->value);
        }
    }
    for (StringParameter* setting : lists.texts) {
        // A missing folder key is not appended, unlike the other settings: no key stands for no
        // folder.
        if (lf_isFolderParameter(setting->name)) {
            setting->readFolder(document);
            if (setting->value.empty()) {
                // An empty folder key leaves the file, on disk and in the document that is saved below.
                const pugi::xpath_node element = document.select_node(gf_parameterXPath(setting->name).c_str());
                if (element) {
                    // The caller already holds the parameters file mutex, so the removal from disk
                    // uses the locked form.
                    gf_removeParameterLocked(setting->name);
                    element.parent().remove_child(element.node());
                }
            }
        } else if (!setting->read(document) && root) {
            gf_appendStringParameter(root, setting->name, setting->getValue());
        }
    }
    for (GuiStringParameter* setting : lists.textsWithEdit) {
        if (!setting->read(document) && root) {
            gf_appendStringParameter(root, setting->name, setting->getValue());
        }
    }
}

// Keeps the folder and puts the mark before the extension: "parameters.xml" becomes
// "parameters.broken.xml".
std::filesystem::path lf_brokenCopyPath(const std::filesystem::path& file)
{
    std::filesystem::path copy = file;
    std::filesystem::path name = file.stem();
        name += ".broken";
        name += file.extension();
        copy.replace_filename(name);
    return copy;
}

// Loads parameters.xml into the document; the document then holds what the file held, or the defaults.
void lf_loadParameterFile(const LoadLists& lists, pugi::xml_document& document)
{
    gf_logString(gf_banner(70, 0, true, false, "parameters"));
    {
        // The lock spans loading, reading and saving, so other users of this mutex cannot change
        // the file between those steps. It is released before the controls are refreshed.
        std::lock_guard lock(gf_parametersFileMutex());
        const std::filesystem::path path = gf_parametersFile();
        const ParametersFileLoad load = gf_loadParametersLocked(document);
        switch (load.state) {
        case ParametersFileState::Loaded:
            gf_logString(fmt::format("from \"{}\"", path.string()));
            lf_readLoaded(lists, document);
            // Saves even when no value changed, since keys may have been appended or empty folder
            // keys removed while reading.
            gf_saveXml(document, path);
            break;
        case ParametersFileState::Missing:
            gf_logString(path.string() + " not found, default values taken:");
            lf_buildDefaults(lists, document);
            gf_saveXml(document, path);
            break;
        case ParametersFileState::Unreadable: {
            // Never write over a file that failed to load: keep it aside first.
            const std::filesystem::path copy = lf_brokenCopyPath(path);
            std::error_code error;
            // A successful rename frees the name for the new file and replaces an earlier broken
            // copy. The error code form lets the start go on with defaults when the rename fails.
            std::filesystem::rename(path, copy, error);
            if (error) {
                gf_logWarning(fmt::format("{} cannot be read ({}) and could not be kept aside as {} ({}): it is left "
                                          "as it is and the settings are not saved",
                                          path.string(), load.error, copy.string(), error.message()));
                gf_logString(path.string() + " not found, default values taken:");
                lf_buildDefaults(lists, document);
                // Leaves the switch before the save, so this function does not overwrite the only
                // copy of the unreadable file.
                break;
            }
            gf_logWarning(fmt::format("{} cannot be read ({}), kept as {}", path.string(), load.error, copy.string()));
            gf_logString(path.string() + " not found, default values taken:");
            lf_buildDefaults(lists, document);
            gf_saveXml(document, path);
            break;
        }
        }
    }
    // Done for all three outcomes, so the controls show the settings whether they were read or the
    // defaults were taken.
    lf_refreshControls(lists);
    // The extra 10 equals the length of the title "parameters": the opening banner is 34 stars, 12
    // characters and 34 stars, and this line is 80 stars, so both have the same width.
    gf_logString(gf_banner(70, 10, false, true, ""));
}

// The file's own text of a setting, before any clamp; the current value when the file lacks it.
std::int32_t lf_rawIntValue(const pugi::xml_document& document, const IntParameter& setting)
{
    const pugi::xml_node element = document.select_node(gf_parameterXPath(setting.name).c_str()).node();
    // The load appends missing keys to the document, so the current value mainly serves a document
    // that has no parameters element.
    return element ? gf_attrInt(element, "value") : setting.value.load();
}

void lf_migrateParameters(const pugi::xml_document& loaded)
{
    const std::string ownText = g_programVersion.toString();
    // Without a version in the settings there is nothing to compare with, so the program's own
    // version is entered and no update step runs.
    if (PROGRAM_VERSION.value.empty()) {
        PROGRAM_VERSION.set(ownText);
        return;
    }
    const Version fileVersion(PROGRAM_VERSION.getValue());
    // A difference in either direction enters the program's version, but only a newer program goes
    // on to the steps below. fileVersion is a separate object and keeps the old version for the
    // comparison and the log.
    if (fileVersion != g_programVersion) {
        PROGRAM_VERSION.set(ownText);
    }
    if (g_programVersion <= fileVersion) {
        return;
    }
    gf_logString(fmt::format("This is a version update from {} -> {}", fileVersion.toString(), ownText));

    const std::filesystem::path installer = "install_new_version.exe";
    // The name is relative, so the installer is looked for in the working folder.
    if (std::filesystem::exists(installer)) {
        std::filesystem::remove(installer);
    }

    // Older versions stored a flight level here; the file's own number decides, not the clamped value.
    const std::int32_t storedHeight = lf_rawIntValue(loaded, AUTO_RANGE_ABOVE_HEIGHT);
    // A stored 280 becomes 28000, and 400 becomes 40000; from 401 on the number is taken as
    // already converted. Widening to 64 bits before the multiplication keeps a large negative
    // number from overflowing, and setClamped then brings the result into range.
    if (storedHeight <= 400) {
        AUTO_RANGE_ABOVE_HEIGHT.setClamped(static_cast<std::int64_t>(storedHeight) * 100);
        AUTO_RANGE_ABOVE_HEIGHT.save();
        AUTO_RANGE_ABOVE_HEIGHT.showValue();
    }

    // Each version update puts this setting back to its default, whatever the user had chosen.
    HOLDING_THRESHOLD_METERS.setClamped(HOLDING_THRESHOLD_METERS.defaultValue);
    HOLDING_THRESHOLD_METERS.save();

    // Turns both scans on after an update. Assigning the value alone reaches neither the file nor
    // the check box, hence the save and the refresh.
    for (GuiBoolParameter* scan : {&SCAN_LIVERIES, &SCAN_AIRPORTS}) {
        scan->value = true;
        scan->save();
        scan->refresh();
    }

    // Removes keys by name through a temporary object, as no setting exists for them here. The
    // names have to match the stored keys letter for letter.
    for (const char* obsolete : {"ARCHIVE_VERSION", "AIG_VERSION", "DBASE_VERSION", "DATA_CHECKED_AT_DATE",
                                 "AUTO_RANGE_FLIGHT_LEVEL", "DEFAULT_PARKING_PERCENTAGR"}) {
        ParameterBase(obsolete).removeFromFile();
    }

    // The old default cannot be told from a 300 that the user entered, so both become -1.
    if (MAX_LIVE.value == 300) {
        MAX_LIVE.setClamped(-1);
        MAX_LIVE.save();
        MAX_LIVE.showValue();
        gf_logString("Changed the old default Max Live value 300 into the new default value of -1");
    }
}

}  // namespace

void gf_readParameters()
{
    const LoadLists lists = lf_buildLists();
    // Lives here rather than in the load function because the update step reads the unclamped
    // numbers from it afterwards.
    pugi::xml_document loaded;
    lf_loadParameterFile(lists, loaded);
    gf_setMaxFitHours();
    lf_migrateParameters(loaded);
    // Clamped before the two radii are derived, so both follow from the same value within the
    // limits.
    LATERAL_RANGE.setClamped(LATERAL_RANGE.value);
    g_trafficRadiusNm = static_cast<double>(LATERAL_RANGE.value);
    // One nautical mile is 1852 m: a range of 40 gives 40.0 NM above and 74080 m here. A later
    // change of the range does not reach these two variables by itself.
    g_trafficRadiusMetres = LATERAL_RANGE.value * 1852;
}

}  // namespace vrx
