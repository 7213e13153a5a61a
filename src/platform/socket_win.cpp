#include "platform/socket.h"
#include "platform/socket_native.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

// The control code that turns off the reset report of a UDP socket (older headers lack it).
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace vrx {

namespace {

using namespace std::chrono_literals;

// A send that cannot go on for this long counts as a failed send (a peer that stopped reading).
constexpr std::chrono::milliseconds kSendTimeout{5000};
// A wait looks at its socket's close at least this often: a shutdown does not wake every wait of
// Winsock (a UDP socket, a listener), so a close from another thread is seen within this time.
constexpr std::chrono::milliseconds kCloseCheck{20};
// The largest UDP datagram; a receive takes the whole one so that its length is known.
constexpr std::size_t kLargestDatagram = 65536;

// Winsock started once per process and cleaned up at its exit.
class Winsock {
public:
    Winsock()
    {
        WSADATA data{};
        m_result = ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock()
    {
        if (m_result == 0) ::WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    int result() const { return m_result; }

private:
    int m_result = 0;
};

SOCKET lf_socket(NativeSocket fd) { return static_cast<SOCKET>(fd); }
NativeSocket lf_native(SOCKET s) { return static_cast<NativeSocket>(s); }

int lf_error() { return ::WSAGetLastError(); }

// Non-blocking mode, which every socket here has: the waits are the selects below.
bool lf_setNonBlocking(SOCKET s)
{
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

enum class Wait { Read, Write };

// Waits until the socket is ready, at most the timeout; 1 ready, 0 timeout, -1 failure (the code
// in error), -2 the handle is closing (none: only the timeout ends the wait). A failed connect shows
// as ready (its exception set).
int lf_wait(const SocketHandle* handle, SOCKET s, Wait what, std::chrono::milliseconds timeout, int& error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, 0ms);
    for (;;) {
        if (handle != nullptr && !handle->isOpen()) return -2;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        const auto slice = std::clamp<std::chrono::microseconds>(left, 0us, kCloseCheck);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(s, &ready);
        fd_set failed;
        FD_ZERO(&failed);
        FD_SET(s, &failed);
        timeval wait{static_cast<long>(slice.count() / 1000000), static_cast<long>(slice.count() % 1000000)};
        const int result = ::select(0, what == Wait::Read ? &ready : nullptr, what == Wait::Write ? &ready : nullptr,
                                    &failed, &wait);
        if (result == SOCKET_ERROR) {
            error = lf_error();
            return handle == nullptr || handle->isOpen() ? -1 : -2;
        }
        if (result > 0) return 1;
        if (left <= 0us) return 0;
    }
}

bool lf_parseIpv4(const std::string& host, in_addr& address)
{
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

std::uint16_t lf_localPort(NativeSocket fd)
{
    if (fd == kNoSocket) return 0;
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(lf_socket(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

int lf_chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1u << 20)); }

// The wait before a receive: true when the socket has something to read; otherwise false with the
// result of the receive (Closed by a close, Timeout, or Failed with the code).
bool lf_waitToReceive(const SocketHandle& handle, SOCKET s, std::chrono::milliseconds timeout, ReceiveResult& result)
{
    int error = 0;
    const int ready = lf_wait(&handle, s, Wait::Read, timeout, error);
    if (ready == 1) return true;
    if (ready == 0) {
        result.status = IoStatus::Timeout;
    } else if (ready == -1) {
        result.status = IoStatus::Failed;
        result.error = error;
    }
    return false;
}

}  // namespace

std::optional<int> startSockets()
{
    static const Winsock winsock;
    if (winsock.result() != 0) return winsock.result();
    return std::nullopt;
}

namespace detail {

void shutdownNativeSocket(NativeSocket fd) { ::shutdown(lf_socket(fd), SD_BOTH); }

void closeNativeSocket(NativeSocket fd) { ::closesocket(lf_socket(fd)); }

}  // namespace detail

// ---- UdpSocket ----

std::optional<SocketFailure> UdpSocket::open() {
    if (const std::optional<int> failed = startSockets()) return SocketFailure{SocketStep::Startup, *failed};
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return SocketFailure{SocketStep::Create, lf_error()};
    if (!lf_setNonBlocking(s)) {
        SocketFailure failure{SocketStep::Create, lf_error()};
        ::closesocket(s);
        return failure;
    }
    // A datagram sent to a port where nobody listens must not fail the next receive.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr, nullptr);
    handle_.reset(lf_native(s));
    return std::nullopt;
}

std::optional<SocketFailure> UdpSocket::bind(bool loopbackOnly, std::uint16_t port) {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return SocketFailure{SocketStep::Bind, socket_error::badHandle};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(lf_socket(lease.fd()), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return SocketFailure{SocketStep::Bind, lf_error()};
    return std::nullopt;
}

std::uint16_t UdpSocket::localPort() const {
    SocketHandle::Lease lease(handle_);
    return lf_localPort(lease.fd());
}

ReceiveResult UdpSocket::receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) {
    ReceiveResult result;
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return result;
    const SOCKET s = lf_socket(lease.fd());
    for (;;) {
        if (!lf_waitToReceive(handle_, s, timeout, result)) {
            if (result.status == IoStatus::Failed) lastError_ = result.error;
            return result;
        }
        // The whole datagram, so that one longer than the caller's buffer shows its length.
        thread_local std::array<char, kLargestDatagram> datagram;
        const int received = ::recvfrom(s, datagram.data(), static_cast<int>(datagram.size()), 0, nullptr, nullptr);
        if (!handle_.isOpen()) return result;  // woken by a close
        if (received == SOCKET_ERROR) {
            const int code = lf_error();
            if (code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAECONNRESET) continue;
            result.status = IoStatus::Failed;
            result.error = lastError_ = code;
            return result;
        }
        const std::size_t size = static_cast<std::size_t>(received);
        std::copy_n(datagram.data(), std::min(size, capacity), buffer);
        result.status = IoStatus::Ok;
        result.size = size;
        return result;
    }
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
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        lastError_ = socket_error::messageSize;
        return false;
    }
    const int sent = ::sendto(lf_socket(lease.fd()), data.data(), static_cast<int>(data.size()), 0,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent == SOCKET_ERROR || static_cast<std::size_t>(sent) != data.size()) {
        lastError_ = sent == SOCKET_ERROR ? lf_error() : socket_error::messageSize;
        return false;
    }
    return true;
}

// ---- TcpConnection ----

std::optional<SocketFailure> TcpConnection::connect(const std::string& host, std::uint16_t port,
                                                    std::chrono::milliseconds timeout) {
    if (const std::optional<int> failed = startSockets()) return SocketFailure{SocketStep::Startup, *failed};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!lf_parseIpv4(host, address.sin_addr)) return SocketFailure{SocketStep::Resolve, socket_error::invalidArgument};
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return SocketFailure{SocketStep::Create, lf_error()};
    auto fail = [s](SocketStep step, int error) {
        ::closesocket(s);
        return SocketFailure{step, error};
    };
    if (!lf_setNonBlocking(s)) return fail(SocketStep::Blocking, lf_error());
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (const int code = lf_error(); code != WSAEWOULDBLOCK) return fail(SocketStep::Connect, code);
        // Not yet this connection's handle: a wait that only the timeout ends.
        int error = 0;
        const int ready = lf_wait(nullptr, s, Wait::Write, timeout, error);
        if (ready <= 0) return fail(SocketStep::Connect, ready == 0 ? socket_error::timedOut : error);
        int result = 0;
        int length = sizeof result;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0)
            return fail(SocketStep::Connect, lf_error());
        if (result != 0) return fail(SocketStep::Connect, result);
    }
    handle_.reset(lf_native(s));
    return std::nullopt;
}

