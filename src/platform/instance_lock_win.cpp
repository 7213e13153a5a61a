#include "platform/instance_lock.h"
#include "platform/wide_text.h"

#include <windows.h>

namespace vrx::platform {

std::string InstanceLock::nameFor(std::string_view name)
{
    return "Local\\$" + std::string(name) + "$";
}

InstanceLock::InstanceLock(std::string_view name)
{
    const std::string mutexName = nameFor(name);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wideFromUtf8(mutexName).c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr) {
        m_error = mutexName + ": " + windowsErrorText(error);
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // The running instance keeps the mutex; this handle to it is not kept.
        ::CloseHandle(mutex);
        m_result = Result::OtherInstance;
        m_error = mutexName + ": " + windowsErrorText(error);
        return;
    }
    m_native = reinterpret_cast<std::intptr_t>(mutex);
    m_result = Result::Held;
}

InstanceLock::~InstanceLock()
{
    if (m_result == Result::Held) {
        ::CloseHandle(reinterpret_cast<HANDLE>(m_native));
    }
}

}  // namespace vrx::platform
