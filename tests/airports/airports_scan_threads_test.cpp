// The airports scan with many tasks at once: the task bound, the shared scan log and link step, two
// files of one airport written one after the other, and the task count back at 0.
#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "scan_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

std::atomic<int> g_started{0};
std::atomic<int> g_overBound{0};

class AirportsScanThreads : public testing::ScanFixture {
protected:
    void SetUp() override
    {
        ScanFixture::SetUp();
        m_threads = g_hardwareThreads;
        g_hardwareThreads = 4;
        g_started = 0;
        g_overBound = 0;
        setenv("TARNWICK_DOWNLOAD_BASE", ("file://" + (root() / "server").string() + "/").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARNWICK_DOWNLOAD_BASE");
        g_hardwareThreads = m_threads;
        ScanFixture::TearDown();
    }
    std::int32_t m_threads = 1;
};

TEST_F(AirportsScanThreads, ManyFilesDecodeInParallelWithinTheBound)
{
    const fs::path tree = root() / "tree";
    // 40 airports of their own, 8 airports in two files each (different stand counts), a publisher.
    for (int i = 0; i < 40; ++i) {
        const std::string icao = fmt::format("LI{}{}", static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26));
        bgl::writeFile(tree / fmt::format("{}", i % 5) / fmt::format("AP_{}.bgl", icao), {testing::airportWith(icao, 5 + i % 7, 45.0, 9.0, 1)});
    }
    for (int i = 0; i < 8; ++i) {
        const std::string icao = fmt::format("LF{}A", static_cast<char>('A' + i));
        bgl::writeFile(tree / "a" / fmt::format("AP_{}.bgl", icao), {testing::airportWith(icao, 10, 45.0, 9.0, 1)});
        bgl::writeFile(tree / "b" / fmt::format("AP_{}.bgl", icao), {testing::airportWith(icao, 20, 45.0, 9.0, 1)});
    }
    g_publishers = {{"Pub"}};
    g_thirdparties = {{"Pub", {"EGPH 5"}}};
    bgl::writeFile(tree / "Pub" / "AP_EGPH.bgl", {testing::airportWith("EGPH", 3, 45.0, 9.0, 1)});
    seam::setScanTaskObserver([](const fs::path&) {
        ++g_started;
        if (g_runningTasks.load() > g_hardwareThreads.load()) ++g_overBound;
    });

    EXPECT_TRUE(gf_scanAddonAirports(false, {tree.string()}));
    EXPECT_EQ(g_started, 57);
    EXPECT_EQ(g_overBound, 0);
    EXPECT_EQ(g_runningTasks, 0);
    EXPECT_EQ(gf_countFiles(g_myThirdpartyFolder), 49);  // 48 stand files and one link file
    // The two files of one airport were written one after the other: each result is whole.
    for (int i = 0; i < 8; ++i) {
        pugi::xml_document document;
        const fs::path file = g_myThirdpartyFolder / fmt::format("LF{}A.xml", static_cast<char>('A' + i));
        ASSERT_TRUE(document.load_file(file.c_str())) << file;
        const auto stands = std::distance(document.child("parkpositions").children("parkpos").begin(),
                                          document.child("parkpositions").children("parkpos").end());
        EXPECT_TRUE(stands == 11 || stands == 21) << stands;
    }
    const auto log = testing::fileLines(g_airportsScanLogFile);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Generated "); }), 56);
    EXPECT_EQ(std::count(log.begin(), log.end(), "thirdparty airport EGPH linked to archive/thirdparty/Pub/EGPH.xml"), 1);
}

TEST_F(AirportsScanThreads, AnExitFromAnotherThreadStopsTheWalk)
{
    const fs::path tree = root() / "tree";
    for (int i = 0; i < 60; ++i) {
        bgl::writeFile(tree / fmt::format("AP_{}.bgl", i), {testing::airportWith(fmt::format("LG{}{}", static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)), 40)});
    }
    seam::setScanTaskObserver([](const fs::path&) { ++g_started; });
    std::thread exiter([] {
        while (g_started.load() < 5) std::this_thread::yield();
        g_exitRequested = true;
    });
    gf_scanAddonAirports(false, {tree.string()});
    exiter.join();
    EXPECT_GE(g_started, 5);
    EXPECT_EQ(g_runningTasks, 0);
    // Every started task wrote its file before the scan returned.
    EXPECT_EQ(gf_countFiles(g_myThirdpartyFolder), g_started.load());
}

}  // namespace
}  // namespace vrx
