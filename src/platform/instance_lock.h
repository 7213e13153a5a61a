// The single-instance guard: an exclusive flock on a lock file, held until the object is destroyed (or
// the process ends). The file lives in $XDG_RUNTIME_DIR, else in /tmp with the user id in its name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vrx::platform {

class InstanceLock {
public:
    enum class Result { Held, OtherInstance, Failed };

    explicit InstanceLock(std::string_view name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result result() const { return m_result; }
    // Why the lock file could not be used (Failed).
    const std::string& error() const { return m_error; }
    static std::filesystem::path pathFor(std::string_view name);

private:
    int m_fd = -1;
    Result m_result = Result::Failed;
    std::string m_error;
};

}  // namespace vrx::platform
