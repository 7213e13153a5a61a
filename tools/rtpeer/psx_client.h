// RealTraffic's client role in the PSX protocol: connect to the program's server, answer the
// version request and log every line received.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace rtpeer {

struct PsxClientOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 10747;
    std::string version = "9.0.0";  // "null" sends a JSON null
    std::string level = "2";        // "null" sends a JSON null; 2 is the professional edition
    std::optional<std::string> rawReply;  // sent as is instead of the JSON reply
    bool answer = true;                   // false: never answer the version request
    bool reconnect = false;               // connect again after the link is lost or closed
    std::optional<std::chrono::milliseconds> dropAfter;  // close the link after this long
};

// The version reply as RealTraffic sends it.
std::string versionReply(const PsxClientOptions& options);

using LogFn = std::function<void(const std::string&)>;
// Told when the version reply has been sent.
using AnsweredFn = std::function<void()>;

// Runs until stopped, or (without reconnect) until the server ends the session or the link is
// lost. Logs "connected", "disconnected", "recv <line>" and "sent <reply>".
void runPsxClient(const PsxClientOptions& options, const LogFn& log, const AnsweredFn& answered,
                  std::stop_token stop);

}  // namespace rtpeer
