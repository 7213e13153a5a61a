/*
 * Plays the client side of a line-based TCP session, logging what the server sends and answering
 * its version request. runPsxClient connects, retrying until it succeeds or a stop is requested,
 * and hands the link to lf_session. That reads lines until the link ends, then runPsxClient
 * returns or, with reconnect set, connects again.
 */
#include "psx_client.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "platform/socket.h"

namespace rtpeer {

namespace {

using namespace std::chrono_literals;

// Limits each receive, so a stop or a due dropAfter is noticed on a silent link too.
constexpr auto kPoll = 200ms;

// A value given on the command line as JSON when it reads as JSON (null, 2), else as a text.
nlohmann::json lf_jsonValue(const std::string& text) {
    // The false turns parse errors into a discarded value instead of an exception.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    return value.is_discarded() ? nlohmann::json(text) : value;
}

// One session on an open connection; returns when the session ends or a stop is requested.
void lf_session(vrx::TcpConnection& link, const PsxClientOptions& options, const LogFn& log,
                const AnsweredFn& answered, std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    std::string pending;
    char buffer[8192];
    while (!stop.stop_requested()) {
        if (options.dropAfter && std::chrono::steady_clock::now() - start >= *options.dropAfter) {
            log("dropping the link");
            return;
        }
        vrx::ReceiveResult r = link.receive(buffer, sizeof buffer, kPoll);
        if (r.status == vrx::IoStatus::Timeout) continue;
        if (r.status != vrx::IoStatus::Ok) return;
        pending.append(buffer, r.size);
        // TCP keeps no line borders: "Qs999=ver" waits in pending until "sion\r\n" arrives, and
        // one receive may bring several lines.
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            log("recv " + line);
            if (line == "exit") return;
            if (line == "Qs999=version" && options.answer) {
                std::string reply = versionReply(options);
                if (!link.send(reply)) return;
                log("sent " + reply);
                // Reported only after a successful send, since a replay may be waiting for it.
                answered();
            }
        }
    }
}

}  // namespace

std::string versionReply(const PsxClientOptions& options) {
    if (options.rawReply) return *options.rawReply;
    nlohmann::json reply = nlohmann::json::object();
    // Only the text null is special here; a version of 2 stays a string, while level turns it into
    // a number.
    reply["version"] = options.version == "null" ? nlohmann::json() : nlohmann::json(options.version);
    reply["level"] = lf_jsonValue(options.level);
    return reply.dump();
}

void runPsxClient(const PsxClientOptions& options, const LogFn& log, const AnsweredFn& answered,
                  std::stop_token stop) {
    bool waitingLogged = false;
    while (!stop.stop_requested()) {
        vrx::TcpConnection link;
        // A true result means failure, which is retried even without reconnect and logged once per
        // wait.
        if (link.connect(options.host, options.port, 1s)) {
            if (!waitingLogged) log("waiting for the PSX server");
            waitingLogged = true;
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        waitingLogged = false;
        link.setNoDelay();
        log("connected");
        lf_session(link, options, log, answered, stop);
        link.close();
        log("disconnected");
        if (!options.reconnect) return;
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace rtpeer
