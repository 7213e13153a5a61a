// The program's data folders and files: relative to the working folder, except the program data
// folder in the user's application-data folder.
#pragma once

#include <filesystem>
#include <string>

namespace vrx {

extern const std::filesystem::path g_docsFolder;            // docs
extern const std::filesystem::path g_inputFolder;           // input
extern const std::filesystem::path g_myRegcodesFolder;      // input/my_regcodes
extern const std::filesystem::path g_outputFolder;          // output
extern const std::filesystem::path g_outputInfoFolder;      // output/info
extern const std::filesystem::path g_outputErrorsFolder;    // output/errors
extern const std::filesystem::path g_liveriesScannedFile;   // output/LiveriesScanned.xml
extern const std::filesystem::path g_airportsFolder;        // airports
extern const std::filesystem::path g_learnedFolder;         // airports/learned
extern const std::filesystem::path g_learnedStockFolder;    // airports/learned/stock
extern const std::filesystem::path g_learnedSimaddonFolder; // airports/learned/simaddon
extern const std::filesystem::path g_learnedThirdpartyFolder; // airports/learned/thirdparty
extern const std::filesystem::path g_myOrbxFolder;          // airports/my_ORBX
extern const std::filesystem::path g_myThirdpartyFolder;    // airports/my_thirdparty
extern const std::filesystem::path g_parkAirportsFile;      // airports/my_park_airports.txt
extern const std::filesystem::path g_airportListName;       // airports_p3d.xml (the name alone)
extern const std::filesystem::path g_tbloFolder;            // TBLO
extern const std::filesystem::path g_airportsScanLogFile;   // output/info/AirportsScanLog.txt

// Report files of the livery scan.
extern const std::filesystem::path g_noFltsimReportFile;           // output/info/AircraftCfgWithNoFltsimSection.txt
extern const std::filesystem::path g_airlineModelConversionsFile;  // output/info/AirlineModelConversions.txt
extern const std::filesystem::path g_skippedOnPriorityReportFile;  // output/info/LiveriesSkippedOnPriority.txt
extern const std::filesystem::path g_inlineRegcodesReportFile;     // output/errors/InlineRegcodes.txt
extern const std::filesystem::path g_invalidAirlineCodesReportFile;  // output/errors/InvalidAirlineCodes.txt
extern const std::filesystem::path g_invalidAircraftCodesReportFile; // output/errors/InvalidAircraftCodes.txt
extern const std::filesystem::path g_fixesReportFile;              // output/errors/Fixes.txt
extern const std::filesystem::path g_invalidCfgFilesReportFile;    // output/errors/InvalidAircraftCfgFiles.txt
extern const std::filesystem::path g_incompleteSectionsReportFile; // output/errors/IncompleFltsimSections.txt

// Name of the program's folder in the application-data folder, and of RealTraffic's folder there.
inline constexpr const char* g_programFolderName = "Tarnwick_P3D";
inline constexpr const char* g_insideSystemsFolderName = "InsideSystems";

// The program data folder: application-data folder / "Tarnwick_P3D" ("Tarnwick_P3D" relative to the
// working folder when there is no application-data folder). Holds parameters.xml and orig_dest.
extern std::filesystem::path g_dataFolder;
// g_dataFolder / "parameters.xml" as 8-bit text.
extern std::string g_parametersPath;

// Builds g_dataFolder and g_parametersPath again from the application-data folder as it is now
// (they are built once at start; tests that move the application-data folder call this).
// Not safe while other threads read them.
void gf_resetDataFolders();

}  // namespace vrx
