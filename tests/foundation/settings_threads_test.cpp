/*
 * Runs settings code from several threads at once. One test lets four saver threads and a parsing
 * reader share the parameters file, then checks that every parse succeeded and that the file holds
 * each setting's last value. The other has one thread rewrite three global settings while the
 * test's own thread reads them and counts values that nobody wrote. Both tests stop their loop
 * through an atomic flag and join every thread before judging the outcome.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "foundation/foundation.h"
#include "support/parameters_fixture.h"

namespace vrx {
namespace {

using testing::ParametersFixture;

class SettingsThreadsTest : public ParametersFixture {};

TEST_F(SettingsThreadsTest, ConcurrentSavesLoseNoSettingAndNeverShowAHalfFile)
{
    gf_readParameters();  // a complete file to start from
    // Each row belongs to one saver thread, so no two threads ever set the same setting. What they
    // compete for is the file.
    IntParameter* settings[4][3] = {
        {&MAIN_WINDOW_X, &MAIN_WINDOW_Y, &LAST_EPOCH_TIME},
        {&HOLDING_THRESHOLD_METERS, &AIRPORT_HEIGHT, &CUSTOM_MAX_PARK},
        {&AUTO_RANGE_ABOVE_HEIGHT, &MAX_LIVE, &LATERAL_RANGE},
        {&MAX_HOLDING_MINUTES, &AIRPORT_RANGE, &CUSTOM_PARKING_PERCENTAGE},
    };
    constexpr int kRounds = 12;
    std::atomic<bool> done{false};
    std::atomic<int> unreadable{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        // Another program (or an editor) may read the file at any moment: it is always whole.
        while (!done) {
            pugi::xml_document document;
            const pugi::xml_parse_result result = document.load_file(parametersFile().c_str());
#ifdef _WIN32
            // Windows refuses an open while the file is being replaced; a file that opens is whole.
            const bool opened = result.status != pugi::status_file_not_found && result.status != pugi::status_io_error;
#else
            // A failed open counts as unreadable here, because replacing the file must not leave a
            // moment without one.
            const bool opened = true;
#endif
            if (opened && !result) {
                ++unreadable;
            }
            ++reads;
        }
    });
    std::vector<std::thread> savers;
    for (auto& own : settings) {
        savers.emplace_back([&own] {
            for (int round = 1; round <= kRounds; ++round) {
                for (IntParameter* setting : own) {
                    // Round 12 leaves minValue + 12, which the final check looks for. An older
                    // number in the file means one thread's save overwrote another's.
                    setting->setClamped(static_cast<std::int64_t>(setting->minValue) + round);
                    setting->save();
                }
            }
        });
    }
    for (std::thread& saver : savers) {
        saver.join();
    }
    // Set only after the savers are joined, so the reader keeps parsing until the last save has
    // returned.
    done = true;
    reader.join();

    EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
    for (auto& own : settings) {
        for (IntParameter* setting : own) {
            EXPECT_EQ(valueInFile(setting->name), std::to_string(setting->minValue + kRounds)) << setting->name;
        }
    }
}

TEST_F(SettingsThreadsTest, ValuesAreReadWholeWhileTheWindowThreadChangesThem)
{
    std::atomic<bool> done{false};
    std::thread window([&] {
        for (int i = 0; i < 2000; ++i) {
            // The two texts differ in length and letters, so a mix of old and new matches neither.
            BLOCK_CALLSIGN.value = std::string(i % 2 == 0 ? "AAAAAAAA" : "BBBB");
            MAX_LIVE.value = i % 2 == 0 ? 300 : -1;
            LOG.value = i % 2 == 0;
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        const std::string callsign = BLOCK_CALLSIGN.getValue();
        const std::int32_t maxLive = MAX_LIVE.value;
        // An empty callsign is accepted because this loop can run before the first write.
        if ((callsign != "AAAAAAAA" && callsign != "BBBB" && !callsign.empty()) || (maxLive != 300 && maxLive != -1)) {
            ++torn;
        }
        static_cast<void>(LOG.value.load());
    }
    window.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace vrx
