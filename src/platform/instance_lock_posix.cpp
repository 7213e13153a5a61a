#include "platform/instance_lock.h"
#include "platform/environment.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vrx::platform {

namespace {

std::filesystem::path lf_lockPath(std::string_view name)
{
    const std::string runtime = environmentText("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        return pathFromUtf8(runtime) / pathFromUtf8(std::string(name) + ".lock");
    }
    return std::filesystem::path("/tmp") / pathFromUtf8(std::string(name) + "-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace

std::string InstanceLock::nameFor(std::string_view name)
{
    return utf8FromPath(lf_lockPath(name));
}

InstanceLock::InstanceLock(std::string_view name)
{
    const std::filesystem::path path = lf_lockPath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = utf8FromPath(path) + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_native = fd;
        m_result = Result::Held;
        return;
    }
    const int error = errno;
    m_result = error == EWOULDBLOCK ? Result::OtherInstance : Result::Failed;
    m_error = utf8FromPath(path) + ": " + std::strerror(error);
    ::close(fd);
}

InstanceLock::~InstanceLock()
{
    if (m_native >= 0) {
        ::close(static_cast<int>(m_native));
    }
}

}  // namespace vrx::platform
