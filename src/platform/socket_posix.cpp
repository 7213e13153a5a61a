/*
 * Implements the socket classes on POSIX calls. Operations on an open socket take a Lease of the
 * handle, wait in poll() for at most a given time and only then make the system call, so a close
 * from another thread can end them. New descriptors are set up as plain integers and handed to the
 * SocketHandle only once every step has worked; until then the failure paths close them. Errors
 * pass through winsockCodeFromErrno(), except resolver codes, which are returned as they are.
 */
#include "platform/socket.h"
#include "platform/socket_native.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vrx {

namespace {

// A send that cannot go on for this long counts as a failed send (a peer that stopped reading).
constexpr std::chrono::milliseconds kSendTimeout{5000};

// The Winsock code of the current errno.
int lf_error() { return winsockCodeFromErrno(errno); }

// The Winsock code of an errno value.
int lf_code(int errnoValue) { return winsockCodeFromErrno(errnoValue); }

// poll() takes an int and reads a negative value as "wait forever", so negative times become 0, a
// mere check. The upper limit, about 11.5 days, fits an int.
int lf_timeoutMs(std::chrono::milliseconds timeout) {
    if (timeout.count() < 0) return 0;
    if (timeout.count() > 1'000'000'000) return 1'000'000'000;
    return static_cast<int>(timeout.count());
}

// Waits for the events on fd; 1 ready, 0 timeout, -1 failure (errno set).
int lf_wait(NativeSocket fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{static_cast<int>(fd), events, 0};
    for (;;) {
        int result = ::poll(&entry, 1, lf_timeoutMs(timeout));
        // With one entry a positive result means ready. An error or hang-up counts as ready as
        // well, even when not asked for, so the system call that follows brings out the actual
        // condition.
        if (result >= 0) return result > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

// Accepts dotted numeric addresses only; a host name is refused, not looked up.
bool lf_parseIpv4(const std::string& host, in_addr& address) {
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Gives 0 for a closed socket or a failed query. After a bind to port 0 this is how the port
// chosen by the system is learned.
std::uint16_t lf_localPort(NativeSocket fd) {
    if (fd == kNoSocket) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

// POSIX sockets need no start, so the step Startup does not occur in this implementation.
std::optional<int> startSockets() { return std::nullopt; }

namespace detail {

// The descriptor number stays taken after this; only closeNativeSocket() frees it for reuse. The
// result is ignored, as a socket without a peer may report an error here.
void shutdownNativeSocket(NativeSocket fd) { ::shutdown(static_cast<int>(fd), SHUT_RDWR); }

void closeNativeSocket(NativeSocket fd) { ::close(static_cast<int>(fd)); }

}  // namespace detail

// ---- UdpSocket ----

std::optional<SocketFailure> UdpSocket::open() {
    // SOCK_CLOEXEC keeps the descriptor from passing to a program started with exec.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return SocketFailure{SocketStep::Create, lf_error()};
    // Replaces a socket opened earlier; when the creation fails, that one is left as it was.
    handle_.reset(fd);
    return std::nullopt;
}

std::optional<SocketFailure> UdpSocket::bind(bool loopbackOnly, std::uint16_t port) {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return SocketFailure{SocketStep::Bind, socket_error::badHandle};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The INADDR constants are in host byte order, while the address structure wants network
    // order.
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(lease.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return SocketFailure{SocketStep::Bind, lf_error()};
    return std::nullopt;
}

std::uint16_t UdpSocket::localPort() const {
    SocketHandle::Lease lease(handle_);
    return lf_localPort(lease.fd());
}

ReceiveResult UdpSocket::receive(char* buffer, std::size_t capacity,
                                 std::chrono::milliseconds timeout) {
    ReceiveResult result;
    SocketHandle::Lease lease(handle_);
    // The result starts out as Closed, so a handle without a socket needs no further setting.
    if (lease.fd() == kNoSocket) return result;
    int ready = lf_wait(lease.fd(), POLLIN, timeout);
    if (ready == 0) {
        result.status = IoStatus::Timeout;
        return result;
    }
    if (ready < 0) {
        result.status = IoStatus::Failed;
        result.error = lastError_ = lf_error();
        return result;
    }
    // MSG_TRUNC returns the datagram's full length, so an oversized one is recognised.
    ssize_t received =
        ::recvfrom(lease.fd(), buffer, capacity, MSG_TRUNC | MSG_DONTWAIT, nullptr, nullptr);
    // A shutdown can end the receive with 0 bytes, which would otherwise pass for an empty
    // datagram; those are valid and give Ok with size 0.
    if (!handle_.isOpen()) return result;  // woken by a close
    if (received < 0) {
        // poll() can report a datagram that is then not there to read. This is given as Timeout,
        // possibly before the time is up, and the caller simply asks again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            result.status = IoStatus::Timeout;
            return result;
        }
        result.status = IoStatus::Failed;
        result.error = lastError_ = lf_error();
        return result;
    }
    result.status = IoStatus::Ok;
    // A datagram of 2000 bytes in a buffer of 1500 gives size 2000 with only 1500 bytes written,
    // so the caller must compare the size with its capacity before reading.
    result.size = static_cast<std::size_t>(received);
    return result;
}

bool UdpSocket::sendTo(const std::string& host, std::uint16_t port, std::string_view data) {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) {
        lastError_ = socket_error::badHandle;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!lf_parseIpv4(host, address.sin_addr)) {
        lastError_ = socket_error::invalidArgument;
        return false;
    }
    ssize_t sent = ::sendto(lease.fd(), data.data(), data.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A datagram goes out whole or not at all, so a smaller count is treated as a failure. It sets
    // no errno, hence the fixed code.
    if (sent < 0 || static_cast<std::size_t>(sent) != data.size()) {
        lastError_ = sent < 0 ? lf_error() : socket_error::messageSize;
        return false;
    }
    return true;
}

// ---- TcpConnection ----

std::optional<SocketFailure> TcpConnection::connect(const std::string& host, std::uint16_t port,
                                                    std::chrono::milliseconds timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Checked before a socket exists, so this return has nothing to close.
    if (!lf_parseIpv4(host, address.sin_addr)) return SocketFailure{SocketStep::Resolve, socket_error::invalidArgument};
    // Non-blocking, so that connect() returns at once with EINPROGRESS and the wait below can keep
    // to the caller's timeout.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) return SocketFailure{SocketStep::Create, lf_error()};
    // The error code is worked out as the argument, before the lambda closes the descriptor, so
    // close() cannot overwrite the errno it comes from.
    auto fail = [fd](int error) {
        ::close(fd);
        return SocketFailure{SocketStep::Connect, error};
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return fail(lf_error());
        int ready = lf_wait(fd, POLLOUT, timeout);
        if (ready <= 0) return fail(ready == 0 ? socket_error::timedOut : lf_error());
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the attempt has ended. SO_ERROR tells how, as an errno value
        // and not through errno itself, so lf_code() translates it: ECONNREFUSED becomes 10061.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(lf_error());
        if (error != 0) return fail(lf_code(error));
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Back to blocking mode; the later calls limit themselves through lf_wait() and MSG_DONTWAIT.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        SocketFailure failure{SocketStep::Blocking, lf_error()};
        ::close(fd);
        return failure;
    }
    // An earlier connection of this object is closed only now, after the new one has succeeded.
    handle_.reset(fd);
    return std::nullopt;
}

std::optional<SocketFailure> TcpConnection::setNoDelay() {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return SocketFailure{SocketStep::NoDelay, socket_error::badHandle};
    // Turns off Nagle's algorithm, so small writes go out without waiting for earlier ones to be
    // acknowledged.
    int one = 1;
    if (::setsockopt(lease.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        return SocketFailure{SocketStep::NoDelay, lf_error()};
    return std::nullopt;
}

bool TcpConnection::send(std::string_view data) {
    // Held until the whole text is out, which keeps two senders from mixing their parts. close()
    // does not take this mutex and can therefore end a send that is waiting.
    std::lock_guard serial(sendMutex_);
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) {
        lastError_ = socket_error::notConnected;
        return false;
    }
    while (!data.empty()) {
        // The time limit starts anew for each part: it bounds a standstill, not the whole send. A
        // slow peer that keeps reading does not trip it.
        int ready = lf_wait(lease.fd(), POLLOUT, kSendTimeout);
        if (ready <= 0) {
            lastError_ = ready == 0 ? socket_error::timedOut : lf_error();
            return false;
        }
        ssize_t sent = ::send(lease.fd(), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            lastError_ = lf_error();
            return false;
        }
        // The system may take only a part: of 10000 bytes with 4000 accepted, the remaining 6000
        // go round again.
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool TcpConnection::discardInput() {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return false;
    char buffer[1024];
    for (;;) {
        ssize_t received = ::recv(lease.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (received > 0) continue;
        // Zero bytes mean that the peer has finished sending; an empty queue shows as EAGAIN below
        // and leaves the connection usable.
        if (received == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        lastError_ = lf_error();
        return false;
    }
}

ReceiveResult TcpConnection::receive(char* buffer, std::size_t capacity,
                                     std::chrono::milliseconds timeout) {
    ReceiveResult result;
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return result;
    for (;;) {
        int ready = lf_wait(lease.fd(), POLLIN, timeout);
        if (ready == 0) {
            result.status = IoStatus::Timeout;
            return result;
        }
        // Leaves for the shared failure exit below the loop, which reads errno.
        if (ready < 0) break;
        ssize_t received = ::recv(lease.fd(), buffer, capacity, MSG_DONTWAIT);
        if (received > 0) {
            result.status = IoStatus::Ok;
            result.size = static_cast<std::size_t>(received);
            return result;
        }
        if (received == 0 || !handle_.isOpen()) return result;  // peer closed, or closed here
        // Interrupted, or reported ready with nothing to read: wait again rather than report a
        // failure.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        break;
    }
    result.status = IoStatus::Failed;
    result.error = lastError_ = lf_error();
    return result;
}

// ---- TcpListener ----

std::optional<SocketFailure> TcpListener::open(const std::string& host, const std::string& port) {
    // Done first, so that opening the same port again does not collide with this object's own old
    // socket.
    handle_.close();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Numeric host and service only, so no name lookup can delay the start.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // The resolver's codes are not errno values, so this one is passed on untranslated.
    if (int result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); result != 0)
        return SocketFailure{SocketStep::Resolve, result};
    // Frees the address list on every return below; bind() still reads from it.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> resolved(found, &::freeaddrinfo);

    int fd = ::socket(resolved->ai_family, resolved->ai_socktype | SOCK_CLOEXEC,
                      resolved->ai_protocol);
    if (fd < 0) return SocketFailure{SocketStep::Create, lf_error()};
    auto fail = [fd](SocketStep step, int error) {
        ::close(fd);
        return SocketFailure{step, error};
    };
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(SocketStep::Blocking, lf_error());
    int one = 1;
    // Has to come before bind(). It lets a restarted program take its port again while old
    // connections on it are still in TIME_WAIT.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail(SocketStep::ReuseAddress, lf_error());
    if (::bind(fd, resolved->ai_addr, resolved->ai_addrlen) != 0)
        return fail(SocketStep::Bind, lf_error());
    if (::listen(fd, SOMAXCONN) != 0) return fail(SocketStep::Listen, lf_error());
    // Only a socket that already listens is put into the handle, so isOpen() does not become true
    // for one half set up.
    handle_.reset(fd);
    return std::nullopt;
}

std::uint16_t TcpListener::localPort() const {
    SocketHandle::Lease lease(handle_);
    return lf_localPort(lease.fd());
}

IoStatus TcpListener::accept(TcpConnection& client, std::chrono::milliseconds timeout) {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return IoStatus::Closed;
    for (;;) {
        int ready = lf_wait(lease.fd(), POLLIN, timeout);
        if (ready == 0) return IoStatus::Timeout;
        if (ready > 0) {
            // A close on another thread also makes the wait report ready, so the state is checked
            // before taking a client.
            if (!handle_.isOpen()) return IoStatus::Closed;
            // An accepted socket does not inherit the listener's close-on-exec flag, so it is
            // requested again here.
            int fd = ::accept4(lease.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // A connection that `client` still held is closed by this.
                client.adopt(fd);
                return IoStatus::Ok;
            }
            // The close may also have come between the check above and accept4(); that is Closed,
            // not a failure.
            if (!handle_.isOpen()) return IoStatus::Closed;
            // A client that vanished before it was taken: wait for the next one.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
        }
        // Reached by a failed wait as well as by other accept errors; both leave their reason in
        // errno.
        lastError_ = lf_error();
        return IoStatus::Failed;
    }
}

}  // namespace vrx
