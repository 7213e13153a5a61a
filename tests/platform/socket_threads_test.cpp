// Loopback tests of the socket layer: datagrams, bounded waits, a close from another thread,
// ports in use, TCP accept, send and receive, and sends to a closed peer.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vrx {
namespace {

using namespace std::chrono_literals;

// Runs real sockets against each other inside one process, on ports the system hands out, so no
// test depends on a fixed port. The set-up calls give back an optional failure that holds a step
// and an error code, while the calls that wait give back an IoStatus. Shared helpers bind a
// datagram socket, build a connected TCP pair, or close a socket under a blocked call. The order
// is open, then bind or connect, then read localPort, because port 0 stands for a port chosen
// during that set-up.
constexpr auto kBound = 5s;  // every wait in these tests ends within this

// Runs the call on another thread, closes the socket while the call blocks and returns what the
// call returned; IoStatus::Failed when it did not come back within the bound.
template <typename Socket, typename Call>
IoStatus lf_closeWhileBlocked(Socket& socket, Call call) {
    // std::launch::async forces a real thread; a deferred call would not start before the get,
    // after the close.
    auto blocked = std::async(std::launch::async, call);
    // Gives the other thread time to enter the blocking call, so that the close meets a waiting
    // socket and not one still unused.
    std::this_thread::sleep_for(100ms);
    socket.close();
    if (blocked.wait_for(kBound) != std::future_status::ready) return IoStatus::Failed;
    return blocked.get();
}

// A listener on a free loopback port with one client connected and accepted.
void lf_connectPair(TcpListener& listener, TcpConnection& client, TcpConnection& server) {
    // These assertions leave this helper alone, not the test that called it, which is why callers
    // ask HasFatalFailure before they go on.
    ASSERT_FALSE(listener.open("127.0.0.1", "0").has_value());
    ASSERT_FALSE(client.connect("127.0.0.1", listener.localPort(), kBound).has_value());
    // One thread is enough here: the system completes the handshake for a listening socket, so
    // connect can return before accept is called.
    ASSERT_EQ(listener.accept(server, kBound), IoStatus::Ok);
}

void lf_bindLoopback(UdpSocket& socket) {
    ASSERT_FALSE(socket.open().has_value());
    // True limits the socket to the loopback address and 0 lets the system choose the port, which
    // localPort reports afterwards.
    ASSERT_FALSE(socket.bind(true, 0).has_value());
    ASSERT_NE(socket.localPort(), 0);
}

TEST(UdpSocket, ReceivesDatagramsAndReportsTheirFullLength) {
    UdpSocket receiver;
    lf_bindLoopback(receiver);
    UdpSocket sender;
    ASSERT_FALSE(sender.open().has_value());

    struct Case {
        std::size_t length;
        std::size_t copied;
    };
    // The buffer holds 16384 bytes; longer datagrams are cut but their length is reported.
    const std::vector<Case> cases{{1, 1}, {0, 0}, {16383, 16383}, {16384, 16384}, {16385, 16384},
                                  {40000, 16384}};
    // The 16 spare bytes lie behind the capacity passed to receive, so a write past it lands in
    // memory the test owns and can inspect.
    std::vector<char> buffer(16384 + 16);
    for (const Case& c : cases) {
        std::string data(c.length, 'x');
        // Marks the last byte, so a complete copy can be told from one that lost its end. With
        // 16385 bytes the mark sits at index 16384, exactly the guard byte checked below.
        if (!data.empty()) data.back() = 'y';
        ASSERT_TRUE(sender.sendTo("127.0.0.1", receiver.localPort(), data)) << c.length;
        std::fill(buffer.begin(), buffer.end(), '\0');
        ReceiveResult r = receiver.receive(buffer.data(), 16384, kBound);
        ASSERT_EQ(r.status, IoStatus::Ok) << c.length;
        // The size is that of the datagram, not of the copy: 40000 bytes sent give 40000 here
        // although 16384 fit. A caller must compare it with its capacity before using it as a
        // length.
        EXPECT_EQ(r.size, c.length);
        EXPECT_EQ(buffer[16384], '\0') << "wrote past the capacity";
        // A cut datagram has lost its mark, and for an empty one length - 1 would wrap around to a
        // huge index.
        if (c.copied == c.length && c.length > 0) {
            EXPECT_EQ(buffer[c.length - 1], 'y');
        }
    }
}

TEST(UdpSocket, ReceiveTimesOutWithoutData) {
    UdpSocket receiver;
    lf_bindLoopback(receiver);
    char buffer[16];
    EXPECT_EQ(receiver.receive(buffer, sizeof buffer, 50ms).status, IoStatus::Timeout);
}

TEST(UdpSocket, CloseFromAnotherThreadWakesABlockedReceive) {
    UdpSocket receiver;
    lf_bindLoopback(receiver);
    EXPECT_EQ(lf_closeWhileBlocked(receiver,
                                   [&receiver] {
                                       char buffer[64];
                                       // The wait of 60s is far longer than the helper's bound, so
                                       // a result in time comes from the close and not from a
                                       // timeout.
                                       return receiver.receive(buffer, sizeof buffer, 60s).status;
                                   }),
              IoStatus::Closed);
    EXPECT_FALSE(receiver.isOpen());
    receiver.close();  // a second close does nothing
    char buffer[4];
    // A closed socket answers Closed, not Timeout, so a receive loop can tell its end from a quiet
    // line.
    EXPECT_EQ(receiver.receive(buffer, sizeof buffer, 10ms).status, IoStatus::Closed);
}

TEST(UdpSocket, BindToAPortInUseFails) {
    UdpSocket first;
    lf_bindLoopback(first);
    UdpSocket second;
    ASSERT_FALSE(second.open().has_value());
    auto failure = second.bind(true, first.localPort());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, SocketStep::Bind);
    EXPECT_EQ(failure->error, socket_error::addressInUse);
}

