/*
 * Answers HTTP requests with prepared replies from a background thread. The constructor binds the
 * listening socket and starts the thread, which accepts one client at a time, reads its header,
 * logs the request, looks up the reply and sends it whole, cut short or stalled. Test threads and
 * server thread share the reply map and the request list under m_mutex. The loops that wait for a
 * client poll in short steps and watch m_stop, which lets the destructor join the thread.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace vrx::testing {

namespace {

// Reading stops at this size even without the blank line that ends a header. The last read may go
// past it by less than one buffer.
constexpr std::size_t kMaxRequestBytes = 65536;
// The longest a waiting loop blocks before it looks at m_stop again, and so roughly how long the
// destructor waits for an idle server.
constexpr int kPollMs = 20;

const char* lf_reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other code still gets a complete status line; clients go by the number.
    default: return "Status";
    }
}

bool lf_sendAll(int socket, std::string_view data)
{
    while (!data.empty()) {
        // send() may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a client that has gone into an error return, where SIGPIPE would end the test
        // process.
        const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string lf_lower(std::string text)
{
    // The cast matters because tolower is undefined for negative char values. The length stays the
    // same, so positions found in the lowered text hold in the original.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

sockaddr_in lf_loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system pick a free port; getsockname below then writes the chosen one into
    // address.
    sockaddr_in address = lf_loopback(0);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        // The destructor does not run when the constructor throws, so the socket has to be closed
        // before this.
        throw std::runtime_error("bind or listen failed");
    }
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and the port are set and nothing after it can throw with the
    // thread running.
    m_thread = std::thread([this] { lf_serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The order counts: the flag ends the loops, the join waits for the thread, and only then is
    // the listener closed, so the thread does not poll a closed descriptor.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listener);
}

void LoopbackHttpServer::set(const std::string& path, HttpReply reply)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier reply for the path. An answer already being sent works on its own copy
    // and does not change.
    m_replies[path] = std::move(reply);
}

void LoopbackHttpServer::remove(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_replies.erase(path);
}

std::string LoopbackHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::lf_serve()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        // Zero means that the time ran out and a negative value an error such as an interrupt;
        // both go back to the m_stop test.
        if (::poll(&waiting, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        lf_answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::lf_answer(int client)
{
    std::string request;
    char buffer[4096];
    // The header may arrive in pieces. The search covers all bytes received so far, so an end mark
    // split over two reads is found.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes && !m_stop) {
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0) continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // A client that closes before its header is complete gets no answer and is not recorded.
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    HttpRequest seen;
    {
        const std::size_t firstSpace = request.find(' ');
        // "GET /dbase.zip HTTP/1.1" has its path between the two spaces. Without a first space
        // npos + 1 wraps to 0, so this search is still valid and the test below rejects the
        // request.
        const std::size_t secondSpace = request.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos) return;
        seen.path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const std::string lower = lf_lower(request);
        const std::size_t agent = lower.find("\r\nuser-agent:");
        if (agent != std::string::npos) {
            // 13 is the length of "\r\nuser-agent:". The name is matched in the lowered copy, the
            // value cut from the original to keep its case.
            std::size_t start = agent + 13;
            while (start < request.size() && request[start] == ' ') ++start;
            seen.userAgent = request.substr(start, request.find("\r\n", start) - start);
        }
    }
    HttpReply reply;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any byte of the answer goes out, so a client that has its reply finds
        // the request in requests(). Paths without a reply are recorded too.
        m_requests.push_back(seen);
        auto it = m_replies.find(seen.path);
        if (it == m_replies.end()) {
            reply.status = 404;
            reply.body = "not found";
        } else {
            // Copied, so that the lock is not held while sending, which may take as long as the
            // client likes.
            reply = it->second;
        }
    }
    // Content-Length names the full body in each mode; with CutShort and Stall this lets the
    // client notice that bytes are missing.
    const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + lf_reason(reply.status)
                             + "\r\nContent-Length: " + std::to_string(reply.body.size())
                             + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (!lf_sendAll(client, head)) return;
    if (reply.mode == HttpReply::Mode::Whole) {
        lf_sendAll(client, reply.body);
        ::shutdown(client, SHUT_WR);
        // Let the client read to the end before the close.
        pollfd waiting{client, POLLIN, 0};
        ::poll(&waiting, 1, 200);
        return;
    }
    // Limited to the body size, so a larger sentBytes sends the whole body.
    const std::size_t part = std::min(reply.sentBytes, reply.body.size());
    if (!lf_sendAll(client, std::string_view(reply.body).substr(0, part))) return;
    if (reply.mode == HttpReply::Mode::CutShort) return;
    // Stall: wait until the client gives up and closes its end, or the server stops.
    while (!m_stop) {
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0) continue;
        // Zero means the client has closed its end. Further data from it is read and dropped.
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
}

std::uint16_t gf_closedLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) throw std::runtime_error("socket failed");
    sockaddr_in address = lf_loopback(0);
    socklen_t length = sizeof address;
    // Binding alone makes the system assign a number; listen() is left out, so connections are not
    // accepted.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(probe);
        throw std::runtime_error("bind failed");
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace vrx::testing
