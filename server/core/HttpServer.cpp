/*
 * Accepts HTTP or HTTPS connections on a main port and an optional metrics port and hands each
 * accepted request to one handler. start() loads the TLS files, starts the I/O threads and then
 * listens; accept() checks the connection caps and gives each socket to the contexts in turn. From
 * then on a Session cycles through waiting, header, checks, body, handler and answer, each step
 * started by the completion of the one before. Sessions use the settings, counters and stopping
 * flag in Impl, so Impl has to outlive them.
 */
#include "server/core/HttpServer.h"

#include <utility>  // before Asio: Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/core/Log.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// An IPv4 peer on an IPv6 socket arrives as a v4-mapped address, for which is_loopback() is false
// because it knows only ::1; the IPv4 part is therefore taken out and tested too.
bool isLoopback(const asio::ip::address& a) {
    if (a.is_loopback()) return true;
    return a.is_v6() && a.to_v6().is_v4_mapped() &&
           asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
}

std::string addressText(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

std::string bindReason(const boost::system::error_code& ec) {
    if (ec == asio::error::address_in_use) return "address in use (another server listens there)";
    if (ec == asio::error::access_denied) return "permission denied (a port below 1024 needs privileges)";
    return ec.message();
}

}  // namespace

// Open connections per peer address, so one address cannot take every connection.
class ConnectionCount {
public:
    ConnectionCount(const HttpServer::Settings& s, HttpCounters& counters)
        : settings_(s), counters_(counters) {}

    // Checks both caps before counting, so a refused connection leaves the totals as they were and
    // must not be released. With maxConnectionsPerAddress at 2, an address's first two connections
    // raise n to 1 and 2 and the third finds 2 >= 2. An uncapped loopback peer still counts toward
    // maxConnections.
    bool admit(const std::string& address, bool loopback) {
        std::lock_guard lock(mutex_);
        if (counters_.open >= static_cast<size_t>(settings_.maxConnections)) return false;
        bool capped = !(loopback && settings_.loopbackUncapped);
        if (capped) {
            int& n = perAddress_[address];
            if (n >= settings_.maxConnectionsPerAddress) return false;
            ++n;
        }
        ++counters_.open;
        return true;
    }
    // Needs the same address and loopback flag that admit() got, or the two counts drift apart.
    // Erasing the entry at zero keeps the map from growing with every address ever seen.
    void release(const std::string& address, bool loopback) {
        std::lock_guard lock(mutex_);
        --counters_.open;
        if (loopback && settings_.loopbackUncapped) return;
        auto it = perAddress_.find(address);
        if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    }

private:
    const HttpServer::Settings& settings_;
    HttpCounters& counters_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> perAddress_;
};

struct HttpServer::Impl {
    Settings settings;
    Handler handler;
    Refusal onRefusal;
    HttpCounters counters;
    ConnectionCount connections{settings, counters};
    std::atomic<bool> stopping{false};
    std::optional<asio::ssl::context> tls;  // before the io_contexts: their streams go first
    // One io_context per I/O thread, each connection on one of them for its whole life: its
    // handlers never run on two threads, so it needs no strand, and the threads do not contend
    // for one scheduler. The acceptors live on the first.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::atomic<size_t> nextContext{0};
    size_t usable = 1;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::vector<std::thread> threads;

    Impl(Settings s, Handler h, Refusal r)
        : settings(std::move(s)), handler(std::move(h)), onRefusal(std::move(r)) {
        // Zero or a negative ioThreads means one thread per hardware thread;
        // hardware_concurrency() may return 0, which max() lifts to 1, so contexts.front() exists.
        int n = settings.ioThreads > 0 ? settings.ioThreads
                                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        for (int i = 0; i < n; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    }
    asio::io_context& ioc() { return *contexts.front(); }

    void accept(tcp::acceptor& acceptor, bool metrics);
};

namespace {

// One connection: reads a request, answers it, then reads the next (already buffered pipelined
// requests first). Runs on its own strand; the handler's reply is dispatched back onto it.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    // The buffer limit has room for the largest header plus the largest body, with 16384 as the
    // least body share: maxHeaderBytes 8192 and maxBody 1000 give 24576. That floor also leaves
    // drainAndClose() its full read size.
    Session(HttpServer::Impl& server, Stream stream, std::string address, bool loopback, bool metrics)
        : server_(server),
          stream_(std::move(stream)),
          address_(std::move(address)),
          loopback_(loopback),
          metrics_(metrics),
          buffer_(server.settings.maxHeaderBytes + std::max<size_t>(server.settings.maxBody, 16384)) {}
    // Pairs with the admit() in accept(). Each pending operation holds a shared_ptr to the
    // session, so the slot is given back when the last of them, or the handler's reply callback,
    // lets go.
    ~Session() { server_.connections.release(address_, loopback_); }

