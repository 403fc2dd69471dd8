#include "server/core/GameServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "server/core/AccountStore.h"
#include "server/core/Accounts.h"
#include "server/core/Log.h"
#include "server/core/Metrics.h"
#include "server/core/Rooms.h"
#include "server/core/Wire.h"
#include "server/core/WorkerPool.h"

namespace server {
namespace {

constexpr size_t kMaxTicks = 30;  // the client's own clamp of ticks per report

struct Refusal {
    Metrics::Kind kind;
    std::string text;  // without the leading "!"
};

// One field, present exactly once.
bool field(const httplib::Request& req, const char* name, std::string& out) {
    if (req.get_param_value_count(name) != 1) return false;
    out = req.get_param_value(name);
    return true;
}

std::string refusalFor(Accounts::Status status) {
    switch (status) {
        case Accounts::Status::RateLimited:
            return "Too many failed attempts, try again later";
        case Accounts::Status::StoreFailed:
            return "Server error, try again";
        case Accounts::Status::Busy:
            return "Server busy, try again";
        default:
            return "Wrong login or password";
    }
}

bool isFormType(const std::string& contentType) {
    static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    std::string_view type(contentType);
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    return type.size() == kForm.size() &&
           std::equal(type.begin(), type.end(), kForm.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Why binding failed: the library only says that it did. Tries the bind once more itself.
std::string bindFailure(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return std::string("bad address: ") + gai_strerror(rc);
    std::string why = "no usable address";
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        int sock = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (sock < 0) {
            why = std::strerror(errno);
            continue;
        }
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        int rc = bind(sock, ai->ai_addr, ai->ai_addrlen);
        int err = errno;
        close(sock);
        if (rc == 0) {
            why = "the address was busy for a moment; try again";
            continue;
        }
        why = err == EADDRINUSE ? "address in use (another server listens there)" : std::strerror(err);
        break;
    }
    freeaddrinfo(found);
    return why;
}

// The library lets an idle kept-alive connection wait out its keep-alive time even after stop(),
// which would hold a stop up for seconds. Shutting the accepted sockets (local port ours, a peer
// connected) down ends those waits at once; their workers still close them.
void shutDownConnections(int port) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        const std::string name = entry.path().filename().string();
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (err != std::errc() || end != name.data() + name.size()) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
        int localPort = local.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port)
                        : local.ss_family == AF_INET6
                            ? ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port)
                            : -1;
        if (localPort != port || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
        shutdown(fd, SHUT_RDWR);
    }
}

}  // namespace

GameServer::GameServer(Options options) : options_(std::move(options)) {}

GameServer::~GameServer() {
    stop();
}

std::string GameServer::clientAddress(const httplib::Request& req) const {
    bool loopback = req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
    if (loopback && !options_.realIpHeader.empty() && req.has_header(options_.realIpHeader.c_str())) {
        std::string real = req.get_header_value(options_.realIpHeader.c_str());
        if (!real.empty() && real.size() <= 64) return real;
    }
    return req.remote_addr;
}

GameServer::Answer GameServer::answer(const std::string& endpoint, const httplib::Request& req,
                                      const std::string& address) {
    int status = 200;
    Answer out{200, answerBody(endpoint, req, address, status)};
    out.status = status;
    return out;
}