std::optional<SocketFailure> TcpConnection::setNoDelay() {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return SocketFailure{SocketStep::NoDelay, socket_error::badHandle};
    BOOL one = TRUE;
    if (::setsockopt(lf_socket(lease.fd()), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) != 0)
        return SocketFailure{SocketStep::NoDelay, lf_error()};
    return std::nullopt;
}

bool TcpConnection::send(std::string_view data) {
    std::lock_guard serial(sendMutex_);
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) {
        lastError_ = socket_error::notConnected;
        return false;
    }
    const SOCKET s = lf_socket(lease.fd());
    while (!data.empty()) {
        int error = 0;
        const int ready = lf_wait(&handle_, s, Wait::Write, kSendTimeout, error);
        if (ready <= 0) {
            lastError_ = ready == 0 ? socket_error::timedOut : ready == -2 ? socket_error::notConnected : error;
            return false;
        }
        const int sent = ::send(s, data.data(), lf_chunk(data.size()), 0);
        if (sent == SOCKET_ERROR) {
            const int code = lf_error();
            if (code == WSAEWOULDBLOCK || code == WSAEINTR) continue;
            lastError_ = code;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool TcpConnection::discardInput() {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return false;
    char buffer[1024];
    for (;;) {
        const int received = ::recv(lf_socket(lease.fd()), buffer, sizeof buffer, 0);
        if (received > 0) continue;
        if (received == 0) return false;
        const int code = lf_error();
        if (code == WSAEINTR) continue;
        if (code == WSAEWOULDBLOCK) return true;
        lastError_ = code;
        return false;
    }
}

ReceiveResult TcpConnection::receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) {
    ReceiveResult result;
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return result;
    const SOCKET s = lf_socket(lease.fd());
    for (;;) {
        if (!lf_waitToReceive(handle_, s, timeout, result)) {
            if (result.status == IoStatus::Failed) lastError_ = result.error;
            return result;
        }
        const int received = ::recv(s, buffer, lf_chunk(capacity), 0);
        if (received > 0) {
            result.status = IoStatus::Ok;
            result.size = static_cast<std::size_t>(received);
            return result;
        }
        if (received == 0 || !handle_.isOpen()) return result;  // peer closed, or closed here
        const int code = lf_error();
        if (code == WSAEWOULDBLOCK || code == WSAEINTR) continue;
        // A reset or an abort by the peer ends the connection like its close, with the code kept.
        result.status = IoStatus::Failed;
        result.error = lastError_ = code;
        return result;
    }
}

// ---- TcpListener ----

std::optional<SocketFailure> TcpListener::open(const std::string& host, const std::string& port) {
    handle_.close();
    if (const std::optional<int> failed = startSockets()) return SocketFailure{SocketStep::Startup, *failed};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); result != 0)
        return SocketFailure{SocketStep::Resolve, result};
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> resolved(found, &::freeaddrinfo);

    const SOCKET s = ::WSASocketW(resolved->ai_family, resolved->ai_socktype, resolved->ai_protocol, nullptr, 0,
                                  WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return SocketFailure{SocketStep::Create, lf_error()};
    auto fail = [s](SocketStep step, int error) {
        ::closesocket(s);
        return SocketFailure{step, error};
    };
    if (!lf_setNonBlocking(s)) return fail(SocketStep::Blocking, lf_error());
    BOOL one = TRUE;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one) != 0)
        return fail(SocketStep::ReuseAddress, lf_error());
    if (::bind(s, resolved->ai_addr, static_cast<int>(resolved->ai_addrlen)) != 0)
        return fail(SocketStep::Bind, lf_error());
    if (::listen(s, SOMAXCONN) != 0) return fail(SocketStep::Listen, lf_error());
    handle_.reset(lf_native(s));
    return std::nullopt;
}

