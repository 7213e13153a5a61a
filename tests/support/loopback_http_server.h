// A tiny HTTP/1.1 server on 127.0.0.1 for download tests: GET only, one connection at a time, each
// answered and closed. Paths without a reply get 404.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrx::testing {

struct HttpReply {
    enum class Mode {
        Whole,     // status line, headers and the whole body
        CutShort,  // Content-Length of the whole body, only `sentBytes` of it, then the close
        Stall,     // Content-Length of the whole body, `sentBytes` of it, then silence until the client leaves
    };
    int status = 200;
    std::string body;
    Mode mode = Mode::Whole;
    std::size_t sentBytes = 0;
};

struct HttpRequest {
    std::string path;
    std::string userAgent;
};

class LoopbackHttpServer {
public:
    // Listens on a free port of 127.0.0.1; throws std::runtime_error when it cannot.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The reply for a path ("/dbase.zip").
    void set(const std::string& path, HttpReply reply);
    void remove(const std::string& path);
    // "http://127.0.0.1:<port>/".
    std::string baseUrl() const;
    std::uint16_t port() const { return m_port; }
    // The requests served so far, oldest first.
    std::vector<HttpRequest> requests() const;

private:
    void lf_serve();
    void lf_answer(int client);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, HttpReply> m_replies;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
};

// A port of 127.0.0.1 on which nothing listens (bound, then closed again).
std::uint16_t gf_closedLoopbackPort();

}  // namespace vrx::testing
