// Worker threads reach the Win32 window only through the facade: their messages arrive in order on
// the window thread, their control states show on the native controls, their repaint and stacking
// requests reach the window, and none of them ever waits for the window thread.
#include "window_win32_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vrx::platform::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWorkerMessage = WM_APP + 10;
constexpr std::uint32_t kCheckMessage = WM_APP + 11;

class Win32HostThreads : public Win32HostFixture {
protected:
    void SetUp() override
    {
        Win32HostFixture::SetUp();
        if (!m_host) {
            return;
        }
        for (std::uint16_t i = 0; i < kControls; ++i) {
            m_window->createControl({ControlType::CheckBox, static_cast<std::uint16_t>(32700 + i), "",
                                     {5 + 20 * i, 147, 17 + 20 * i, 159}, true});
            m_window->createControl({ControlType::Edit, static_cast<std::uint16_t>(32800 + i), "",
                                     {5 + 60 * i, 203, 55 + 60 * i, 219}, false});
        }
        ASSERT_TRUE(m_host->open("Tarnwick_P3D", 400, 20));
    }

    static constexpr std::uint16_t kControls = 4;
};

TEST_F(Win32HostThreads, MessagesOfWorkersArriveInOrderOnTheWindowThread)
{
    constexpr int kWorkers = 4;
    constexpr int kPosts = 500;
    std::map<std::uintptr_t, std::vector<std::intptr_t>> received;
    std::vector<std::thread> workers;
    m_onMessage = [&](const WindowMessage& message) {
        if (message.message == kWorkerMessage) {
            received[message.wParam].push_back(message.lParam);
            std::size_t total = 0;
            for (const auto& [worker, values] : received) {
                total += values.size();
            }
            if (total == static_cast<std::size_t>(kWorkers * kPosts)) {
                m_host->quit(0);
            }
        }
    };
    WindowEvents events;
    events.message = [this](const WindowMessage& message) {
        m_seen.push_back({message, ::GetCurrentThreadId()});
        m_onMessage(message);
    };
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([this, w] {
            for (int i = 0; i < kPosts; ++i) {
                m_window->post({kWorkerMessage, static_cast<std::uintptr_t>(w), i});
            }
        });
    }
    m_host->run(events);
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (int w = 0; w < kWorkers; ++w) {
        const std::vector<std::intptr_t>& got = received[static_cast<std::uintptr_t>(w)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kPosts)) << "worker " << w;
        for (int i = 0; i < kPosts; ++i) {
            ASSERT_EQ(got[static_cast<std::size_t>(i)], i) << "worker " << w << ": in the order posted";
        }
    }
    for (const Seen& s : m_seen) {
        ASSERT_EQ(s.thread, m_windowThread) << "on the window thread";
    }
}

