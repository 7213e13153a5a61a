// The single-instance guard, held until the object is destroyed (or the process ends).
// Windows: the named mutex "Local\$<name>$", created without being owned; another instance holds
// it when the system says that it existed already.
// Elsewhere: an exclusive flock on a lock file in $XDG_RUNTIME_DIR, else in /tmp with the user id
// in its name.
#pragma once

#include <cstdint>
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
    // Why the guard could not be had (Failed), with the system's error text.
    const std::string& error() const { return m_error; }
    // What the guard is: the lock file's path, or the mutex name.
    static std::string nameFor(std::string_view name);

private:
    std::intptr_t m_native = -1;  // the lock file, or the mutex handle
    Result m_result = Result::Failed;
    std::string m_error;
};

}  // namespace vrx::platform
