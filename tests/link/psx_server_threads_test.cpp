// Loopback tests of the PSX-protocol server with a stand-in RealTraffic client: the handshake with
// both editions, bad and missing replies, the position and time lines, a lost client with the
// removal of the live aircraft and the reconnection, "exit" on close, and set-up failures.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "link/link.h"
#include "link/feed_support.h"
#include "support/fake_airports.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

using namespace std::chrono_literals;
using Event = testing::StatusEvent;

constexpr auto kBound = 5s;  // every wait of these tests ends within this

// RealTraffic's side of the link.
class RtClient {
public:
    // connect hands back a failure when something went wrong, so an empty result is success and is
    // turned into true here.
    bool connect(std::uint16_t port) { return !link_.connect("127.0.0.1", port, kBound).has_value(); }
    // The fatal assertion ends this helper alone; the test that called it runs on after a failed
    // send.
    void send(const std::string& text) { ASSERT_TRUE(link_.send(text)); }
    void close() { link_.close(); }

    // The next line without its line end; none when nothing came in time or the link closed.
    std::optional<std::string> line(std::chrono::milliseconds wait = kBound) {
        // One deadline covers the whole call, so a line that trickles in piece by piece can't
        // stretch the wait beyond the given time.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // Kept bytes are searched before the socket is read, because one receive can bring
            // several lines. After "a\r\nb\r\n" the first call returns "a" and the second returns
            // "b" without touching the socket.
            if (auto end = pending_.find("\r\n"); end != std::string::npos) {
                std::string text = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                return text;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            char buffer[512];
            ReceiveResult r = link_.receive(buffer, sizeof buffer, left);
            // A timeout and a closed link both end here. Part of a line received so far stays in
            // pending_ for a later call.
            if (r.status != IoStatus::Ok) return std::nullopt;
            pending_.append(buffer, r.size);
        }
    }
    // True when the server closed the link (after any pending lines were read).
    bool closedByServer() {
        // One receive decides, so lines still waiting in the socket would give Ok and the answer
        // false. Read the expected lines with line() first, then ask.
        char buffer[64];
        return link_.receive(buffer, sizeof buffer, kBound).status == IoStatus::Closed;
    }

private:
    TcpConnection link_;
    // Bytes received beyond the last line returned, kept from one call of line() to the next.
    std::string pending_;
};

