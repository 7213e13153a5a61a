// Sockets in small RAII classes (Winsock on Windows, POSIX sockets elsewhere): a UDP socket bound
// to one port, a TCP listener with one accepted client, and a TCP client connection. Sends never
// raise SIGPIPE; a close from any thread wakes a blocked receive or accept (shutdown before close),
// and every blocking call waits at most the time it is given, so a stop is seen within that time in
// any case. Errors are Winsock codes on every system (the POSIX ones are turned into them).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vrx {

// The Winsock codes that callers and tests name.
namespace socket_error {
inline constexpr int badHandle = 10009;
inline constexpr int invalidArgument = 10022;
inline constexpr int messageSize = 10040;
inline constexpr int addressInUse = 10048;
inline constexpr int connectionAborted = 10053;
inline constexpr int connectionReset = 10054;
inline constexpr int notConnected = 10057;
inline constexpr int shutDown = 10058;
inline constexpr int timedOut = 10060;
inline constexpr int connectionRefused = 10061;
}  // namespace socket_error

// The Winsock code that stands for a POSIX errno value of a socket call; other values are returned
// unchanged (a Winsock code stays itself).
int winsockCodeFromErrno(int errnoValue);

// Starts the system's sockets once per process (Windows: WSAStartup, with WSACleanup at exit);
// the start's error code when it failed, every later call giving the same. Every socket below
// starts them itself (a failure is its step Startup).
std::optional<int> startSockets();

// A socket as the system names it (a descriptor, or a Winsock SOCKET); kNoSocket for none.
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

// The set-up step of a socket that failed, with its Winsock error code (for the start of the
// sockets the start's result, for a failed address resolution the resolver's own code).
enum class SocketStep { Startup, Resolve, Create, Blocking, ReuseAddress, Bind, Listen, NoDelay, Connect };

struct SocketFailure {
    SocketStep step;
    int error;
};

// One socket handle, closed exactly once. Operations lease the handle for the length of one call;
// close() shuts the socket down first, which ends a blocked call on another thread at once, waits
// until no call holds the handle and only then releases it, so a handle number is never used after
// it was given back to the system.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(NativeSocket fd) : fd_(fd) {}
    ~SocketHandle() { close(); }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    bool isOpen() const;
    void reset(NativeSocket fd);  // closes the held handle first
    void close();        // any thread; a second close does nothing

    // The handle for one call, or kNoSocket when closed or closing. Every lease is returned.
    class Lease {
    public:
        explicit Lease(const SocketHandle& owner);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        NativeSocket fd() const { return fd_; }

    private:
        const SocketHandle& owner_;
        NativeSocket fd_;
    };

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    NativeSocket fd_ = kNoSocket;
    mutable int users_ = 0;
    bool closing_ = false;
};

// Result of a bounded receive or accept.
enum class IoStatus { Ok, Timeout, Closed, Failed };

struct ReceiveResult {
    IoStatus status = IoStatus::Closed;
    std::size_t size = 0;  // bytes received; for a datagram its full length, even when cut
    int error = 0;         // the Winsock code for Failed
};

// An IPv4 UDP socket bound to one address and port.
class UdpSocket {
public:
    // Creates the socket; the failure's step is Startup or Create.
    std::optional<SocketFailure> open();
    // Binds to 127.0.0.1 when loopbackOnly, else to every local address. Port 0 takes a free one.
    std::optional<SocketFailure> bind(bool loopbackOnly, std::uint16_t port);
    std::uint16_t localPort() const;
    bool isOpen() const { return handle_.isOpen(); }
    void close() { handle_.close(); }

    // Waits up to the timeout for one datagram and copies at most capacity bytes of it. The
    // result's size is the datagram's full length, so a datagram longer than the buffer shows.
    ReceiveResult receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout);
    // Sends one datagram to host:port (a numeric IPv4 address); false with lastError() on failure.
    bool sendTo(const std::string& host, std::uint16_t port, std::string_view data);
    int lastError() const { return lastError_; }

private:
    SocketHandle handle_;
    int lastError_ = 0;
};

// An established TCP connection: the accepted client of a listener, or a connection made by
// connect(). Owned and used by one thread; close() may come from any thread.
class TcpConnection {
public:
    TcpConnection() = default;
    explicit TcpConnection(NativeSocket fd) : handle_(fd) {}

    // Connects to host:port (numeric IPv4), waiting at most the timeout.
    std::optional<SocketFailure> connect(const std::string& host, std::uint16_t port,
                                         std::chrono::milliseconds timeout);
    std::optional<SocketFailure> setNoDelay();
    bool isOpen() const { return handle_.isOpen(); }
    void close() { handle_.close(); }
    void adopt(NativeSocket fd) { handle_.reset(fd); }

    // Sends all of data, never raising SIGPIPE; false with lastError() on failure. Sends from
    // two threads go out one after the other, never interleaved.
    bool send(std::string_view data);
    // Reads and discards what the peer has sent without waiting; false when the peer has closed
    // the connection or it failed.
    bool discardInput();
    // One receive of at most capacity bytes, waiting at most the timeout; Closed when the peer
    // has closed the connection or the socket was closed here.
    ReceiveResult receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout);
    int lastError() const { return lastError_; }

private:
    SocketHandle handle_;
    std::mutex sendMutex_;
    std::atomic<int> lastError_{0};
};

// A TCP listening socket bound to a numeric IPv4 host and a port given as text.
class TcpListener {
public:
    // Start, resolve, create, blocking mode, address reuse, bind, listen with the system's backlog.
    // A listener that was open is closed first; a failure leaves it closed and names the step.
    std::optional<SocketFailure> open(const std::string& host, const std::string& port);
    std::uint16_t localPort() const;
    bool isOpen() const { return handle_.isOpen(); }
    void close() { handle_.close(); }

    // Waits up to the timeout for a client; on Ok the client is in `client`.
    IoStatus accept(TcpConnection& client, std::chrono::milliseconds timeout);
    int lastError() const { return lastError_; }

private:
    SocketHandle handle_;
    int lastError_ = 0;
};

}  // namespace vrx
