#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace server {

struct HttpRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    std::string peer;  // the connection's peer address
    bool loopbackPeer = false;
    std::string realIp;            // the configured real-address header's value, "" without one
    bool metricsListener = false;  // arrived on the separate metrics address
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
};

struct HttpCounters {
    std::atomic<uint64_t> oversized{0};  // request line, headers or body over their limit
    std::atomic<uint64_t> cut{0};        // slow senders cut at a deadline
    std::atomic<uint64_t> refused{0};    // connections over a connection cap
    std::atomic<size_t> open{0};
};

// Event-driven HTTP/1.1 on Boost.Beast: a fixed pool of I/O threads serves every connection.
// Each request phase has its own deadline (idle wait, request line and headers, body, answer),
// so a slow sender is cut without holding anything up; request line, headers and body (chunked
// or not) are read against hard limits and never buffered beyond them. Requests on one
// connection are answered in order, pipelined ones too. No Range, no other extras.
class HttpServer {
public:
    struct Settings {
        std::string host;
        int port = 0;
        std::string metricsHost;  // a second listener whose requests are marked metricsListener
        int metricsPort = -1;     // -1: none
        int ioThreads = 0;        // 0: one per core
        bool reusePort = false;
        int backlog = 4096;
        int maxConnections = 10000;
        int maxConnectionsPerAddress = 256;
        bool loopbackUncapped = false;  // a local front proxy: its loopback peers share no cap
        size_t maxHeaderBytes = 8192;
        size_t maxHeaderFields = 64;
        size_t maxTarget = 2048;
        size_t maxBody = 65536;
        std::chrono::milliseconds idleTimeout{7000};
        std::chrono::milliseconds headerTimeout{5000};
        std::chrono::milliseconds bodyTimeout{10000};
        std::chrono::milliseconds writeTimeout{5000};
        int maxRequestsPerConnection = 1000;
        std::string realIpHeader;
        std::string tlsCert, tlsKey;
    };
    // Answers a request: call exactly once, from any thread.
    using Reply = std::function<void(HttpReply)>;
    using Handler = std::function<void(HttpRequest&, Reply)>;
    // Oversized requests and bad framing are answered without the handler; `onRefusal` hears of them.
    using Refusal = std::function<void(const std::string& peer, int status)>;

    HttpServer(Settings settings, Handler handler, Refusal onRefusal);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens (with SO_REUSEADDR, the backlog, SO_REUSEPORT only if asked), then serves
    // on threads of its own. False with `error` set when a bind or the TLS files fail.
    bool start(std::string& error);
    // Stops every I/O thread at once; connections close when the server is destroyed. Replies
    // arriving after stop are dropped.
    void stop();
    int port() const { return port_; }
    int metricsPort() const { return metricsPort_; }
    const HttpCounters& counters() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    int metricsPort_ = -1;
};

}  // namespace server
