// Helpers of the end-to-end tests that run tools/rtpeer beside the program: free loopback ports, a
// child process that the test starts and ends, and polling for a condition.
#pragma once

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace vrx::testing {

// A UDP port of 127.0.0.1 that was free a moment ago; 0 when none could be had.
inline std::uint16_t freeUdpPort()
{
    UdpSocket socket;
    if (socket.open() || socket.bind(true, 0)) {
        return 0;
    }
    return socket.localPort();
}

// A TCP port of 127.0.0.1 that was free a moment ago; 0 when none could be had.
inline std::uint16_t freeTcpPort()
{
    TcpListener listener;
    if (listener.open("127.0.0.1", "0")) {
        return 0;
    }
    return listener.localPort();
}

#ifndef _WIN32
// A child process that the test started; ended (SIGTERM, then waited for) by stop() or at the end.
// POSIX only: the tests that start one run on Linux.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
    }
    ~PeerProcess() { stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return m_pid > 0; }
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};
#endif

// Polls the condition every 10 ms; false when it did not hold within the time.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace vrx::testing