std::string GameServer::answerBody(const std::string& endpoint, const httplib::Request& req,
                                   const std::string& address, int& status) {
    auto started = std::chrono::steady_clock::now();
    Metrics::Kind kind = Metrics::Malformed;
    // Busy and store failures are passing: an HTTP error makes the client send "Auth" and
    // "JoinRoom" again, where a "!" answer would be taken as final.
    auto transient = [&](Accounts::Status s) {
        if (s == Accounts::Status::Busy) status = 503;
        if (s == Accounts::Status::StoreFailed) status = 500;
    };
    auto refuse = [&](Metrics::Kind k, const std::string& text) {
        metrics_->record(k, false, std::chrono::steady_clock::now() - started);
        // The client handles a join only under its label; a bare "!" would leave it waiting.
        return (k == Metrics::JoinRoom ? "JoinRoom?!" : "!") + text;
    };
    auto malformed = [&](const std::string& why) {
        Log::error("malformed request from " + address + ": " + why);
        return refuse(kind, "Malformed request: " + why);
    };
    auto done = [&](Metrics::Kind k, std::string text) {
        metrics_->record(k, true, std::chrono::steady_clock::now() - started);
        return text;
    };

    std::string request;
    if (!field(req, "Request", request)) return malformed("no single Request field");
    const bool setuper = endpoint == "setuper.php", user = endpoint == "usercontroller.php",
               room = endpoint == "roomcontroller.php";
    auto now = Rooms::Clock::now();

    if (setuper && request == "Config") {
        return done(Metrics::Config, "Config?" + std::to_string(options_.reportPeriodMs) + "%" +
                                         std::to_string(options_.ticksPerReport) + "%" +
                                         std::to_string(options_.bufferingMult));
    }
    if (room && request == "RoomsOnline")
        return done(Metrics::RoomsOnline, "RoomsOnline?" + rooms_->roomsOnline(now));
    if (room && request == "GetRooms") return done(Metrics::GetRooms, "GetRooms?" + rooms_->roomList(now));
    if (room && request == "GetRoomDataONLINE") {
        kind = Metrics::RoomData;
        std::string roomKey, data;
        if (!field(req, "RoomID", roomKey) || !wire::validRoomKey(roomKey)) return malformed("bad RoomID");
        if (!rooms_->roomData(roomKey, now, data)) return refuse(kind, "No such room");
        return done(kind, "GetRoomDataONLINE?" + data);
    }

    std::string login, password;
    if (user && request == "Auth") {
        kind = Metrics::Auth;
        if (!field(req, "Login", login) || !wire::validLogin(login)) return malformed("bad Login");
        if (!field(req, "Password", password) || !wire::validPassword(password))
            return malformed("bad Password");
        Accounts::Result r = accounts_->logIn(login, password, address);
        if (r.status != Accounts::Status::Ok) {
            if (r.status == Accounts::Status::BadCredentials) Log::error("failed log-in from " + address);
            transient(r.status);
            return refuse(kind, refusalFor(r.status));
        }
        // Skin 0 and pet -1 leave the device's own; the nickname is the one last learnt.
        return done(kind, "Auth?" + std::to_string(r.userId) + "|0|" + r.nickname + "|0|-1");
    }
    if (!room || (request != "JoinRoom" && request != "UpdateUserONLINE" && request != "LeaveRoom"))
        return malformed("unknown request for " + endpoint);

    kind = request == "JoinRoom"    ? Metrics::JoinRoom
           : request == "LeaveRoom" ? Metrics::Leave
                                    : Metrics::Update;
    std::string userIdText;
    if (!field(req, "Login", login) || !wire::validLogin(login)) return malformed("bad Login");
    if (!field(req, "UserID", userIdText)) return malformed("bad UserID");
    std::optional<int> userId = wire::parseUserId(userIdText);
    if (!userId) return malformed("bad UserID");
    if (!field(req, "Password", password) || !wire::validPassword(password)) return malformed("bad Password");
    std::string roomKey;
    if (kind != Metrics::Leave && (!field(req, "RoomID", roomKey) || !wire::validRoomKey(roomKey)))
        return malformed("bad RoomID");
    std::optional<wire::Report> report;
    if (kind == Metrics::Update) {
        std::string data, why;
        if (!field(req, "ONLINEDATA", data)) return malformed("no ONLINEDATA");
        report = wire::parseReport(data, kMaxTicks, why);
        if (!report) return malformed("player " + std::to_string(*userId) + " report refused: " + why);
    }

    Accounts::Result r = accounts_->check(login, *userId, password, address);
    if (r.status != Accounts::Status::Ok) {
        if (r.status == Accounts::Status::BadCredentials)
            Log::error("credentials refused for user id " + std::to_string(*userId) + " from " + address);
        transient(r.status);
        return refuse(kind, refusalFor(r.status));
    }

    if (kind == Metrics::JoinRoom) {
        switch (rooms_->join(roomKey, *userId, r.nickname, now)) {
            case Rooms::JoinResult::RoomFull:
                return refuse(kind, "Room is full");
            case Rooms::JoinResult::TooManyRooms:
                return refuse(kind, "No more rooms can open");
            case Rooms::JoinResult::Joined:
                return done(kind, "JoinRoom?" + roomKey);
        }
    }
    if (kind == Metrics::Leave) {
        rooms_->leave(*userId, now);
        return done(kind, "UpdateUser?left");
    }
    switch (rooms_->report(roomKey, *userId, *report, now)) {
        case Rooms::ReportResult::NotMember:
            return refuse(kind, "Not in this room");
        case Rooms::ReportResult::RoomFull:
            return refuse(kind, "Room is full");
        case Rooms::ReportResult::TooManyRooms:
            return refuse(kind, "No more rooms can open");
        case Rooms::ReportResult::PoseMismatch:
            Log::error("player " + std::to_string(*userId) +
                       " report refused: pose format differs from the room's");
            return refuse(kind, "Pose format differs from the room's");
        case Rooms::ReportResult::Applied:
            break;
    }
    accounts_->learnProfile(*userId, report->profile.nickname, report->profile.skin, report->profile.pet);
    std::string data;
    rooms_->roomData(roomKey, now, data);
    return done(kind, "GetRoomDataONLINE?" + data);
}

