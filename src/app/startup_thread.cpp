// The start-up thread: settings, data folders, update check, database, install path, RealTraffic,
// airport list, liveries and add-on airports, then the main phase.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/controls.h"
#include "app/downloads.h"
#include "app/exception_reporter.h"
#include "app/exit.h"
#include "app/install.h"
#include "app/main_phase.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/parameters_file.h"
#include "liveries/liveries.h"

namespace vrx {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramName = "Tarnwick_P3D";

// Lets lf_startUp stop between steps: it looks after the livery step and again before the main
// phase, so a request made during a step is acted on there only once that step has returned.
bool lf_exitFlagsSet()
{
    return g_exitRequested.load() || g_userClosed.load();
}

// fmt::runtime is needed because the format is known only at run time, so a mismatch shows up as
// an exception instead of a compile error. The name is passed twice for texts with two
// placeholders; fmt ignores an argument that no placeholder uses.
std::string lf_formatWithProgramName(const UserError& error)
{
    return fmt::format(fmt::runtime(error.format), kProgramName, kProgramName);
}

// Saves the switch as well as showing it, so a scan turned on or off here still counts at the next
// start-up.
void lf_setScanSetting(GuiBoolParameter& setting, bool on)
{
    setting.value = on;
    setting.save();
    setting.refresh();
    gf_requestRepaint(WindowBand::Controls);
}

void lf_createDataFolders()
{
    // create_directory makes one level only and throws when the parent is missing, so a folder
    // that lies inside another must come later in this list.
    for (const fs::path* folder :
         {&g_outputFolder, &g_outputInfoFolder, &g_outputErrorsFolder, &g_airportsFolder, &g_learnedFolder,
          &g_learnedStockFolder, &g_learnedSimaddonFolder, &g_learnedThirdpartyFolder, &g_myOrbxFolder,
          &g_myThirdpartyFolder}) {
        if (!fs::exists(*folder)) fs::create_directory(*folder);
    }
}

// Reads AUTO_RANGE and BLOCK_CALLSIGN, so gf_readParameters must have run. The two range fields
// exclude each other: with AUTO_RANGE on, AUTO_RANGE_ABOVE_HEIGHT can be edited and LATERAL_RANGE
// cannot.
void lf_enableFirstGroup()
{
    for (const GuiControl* control : std::initializer_list<const GuiControl*>{
             &CUSTOM_MAX_PARK, &AUTO_RANGE, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND, &GUID_CHANGES,
             &BLOCK_CALLSIGN, &MAX_LIVE}) {
        control->enable(true);
    }
    LEARN_SOFT.enable(false);
    const bool autoRange = AUTO_RANGE.value.load();
    LATERAL_RANGE.enable(!autoRange);
    AUTO_RANGE_ABOVE_HEIGHT.enable(autoRange);
    g_unblockButton.enable(!BLOCK_CALLSIGN.getValue().empty());
}

void lf_enableSecondGroup()
{
    for (const GuiControl* control : std::initializer_list<const GuiControl*>{
             &LIG_PRIORITIZE, &SCAN_LIVERIES, &LIG_AUTOMATIC, &SCAN_AIRPORTS, &AFG_AUTOMATIC, &LIGHT_AIRCRAFT,
             &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AIRPORT_RANGE, &AIRPORT_HEIGHT, &INITIAL_LOAD_ONLY, &PARK_SOFT,
             &STRAIGHT_PBS_ONLY, &PARK_FAKE, &WEEK, &NAV_LIGHTS_WHILE_PARKED, &MATCHING_DEPTH, &COLLISION_USER_GND}) {
        control->enable(true);
    }
    // gf_enableParkingControls opens the two parking fields and the flush button later;
    // DESTINATION is not in its list.
    for (const GuiControl* control :
         std::initializer_list<const GuiControl*>{&parking_percentage, &MAX_FIT_FL, &DESTINATION, &g_flushStaticButton}) {
        control->enable(false);
    }
}

void lf_detectRealTraffic()
{
    const fs::path jar = gf_getAppDataFolder() / g_insideSystemsFolderName / "RealTraffic.jar";
    // A missing entry is absent; any other failure of the query raises "exists".
    g_rtOnThisPc = fs::exists(jar);
    gf_showStatus(fmt::format("RealTraffic {}detected at this PC", g_rtOnThisPc.load() ? "" : "not "), true);
}

void lf_prepareStartUp()
{
    gf_readParameters();
    gf_requestRepaint(WindowBand::Information);
    lf_createDataFolders();
    // Copied straight after the settings are read, before a later step can change MAX_LIVE.
    g_userMaxLive = MAX_LIVE.value.load();
    if (!g_isRestart.load()) {
        gf_checkForUpdate();
    }

    lf_enableFirstGroup();
    parking_percentage.value = 30;
    parking_percentage.showValue();

    PROGRAM_INSTALL_PATH.set(fs::current_path().string());
    g_currentSlot = gf_weekSlotNow();

    if (!g_dbaseRead) {
        gf_readDbase();
        // Set only after the read has returned: if gf_readDbase throws, the flag stays false and a
        // later start-up in this process tries again. After a success the read is not repeated.
        g_dbaseRead = true;
    }

    ALL_INSTALL_PATH.value = SIM_INSTALL_PATH.getValue();
    ALL_INSTALL_PATH.enable(true);
    ALL_INSTALL_PATH.showValue();
    // Detection is only the fallback; a path taken over from SIM_INSTALL_PATH wins.
    if (ALL_INSTALL_PATH.getValue().empty()) {
        lf_detectSimulator();
    }
    gf_requestRepaint(WindowBand::Controls);

    lf_detectRealTraffic();

    lf_enableSecondGroup();
    // Half of MAX_FIT plus a half: a MAX_FIT of 10 gives 5.5, which clamp may still change.
    MAX_FIT_FL.value = MAX_FIT_FL.clamp(static_cast<float>(MAX_FIT.value.load()) * 0.5F + 0.5F);
    gf_setControlText(parking_percentage.controlId, "");
    gf_setControlText(MAX_FIT_FL.controlId, "");
    g_manualTrafficRadius = LATERAL_RANGE.value.load();

    gf_readAirports();
}

// With scan false, gf_scanLiveries is still called, but with an empty folder list. Finding nothing
// has different results: in automatic mode it throws, even with scan false, while a manual scan
// returns normally and leaves SCAN_LIVERIES on, so the next start-up scans again.
void lf_runLiveriesScan(bool scan)
{
    const bool automatic = LIG_AUTOMATIC.value.load();
    if (scan) {
        const bool prioritized = LIG_PRIORITIZE.value.load() && !automatic;
        gf_showStatus(fmt::format("Scanning {}for liveries ...", prioritized ? "prioritized " : ""), false);
        gf_logLine(fmt::format("\n++++++++++++++++++++++++ liveries scan {} starts ++++++++++++++++++++++++++++++++",
                               automatic ? "automatic" : "manual"));
    } else {
        gf_logLine("\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++");
    }

    std::vector<std::string> folders;
    if (scan && !automatic) {
        folders.reserve(10);
        for (const StringParameter* folder : g_liveryFolders) {
            std::string value = folder->getValue();
            if (!value.empty()) folders.push_back(std::move(value));
        }
        if (folders.empty()) throw UserErrorException(user_err::noLfolder);
    }

    const bool found = gf_scanLiveries(scan, automatic, LIG_PRIORITIZE.value.load(), folders);
    if (found && scan) {
        lf_setScanSetting(SCAN_LIVERIES, false);
    } else if (!found && automatic) {
        throw UserErrorException(user_err::noLiveriesAutomatic);
    }
    gf_logLine("-------------------------- liveries scan ends   --------------------------------\n");
}

void lf_runAirportsScan()
{
    const bool automatic = AFG_AUTOMATIC.value.load();
    gf_showStatus("Scanning for addon airports ...", false);
    gf_logLine(fmt::format("\n++++++++++++++++++++++++ airports scan {}starts +++++++++++++++++++++++++++++",
                           automatic ? "automatic " : "manual "));

    std::vector<std::string> folders;
    if (!automatic) {
        folders.reserve(10);
        lf_collectAddonFolders(g_airportFolders, folders);
        if (folders.empty()) throw UserErrorException(user_err::noAfolder);
    }

    // Emptied only after the folder check, so a manual scan without folders throws while the
    // earlier results are still there.
    gf_emptyFolder(g_myOrbxFolder);
    gf_emptyFolder(g_myThirdpartyFolder);
    if (!gf_scanAddonAirports(automatic, folders)) {
        gf_showStatus("Warning: Scan has not found any add-on airports", true);
    }
    // Switched off even when nothing was found, unlike the livery scan; an exception before this
    // line leaves it on.
    lf_setScanSetting(SCAN_AIRPORTS, false);
    gf_logLine("-------------------------- airports scan ends    ----------------------------\n");
}

void lf_startUp()
{
    if (!fs::is_directory(g_docsFolder)) {
        throw UserErrorException(user_err::wrongFolder.code, lf_formatWithProgramName(user_err::wrongFolder));
    }
    lf_prepareStartUp();
    fs::create_directories(g_myRegcodesFolder);
    lf_setStockSceneryFolder();
    gf_initTaskThrottle();

    // A missing result file forces a scan although the setting is off. The setting must be turned
    // on before the call below reads it.
    if (!fs::exists(g_liveriesScannedFile) && !SCAN_LIVERIES.value.load()) {
        gf_showStatus(fmt::format("File {} is gone, rescan liveries", g_liveriesScannedFile.string()), true);
        lf_setScanSetting(SCAN_LIVERIES, true);
    }
    lf_runLiveriesScan(SCAN_LIVERIES.value.load());
    if (lf_exitFlagsSet()) return;

    if (SCAN_AIRPORTS.value.load()) {
        g_simaddonCount = 0;
        g_thirdpartyCount = 0;
        gf_requestRepaint(WindowBand::Information);
        lf_runAirportsScan();
    }
    // Counted from the folders whether or not a scan ran, so files of earlier start-ups are
    // included; the zeros above stand only while a scan is running.
    g_simaddonCount = gf_countFiles(g_myOrbxFolder);
    g_thirdpartyCount = gf_countFiles(g_myThirdpartyFolder);
    gf_requestRepaint(WindowBand::Information);

    if (!lf_exitFlagsSet()) {
        if (const seam::MainPhaseRunner runner = seam::mainPhaseRunner()) {
            runner();
        } else {
            lf_runMainPhase();
        }
    } else {
        gf_requestExit(ExitState::USER_CLOSED_SIM, 1);
    }
}

}  // namespace

void lf_startUpTRWK()
{
    // Declared outside the try block so that it also lives through the catch: the thread still
    // counts as a worker while its exception is reported.
    const WorkerScope worker;
    try {
        lf_startUp();
    } catch (...) {
        lf_reportException("lf_startUpTRWK");
    }
}

}  // namespace vrx
