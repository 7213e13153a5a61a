// Many readers at once, each on its own file, as the scan tasks use them.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fndb_test_util.h"
#include "foundation/foundation.h"

namespace vrx {
namespace {

using testing::LogCapture;
using testing::ScratchFolder;
using testing::writeBytes;

// Eight threads read their own narrow and wide files 40 times. Since the file text carries the
// thread number, a line that slipped over from another reader would differ from what is expected.
TEST(TextFileThreads, ParallelReadersGetTheirOwnLines)
{
    ScratchFolder scratch;
    LogCapture log;
    const int threadCount = 8;
    for (int t = 0; t < threadCount; ++t) {
        const std::string text = "line one of " + std::to_string(t) + "\r\nline two\r\n";
        // FF FE is the UTF-16 little-endian byte order mark. A zero byte after each character
        // below then makes valid UTF-16, which works because the text is plain ASCII.
        std::string wide = "\xFF\xFE";
        for (char c : text) {
            wide += c;
            wide += '\0';
        }
        writeBytes(scratch / ("ansi" + std::to_string(t) + ".txt"), text);
        writeBytes(scratch / ("wide" + std::to_string(t) + ".txt"), wide);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined in this same
        // scope.
        threads.emplace_back([&, t] {
            const std::vector<std::string> expected = {"line one of " + std::to_string(t), "line two"};
            for (int round = 0; round < 40; ++round) {
                for (const char* kind : {"ansi", "wide"}) {
                    std::vector<std::string> lines;
                    const auto path = scratch / (kind + std::to_string(t) + ".txt");
                    if (!gf_readExtTextFileToStringVector(path, lines) || lines != expected) ++failures;
                }
                std::vector<std::string> none;
                // Success is the failure here. Each call should also leave one log entry, so 8
                // threads times 40 rounds make the 320 entries counted at the end.
                if (gf_readExtTextFileToStringVector(scratch / ("missing" + std::to_string(t)), none)) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // One whole log line per missing file, none torn.
    const auto entries = log.entries();
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(threadCount * 40));
    for (const std::string& entry : entries) {
        // rfind with position 0 can match at the start alone, so 0 means that the entry begins
        // with this text. An entry mixed with another would break the prefix or the ending checked
        // next.
        EXPECT_EQ(entry.rfind("cannot open file ", 0), 0u) << entry;
        EXPECT_NE(entry.find(" for character encoding, err: 2"), std::string::npos) << entry;
    }
}

// The writer stores pairs tied by halfHour == day * 6, from {1, 6} to {7, 42}. A load that mixed
// two stores, such as {2, 6}, breaks the tie and is counted.
TEST(TextFileThreads, CurrentSlotIsNeverSeenHalfWritten)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The reader may load before the writer's first store, so the slot starts at a known value,
    // which the check below lets through although 1 is not 1 * 6.
    g_currentSlot.store(WeekSlot{1, 1});
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const int day = i % 7 + 1;
            g_currentSlot.store(WeekSlot{day, day * 6});
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 200000; ++i) {
            const WeekSlot slot = g_currentSlot.load();
            if (slot.halfHour != slot.day * 6 && !(slot.day == 1 && slot.halfHour == 1)) ++torn;
        }
        // Ends the writer's loop, which has no limit of its own and so keeps storing for as long
        // as the reader loads.
        stop = true;
    });
    reader.join();
    writer.join();
    EXPECT_EQ(torn.load(), 0);
    // The slot is a global of the process, so it goes back to the default value for the tests that
    // follow.
    g_currentSlot.store(WeekSlot{});
}

}  // namespace
}  // namespace vrx
