// Shared set-up of the stand file tests: a fresh shell with a headless main window, default
// settings, an empty database, empty airports folders in the test's working folder, no stands,
// Log.txt open, and a park airport set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"

namespace vrx::testing {

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The lines of Log.txt after its header line, without their CR LF.
inline std::vector<std::string> logEntries()
{
    std::vector<std::string> lines;
    std::istringstream split(readText(std::string(g_logFileName)));
    std::string line;
    while (std::getline(split, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

inline bool logHas(const std::string& line)
{
    for (const std::string& l : logEntries()) {
        if (l == line) return true;
    }
    return false;
}

// The file's text without its meta block (whose date and version change) for golden comparisons.
inline std::string withoutMeta(std::string text)
{
    const std::size_t begin = text.find("<meta>");
    const std::size_t end = text.find("</meta>\n");
    if (begin != std::string::npos && end != std::string::npos) {
        text.erase(begin, end + 8 - begin);
    }
    return text;
}

// A meta block that gf_checkMeta accepts.
inline const char* kMeta =
    "<meta>\n\t<info name=\"author\" value=\"Tarnwick_P3D\" />\n\t<info name=\"version\" value=\"1.0.0\" />\n"
    "\t<info name=\"date\" value=\"Dec 26, 2026\" />\n\t<info name=\"copyright\" value=\"\" />\n</meta>\n";

class AirportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeShell::instance().reset();
        gf_resetSettings();
        fake::resetLiveries();
        gf_resetStandFiles();
        gf_resetAirportList();
        g_stands.clear();
        std::filesystem::remove_all(g_airportsFolder);
        std::filesystem::remove_all(g_inputFolder);
        for (const auto& folder : {g_learnedStockFolder, g_learnedSimaddonFolder, g_learnedThirdpartyFolder,
                                   g_myOrbxFolder, g_myThirdpartyFolder}) {
            std::filesystem::create_directories(folder);
        }
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirportIcao = "EGLL";
            g_parkAirportElevation = 0.0;
        }
        g_parkAirportLoaded = false;
        // A download server that holds nothing, so that no test reaches out of the machine.
        std::filesystem::create_directories("no_server");
        ::setenv("TARNWICK_DOWNLOAD_BASE", ("file://" + std::filesystem::absolute("no_server").string()).c_str(), 1);
        gf_openLog();
    }
    void TearDown() override
    {
        gf_closeLog();
        ::unsetenv("TARNWICK_DOWNLOAD_BASE");
        g_stands.clear();
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirportIcao.clear();
        }
        g_parkAirportLoaded = false;
    }
};

}  // namespace vrx::testing
