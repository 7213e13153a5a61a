// The window thread of the in-process end-to-end tests: pumps the headless main window of the fake
// shell; WM_APP+1 starts a start-up thread running the main phase, WM_APP+2 ends the pumping.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app.h"
#include "platform/platform.h"
#include "support/fake_shell.h"

namespace vrx::testing {

class MainPhasePump {
public:
    MainPhasePump() = default;
    ~MainPhasePump()
    {
        stop();
        joinStartUps();
    }
    MainPhasePump(const MainPhasePump&) = delete;
    MainPhasePump& operator=(const MainPhasePump&) = delete;

    void start()
    {
        m_thread = std::thread([this] {
            using namespace std::chrono_literals;
            platform::HeadlessWindow& window = FakeShell::instance().window();
            while (!m_stop.load() && !m_ended.load()) {
                window.window()->waitForWork(50ms);
                window.pumpOnce([this](const platform::WindowMessage& m) {
                    if (m.message == platform::WM_APP_START_UP) {
                        ++m_startUps;
                        m_startUpThreads.emplace_back([] {
                            const WorkerScope counted;
                            lf_runMainPhase();
                        });
                    } else if (m.message == platform::WM_APP_END) {
                        m_ended = true;
                    }
                });
            }
        });
    }

    // Ends the window thread; the start-up threads run on until they end themselves.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // After stop(): waits for every start-up thread the pump started.
    void joinStartUps()
    {
        for (std::thread& t : m_startUpThreads) {
            if (t.joinable()) {
                t.join();
            }
        }
    }

    bool ended() const { return m_ended.load(); }
    int startUps() const { return m_startUps.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_startUps{0};
    std::vector<std::thread> m_startUpThreads;  // window thread only, until it has been stopped
};

}  // namespace vrx::testing
