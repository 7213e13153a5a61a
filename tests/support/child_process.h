// A program that a test runs as a child process, as a user would start it: its own working folder,
// environment and standard output and error files; a signal to end it and its exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vrx::testing {

struct ChildOptions {
    std::vector<std::string> arguments;  // the program first
    std::filesystem::path workingFolder;  // empty: the test's own
    std::map<std::string, std::optional<std::string>> environment;  // over the test's own; nullopt unsets
    std::filesystem::path standardOutput;  // empty: the test's own
    std::filesystem::path standardError;
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildOptions& options)
    {
        std::map<std::string, std::string> variables;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry = *e;
            const auto equals = entry.find('=');
            if (equals != std::string::npos) {
                variables[entry.substr(0, equals)] = entry.substr(equals + 1);
            }
        }
        for (const auto& [name, value] : options.environment) {
            if (value) {
                variables[name] = *value;
            } else {
                variables.erase(name);
            }
        }
        std::vector<std::string> envText;
        for (const auto& [name, value] : variables) {
            envText.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> args = options.arguments;
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!options.workingFolder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
        }
        if (!options.standardOutput.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        if (!options.standardError.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, options.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        if (argv[0] == nullptr || posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    bool running()
    {
        reap(false);
        return m_pid > 0 && !m_status;
    }
    bool signal(int number) { return running() && kill(m_pid, number) == 0; }

    // The exit status once it has ended within the time (128 + signal number after a signal);
    // nullopt while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0 && !m_status && std::chrono::steady_clock::now() < deadline) {
            reap(false);
            if (!m_status) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return m_status;
    }

private:
    void reap(bool block)
    {
        if (m_pid <= 0 || m_status) {
            return;
        }
        int status = 0;
        if (waitpid(m_pid, &status, block ? 0 : WNOHANG) == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

}  // namespace vrx::testing
