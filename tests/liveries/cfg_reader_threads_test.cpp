// Scan tasks meeting in the title registry and the report collections.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "scan_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;

class CfgReaderThreads : public ScanFixture {};

// Both files carry one title, so whichever task registers it first gets its liveries and the other
// is left with report lines; which task wins may differ from round to round.
TEST_F(CfgReaderThreads, TwoTasksReadingOneTitleGiveItToExactlyOne)
{
    constexpr int rounds = 40;
    const std::string title = "Boeing 777-300ER Emirates";
    std::vector<fs::path> files;
    for (int i = 0; i < 2; ++i) {
        AircraftSpec spec;
        spec.atcModel = "B77W";
        FltsimSpec section;
        section.title = title;
        // Two codes make two liveries out of one section, so the winner returns 2 and the loser
        // reports twice.
        section.parkingCodes = "UAE, ZZZ";
        section.sim = "B77W";
        spec.sections = {section};
        files.push_back(writeAircraft(root() / ("copy" + std::to_string(i)), spec));
    }
    for (int round = 0; round < rounds; ++round) {
        // The title registered in the round before would otherwise turn both tasks into losers.
        gf_clearScanCollections();
        std::atomic<int> ready{0};
        std::list<LiveryData> results[2];
        std::vector<std::thread> tasks;
        // Raised before the threads exist: the calls count it down again, and the check for 0 at
        // the end relies on both steps matching.
        g_runningTasks.fetch_add(2);
        for (int i = 0; i < 2; ++i) {
            tasks.emplace_back([&, i] {
                // A start gate: neither task begins reading until both have arrived, which makes a
                // real meeting in the registry likely.
                ready.fetch_add(1);
                while (ready.load() < 2) std::this_thread::yield();
                // Each task writes its own slot, and the slots are read after the joins, so they
                // need no lock.
                results[i] = lf_searchLiveriesinFile(1, files[static_cast<std::size_t>(i)]);
            });
        }
        for (std::thread& task : tasks) task.join();
        const std::size_t made = results[0].size() + results[1].size();
        ASSERT_EQ(made, 2u) << "round " << round;
        ASSERT_TRUE(results[0].empty() || results[1].empty()) << "round " << round;
        // The checks above leave exactly one empty list, and its index picks the folder named in
        // the report.
        const int loser = results[0].empty() ? 0 : 1;
        const std::string line = files[static_cast<std::size_t>(loser)].parent_path().string() + " [fltsim.0] title \"" + title + "\" already exists";
        // Once per accepted code: UAE, then ZZZ tries again.
        ASSERT_THAT(lines(g_incompleteSections), ::testing::ElementsAre(line, line)) << "round " << round;
        ASSERT_EQ(g_liveryTitles.size(), 1u);
    }
    EXPECT_EQ(g_runningTasks.load(), 0);
}

TEST_F(CfgReaderThreads, ReportLinesOfManyTasksAreAllKept)
{
    constexpr int files = 24;
    std::vector<fs::path> paths;
    for (int i = 0; i < files; ++i) {
        AircraftSpec spec;
        // Even numbers get a model that can be corrected, odd ones an invalid one: 24 files give
        // 12 code fixes, 12 invalid aircraft and 12 titles.
        spec.atcModel = i % 2 == 0 ? "B737-800" : "Concorde";
        FltsimSpec section;
        section.title = "Boeing 737-800 file " + std::to_string(i);
        section.parkingCodes = "DLH, FOO";
        section.sim = "B738";
        spec.sections = {section};
        paths.push_back(writeAircraft(root() / ("f" + std::to_string(i)), spec));
    }
    std::vector<std::thread> tasks;
    g_runningTasks.fetch_add(files);
    for (const fs::path& path : paths) {
        // The path is captured by value, so the task holds its own copy.
        tasks.emplace_back([path] { lf_searchLiveriesinFile(1, path); });
    }
    for (std::thread& task : tasks) task.join();
    EXPECT_EQ(g_codeFixes.size(), static_cast<std::size_t>(files / 2));
    EXPECT_EQ(g_invalidAircraftCodes.size(), static_cast<std::size_t>(files / 2));
    EXPECT_EQ(g_invalidAirlineCodes.size(), static_cast<std::size_t>(files / 2));
    EXPECT_EQ(g_liveryTitles.size(), static_cast<std::size_t>(files / 2));
    EXPECT_EQ(g_runningTasks.load(), 0);
}

}  // namespace
}  // namespace vrx::testing
