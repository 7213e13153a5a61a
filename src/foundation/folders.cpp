/*
 * Defines the paths that the program's folders and files go by, built during static
 * initialisation. The fixed ones are constants that join a parent path with a name, so they stay
 * relative and follow the working folder. The data folder and the parameters path are variables
 * instead, because gf_resetDataFolders builds them anew through the same helper that set them
 * first. Joining paths does not touch the disk, so a folder named here need not exist.
 */
#include "foundation/folders.h"

#include "platform/platform.h"

namespace vrx {

// In the order of their parts: every composite name is built from the names before it.
const std::filesystem::path g_docsFolder = "docs";
const std::filesystem::path g_inputFolder = "input";
const std::filesystem::path g_myRegcodesFolder = g_inputFolder / "my_regcodes";
const std::filesystem::path g_outputFolder = "output";
const std::filesystem::path g_outputInfoFolder = g_outputFolder / "info";
const std::filesystem::path g_outputErrorsFolder = g_outputFolder / "errors";
const std::filesystem::path g_liveriesScannedFile = g_outputFolder / "LiveriesScanned.xml";
const std::filesystem::path g_airportsFolder = "airports";
const std::filesystem::path g_learnedFolder = g_airportsFolder / "learned";
const std::filesystem::path g_learnedStockFolder = g_learnedFolder / "stock";
const std::filesystem::path g_learnedSimaddonFolder = g_learnedFolder / "simaddon";
const std::filesystem::path g_learnedThirdpartyFolder = g_learnedFolder / "thirdparty";
const std::filesystem::path g_myOrbxFolder = g_airportsFolder / "my_ORBX";
const std::filesystem::path g_myThirdpartyFolder = g_airportsFolder / "my_thirdparty";
const std::filesystem::path g_parkAirportsFile = g_airportsFolder / "my_park_airports.txt";
const std::filesystem::path g_airportListName = "airports_p3d.xml";
const std::filesystem::path g_tbloFolder = "TBLO";
const std::filesystem::path g_airportsScanLogFile = g_outputInfoFolder / "AirportsScanLog.txt";

const std::filesystem::path g_noFltsimReportFile = g_outputInfoFolder / "AircraftCfgWithNoFltsimSection.txt";
const std::filesystem::path g_airlineModelConversionsFile = g_outputInfoFolder / "AirlineModelConversions.txt";
const std::filesystem::path g_skippedOnPriorityReportFile = g_outputInfoFolder / "LiveriesSkippedOnPriority.txt";
const std::filesystem::path g_inlineRegcodesReportFile = g_outputErrorsFolder / "InlineRegcodes.txt";
const std::filesystem::path g_invalidAirlineCodesReportFile = g_outputErrorsFolder / "InvalidAirlineCodes.txt";
const std::filesystem::path g_invalidAircraftCodesReportFile = g_outputErrorsFolder / "InvalidAircraftCodes.txt";
const std::filesystem::path g_fixesReportFile = g_outputErrorsFolder / "Fixes.txt";
const std::filesystem::path g_invalidCfgFilesReportFile = g_outputErrorsFolder / "InvalidAircraftCfgFiles.txt";
const std::filesystem::path g_incompleteSectionsReportFile = g_outputErrorsFolder / "IncompleFltsimSections.txt";

namespace {

// Asks the platform on each call and keeps no result, so a later call can give another folder than
// the one found at start.
std::filesystem::path lf_buildDataFolder() { return platform::appDataFolder() / g_programFolderName; }

}  // namespace

// Must stay above g_parametersPath: variables of one source file are initialised in the order of
// their definition, and that path reads this folder.
std::filesystem::path g_dataFolder = lf_buildDataFolder();
std::string g_parametersPath = platform::utf8FromPath(g_dataFolder / "parameters.xml");

void gf_resetDataFolders()
{
    // The folder comes first because the text path is derived from its new value; in the reverse
    // order g_parametersPath would keep the old folder.
    g_dataFolder = lf_buildDataFolder();
    g_parametersPath = platform::utf8FromPath(g_dataFolder / "parameters.xml");
}

}  // namespace vrx