    void run() {
        if constexpr (kTls) {
            lowest().expires_after(server_.settings.headerTimeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->cut(ec);
                                        self->waitForRequest();
                                    });
        } else {
            waitForRequest();
        }
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    // Idle until the first byte of the next request: the keep-alive wait.
    void waitForRequest() {
        if (server_.stopping) return close();
        // Bytes left from the last read may already be a whole pipelined request; waiting on the
        // socket for more could then last until the idle timeout.
        if (buffer_.size() > 0) return readHeader();
        buffer_.shrink_to_fit();  // an idle connection keeps no buffer of its last request's size
        lowest().expires_after(server_.settings.idleTimeout);
        stream_.async_read_some(
            buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                if (ec) return self->close();  // idle timeout or the peer left: nothing was asked
                self->buffer_.commit(n);
                self->readHeader();
            });
    }

    void readHeader() {
        // A parser handles one message, so each request gets a new one, with its limits set before
        // parsing begins. The bytes read while idle are still in buffer_ and are parsed first.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.settings.maxHeaderBytes));
        parser_->body_limit(server_.settings.maxBody);
        lowest().expires_after(server_.settings.headerTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec) return self->failed(ec);
                                    self->checkHeader();
                                });
    }

    void checkHeader() {
        const auto& req = parser_->get();
        const Settings& s = server_.settings;
        if (req.target().size() > s.maxTarget) return refuse(414, "!Request too large");
        if (static_cast<size_t>(std::distance(req.begin(), req.end())) > s.maxHeaderFields)
            return refuse(431, "!Request too large");
        // The version is major times ten plus minor, so HTTP/1.0 is 10 and passes.
        if (req.version() < 10) return refuse(400, "!Bad request");
        auto expect = req[http::field::expect];
        // Such a client may hold its body back until it sees the 100 answer, so that goes out
        // before readBody(). When the parser is already done there is no body to ask for.
        if (!expect.empty() && beast::iequals(expect, "100-continue") && !parser_->is_done()) {
            continue_.emplace(http::status::continue_, req.version());
            lowest().expires_after(s.writeTimeout);
            http::async_write(stream_, *continue_,
                              [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                  if (ec) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        if (parser_->is_done()) return handle();
        lowest().expires_after(server_.settings.bodyTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->failed(ec);
                             self->handle();
                         });
    }

    void handle() {
        auto& req = parser_->get();
        HttpRequest out;
        out.method = std::string(req.method_string());
        out.target = std::string(req.target());
        out.contentType = std::string(req[http::field::content_type]);
        out.body = std::move(req.body());
        out.peer = address_;
        out.loopbackPeer = loopback_;
        out.metricsListener = metrics_;
        if (!server_.settings.realIpHeader.empty())
            out.realIp = std::string(req[server_.settings.realIpHeader]);
        // The count includes this request: with maxRequestsPerConnection at 100 the 99th gives 99
        // < 100 and stays open, the 100th ends the connection. Taken here with the version because
        // parser_.reset() destroys req.
        keepAlive_ = req.keep_alive() && ++served_ < server_.settings.maxRequestsPerConnection;
        version_ = req.version();
        parser_.reset();
        auto self = this->shared_from_this();
        auto executor = stream_.get_executor();
        // The handler may reply later and from another thread; dispatch brings the write back to
        // the thread that owns this session. No read is pending meanwhile, so pipelined requests
        // are answered in order.
        server_.handler(out, [self, executor](HttpReply reply) {
            asio::dispatch(executor,
                           [self, reply = std::move(reply)]() mutable { self->write(std::move(reply)); });
        });
    }

    void write(HttpReply reply) {
        // The response lives in a member because async_write uses it until the completion runs. A
        // refusal of a connection's first request goes out as HTTP/1.1, since version_ is still 11
        // there.
        response_.emplace(static_cast<http::status>(reply.status), version_);
        response_->set(http::field::content_type, reply.contentType);
        response_->body() = std::move(reply.body);
        response_->keep_alive(keepAlive_ && !server_.stopping);
        response_->prepare_payload();
        lowest().expires_after(server_.settings.writeTimeout);
        http::async_write(stream_, *response_,
                          [self = this->shared_from_this()](beast::error_code ec, size_t) {
                              if (ec) return self->cut(ec);
                              bool again = self->response_->keep_alive();
                              self->response_.reset();
                              if (again) return self->waitForRequest();
                              if (self->refused_) return self->drainAndClose();
                              self->close();
                          });
    }

    // After a refusal the peer may still be sending: closing on unread bytes would reset the
    // connection and could lose the answer, so read a little more for a moment, then close.
    void drainAndClose() {
        beast::error_code ignored;
        if constexpr (!kTls) lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Reads of up to 16384 bytes are thrown away, never committed to buffer_. Sixteen full
        // ones make 262144, which is not over the limit, so a seventeenth is still read before the
        // close.
        if (drained_ > 256 * 1024) return lowest().close();
        buffer_.clear();
        lowest().expires_after(std::chrono::milliseconds(500));
        lowest().async_read_some(buffer_.prepare(std::min<size_t>(16384, buffer_.max_size())),
                                 [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                     if (ec) return self->lowest().close();
                                     self->drained_ += n;
                                     self->drainAndClose();
                                 });
    }

    // A request the server answers itself, then hangs up: the rest of the stream cannot be framed.
    void refuse(int status, const char* body) {
        server_.onRefusal(address_, status);
        // With keepAlive_ off the finished write skips waitForRequest(), and refused_ then leads
        // it to drainAndClose() instead of a plain close.
        keepAlive_ = false;
        refused_ = true;
        parser_.reset();
        write(HttpReply{status, body, "text/plain"});
    }

    // Sorts read errors by whether the peer can still use an answer: size limits get 413 or 431, a
    // timeout is counted and closed, and a peer that left, even in the middle of a message, is
    // closed without a reply.
    void failed(beast::error_code ec) {
        if (ec == http::error::body_limit) return refuse(413, "!Request too large");
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return refuse(431, "!Request too large");
        if (ec == beast::error::timeout) return cut(ec);
        if (ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
            ec == http::error::partial_message)
            return close();
        // Anything else is a request that does not parse.
        refuse(400, "!Bad request");
    }

    // Counts only time limits. An idle wait that runs out goes to close() directly, so it does not
    // show up in counters.cut.
    void cut(beast::error_code ec) {
        if (ec == beast::error::timeout) ++server_.counters.cut;
        close();
    }

    void close() {
        beast::error_code ignored;
        if constexpr (!kTls) lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        lowest().close();
    }

    using Settings = HttpServer::Settings;
    HttpServer::Impl& server_;
    Stream stream_;
    std::string address_;
    bool loopback_;
    bool metrics_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    std::optional<http::response<http::string_body>> response_;
    bool keepAlive_ = false;
    bool refused_ = false;
    size_t drained_ = 0;
    unsigned version_ = 11;
    int served_ = 0;
};

}  // namespace

