// Worker threads write the window's state table and post messages while the window thread pumps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace vrx::platform {
namespace {

TEST(WindowThreads, WorkersNeverWaitForTheWindowThreadAndNothingIsLost)
{
    constexpr int kWorkers = 8;
    constexpr int kRounds = 500;
    HeadlessWindow headless;
    const std::shared_ptr<Window> window = headless.window();
    for (int w = 0; w < kWorkers; ++w) {
        window->createControl({ControlType::Edit, static_cast<std::uint16_t>(100 + w), "", {0, 0, 10, 10}, false});
    }

    std::atomic<bool> stop{false};
    std::map<std::uintptr_t, std::vector<std::intptr_t>> received;  // window thread only
    std::size_t pumps = 0;
    std::thread gui([&] {
        const auto handler = [&](const WindowMessage& m) { received[m.wParam].push_back(m.lParam); };
        while (!stop.load()) {
            window->waitForWork(std::chrono::milliseconds(5));
            headless.pumpOnce(handler);
            ++pumps;
        }
        headless.pumpOnce(handler);
        ++pumps;
    });

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            const auto id = static_cast<std::uint16_t>(100 + w);
            for (int i = 0; i < kRounds; ++i) {
                window->setText(id, std::to_string(i));
                window->enable(id, i % 2 == 0);
                window->invalidate({0, 448, 880, 476});
                window->post({WM_APP + 10, static_cast<std::uintptr_t>(w), i});
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    stop = true;
    gui.join();

    for (int w = 0; w < kWorkers; ++w) {
        const auto& got = received[static_cast<std::uintptr_t>(w)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kRounds)) << "worker " << w;
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(got[static_cast<std::size_t>(i)], i) << "each worker's messages arrive in its order";
        }
        const auto state = window->control(static_cast<std::uint16_t>(100 + w));
        EXPECT_EQ(state->text, std::to_string(kRounds - 1));
        EXPECT_FALSE(state->enabled);
    }
    EXPECT_LE(headless.wakeCount(), pumps + 1) << "at most one wake-up per batch the window thread took";
}

}  // namespace
}  // namespace vrx::platform