std::string GameServer::endpointText() const {
    return (options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host) + ":" +
           std::to_string(port_ != 0 ? port_ : options_.port);
}

bool GameServer::start() {
    if (running_) return true;
    error_.clear();
    port_ = 0;
    // A start that fails leaves no empty account file behind it.
    std::vector<std::string> created;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        if (!std::filesystem::exists(options_.dbPath + suffix, ec))
            created.push_back(options_.dbPath + suffix);
    }
    auto fail = [&](const std::string& why) {
        error_ = why;
        Log::error(why);
        http_.reset();
        metrics_.reset();
        rooms_.reset();
        accounts_.reset();
        store_.reset();
        for (const std::string& path : created) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        return false;
    };
    store_ = AccountStore::open(options_.dbPath);
    if (!store_) return fail("cannot open the account db " + options_.dbPath);
    accounts_ = std::make_unique<Accounts>(*store_, options_);
    // A player whose one report was lost, or came late, must not drop out of its room.
    auto minTimeout = std::chrono::milliseconds(3 * options_.reportPeriodMs);
    if (options_.playerTimeout < minTimeout) {
        Log::message("player timeout raised to " + std::to_string(minTimeout.count()) +
                     " ms: three report periods");
        options_.playerTimeout = minTimeout;
    }
    rooms_ = std::make_unique<Rooms>(
        Rooms::Settings{options_.roomCapacity, options_.maxRooms, options_.playerTimeout, options_.roomKeep});
    metrics_ = std::make_unique<Metrics>();

    if (!options_.tlsCert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
        if (!tls->is_valid()) return fail("cannot load the TLS certificate or key");
        http_ = std::move(tls);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    httplib::Server& http = *http_;
    size_t threads = static_cast<size_t>(options_.threads),
           maxThreads = static_cast<size_t>(std::max(options_.maxThreads, options_.threads));
    http.new_task_queue = [threads, maxThreads] { return new WorkerPool(threads, maxThreads); };
    http.set_tcp_nodelay(true);
    // Without SO_REUSEPORT (the library's default), so a second server on a port in use fails
    // to bind instead of silently sharing the port with separate rooms.
    http.set_socket_options([this](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        boundSocket_ = sock;  // the last socket tried is the one bound
    });
    http.set_keep_alive_max_count(static_cast<size_t>(options_.keepAliveMax));
    // The client reuses its connection for the next report: keep it open for a report period
    // and a second of slack, so that reuse never races the server closing it.
    http.set_keep_alive_timeout(
        std::max<time_t>(options_.keepAliveS, (options_.reportPeriodMs + 999) / 1000 + 1));
    http.set_read_timeout(options_.readTimeoutS, 0);
    http.set_write_timeout(options_.writeTimeoutS, 0);
    http.set_payload_max_length(options_.maxBody);

    for (const char* endpoint : {"setuper.php", "usercontroller.php", "roomcontroller.php"}) {
        std::string name = endpoint;
        http.Post("/" + options_.gameFolder + "/" + name, [this, name](const httplib::Request& req,
                                                                       httplib::Response& res) {
            // The library reads a form only under its exact lower-case type name;
            // media types are case-insensitive, so read it here for any spelling.
            if (req.params.empty() && !req.body.empty() && isFormType(req.get_header_value("Content-Type"))) {
                httplib::Request form = req;
                httplib::detail::parse_query_text(req.body, form.params);
                Answer a = answer(name, form, clientAddress(req));
                res.status = a.status;
                res.set_content(a.body, "text/plain; charset=utf-8");
                return;
            }
            Answer a = answer(name, req, clientAddress(req));
            res.status = a.status;
            res.set_content(a.body, "text/plain; charset=utf-8");
        });
    }
    http.Get("/healthz",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    http.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(metrics_->text(rooms_->roomCount(), rooms_->playerCount(), accounts_->hashRuns()),
                        "text/plain; version=0.0.4");
    });
    // Errors the library answers itself (oversized body, unknown path, bad request line) still
    // get the game's "!" framing, so the client logs them as refusals.
    http.set_error_handler(
        httplib::Server::Handler([this](const httplib::Request& req, httplib::Response& res) {
            if (res.status == 413) {
                metrics_->recordOversized();
                Log::error("oversized request from " + clientAddress(req));
                res.set_content("!Request too large", "text/plain");
            } else {
                res.set_content("!Not found", "text/plain");
                if (res.status != 404) res.set_content("!Bad request", "text/plain");
            }
        }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Log::error("request handler failed");
        res.status = 500;
        res.set_content("!Server error", "text/plain");
    });

    if (options_.port == 0) {
        port_ = http.bind_to_any_port(options_.host);
        if (port_ <= 0) port_ = 0;
    } else if (http.bind_to_port(options_.host, options_.port)) {
        port_ = options_.port;
    }
    if (port_ == 0)
        return fail("cannot bind " + endpointText() + ": " + bindFailure(options_.host, options_.port));
    // The library listens with a backlog of 5: a crowd connecting at once would lose SYNs and
    // wait a second or more for the retry. Listening again only raises the backlog.
    if (::listen(boundSocket_, SOMAXCONN) != 0)
        Log::error(std::string("cannot raise the listen backlog: ") + std::strerror(errno));
    listenerDone_ = false;
    listener_ = std::thread([this] {
        http_->listen_after_bind();
        listenerDone_ = true;
    });
    // Ready once the accept loop runs, so a caller may connect as soon as start() returns.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!http.is_running() && !listenerDone_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!http.is_running()) {
        http.stop();
        listener_.join();
        return fail("cannot serve on " + endpointText());
    }
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = false;
    }
    maintenance_ = std::thread([this] { maintenanceLoop(); });
    running_ = true;
    Log::message("listening on " + endpointText());
    return true;
}

void GameServer::maintenanceLoop() {
    auto period = std::min<std::chrono::milliseconds>(options_.flushPeriod, std::chrono::milliseconds(250));
    auto lastFlush = std::chrono::steady_clock::now();
    std::unique_lock lock(stopMutex_);
    while (!stopping_) {
        stopCv_.wait_for(lock, period, [this] { return stopping_; });
        lock.unlock();
        rooms_->sweep(Rooms::Clock::now());
        if (std::chrono::steady_clock::now() - lastFlush >= options_.flushPeriod) {
            store_->flush();
            lastFlush = std::chrono::steady_clock::now();
        }
        lock.lock();
    }
}

void GameServer::stop() {
    if (!running_.exchange(false)) return;
    http_->stop();
    shutDownConnections(port_);
    if (listener_.joinable()) listener_.join();
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    if (maintenance_.joinable()) maintenance_.join();
    store_->flush();
    Log::message("stopped; accounts written");
}

}  // namespace server