// Arms one accept; its completion arms the next, so a single accept is pending per acceptor. The
// context is picked beforehand: with usable at 3, successive calls take 0, 1, 2, 0, whichever
// listener made them.
void HttpServer::Impl::accept(tcp::acceptor& acceptor, bool metrics) {
    asio::io_context& home = *contexts[nextContext++ % usable];
    acceptor.async_accept(home, [this, &acceptor, metrics](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || stopping) return;
        if (!ec) {
            beast::error_code peerError;
            auto peer = socket.remote_endpoint(peerError);
            if (!peerError) {
                bool loopback = isLoopback(peer.address());
                std::string address = addressText(peer.address());
                if (!connections.admit(address, loopback)) {
                    ++counters.refused;
                    socket.close(peerError);
                } else {
                    socket.set_option(tcp::no_delay(true), peerError);
                    // The session starts on its own context's thread, where it stays.
                    auto executor = socket.get_executor();
                    // The metrics listener comes through here too, so it speaks TLS whenever a
                    // certificate is set.
                    if (tls) {
                        auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                            *this, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), address,
                            loopback, metrics);
                        asio::post(executor, [session] { session->run(); });
                    } else {
                        auto session = std::make_shared<Session<beast::tcp_stream>>(
                            *this, beast::tcp_stream(std::move(socket)), address, loopback, metrics);
                        asio::post(executor, [session] { session->run(); });
                    }
                }
            }
        } else if (ec == asio::error::no_descriptors) {
            // Out of file descriptors: wait a moment instead of spinning on the same failure.
            auto timer = std::make_shared<asio::steady_timer>(ioc(), std::chrono::milliseconds(50));
            // The callback captures the timer itself, which keeps it alive until it fires;
            // accept() is armed again only then, hence the return.
            timer->async_wait(
                [this, &acceptor, metrics, timer](beast::error_code) { accept(acceptor, metrics); });
            return;
        }
        accept(acceptor, metrics);
    });
}

