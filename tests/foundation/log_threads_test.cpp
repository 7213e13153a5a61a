/*
 * Several threads write to the one shared log at the same time, and the finished file is then read
 * back from disk and checked line by line. The fixture opens a log under a fixed clock, and each
 * test closes it before reading, because the closing time stamp is part of what is checked.
 * Between the first and last line there may only be whole entries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "foundation/clock.h"
#include "foundation/foundation.h"

namespace vrx {
namespace {

std::int64_t lf_fixedTime()
{
    return 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
}

// Splits at each CR LF and drops the pair: "a\r\nb\r\n" gives "a" and "b" and leaves start at 6,
// the size. Text after the last pair is not returned but fails the expectation.
std::vector<std::string> lf_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "the file ends inside a line";
    return lines;
}

std::string lf_readLog()
{
    std::ifstream in("Log.txt", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class LogThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A log left open is closed first, so that the new one is opened under the fixed clock.
        gf_closeLog();
        seam::setPcTime(&lf_fixedTime);
        gf_openLog();
    }
    void TearDown() override
    {
        // Closing comes before the seams are reset, so a log still open here gets its last line
        // under the fixed clock.
        gf_closeLog();
        seam::resetAll();
    }
};

TEST_F(LogThreadsTest, ConcurrentWritersProduceWholeLines)
{
    constexpr int kThreads = 8;
    constexpr int kEntries = 400;
    const std::string payload(60, 'p');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it; payload is shared by reference and outlives the
        // joins.
        writers.emplace_back([t, &payload] {
            for (int n = 0; n < kEntries; ++n) {
                const std::string text = fmt::format("T{} N{} {}", t, n, payload);
                switch (n % 4) {
                case 0: gf_logLine(text); break;
                case 1: gf_logWarning(text); break;
                case 2: gf_logIndented(text); break;
                default: gf_logString(text); break;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    gf_closeLog();

    const std::vector<std::string> lines = lf_lines(lf_readLog());
    // 8 * 400 entries plus the opening and closing lines make 3202. The loop below skips those
    // two.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEntries + 2));
    const std::regex entry("(|===> |          )T([0-9]+) N([0-9]+) p{60}");
    std::map<int, int> nextOfThread;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::smatch match;
        // An assertion, not an expectation: without a match the groups are empty and stoi would
        // throw.
        ASSERT_TRUE(std::regex_match(lines[i], match, entry)) << "mixed line: " << lines[i];
        const int t = std::stoi(match[2]);
        const int n = std::stoi(match[3]);
        EXPECT_EQ(n, nextOfThread[t]) << "thread " << t;  // each thread's entries in its own order
        const char* prefixes[] = {"", "===> ", "          ", ""};
        EXPECT_EQ(match[1].str(), prefixes[n % 4]);
        nextOfThread[t] = n + 1;
    }
    EXPECT_EQ(nextOfThread.size(), static_cast<std::size_t>(kThreads));
}

TEST_F(LogThreadsTest, NothingFollowsTheLastLineWhileOthersKeepWriting)
{
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            while (!stop) {
                gf_logLine("busy writer");
                if (gf_logIsOpen()) {
                    ++written;
                }
            }
        });
    }
    // The close must hit a log in full use, so it waits until 200 lines have been counted.
    while (written < 200) {
        std::this_thread::yield();
    }
    gf_closeLog();
    const int atClose = written;
    while (written < atClose + 200 && gf_logIsOpen()) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // writers go on after the close
    // The writers loop until they see this flag, so it must be set before the joins or they would
    // never return.
    stop = true;
    for (std::thread& writer : writers) {
        writer.join();
    }

    const std::vector<std::string> lines = lf_lines(lf_readLog());
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines.back(), "Tue Nov 14 22:13:20 2023");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(lines[i], "busy writer");
    }
}

}  // namespace
}  // namespace vrx
