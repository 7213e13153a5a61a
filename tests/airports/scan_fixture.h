// The fixture of the airports scan tests: a fresh working folder per test (the program's folders are
// relative to it), Log.txt open there, an empty scan log and an empty fake database.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "airports/scan_internal.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "support/bgl_writer.h"
#include "support/fake_liveries.h"

namespace vrx::testing {

// Binary mode keeps CR LF as stored. A missing file reads as an empty string, so check for
// existence separately where it matters.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, std::string_view text)
{
    // A bare file name has no parent, and there is no folder to create for it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Lines of a CR LF text file.
inline std::vector<std::string> fileLines(const std::filesystem::path& path)
{
    const std::string text = readText(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A closing CR LF yields no extra empty line, while empty lines in between are kept:
    // "A\r\n\r\nB" gives A, an empty line and B. A lone LF does not split.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// An airport of n gates numbered 1..n, northward from the position, and the helipads.
inline bgl::Airport airportWith(const std::string& icao, int stands, double lat = 48.0, double lon = 11.0,
                                int helipads = 0)
{
    // Gates lie 0.0005 degrees apart, about 56 m: gate 3 of the default airport is at 48.001.
    // Helipads start 0.01 degrees south and continue southward, so they never share a position
    // with a gate.
    bgl::Airport airport;
    airport.icao = icao;
    airport.name = icao + " Field";
    for (int i = 0; i < stands; ++i) {
        bgl::ParkingSpot spot;
        spot.number = i + 1;
        spot.lat = lat + i * 0.0005;
        spot.lon = lon;
        airport.parking.push_back(spot);
    }
    for (int i = 0; i < helipads; ++i) airport.helipads.push_back({lat - 0.01 - i * 0.001, lon, 20.0f, 90.0f});
    return airport;
}

// Setup and teardown depend on their order, since the program's paths are relative to the current
// folder. A derived fixture with its own SetUp must call this one before it touches any of those
// paths.
class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("scan_") + info->test_suite_name() + "_" + info->name();
        // Parameterised tests have a slash in their names, which would otherwise turn the folder
        // name into nested folders.
        std::replace(name.begin(), name.end(), '/', '_');
        m_root = m_previous / name;
        // Removes what an aborted run may have left, so old files cannot satisfy a check.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        // Has to precede the next two calls, or the output folder and Log.txt would land in the
        // previous folder.
        std::filesystem::current_path(m_root);
        std::filesystem::create_directories(g_outputInfoFolder);
        gf_openLog();
        resetScanState();
    }

    void TearDown() override
    {
        // The log is closed and the folder left before the removal, because Windows deletes
        // neither an open file nor the current folder of a process.
        gf_closeLog();
        resetScanState();
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        // The error code overload reports a failure without throwing, so leftovers do not fail a
        // finished test.
        std::filesystem::remove_all(m_root, ignored);
    }

    static void resetScanState()
    {
        {
            std::lock_guard lock(g_scanLogMutex);
            g_scanLog.clear();
        }
        g_scanProducedOutput = false;
        g_tbloCount = 0;
        g_exitRequested = false;
        g_userClosed = false;
        g_runningTasks = 0;
        // Drops an observer set by a test, which could refer to locals that no longer exist.
        seam::setScanTaskObserver(nullptr);
        fake::resetScanDatabase();
    }

    static std::vector<std::string> scanLog()
    {
        std::lock_guard lock(g_scanLogMutex);
        return g_scanLog;
    }
    // Compares whole lines, whereas scanLogCount looks for a part and counts a line once even if
    // the part occurs twice in it.
    static bool scanLogHas(std::string_view line)
    {
        const auto lines = scanLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static int scanLogCount(std::string_view part)
    {
        int n = 0;
        for (const auto& line : scanLog()) n += line.find(part) != std::string::npos;
        return n;
    }

    // Lines of Log.txt after its header line.
    static std::vector<std::string> logLines()
    {
        auto lines = fileLines(g_logFileName);
        // The check guards an empty or missing log, where erasing begin() would be undefined.
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }
    static bool logHas(std::string_view line)
    {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static bool logContains(std::string_view part)
    {
        for (const auto& line : logLines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    const std::filesystem::path& root() const { return m_root; }

    std::filesystem::path m_previous;
    std::filesystem::path m_root;
};

// Collects the decoded airports instead of linking or writing them.
struct CollectingSink : BglAirportSink {
    struct Linked {
        std::string icao;
        std::string path;
    };
    std::vector<AirportFile> airports;
    std::vector<Linked> links;
    // Set these two before the scan to choose what link reports: its return value and the count
    // handed back to the caller.
    bool linkResult = false;
    std::int32_t archivedCount = 0;

    bool link(AirportFile& airport, std::int32_t& count, const std::string& bglPath) override
    {
        airport.bglPath = bglPath;
        links.push_back({airport.icao, bglPath});
        count = archivedCount;
        return linkResult;
    }
    // Stores a copy, so the airport stays available to the checks after the caller's object is
    // gone. The other two arguments are not recorded.
    void finish(AirportFile& airport, bool, int) override { airports.push_back(airport); }
};

}  // namespace vrx::testing