TEST(UdpSocket, LoopbackOnlyIgnoresDatagramsToOtherLocalAddresses) {
    // 127.0.0.2 is a local address on Linux that is not 127.0.0.1.
    UdpSocket receiver;
    lf_bindLoopback(receiver);
    UdpSocket sender;
    ASSERT_FALSE(sender.open().has_value());
    ASSERT_TRUE(sender.sendTo("127.0.0.2", receiver.localPort(), "other"));
    char buffer[16];
    // Nothing may arrive, so this wait runs its full length; it is kept short but leaves a wrongly
    // delivered datagram time to show up.
    EXPECT_EQ(receiver.receive(buffer, sizeof buffer, 200ms).status, IoStatus::Timeout);

    UdpSocket anyAddress;
    ASSERT_FALSE(anyAddress.open().has_value());
    // With false the socket takes datagrams for every local address. The same send now arrives,
    // which proves that the silence above came from the binding and not from a lost datagram.
    ASSERT_FALSE(anyAddress.bind(false, 0).has_value());
    ASSERT_TRUE(sender.sendTo("127.0.0.2", anyAddress.localPort(), "other"));
    ReceiveResult r = anyAddress.receive(buffer, sizeof buffer, kBound);
    EXPECT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.size), "other");
}

TEST(TcpListener, SetUpFailuresNameTheirStep) {
    TcpListener listener;
    struct Case {
        const char* host;
        const char* port;
        SocketStep step;
    };
    // The host must be a numeric address: even localhost fails in the Resolve step. The last
    // address is well formed but reserved for documentation, so it passes Resolve and fails in
    // Bind because no interface carries it.
    const std::vector<Case> cases{{"127.0.0.1", "not-a-port", SocketStep::Resolve},
                                  {"localhost", "0", SocketStep::Resolve},
                                  {"192.0.2.1", "0", SocketStep::Bind}};
    for (const Case& c : cases) {
        // One listener serves all cases, so a failed open must leave it closed and ready for the
        // next try.
        auto failure = listener.open(c.host, c.port);
        ASSERT_TRUE(failure.has_value()) << c.host << ":" << c.port;
        EXPECT_EQ(failure->step, c.step) << c.host << ":" << c.port;
        EXPECT_FALSE(listener.isOpen());
    }
}

TEST(TcpListener, ReusesAnAddressButNotAListeningPort) {
    TcpListener first;
    ASSERT_FALSE(first.open("127.0.0.1", "0").has_value());
    TcpListener second;
    auto failure = second.open("127.0.0.1", std::to_string(first.localPort()));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, SocketStep::Bind);
#ifdef _WIN32
    // Winsock refuses a port that a listener with address reuse holds as access denied.
    EXPECT_TRUE(failure->error == socket_error::addressInUse || failure->error == 10013) << failure->error;
#else
    EXPECT_EQ(failure->error, socket_error::addressInUse);
#endif

    // After a connection was closed the port may be bound again at once (address reuse).
    std::string port = std::to_string(first.localPort());
    {
        TcpConnection client;
        ASSERT_FALSE(client.connect("127.0.0.1", first.localPort(), kBound).has_value());
        TcpConnection accepted;
        ASSERT_EQ(first.accept(accepted, kBound), IoStatus::Ok);
        // The accepted side closes first, so TCP's TIME_WAIT state stays on the listener's port.
        // That is the state in which a bind without address reuse can be refused.
        accepted.close();
    }
    first.close();
    TcpListener again;
    EXPECT_FALSE(again.open("127.0.0.1", port).has_value());
}