std::uint16_t TcpListener::localPort() const {
    SocketHandle::Lease lease(handle_);
    return lf_localPort(lease.fd());
}

IoStatus TcpListener::accept(TcpConnection& client, std::chrono::milliseconds timeout) {
    SocketHandle::Lease lease(handle_);
    if (lease.fd() == kNoSocket) return IoStatus::Closed;
    const SOCKET s = lf_socket(lease.fd());
    for (;;) {
        int error = 0;
        const int ready = lf_wait(&handle_, s, Wait::Read, timeout, error);
        if (ready == -2) return IoStatus::Closed;
        if (ready == 0) return IoStatus::Timeout;
        if (ready < 0) {
            lastError_ = error;
            return IoStatus::Failed;
        }
        const SOCKET accepted = ::accept(s, nullptr, nullptr);
        if (accepted != INVALID_SOCKET) {
            if (!lf_setNonBlocking(accepted)) {
                lastError_ = lf_error();
                ::closesocket(accepted);
                return IoStatus::Failed;
            }
            client.adopt(lf_native(accepted));
            return IoStatus::Ok;
        }
        const int code = lf_error();
        if (!handle_.isOpen()) return IoStatus::Closed;
        // A client that vanished before it was taken: wait for the next one.
        if (code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAECONNRESET || code == WSAECONNABORTED) continue;
        lastError_ = code;
        return IoStatus::Failed;
    }
}

}  // namespace vrx