// Gives each test a server that already listens on a port chosen by the system, with no client
// connected. The link state lives in globals, so SetUp and TearDown put those globals back around
// each test.
class PsxServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetFeedFakes();
        testing::openFreshLog();
        g_rtOnThisPc = true;
        g_rtConnected = false;
        g_rtProfessional = false;
        g_rtNotConnectedYet = true;
        // Shorter than kBound, so a handshake that gets no reply still ends within the wait in
        // handshake().
        g_rtReplyTimeout = 2000ms;
        gf_setEditionText("");
        // The values from here to the ground speed are the source of kPositionLine; change both
        // together.
        g_userAircraftCopy = {};
        g_userAircraftCopy.lat = 51.47;
        g_userAircraftCopy.lon = -0.4543;
        g_userAircraftCopy.pitch = 0.0523;
        g_userAircraftCopy.bank = -0.1;
        g_userAircraftCopy.heading = 1.5;
        g_userAircraftCopy.altitude = 9000.4;
        g_userAircraftCopy.groundSpeed = 250.5;
        g_liveAircraft.clear();
        g_removalQueue.clear();
        gf_startRtServer("0");
        port = g_rtServer.listenSocket.localPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        gf_closeRtServer();
        g_liveAircraft.clear();
        g_removalQueue.clear();
        g_rtOnThisPc = false;
        g_flightRunning = false;
        // The mutex guards the accept flag as well as the queue, and the lock is held to the end
        // of the function.
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = false;
        g_trafficQueue.clear();
    }

    // The main phase's wait for RealTraffic, with a client that answers the version request.
    void handshake(RtClient& client, const std::optional<std::string>& reply) {
        // The server's wait blocks until a client has come, so it runs on its own thread while
        // this one plays the client. The listening socket is already open, so the client may
        // connect before the wait has begun to accept.
        auto waiting = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
        ASSERT_TRUE(client.connect(port));
        EXPECT_EQ(client.line(), "Qs999=version");
        // Without a reply the request stays unanswered, and the wait has to end through
        // g_rtReplyTimeout.
        if (reply) client.send(*reply);
        ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    }

    std::vector<Event> statusEvents() const { return testing::FakeShell::instance().statusEvents(); }

    // The handshake, then one live aircraft in the simulator with the object id and a traffic
    // time; the status and log records start empty.
    void connectWithOneLiveAircraft(RtClient& client, const std::string& reply, std::uint32_t objectId) {
        handshake(client, reply);
        AircraftData data{FlightIdentity{}};
        data.callsign = "BAW123";
        data.hexid = 4000001;
        TrackPoint point;
        point.lat = 51.5;
        point.lon = -0.4;
        g_liveAircraft.emplace_back(point, std::move(data), 1766347200.0);
        g_liveAircraft.back().state = AircraftState::InSim;
        g_liveAircraft.back().objectId = objectId;
        // Set to a value other than zero so that the reset of the readers shows later as 0.0.
        g_trafficReader.rtDataTime = 1766347200.0;
        // Drops the status events of the handshake, so that expectLinkLostHandled can ask for
        // exactly one event. The flag below is set again afterwards because nothing is sent while
        // it is false.
        testing::FakeShell::instance().reset();
        g_rtOnThisPc = true;
        testing::openFreshLog();
    }

    // What a lost link leaves: no client, the lamp off, the live aircraft being removed, the
    // readers reset and the one status text.
    void expectLinkLostHandled(std::uint32_t objectId) {
        EXPECT_FALSE(g_rtConnected);
        EXPECT_FALSE(g_rtLampOn);
        // The aircraft stays in the list, marked as being removed, while its object id waits in
        // the removal queue. A fatal failure here returns from this helper only, so callers check
        // HasFatalFailure before they go on.
        ASSERT_EQ(g_liveAircraft.size(), 1u);
        EXPECT_EQ(g_liveAircraft[0].state, AircraftState::Removing);
        EXPECT_EQ(g_removalQueue, std::deque<std::uint32_t>{objectId});
        EXPECT_DOUBLE_EQ(g_trafficReader.rtDataTime, 0.0);  // the readers were reset
        auto events = statusEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].text.ends_with(" RealTraffic gone? Wait for RealTraffic to re-connect ..."))
            << events[0].text;
    }

    // Port of the running server. Each start with "0" may get another one, so read it again after
    // every gf_startRtServer("0").
    std::uint16_t port = 0;
};

// Built from the SetUp values: pitch 0.0523 times 100000 is 5230, bank -0.1 gives -10000, heading
// stays 1.5, altitude 9000.4 and speed 250.5 are multiplied by 1000, and 51.47 and -0.4543 degrees
// become 0.898321 and -0.007929 radians.
const std::string kPositionLine = "Qs121=5230;-10000;1.500000;9000400;250500;0.898321;-0.007929";

// Level 2 in the reply makes the professional edition and level 1 the standard one. Both rounds
// run on fresh servers within one test, so the flags and records are put back at the top of the
// loop.
TEST_F(PsxServerTest, HandshakeWithEitherEdition) {
    struct Case {
        std::string reply;
        bool professional;
        std::string edition;
    };
    const std::vector<Case> cases{{R"({"version":"9.0.2281","level":2})", true, "RT prof edition: 9.0.2281"},
                                  {R"({"version":"9.0.2281","level":1})", false, "RT stnd edition: 9.0.2281"}};
    for (const Case& c : cases) {
        testing::FakeShell::instance().reset();
        g_rtOnThisPc = true;
        g_rtConnected = false;
        testing::openFreshLog();
        gf_startRtServer("0");
        port = g_rtServer.listenSocket.localPort();
        RtClient client;
        handshake(client, c.reply);
        EXPECT_TRUE(g_rtConnected);
        EXPECT_EQ(g_rtProfessional, c.professional);
        EXPECT_EQ(gf_editionText(), c.edition);
        EXPECT_TRUE(g_rtLampOn);
        EXPECT_FALSE(g_rtNotConnectedYet);
        // The empty second status takes the place of the waiting text. The log differs: it has no
        // empty line but gains "RealTraffic connected".
        EXPECT_EQ(statusEvents(), (std::vector<Event>{
                                      {Event::Kind::Info, "Waiting for RealTraffic to connect to Tarnwick_P3D ...", true},
                                      {Event::Kind::Info, "", true}}));
        EXPECT_EQ(testing::logLines(), (std::vector<std::string>{"Waiting for RealTraffic to connect to Tarnwick_P3D ...",
                                                                 "RealTraffic connected"}));
        // Closing sends "exit" before the link goes down, so the line is read first and the closed
        // link is looked for after it.
        gf_closeRtServer();
        EXPECT_EQ(client.line(), "exit");
        EXPECT_TRUE(client.closedByServer());
        EXPECT_FALSE(g_rtConnected);
    }
}

