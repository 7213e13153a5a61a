// Livery scan tests: a small database (real type and airline codes), empty scan collections, a
// generated tree below /tmp and the Log.txt of the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "liveries/scan_internal.h"
#include "support/livery_tree.h"
#include "support/parameters_fixture.h"

namespace vrx::testing {

// The scan works on globals that outlive a single test, so this class fills them before a test and
// empties them after it. An override of SetUp or TearDown has to call the one here, first on the
// way up and last on the way down, as ParametersFixture is called below.
class ScanFixture : public ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        std::filesystem::create_directories(g_outputInfoFolder);
        std::filesystem::create_directories(g_inputFolder);
        gf_clearScanCollections();
        g_liveries.clear();
        g_validModels = {"A20N", "A320", "A388", "AT76", "B738", "B744", "B77W", "B789", "C172", "CRJ9", "DH8D", "E190", "GLID", "T154"};
        // Each pair holds a code as found in a cfg file and the code that replaces it. The
        // replacements B738, A320 and B744 are all in g_validModels above.
        g_modelFixes = {{"B737-800", "B738"}, {"A320-214", "A320"}, {"B744F", "B744"}};
        // Neither of these is in g_icaoAirlines below, while PVT is.
        g_pvtFixes = {"PRV", "XXX"};
        g_icaoAirlines = {"AAL", "AFR", "BAW", "DAL", "DLH", "EWG", "EZY", "GEC", "KLM", "PVT", "RYR", "UAE", "ZZZ"};
        g_dontUseTitles.clear();
        g_runningTasks = 0;
        g_hardwareThreads = 4;
        m_tree = std::make_unique<TempTree>("livery_scan");
    }

    void TearDown() override
    {
        // The tree goes first, while the base fixture is still set up.
        m_tree.reset();
        gf_clearScanCollections();
        g_liveries.clear();
        g_validModels.clear();
        g_modelFixes.clear();
        g_pvtFixes.clear();
        g_icaoAirlines.clear();
        // Takes out a launcher or task bodies that a test put in, so that they do not carry over
        // into the next test.
        seam::setTaskLauncher(nullptr);
        seam::setTaskBodies(nullptr, nullptr);
        ParametersFixture::TearDown();
    }

    const std::filesystem::path& root() const { return m_tree->path(); }

    // One file read as a scan task reads it (counted first, as the walk counts it).
    std::list<LiveryData> readCfg(const std::filesystem::path& file, std::int32_t priority = 1)
    {
        g_runningTasks.fetch_add(1);
        return lf_searchLiveriesinFile(priority, file);
    }
    std::list<LiveryData> readIvao(const std::filesystem::path& file, std::int32_t priority = 1)
    {
        g_runningTasks.fetch_add(1);
        return lf_searchIvaoLiveriesinFile(priority, file);
    }

    static std::vector<std::string> lines(const std::list<std::string>& collection)
    {
        return {collection.begin(), collection.end()};
    }
    static std::vector<std::string> airlines(const std::list<LiveryData>& records)
    {
        std::vector<std::string> codes;
        for (const LiveryData& record : records) codes.push_back(record.airline);
        return codes;
    }
    static std::vector<std::string> titles(const std::vector<LiveryData>& records)
    {
        std::vector<std::string> result;
        for (const LiveryData& record : records) result.push_back(record.title);
        return result;
    }
    // Log lines that begin with the text.
    std::vector<std::string> logStartingWith(std::string_view start) const
    {
        // Comparing only the start lets a test find lines whose end varies, such as a system error
        // text, and the result keeps their order in the log.
        std::vector<std::string> found;
        for (const std::string& line : logLines()) {
            if (line.starts_with(start)) found.push_back(line);
        }
        return found;
    }

    std::unique_ptr<TempTree> m_tree;
};

}  // namespace vrx::testing