TEST(TcpListener, AcceptsSendsReceivesAndSeesThePeerClose) {
    TcpListener listener;
    ASSERT_FALSE(listener.open("127.0.0.1", "0").has_value());
    TcpConnection none;
    EXPECT_EQ(listener.accept(none, 50ms), IoStatus::Timeout);

    TcpConnection client;
    ASSERT_FALSE(client.connect("127.0.0.1", listener.localPort(), kBound).has_value());
    TcpConnection server;
    ASSERT_EQ(listener.accept(server, kBound), IoStatus::Ok);
    EXPECT_FALSE(server.setNoDelay().has_value());

    ASSERT_TRUE(server.send("Qs999=version\r\n"));
    char buffer[64];
    ReceiveResult r = client.receive(buffer, sizeof buffer, kBound);
    ASSERT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.size), "Qs999=version\r\n");
    // The client has sent nothing but is still connected, so the answer is Timeout; Closed is kept
    // for the end of the connection, as checked next.
    EXPECT_EQ(server.receive(buffer, sizeof buffer, 50ms).status, IoStatus::Timeout);

    client.close();
    EXPECT_EQ(server.receive(buffer, sizeof buffer, kBound).status, IoStatus::Closed);
}

// On POSIX systems a write to a closed connection raises SIGPIPE by default, which would end the
// whole test process; getting as far as the checks is part of the result.
TEST(TcpListener, SendToAClosedPeerFailsWithoutSignal) {
    TcpListener listener;
    TcpConnection client;
    TcpConnection server;
    lf_connectPair(listener, client, server);
    if (::testing::Test::HasFatalFailure()) return;
    client.close();
    // The first send may still be accepted by the system; a later one meets the reset.
    bool failed = false;
    // Tries up to 100 times with 10ms between them, about one second in all, and stops at the
    // first failed send so that lastError still belongs to it.
    for (int i = 0; i < 100 && !failed; ++i) {
        failed = !server.send("Qs121=1;2;3;4;5;6;7\r\n");
        if (!failed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(failed);
    const int error = server.lastError();
    // Which code appears depends on the system and on how far the connection has been torn down
    // when the send runs.
    EXPECT_TRUE(error == socket_error::shutDown || error == socket_error::connectionReset
                || error == socket_error::connectionAborted)
        << error;
}

TEST(TcpListener, SendToAPeerThatStopsReadingFailsInsteadOfHanging) {
    TcpListener listener;
    TcpConnection client;
    TcpConnection server;
    lf_connectPair(listener, client, server);
    if (::testing::Test::HasFatalFailure()) return;
    // The client reads nothing: once the system's buffers are full the send can go no further.
    const std::string flood(64 * 1024 * 1024, 'x');
    auto sending = std::async(std::launch::async, [&] { return server.send(flood); });
    // The send has to give up by its own time limit, so this wait is longer than the bound used
    // elsewhere.
    const auto status = sending.wait_for(30s);
    if (status != std::future_status::ready) server.close();  // lets the hung send come back
    // Leaving the test destroys the future, and a future from std::async waits there for its
    // thread. The close has to come before this assertion, or a hung send would hang the test too.
    ASSERT_EQ(status, std::future_status::ready) << "the send did not give up";
    EXPECT_FALSE(sending.get());
    EXPECT_EQ(server.lastError(), socket_error::timedOut);
}

TEST(TcpListener, CloseFromAnotherThreadWakesABlockedAccept) {
    TcpListener listener;
    ASSERT_FALSE(listener.open("127.0.0.1", "0").has_value());
    EXPECT_EQ(lf_closeWhileBlocked(listener,
                                   [&listener] {
                                       TcpConnection client;
                                       return listener.accept(client, 60s);
                                   }),
              IoStatus::Closed);
}

TEST(TcpConnection, CloseFromAnotherThreadWakesABlockedReceive) {
    TcpListener listener;
    TcpConnection client;
    TcpConnection server;
    lf_connectPair(listener, client, server);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(lf_closeWhileBlocked(server,
                                   [&server] {
                                       char buffer[16];
                                       return server.receive(buffer, sizeof buffer, 60s).status;
                                   }),
              IoStatus::Closed);
    // After the local close a send reports false as well, so a writer needs no separate check for
    // a closed connection.
    EXPECT_FALSE(server.send("x"));
}

TEST(TcpConnection, ConnectToAClosedPortIsRefused) {
    TcpListener listener;
    ASSERT_FALSE(listener.open("127.0.0.1", "0").has_value());
    // Opening and closing a listener yields a port that was free a moment ago, so nobody should be
    // listening on it. The number is read while the listener is still open.
    std::uint16_t port = listener.localPort();
    listener.close();
    TcpConnection client;
    auto failure = client.connect("127.0.0.1", port, kBound);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, SocketStep::Connect);
    EXPECT_EQ(failure->error, socket_error::connectionRefused);
    EXPECT_FALSE(client.isOpen());
}

}  // namespace
}  // namespace vrx
