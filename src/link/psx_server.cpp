#include "link/psx_server.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/sim_client.h"
#include "link/udp_reader.h"
#include "traffic/traffic.h"

namespace vrx {

RtServer g_rtServer;
std::atomic<bool> g_rtConnected{false};
std::atomic<bool> g_rtProfessional{false};
std::atomic<bool> g_rtNotConnectedYet{true};
std::chrono::milliseconds g_rtReplyTimeout{5000};

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The server only runs when RealTraffic is on this PC, so it listens on the loopback address.
constexpr const char* kListenAddress = "127.0.0.1";
// A blocked accept comes back this often to wait again.
constexpr auto kAcceptWait = 1000ms;

void lf_repaintInformation() { gf_requestRepaint(WindowBand::Information); }

// Nearest whole number of a value that comes from the simulator; 0 when it is not finite, held
// within the 64-bit range otherwise.
std::int64_t lf_wholeNumber(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::llround(value));
}

double lf_finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

void lf_noVersion() {
    gf_showStatus("No RealTraffic version received?", true);
    g_rtProfessional = false;
}

// "level" null (or absent) or an integer value of 2: the professional edition.
bool lf_isProfessional(const Json* level) {
    if (level == nullptr || level->is_null()) return true;
    if (level->is_number_unsigned()) return level->get<std::uint64_t>() == 2;
    if (level->is_number_integer()) return level->get<std::int64_t>() == 2;
    double value = level->get<double>();
    return std::isfinite(value) && std::trunc(value) == 2;
}

// The link to RealTraffic broke while sending: the live traffic goes and the readers start afresh
// until RealTraffic connects again.
// While the start-up thread waits for RealTraffic to connect again the traffic tick does not run,
// so the readers must not queue records that nobody takes.
void lf_acceptTraffic(bool accept) {
    std::lock_guard lock(g_trafficQueueMutex);
    g_acceptTraffic = accept;
    if (!accept) g_trafficQueue.clear();
}

