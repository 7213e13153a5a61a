// The TCP server toward RealTraffic in the Aerowinx PSX protocol: RealTraffic connects as the
// client, answers the version request and receives the user position once a second and, for its
// professional edition, the simulator's UTC time. It listens on 127.0.0.1 only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/sim_ids.h"
#include "platform/platform.h"

namespace vrx {

class RtServer {
public:
    static constexpr std::size_t RECEIVE_SIZE = 8192;

    // False at once when a client is connected; otherwise waits for one (until the listening
    // socket is closed). The client gets the no-delay option; true when one connected.
    bool waitForClient();
    // One receive of at most 8192 bytes, waiting at most the reply timeout; the bytes up to the
    // first NUL. Empty on a socket error (logged), a closed connection or no answer in time.
    std::string receive();
    // Sends the text; on failure closes the client and returns false.
    bool sendDataPacket(std::string_view text);

    TcpListener listenSocket;
    TcpConnection clientSocket;
    std::array<char, RECEIVE_SIZE + 1> buffer{};
};

extern RtServer g_rtServer;
// A RealTraffic client is connected.
extern std::atomic<bool> g_rtConnected;
// RealTraffic reported its professional edition.
extern std::atomic<bool> g_rtProfessional;
// RealTraffic has not connected since the program (re)started.
extern std::atomic<bool> g_rtNotConnectedYet;
// How long the version reply is waited for.
extern std::chrono::milliseconds g_rtReplyTimeout;

// Drops any client left from before and creates the listening socket on 127.0.0.1 and the port
// (SysErrorException 1 to 6).
void gf_startRtServer(const std::string& port);
// The first connection and the version handshake (only while RealTraffic runs on this PC).
void gf_waitForRealTraffic();
// Reads RealTraffic's version reply: edition and edition text. A reply that cannot be read
// counts as no reply.
void lf_processRtVersion(std::string_view reply);
// The position line, or the wait for a new connection after a lost link.
void gf_sendUserPosition();
// "Qs123=" with the time in milliseconds while connected and the time is above 0; a failed send
// is a lost link, handled as by the position send.
void gf_sendSimTime(std::int64_t seconds);
// Sends "exit" to a connected client and closes both sockets.
void gf_closeRtServer();

// "Qs121=" line of a user aircraft state, with its line end.
std::string gf_userPositionLine(const UserAircraftState& user);

}  // namespace vrx