TEST_F(Win32HostThreads, StatesSetByWorkersShowOnTheNativeControls)
{
    std::vector<std::thread> workers;
    std::atomic<int> done{0};
    for (std::uint16_t i = 0; i < kControls; ++i) {
        workers.emplace_back([this, i, &done] {
            const auto box = static_cast<std::uint16_t>(32700 + i);
            const auto edit = static_cast<std::uint16_t>(32800 + i);
            for (int round = 0; round < 200; ++round) {
                m_window->setCheck(box, round % 2 == 0);
                m_window->setText(edit, std::to_string(round));
                m_window->enable(edit, round % 3 == 0);
                m_window->enable(box, round % 2 == 1);
            }
            // The last states: odd boxes checked, even ones not; edits "M\u00fcnchen i", enabled.
            m_window->setCheck(box, i % 2 == 1);
            m_window->setText(edit, "M\xc3\xbcnchen " + std::to_string(i));
            m_window->enable(edit, true);
            m_window->enable(box, i % 2 == 0);
            if (++done == kControls) {
                m_window->post({kCheckMessage, 0, 0});
            }
        });
    }
    WindowEvents events;
    events.message = [this](const WindowMessage& message) {
        if (message.message == kCheckMessage) {
            m_host->quit(0);  // the states of this round are applied before run() returns
        }
    };
    m_host->run(events);
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (std::uint16_t i = 0; i < kControls; ++i) {
        SCOPED_TRACE(i);
        const auto box = static_cast<std::uint16_t>(32700 + i);
        const auto edit = static_cast<std::uint16_t>(32800 + i);
        const std::optional<ControlState> shownBox = m_host->shownControl(box);
        const std::optional<ControlState> shownEdit = m_host->shownControl(edit);
        ASSERT_TRUE(shownBox && shownEdit);
        EXPECT_EQ(shownBox->checked, i % 2 == 1);
        EXPECT_EQ(shownBox->enabled, i % 2 == 0);
        EXPECT_EQ(shownEdit->text, "M\xc3\xbcnchen " + std::to_string(i));
        EXPECT_TRUE(shownEdit->enabled);
        EXPECT_EQ(::SendMessageW(control(box), BM_GETCHECK, 0, 0), i % 2 == 1 ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(windowText(control(edit)), L"M\u00fcnchen " + std::to_wstring(i));
    }
}

TEST_F(Win32HostThreads, AWorkerNeverWaitsForTheWindowThread)
{
    // The window thread is held inside the program's handler until the worker has done everything
    // a worker does; a wake that sent or waited would hold the worker too.
    constexpr int kPosts = 2000;
    std::mutex mutex;
    std::condition_variable changed;
    bool workerDone = false;
    bool heldUntilDone = false;
    int received = 0;
    std::thread worker;
    WindowEvents events;
    events.message = [&](const WindowMessage& message) {
        if (message.message == kScriptMessage) {
            worker = std::thread([&] {
                for (int i = 0; i < kPosts; ++i) {
                    m_window->post({kWorkerMessage, 0, i});
                    m_window->setText(32800, std::to_string(i));
                    m_window->setCheck(32700, i % 2 == 0);
                    m_window->invalidate({0, 448, 880, 476});
                    m_window->setAlwaysOnTop(i % 2 == 0);
                }
                std::lock_guard lock(mutex);
                workerDone = true;
                changed.notify_all();
            });
            std::unique_lock lock(mutex);
            heldUntilDone = changed.wait_for(lock, 20s, [&] { return workerDone; });
        } else if (message.message == kWorkerMessage && ++received == kPosts) {
            m_host->quit(0);
        }
    };
    m_window->post({kScriptMessage, 0, 0});
    m_host->run(events);
    worker.join();
    EXPECT_TRUE(heldUntilDone) << "the worker finished while the window thread was busy";
    EXPECT_EQ(received, kPosts);
    EXPECT_EQ(m_host->shownControl(32800)->text, std::to_string(kPosts - 1));
    EXPECT_FALSE(m_host->shownControl(32700)->checked);
}

TEST_F(Win32HostThreads, RepaintAndStackingRequestsOfAWorkerReachTheWindow)
{
    std::vector<Rect> dirty;
    m_window->setPaintHandler([&dirty](Painter&, const Rect& rect) { dirty.push_back(rect); });
    // Paint what is pending now, so that only the worker's request is left.
    ::UpdateWindow(hwnd());
    dirty.clear();
    bool topmost = false;
    std::thread worker;
    WindowEvents events;
    events.message = [&](const WindowMessage& message) {
        if (message.message == kScriptMessage) {
            worker = std::thread([this] {
                m_window->invalidate({0, 448, 880, 476});
                m_window->setAlwaysOnTop(true);
                m_window->post({kWorkerMessage, 0, 0});
            });
        } else if (message.message == kWorkerMessage) {
            // The requests of the round that brought this message are applied after it.
            m_window->post({kCheckMessage, 0, 0});
        } else if (message.message == kCheckMessage) {
            ::UpdateWindow(hwnd());
            topmost = (::GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            m_host->quit(0);
        }
    };
    m_window->post({kScriptMessage, 0, 0});
    m_host->run(events);
    worker.join();
    ASSERT_EQ(dirty.size(), 1u) << "one paint of the requested band";
    EXPECT_EQ(dirty[0].left, 0);
    EXPECT_EQ(dirty[0].top, 448);
    EXPECT_EQ(dirty[0].bottom, 476);
    EXPECT_TRUE(topmost) << "Stay on top places the window in the topmost band";
}

}  // namespace
}  // namespace vrx::platform::testing