TEST_F(PsxServerTest, MissingOrBadReplyLeavesTheStandardEditionAndTheLinkUp) {
    g_rtReplyTimeout = 200ms;
    const std::vector<std::optional<std::string>> replies{std::nullopt, R"({"version":"9.0)", "\x01\x02\x03"};
    for (const auto& reply : replies) {
        testing::FakeShell::instance().reset();
        g_rtOnThisPc = true;
        g_rtConnected = false;
        // Starts as true so that the false expected below proves the failed version check wrote
        // it.
        g_rtProfessional = true;
        gf_startRtServer("0");
        port = g_rtServer.listenSocket.localPort();
        RtClient client;
        handshake(client, reply);
        EXPECT_TRUE(g_rtConnected);
        EXPECT_FALSE(g_rtProfessional);
        auto events = statusEvents();
        // A good handshake gives two events; here the complaint about the version comes between
        // them.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1], (Event{Event::Kind::Info, "No RealTraffic version received?", true}));
        // A position line that arrives proves the link is still usable after the bad reply.
        gf_sendUserPosition();
        EXPECT_EQ(client.line(), kPositionLine);
        gf_closeRtServer();
    }
}

TEST_F(PsxServerTest, PositionAndTimeLines) {
    RtClient client;
    handshake(client, R"({"version":"9","level":2})");
    gf_sendUserPosition();
    EXPECT_EQ(client.line(), kPositionLine);
    gf_sendSimTime(1766347200);
    EXPECT_EQ(client.line(), "Qs123=1766347200000");
    // Zero, a negative time and one whose value times 1000 would overflow 64 bits must send
    // nothing. No wait is needed to show it: the next line the client reads further down is
    // already the position line.
    gf_sendSimTime(0);
    gf_sendSimTime(-5);
    gf_sendSimTime(std::numeric_limits<std::int64_t>::max());
    g_userAircraftCopy.lat = 0.0009;  // the no-position box
    g_userAircraftCopy.lon = 0.05;
    gf_sendUserPosition();
    // Just outside the box at latitude 0.001, so this one is sent. In radians 0.001 degrees is
    // 0.000017 and 0.05 degrees is 0.000873.
    g_userAircraftCopy.lat = 0.001;
    gf_sendUserPosition();
    EXPECT_EQ(client.line(), "Qs121=5230;-10000;1.500000;9000400;250500;0.000017;0.000873");

    // Nothing is sent while RealTraffic runs on another PC.
    g_rtOnThisPc = false;
    gf_sendUserPosition();
    EXPECT_EQ(client.line(200ms), std::nullopt);
}

TEST_F(PsxServerTest, LostClientRemovesTheLiveAircraftAndTheNextSendWaitsForAReconnect) {
    RtClient client;
    connectWithOneLiveAircraft(client, R"({"version":"9","level":1})", 77);

    // A running flight, an open queue and one waiting record give the loss something to undo, and
    // the running flight lets traffic be accepted again after the reconnection.
    g_flightRunning = true;
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = true;
        g_trafficQueue.emplace_back();
    }
    client.close();
    // This first send after the loss finds the dead link, does the whole clean-up and returns. The
    // waiting is left to the next position send.
    gf_sendUserPosition();
    expectLinkLostHandled(77);
    if (HasFatalFailure()) return;
    {
        // Nothing ticks while the link is down: records are neither kept nor taken.
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_FALSE(g_acceptTraffic);
        EXPECT_TRUE(g_trafficQueue.empty());
    }
    auto events = statusEvents();
    auto lines = testing::logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("sendDataPacket to RealTraffic failed: ")) << lines[0];
    EXPECT_EQ(lines[1], "RealTraffic client socket closed");
    EXPECT_EQ(lines[2], events[0].text);

    // The next position send blocks until RealTraffic connects again; no new handshake follows.
    auto waiting = std::async(std::launch::async, [] { gf_sendUserPosition(); });
    // Still not ready after 200 ms, which shows that the send is blocked and not merely slow to
    // start.
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    RtClient again;
    ASSERT_TRUE(again.connect(port));
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(g_rtConnected);
    EXPECT_TRUE(g_rtLampOn);
    {
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_TRUE(g_acceptTraffic) << "traffic is taken again once RealTraffic is back during a flight";
    }
    events = statusEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[1].text.ends_with(" RealTraffic re-connected")) << events[1].text;
    EXPECT_EQ(events[2].text, "");
    gf_sendUserPosition();
    // The first line the new client gets is a position and not "Qs999=version", so the handshake
    // was not repeated.
    EXPECT_EQ(again.line(), kPositionLine);
}