HttpServer::HttpServer(Settings settings, Handler handler, Refusal onRefusal)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handler), std::move(onRefusal))) {}

HttpServer::~HttpServer() {
    // Joins the I/O threads first, so no handler runs while acceptors and sessions are being
    // destroyed.
    stop();
    // The io_context goes first: its queued handlers hold the sessions, whose ends count down
    // the connection caps.
    impl_->acceptors.clear();
    impl_.reset();
}

const HttpCounters& HttpServer::counters() const {
    return impl_->counters;
}

// Returns false with the reason in error. A failure after the threads have started leaves them
// running until stop() or the destructor ends them.
bool HttpServer::start(std::string& error) {
    Impl& s = *impl_;
    if (!s.settings.tlsCert.empty()) {
        s.tls.emplace(asio::ssl::context::tls_server);
        s.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        s.tls->use_certificate_chain_file(s.settings.tlsCert, ec);
        if (!ec) s.tls->use_private_key_file(s.settings.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot load the TLS certificate or key";
            return false;
        }
    }
    for (auto& context : s.contexts) {
        try {
            // Kept running while it has no connection, until stop().
            s.threads.emplace_back([ctx = context.get()] {
                auto guard = asio::make_work_guard(*ctx);
                ctx->run();
            });
        } catch (const std::system_error& e) {
            Log::error(std::string("an I/O thread cannot start: ") + e.what());
            if (s.threads.empty()) {
                error = "no I/O thread can start";
                return false;
            }
            // Goes on with the threads it has: if the third of four fails, usable becomes 2 and
            // the last two contexts get no connections.
            break;
        }
    }
    // Connections go only to contexts whose thread runs; the threads run before any accept.
    s.usable = s.threads.size();
    // Binds the first address the resolver finds; an empty host means every IPv4 interface. A port
    // of 0 lets the system choose, which is why bound is read back from the socket.
    auto listen = [&](const std::string& host, int port, bool metrics, int& bound) {
        beast::error_code ec;
        tcp::resolver resolver(s.ioc());
        auto found = resolver.resolve(host.empty() ? "0.0.0.0" : host, std::to_string(port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec || found.empty()) {
            error = "bad address: " + (ec ? ec.message() : std::string("nothing found"));
            return false;
        }
        auto endpoint = found.begin()->endpoint();
        auto acceptor = std::make_unique<tcp::acceptor>(s.ioc());
        acceptor->open(endpoint.protocol(), ec);
        // Each step is skipped once ec is set, so the first failure is the one reported.
        // reuse_address lets a restart bind while old connections of the port linger in TIME_WAIT.
        if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec && s.settings.reusePort) {
            int yes = 1;
            if (::setsockopt(acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof(yes)) != 0)
                ec = beast::error_code(errno, boost::system::system_category());
        }
        if (!ec) acceptor->bind(endpoint, ec);
        // At least 1024: a backlog setting of 128 becomes 1024, while 4096 stays. The kernel may
        // cap it further.
        if (!ec) acceptor->listen(std::max(1024, s.settings.backlog), ec);
        if (ec) {
            error = bindReason(ec);
            return false;
        }
        bound = acceptor->local_endpoint().port();
        // accept() keeps a reference to the acceptor, which stays valid because the vector takes
        // over the pointer and the object itself does not move.
        s.accept(*acceptor, metrics);
        s.acceptors.push_back(std::move(acceptor));
        return true;
    };
    if (!listen(s.settings.host, s.settings.port, false, port_)) return false;
    if (s.settings.metricsPort >= 0 &&
        !listen(s.settings.metricsHost, s.settings.metricsPort, true, metricsPort_)) {
        error = "metrics address: " + error;
        return false;
    }
    return true;
}

// Ends serving at once: pending reads, writes and queued replies are abandoned, and the sessions
// they hold live on until the contexts are destroyed. It joins the I/O threads, so it must not be
// called from one of them. A second call finds no threads left to join.
void HttpServer::stop() {
    if (!impl_) return;
    impl_->stopping = true;
    for (auto& context : impl_->contexts) context->stop();
    for (std::thread& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
}

}  // namespace server