void lf_linkLost() {
    g_rtLampOn = false;
    lf_repaintInformation();
    lf_acceptTraffic(false);
    gf_removeAllLive();
    gf_resetReaders();
    gf_showStatus(fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", gf_utcClockText()), true);
}

const Json* lf_member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

bool RtServer::waitForClient() {
    if (g_rtConnected) return false;
    for (;;) {
        IoStatus status = listenSocket.accept(clientSocket, kAcceptWait);
        if (status == IoStatus::Ok) break;
        if (status != IoStatus::Timeout) return false;
    }
    if (auto failure = clientSocket.setNoDelay()) {
        SysErrorException error(sys_err::clientWaitOption, gf_utcClockText(), gf_wsaErrorText(failure->error));
        gf_logLine(fmt::format("waitForClient interrupted: {}", error.what()));
        clientSocket.close();
        return false;
    }
    g_rtConnected = true;
    return true;
}

std::string RtServer::receive() {
    ReceiveResult r = clientSocket.receive(buffer.data(), RECEIVE_SIZE, g_rtReplyTimeout);
    if (r.status == IoStatus::Failed) {
        gf_logLine(fmt::format("receive: {}", gf_wsaErrorText(r.error)));
        return {};
    }
    if (r.status != IoStatus::Ok) return {};
    buffer[r.size] = '\0';
    return std::string(buffer.data(), std::strlen(buffer.data()));
}

bool RtServer::sendDataPacket(std::string_view text) {
    // A client that has closed its end is found before the send, which the system would still
    // take without an error.
    if (clientSocket.discardInput() && clientSocket.send(text)) return true;
    int error = clientSocket.lastError();
    gf_logLine(fmt::format("sendDataPacket to RealTraffic failed: {}", gf_wsaErrorText(error ? error : socket_error::connectionReset)));
    g_rtConnected = false;
    clientSocket.close();
    gf_logLine("RealTraffic client socket closed");
    return false;
}

void gf_startRtServer(const std::string& port) {
    // A new server has no client: one accepted while the previous server was being closed is
    // dropped here, so that the wait for RealTraffic makes its handshake.
    g_rtServer.clientSocket.close();
    g_rtConnected = false;
    auto failure = g_rtServer.listenSocket.open(kListenAddress, port);
    if (!failure) return;
    const std::string text = gf_wsaErrorText(failure->error);
    switch (failure->step) {
    case SocketStep::Startup:
        throw SysErrorException(sys_err::wsaStartup, text);
    case SocketStep::Resolve:
        throw SysErrorException(sys_err::getaddrinfo, failure->error);
    case SocketStep::Create:
        throw SysErrorException(sys_err::socketCreate, text);
    case SocketStep::Blocking:
        throw SysErrorException(sys_err::ioctlsocket, text);
    case SocketStep::ReuseAddress:
        throw SysErrorException(sys_err::reuseAddress);
    case SocketStep::Bind:
        throw SysErrorException(sys_err::bindPort, port, text);
    default:
        throw SysErrorException(sys_err::listen, text);
    }
}

void gf_waitForRealTraffic() {
    if (!g_rtOnThisPc) return;
    gf_showStatus("Waiting for RealTraffic to connect to Tarnwick_P3D ...", true);
    gf_resetReaders();
    if (g_rtServer.waitForClient()) {
        g_rtServer.sendDataPacket("Qs999=version\r\n");
        lf_processRtVersion(g_rtServer.receive());
        g_rtLampOn = true;
        lf_repaintInformation();
        g_rtNotConnectedYet = false;
        gf_logLine("RealTraffic connected");
    }
    gf_clearStatus();
}

void lf_processRtVersion(std::string_view reply) {
    if (reply.empty()) {
        lf_noVersion();
        return;
    }
    Json parsed = Json::parse(reply, nullptr, false);
    const Json* version = parsed.is_object() ? lf_member(parsed, "version") : nullptr;
    const Json* level = parsed.is_object() ? lf_member(parsed, "level") : nullptr;
    bool readable = parsed.is_object() && (version == nullptr || version->is_null() || version->is_string()) &&
                    (level == nullptr || level->is_null() || level->is_number());
    if (!readable) {
        gf_logLine(fmt::format("RealTraffic version reply not readable: {}", reply));
        lf_noVersion();
        return;
    }
    const std::string versionText = version && version->is_string() ? version->get<std::string>() : "?";
    const bool professional = lf_isProfessional(level);
    g_rtProfessional = professional;
    gf_setEditionText(fmt::format("RT{} edition: {}", professional ? " prof" : " stnd", versionText));
    lf_repaintInformation();
}

std::string gf_userPositionLine(const UserAircraftState& user) {
    return fmt::format("Qs121={};{};{:.6f};{};{};{:.6f};{:.6f}\r\n", lf_wholeNumber(user.pitch * 100000),
                       lf_wholeNumber(user.bank * 100000), lf_finiteOrZero(user.heading),
                       lf_wholeNumber(user.altitude * 1000), lf_finiteOrZero(user.groundSpeed * 1000),
                       lf_finiteOrZero(user.lat * g_degToRad), lf_finiteOrZero(user.lon * g_degToRad));
}

void gf_sendUserPosition() {
    if (!g_rtOnThisPc) return;
    const UserAircraftState& user = g_userAircraftCopy;
    if (gf_inNoPositionBox(user.lat, user.lon)) return;
    if (g_rtConnected) {
        if (!g_rtServer.sendDataPacket(gf_userPositionLine(user))) lf_linkLost();
        return;
    }
    if (g_exitRequested) return;
    if (g_rtServer.waitForClient()) {
        g_rtLampOn = true;
        lf_repaintInformation();
        if (g_flightRunning) lf_acceptTraffic(true);
        gf_showStatus(fmt::format("{} RealTraffic re-connected", gf_utcClockText()), true);
        gf_clearStatus();
    }
}

void gf_sendSimTime(std::int64_t seconds) {
    if (!g_rtConnected || seconds <= 0) return;
    if (seconds > std::numeric_limits<std::int64_t>::max() / 1000) return;
    // A time line can be the first to meet a lost link; the next position send would only wait.
    if (!g_rtServer.sendDataPacket(fmt::format("Qs123={}\r\n", seconds * 1000))) lf_linkLost();
}

void gf_closeRtServer() {
    if (g_rtConnected) g_rtServer.sendDataPacket("exit\r\n");
    g_rtConnected = false;
    g_rtServer.listenSocket.close();
    g_rtServer.clientSocket.close();
}

}  // namespace vrx
