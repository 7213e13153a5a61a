// The working state of every liveries test: own application-data folder and Log.txt (from
// ParametersFixture), empty input and output folders, empty database and livery tables, RANDOM off,
// MATCHING_DEPTH 4, LOG on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "support/dbase_fixture.h"
#include "support/parameters_fixture.h"
#include "traffic/traffic.h"

namespace vrx::testing {

class LiveriesFixture : public ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        for (const auto& folder : {g_inputFolder, g_outputFolder, std::filesystem::path("downloads")}) {
            std::filesystem::remove_all(folder);
        }
        std::filesystem::create_directories(g_myRegcodesFolder);
        std::filesystem::create_directories(g_outputInfoFolder);
        std::filesystem::create_directories(g_outputErrorsFolder);
        gf_clearDbase();
        gf_clearLiveryTables();
        g_liveries.clear();
        g_dontUseTitles.clear();
        g_failedLiveries.clear();
        g_failedCreations.clear();
        g_matchStepCounts.fill(0);
        RANDOM.value = false;
        MATCHING_DEPTH.value = 4;
        LOG.value = true;
    }

    void TearDown() override
    {
        gf_clearDbase();
        gf_clearLiveryTables();
        g_liveries.clear();
        ParametersFixture::TearDown();
    }

    // Writes the database text to input/temp2.xml and reads it.
    void readDbaseText(const std::string& xml)
    {
        writeTextFile(dbasePath(), xml);
        gf_readDbaseFile(dbasePath());
    }
    void readDbase(const DbaseContent& content) { readDbaseText(dbaseXml(content)); }

    static std::filesystem::path dbasePath() { return g_inputFolder / "temp2.xml"; }
};

}  // namespace vrx::testing
