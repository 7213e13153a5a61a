#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vrx::platform {

std::filesystem::path InstanceLock::pathFor(std::string_view name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return std::filesystem::path(runtime) / (std::string(name) + ".lock");
    }
    return std::filesystem::path("/tmp") / (std::string(name) + "-" + std::to_string(::getuid()) + ".lock");
}

InstanceLock::InstanceLock(std::string_view name)
{
    const std::filesystem::path path = pathFor(name);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = path.string() + ": " + std::strerror(errno);
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_result = Result::Held;
        return;
    }
    const int error = errno;
    m_result = error == EWOULDBLOCK ? Result::OtherInstance : Result::Failed;
    m_error = path.string() + ": " + std::strerror(error);
    ::close(m_fd);
    m_fd = -1;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

}  // namespace vrx::platform