TEST_F(PsxServerTest, ALostLinkMetByTheTimeLineIsHandledAsByThePositionLine) {
    RtClient client;
    connectWithOneLiveAircraft(client, R"({"version":"9","level":2})", 78);

    client.close();
    // The time line does the same clean-up as the position line and also returns without waiting
    // for a client.
    gf_sendSimTime(1766347215);
    expectLinkLostHandled(78);
    if (HasFatalFailure()) return;

    // The position send then waits for RealTraffic as after a failed position line.
    auto waiting = std::async(std::launch::async, [] { gf_sendUserPosition(); });
    RtClient again;
    ASSERT_TRUE(again.connect(port));
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(g_rtConnected);
    EXPECT_TRUE(g_rtLampOn);
}

TEST_F(PsxServerTest, ANewServerDropsAClientLeftFromBefore) {
    // A client accepted while the previous server was being closed stays behind with the flag set.
    RtClient left;
    handshake(left, R"({"version":"9","level":2})");
    ASSERT_TRUE(g_rtConnected);
    // Started without closing the old server first, so the start itself has to drop the old client
    // and clear the connected flag.
    gf_startRtServer("0");
    port = g_rtServer.listenSocket.localPort();
    EXPECT_FALSE(g_rtConnected);
    EXPECT_TRUE(left.closedByServer());

    // The wait for RealTraffic then makes its handshake with the next client.
    RtClient next;
    handshake(next, R"({"version":"9.1","level":1})");
    EXPECT_TRUE(g_rtConnected);
    EXPECT_FALSE(g_rtProfessional);
    EXPECT_EQ(gf_editionText(), "RT stnd edition: 9.1");
}

TEST_F(PsxServerTest, CloseEndsAWaitForTheFirstConnection) {
    auto waiting = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
    // Makes sure the wait is under way before the close, which must then end it from this other
    // thread.
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    gf_closeRtServer();
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(g_rtConnected);
    EXPECT_FALSE(g_rtLampOn);
    EXPECT_EQ(testing::logLines(), std::vector<std::string>{"Waiting for RealTraffic to connect to Tarnwick_P3D ..."});
    // Still true, since no client ever came; a completed handshake clears it.
    EXPECT_TRUE(g_rtNotConnectedYet);
}

TEST_F(PsxServerTest, NoWaitForAReconnectOnceAnExitIsUnderWay) {
    // No client has connected, so without this flag the send would wait for one. TearDown doesn't
    // touch the flag, so the test clears it at its end.
    g_exitRequested = true;
    auto sending = std::async(std::launch::async, [] { gf_sendUserPosition(); });
    ASSERT_EQ(sending.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(g_rtConnected);
    g_exitRequested = false;
}

TEST_F(PsxServerTest, ListensOnTheLoopbackAddressOnly) {
    TcpConnection other;
    auto failure = other.connect("127.0.0.2", port, kBound);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, socket_error::connectionRefused);
}

TEST_F(PsxServerTest, SetUpFailures) {
    TcpListener holder;
    ASSERT_FALSE(holder.open("127.0.0.1", "0").has_value());
    const std::string used = std::to_string(holder.localPort());
    try {
        gf_startRtServer(used);
        FAIL() << "a port in use was bound";
    } catch (const SysErrorException& e) {
        // The text carries the Winsock number 10048 on the other platforms too, so one expectation
        // serves both.
        const std::string expected = "sys error 5: Bind failed at port " + used + " with error ";
#ifdef _WIN32
        // Winsock refuses a port that a listener with address reuse holds as access denied.
        EXPECT_TRUE(e.what() == expected + "10048 Address already in use" || e.what() == expected + "10013 Permission denied")
            << e.what();
#else
        EXPECT_EQ(std::string(e.what()), expected + "10048 Address already in use");
#endif
    }
    try {
        gf_startRtServer("ten747");
        FAIL() << "a port that is no number was taken";
    } catch (const SysErrorException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("sys error 1: getaddrinfo failed with error ")) << e.what();
    }
    // SetUp had opened this listener, so a failed start also gives up the server that ran before
    // it.
    EXPECT_FALSE(g_rtServer.listenSocket.isOpen());
}

}  // namespace
}  // namespace vrx
