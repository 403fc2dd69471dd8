/*
 * Turns the game's form posts into text answers and owns what they need: accounts, rooms, metrics,
 * rate limits and the HTTP listener. A request enters serve(), which answers health and metrics
 * reads itself and has answerBody() produce the rest. That happens on the calling thread unless
 * the password may need hashing; then the work goes to the waiters pool, inside a slot taken by
 * enterWaiting() and given back by leaveWaiting(). start() builds the members before opening the
 * listener, as requests may come at once. Until stop(), a maintenance thread sweeps rooms and
 * flushes profiles.
 */
#include "server/core/GameServer.h"

#include <sys/resource.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "server/core/AccountStore.h"
#include "server/core/Accounts.h"
#include "server/core/Form.h"
#include "server/core/HttpServer.h"
#include "server/core/Log.h"
#include "server/core/Metrics.h"
#include "server/core/RateLimiter.h"
#include "server/core/RoomStore.h"
#include "server/core/Wire.h"

namespace server {
namespace {

constexpr size_t kMaxTicks = 30;  // the client's own clamp of ticks per report

struct Refusal {
    Metrics::Kind kind;
    std::string text;  // without the leading "!"
};

// One field, present exactly once.
bool field(const Form& form, const char* name, std::string& out) {
    // The query string and the body are merged into one form, so a name given in both counts twice
    // and is refused rather than one value being picked.
    if (form.count(name) != 1) return false;
    out = form.value(name);
    return true;
}

std::string refusalFor(Accounts::Status status) {
    switch (status) {
        case Accounts::Status::RateLimited:
            return "Too many failed attempts, try again later";
        case Accounts::Status::StoreFailed:
            return "Server error, try again";
        case Accounts::Status::Busy:
            return "busy";
        case Accounts::Status::TooManyAccounts:
            return "Too many new accounts from this address, try again later";
        // An unknown login and a wrong password share this text, so the answer does not show which
        // logins exist.
        default:
            return "Wrong login or password";
    }
}

// Compares the media type without its parameters or letter case:
// "Application/X-WWW-Form-Urlencoded; charset=utf-8" matches. An empty type does not.
bool isFormType(const std::string& contentType) {
    static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    std::string_view type(contentType);
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    // With no ';' find gives npos, and substr then keeps the whole text.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    // The lengths are compared first because std::equal would otherwise read past the end of
    // kForm. Only the incoming side is lowered; kForm is lower case already.
    return type.size() == kForm.size() &&
           std::equal(type.begin(), type.end(), kForm.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A request path "/folder/name.php" split into its folder and endpoint.
bool splitGamePath(std::string_view path, std::string_view folder, std::string& endpoint) {
    // The size check covers both slashes, so the index after the folder is valid. With the folder
    // "game", "/game/setuper.php" has its second slash at 5 and its endpoint from 6 on. Anything
    // after that must be one of the three names exactly, which rules out deeper paths.
    if (path.size() < folder.size() + 2 || path[0] != '/' || path.substr(1, folder.size()) != folder ||
        path[folder.size() + 1] != '/')
        return false;
    endpoint = std::string(path.substr(folder.size() + 2));
    return endpoint == "setuper.php" || endpoint == "usercontroller.php" || endpoint == "roomcontroller.php";
}

}  // namespace

GameServer::GameServer(Options options) : options_(std::move(options)) {}

// The maintenance thread must be joined before its std::thread member is destroyed, or the process
// would terminate. After an explicit stop() this call does nothing.
GameServer::~GameServer() {
    stop();
}

std::string GameServer::clientAddress(const HttpRequest& req) const {
    // The forwarded address is believed only from a peer on this machine, such as a local proxy;
    // from others it could be made up to dodge the per-address limits. The length bound keeps long
    // header text from becoming a key in the limit tables.
    if (req.loopbackPeer && !req.realIp.empty() && req.realIp.size() <= 64) return req.realIp;
    return req.peer;
}

// Answers on the calling thread with no hashing deadline and without taking a waiting slot, so it
// may block for as long as the hash takes.
GameServer::Answer GameServer::answer(const std::string& endpoint, const Form& form,
                                      const std::string& address) {
    int status = 200;
    Answer out{200, answerBody(endpoint, form, address, status, Clock::time_point::max())};
    // answerBody() changes `status` through its reference while `out` is being built, hence the
    // copy afterwards.
    out.status = status;
    return out;
}

// Works from cheap to dear: requests without an account first, then the form of each field, then
// the credentials, and the room store last. `status` keeps the caller's value except on passing
// errors and an exhausted read budget; other refusals are told by the "!" in the text alone. It
// can run on several threads at once, so its working state is local.
std::string GameServer::answerBody(const std::string& endpoint, const Form& req, const std::string& address,
                                   int& status, Clock::time_point hashDeadline) {
    auto started = std::chrono::steady_clock::now();
    // Refusals made before the request is recognised are counted as Malformed. Once `kind` is set,
    // a bad field counts as a failure of that kind, and a bad join gets the label its client waits
    // for.
    Metrics::Kind kind = Metrics::Malformed;
    // Busy and store failures are passing: an HTTP error makes the client send "Auth" and
    // "JoinRoom" again, where a "!" answer would be taken as final.
    auto transient = [&](Accounts::Status s) {
        if (s == Accounts::Status::Busy) status = 503;
        if (s == Accounts::Status::StoreFailed) status = 500;
    };
    // Reads that need no account are the cheapest to flood with: a budget per address.
    auto overBudget = [&] {
        // take() spends from the budget, so this must be called once per request.
        if (reads_->take(address)) return false;
        status = 429;
        metrics_->recordRateLimited();
        return true;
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
    // `request` is filled here and decides the branches below. An endpoint and request that do not
    // belong together match none of them and end at "unknown request".
    if (!field(req, "Request", request)) return malformed("no single Request field");
    const bool setuper = endpoint == "setuper.php", user = endpoint == "usercontroller.php",
               room = endpoint == "roomcontroller.php";
    auto now = RoomStore::Clock::now();

    if (setuper && request == "Config") {
        return done(Metrics::Config, "Config?" + std::to_string(options_.reportPeriodMs) + "%" +
                                         std::to_string(options_.ticksPerReport) + "%" +
                                         std::to_string(options_.bufferingMult));
    }
    if (setuper && request == "RemoteConfig") {
        std::string body = "RemoteConfig?";
        // The separator goes before each entry but the first: entries "a=1" and "b=2" give
        // "RemoteConfig?a=1&b=2".
        for (size_t i = 0; i < options_.remoteConfig.size(); ++i)
            body += (i ? "&" : "") + options_.remoteConfig[i];
        return done(Metrics::Config, body);
    }
    if (room && (request == "RoomsOnline" || request == "GetRooms" || request == "GetRoomDataONLINE")) {
        kind = request == "RoomsOnline" ? Metrics::RoomsOnline
               : request == "GetRooms"  ? Metrics::GetRooms
                                        : Metrics::RoomData;
        // Checked before the room store is touched, so a flood of reads is turned away without
        // work there. The refusal is counted both as a failure of its kind and as rate limited.
        if (overBudget()) return refuse(kind, "Too many requests, slow down");
    }
    // A shared room store that does not answer: a passing error, so the client asks again.
    auto storeFailed = [&] {
        status = 500;
        return refuse(kind, "Server error, try again");
    };
    if (room && (request == "RoomsOnline" || request == "GetRooms")) {
        auto text = request == "RoomsOnline" ? rooms_->roomsOnline(now) : rooms_->roomList(now);
        // An empty result object means the store failed; a list with no rooms is still an answer
        // and goes out as a success.
        if (!text) return storeFailed();
        return done(kind, request + "?" + *text);
    }
    if (room && request == "GetRoomDataONLINE") {
        // `data` already holds the label when it is passed to the store and is sent as the whole
        // answer when the room is found.
        std::string roomKey, data = "GetRoomDataONLINE?";
        if (!field(req, "RoomID", roomKey) || !wire::validRoomKey(roomKey)) return malformed("bad RoomID");
        switch (rooms_->roomData(roomKey, now, data)) {
            case RoomStore::DataResult::NoRoom:
                return refuse(kind, "No such room");
            case RoomStore::DataResult::Failed:
                return storeFailed();
            case RoomStore::DataResult::Found:
                break;
        }
        return done(kind, std::move(data));
    }

    std::string login, password;
    if (user && request == "Auth") {
        kind = Metrics::Auth;
        if (!field(req, "Login", login) || !wire::validLogin(login)) return malformed("bad Login");
        if (!field(req, "Password", password) || !wire::validPassword(password))
            return malformed("bad Password");
        // An unknown login becomes a new account here, which is why the address is passed: it is
        // also what new accounts are limited by. The check() further down never creates one.
        Accounts::Result r = accounts_->logIn(login, password, address, hashDeadline);
        if (r.status != Accounts::Status::Ok) {
            // Only wrong credentials are logged here, with the address but not the login or
            // password.
            if (r.status == Accounts::Status::BadCredentials) Log::error("failed log-in from " + address);
            transient(r.status);
            return refuse(kind, refusalFor(r.status));
        }
        // Skin 0 and pet -1 leave the device's own; the nickname is the one last learnt.
        return done(kind, "Auth?" + std::to_string(r.userId) + "|0|" + r.nickname + "|0|-1");
    }
    if (!room || (request != "JoinRoom" && request != "UpdateUserONLINE" && request != "LeaveRoom"))
        return malformed("unknown request for " + endpoint);

    // The guard above leaves three possible requests, so the last arm can only be
    // UpdateUserONLINE.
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
    // Leaving needs no RoomID, since the store finds the player by user id alone.
    if (kind != Metrics::Leave && (!field(req, "RoomID", roomKey) || !wire::validRoomKey(roomKey)))
        return malformed("bad RoomID");
    std::optional<wire::Report> report;
    if (kind == Metrics::Update) {
        std::string data, why;
        if (!field(req, "ONLINEDATA", data)) return malformed("no ONLINEDATA");
        // The report is parsed before the password is checked, so a malformed one never costs a
        // hash or a database lookup.
        report = wire::parseReport(data, kMaxTicks, why);
        if (!report) return malformed("player " + std::to_string(*userId) + " report refused: " + why);
    }

    // The user id must belong to the login as well as the password being right, so the id used
    // from here on is the verified player's.
    Accounts::Result r = accounts_->check(login, *userId, password, address, hashDeadline);
    if (r.status != Accounts::Status::Ok) {
        if (r.status == Accounts::Status::BadCredentials)
            Log::error("credentials refused for user id " + std::to_string(*userId) + " from " + address);
        transient(r.status);
        return refuse(kind, refusalFor(r.status));
    }

    if (kind == Metrics::JoinRoom) {
        switch (rooms_->join(roomKey, *userId, r.nickname, now)) {
            case RoomStore::JoinResult::RoomFull:
                return refuse(kind, "Room is full");
            case RoomStore::JoinResult::TooManyRooms:
                return refuse(kind, "No more rooms can open");
            case RoomStore::JoinResult::TooManyCreated:
                // The refusal is sent each time, but the log line is limited per player, so a
                // client that keeps trying cannot fill the log.
                if (floodLogs_->take(std::to_string(*userId)))
                    Log::error("player " + std::to_string(*userId) + " opens rooms too fast");
                return refuse(kind, "Too many new rooms, try again later");
            case RoomStore::JoinResult::Failed:
                return storeFailed();
            case RoomStore::JoinResult::Joined:
                return done(kind, "JoinRoom?" + roomKey);
        }
    }
    if (kind == Metrics::Leave) {
        if (!rooms_->leave(*userId, now)) return storeFailed();
        return done(kind, "UpdateUser?left");
    }
    // As with a room read, the answer is the room's data under the same label, so one report both
    // sends the player's state and fetches the room's.
    std::string data = "GetRoomDataONLINE?";
    switch (rooms_->report(roomKey, *userId, *report, now, data)) {
        case RoomStore::ReportResult::Failed:
            return storeFailed();
        case RoomStore::ReportResult::NotMember:
            return refuse(kind, "Not in this room");
        case RoomStore::ReportResult::RoomFull:
            return refuse(kind, "Room is full");
        case RoomStore::ReportResult::TooManyRooms:
            return refuse(kind, "No more rooms can open");
        case RoomStore::ReportResult::TooManyCreated:
            return refuse(kind, "Too many new rooms, try again later");
        case RoomStore::ReportResult::PoseMismatch:
            Log::error("player " + std::to_string(*userId) +
                       " report refused: pose format differs from the room's");
            return refuse(kind, "Pose format differs from the room's");
        case RoomStore::ReportResult::Applied:
            break;
    }
    // Reached only when the report was applied, so a refused one cannot change the stored
    // nickname, skin or pet. This queues the change; the maintenance loop writes it.
    accounts_->learnProfile(*userId, report->profile.nickname, report->profile.skin, report->profile.pet);
    return done(kind, std::move(data));
}

// An IPv6 host is put in brackets so that its colons are not read as the port's: "::1" with port
// 8080 gives "[::1]:8080". Until a port is bound, the configured one is shown.
std::string GameServer::endpointText() const {
    return (options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host) + ":" +
           std::to_string(port_ != 0 ? port_ : options_.port);
}

bool GameServer::mayWaitForHashing(const std::string& endpoint, const Form& form) const {
    // Only requests that carry a password can hash; of those, a login verified in this run
    // costs a digest compare.
    if (endpoint != "usercontroller.php" && endpoint != "roomcontroller.php") return false;
    // A missing or repeated field is refused by answerBody() before any hashing, so it can be
    // answered at once.
    if (form.count("Password") != 1 || form.count("Login") != 1) return false;
    // Also true for a wrong password on a login that is already cached. That request takes a slot
    // although it is refused without a hash.
    return !accounts_->verifiedInThisRun(form.value("Login"), form.value("Password"));
}

// Calls `reply` once, either before returning or later from a waiter thread. `req` is therefore
// not kept: whatever the later path needs is copied or moved into its task.
void GameServer::serve(HttpRequest& req, std::function<void(HttpReply)> reply) {
    std::string_view target = req.target;
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query =
        path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view();
    if (req.method == "GET" && path == "/healthz") return reply(HttpReply{200, "ok", "text/plain"});
    if (req.method == "GET" && path == "/metrics") {
        // Counters tell an attacker how the server fares: only for this machine, or on an
        // address of its own when one is given.
        bool allowed = options_.metricsPort >= 0 ? req.metricsListener : req.loopbackPeer;
        if (!allowed) return reply(HttpReply{404, "!Not found", "text/plain"});
        return reply(HttpReply{200,
                               metrics_->text(rooms_->roomCount(), rooms_->playerCount(),
                                              accounts_->hashRuns(), http_->counters()),
                               "text/plain; version=0.0.4"});
    }
    std::string endpoint;
    // The metrics listener serves no game requests, so opening it to a monitoring network does not
    // open the game there.
    if (req.metricsListener || req.method != "POST" || !splitGamePath(path, options_.gameFolder, endpoint))
        return reply(HttpReply{404, "!Not found", "text/plain"});
    Form form = Form::parse(query);
    // A body of another type is ignored rather than refused; the fields may all be in the query
    // string.
    if (isFormType(req.contentType)) form.append(req.body);
    std::string address = clientAddress(req);
    // Captures copies, because on the waiting path it runs after serve() has returned.
    auto answerNow = [this, endpoint, address](const Form& f, Clock::time_point deadline) {
        int status = 200;
        std::string body = answerBody(endpoint, f, address, status, deadline);
        return HttpReply{status, std::move(body), "text/plain; charset=utf-8"};
    };
    // No deadline is needed here, since this path is not expected to wait for the hashing pool.
    if (!mayWaitForHashing(endpoint, form)) return reply(answerNow(form, Clock::time_point::max()));
    // Past the client's wait the answer is no use to it: "!busy" (with 503, so it asks again)
    // frees the connection instead.
    auto deadline = Clock::now() + loginWait_;
    // A full queue, or one address holding its share of it, is answered at once without
    // touching the accounts, so a storm of log-ins costs next to nothing per request.
    if (!enterWaiting(address)) {
        metrics_->record(endpoint == "usercontroller.php" ? Metrics::Auth : Metrics::JoinRoom, false,
                         std::chrono::nanoseconds(0));
        bool join = form.value("Request") == "JoinRoom";
        return reply(HttpReply{503, join ? "JoinRoom?!busy" : "!busy", "text/plain; charset=utf-8"});
    }
    boost::asio::post(*waiters_,
                      [this, form = std::move(form), deadline, reply = std::move(reply), answerNow, address] {
                          // The deadline is chosen when the task runs, not when it is queued. Once
                          // a stop is requested it lies in the past, so a hash that has not
                          // started is refused as busy and the pool drains quickly. The slot is
                          // given back after the reply, so the counts cover requests being worked
                          // on as well as queued ones.
                          reply(answerNow(form, stopRequested_ ? Clock::time_point::min() : deadline));
                          leaveWaiting(address);
                      });
}

// Takes one slot in the total and one for the address, or neither. Each true result must be
// matched by one leaveWaiting() with the same address, or the slot is lost until the next start.
// With hashQueuePerAddress at 4, a fifth request from one address is refused while four are held.
bool GameServer::enterWaiting(const std::string& address) {
    std::lock_guard lock(waitingMutex_);
    if (waiting_ >= kMaxWaiting) return false;
    int& mine = waitingPerAddress_[address];
    if (mine >= options_.hashQueuePerAddress) return false;
    ++mine;
    ++waiting_;
    return true;
}

void GameServer::leaveWaiting(const std::string& address) {
    std::lock_guard lock(waitingMutex_);
    --waiting_;
    auto it = waitingPerAddress_.find(address);
    // The entry goes when its count reaches zero, so the map does not grow with addresses that
    // have nothing waiting.
    if (it != waitingPerAddress_.end() && --it->second <= 0) waitingPerAddress_.erase(it);
}

// Returns true at once when already running. Otherwise it builds the members in order of
// dependence and, on failure, undoes them through `fail`, leaving the reason in error_.
bool GameServer::start() {
    if (running_) return true;
    error_.clear();
    port_ = 0;
    metricsPort_ = -1;
    // A start that fails leaves no empty account file behind it.
    std::vector<std::string> created;
    const bool postgres = AccountStore::isPostgresUri(options_.dbPath);
    // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes.
    // Only paths absent now are noted, so a failed start never removes an existing account file.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        if (postgres) break;
        if (!std::filesystem::exists(options_.dbPath + suffix, ec))
            created.push_back(options_.dbPath + suffix);
    }
    // Takes down whatever exists so far; the null checks let it run at any stage. The listener and
    // the waiters stop first because their tasks use the other members, and accounts_ goes before
    // store_, to which it holds a reference.
    auto fail = [&](const std::string& why) {
        error_ = why;
        Log::error(why);
        if (http_) http_->stop();
        if (waiters_) waiters_->join();
        http_.reset();
        waiters_.reset();
        reads_.reset();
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
    // A URI may carry a password: the log names only the kind of database.
    if (!store_)
        return fail("cannot open the account db " +
                    (postgres ? std::string("(PostgreSQL)") : options_.dbPath));
    accounts_ = std::make_unique<Accounts>(*store_, options_);
    // A player whose one report was lost, or came late, must not drop out of its room.
    auto minTimeout = std::chrono::milliseconds(3 * options_.reportPeriodMs);
    // With a report period of 3000 ms a timeout below 9000 ms is raised to 9000. This has to
    // happen before the room store is opened, which is given the value in its settings.
    if (options_.playerTimeout < minTimeout) {
        Log::message("player timeout raised to " + std::to_string(minTimeout.count()) +
                     " ms: three report periods");
        options_.playerTimeout = minTimeout;
    }
    size_t ioThreads = options_.threads > 0 ? static_cast<size_t>(options_.threads)
                                            : std::max(1u, std::thread::hardware_concurrency());
    rooms_ =
        RoomStore::open(options_.roomsUri,
                        RoomStore::Settings{options_.roomCapacity, options_.maxRooms, options_.playerTimeout,
                                            options_.roomKeep, options_.roomCreatesPerMinute},
                        ioThreads + 8);
    if (!rooms_) return fail("cannot open the room store");
    metrics_ = std::make_unique<Metrics>();
    // The budget is three seconds' worth over a three-second window, so a short burst passes while
    // the average stays the same: at 10 reads a second, 30 within the window.
    reads_ = std::make_unique<RateLimiter>(3.0 * options_.readsPerSecond, std::chrono::milliseconds(3000));
    // The client gives up on an answer after two report periods and a second (whole seconds).
    auto clientWait = std::chrono::seconds(static_cast<int>(2 * options_.reportPeriodMs / 1000.0 + 1));
    // A configured wait wins. Otherwise it is one second less than the client's, so that "busy"
    // arrives while the client still listens: a 3000 ms period gives 7 s for the client and 6 s
    // here. At 200 ms the client's wait truncates to 1 s, which would leave nothing, so the 500 ms
    // floor applies.
    loginWait_ = options_.loginWait.count() > 0
                     ? options_.loginWait
                     : std::max<std::chrono::milliseconds>(clientWait - std::chrono::seconds(1),
                                                           std::chrono::milliseconds(500));
    // Cleared before the listener opens; left set from an earlier stop, it would make each login
    // that needs a hash come back busy.
    stopRequested_ = false;
    waiting_ = 0;
    waitingPerAddress_.clear();
    floodLogs_ = std::make_unique<RateLimiter>(1.0, std::chrono::minutes(1));
    // Each waiter holds one request through its hash (and its database work); a few per hashing
    // thread keep the pool busy, the rest wait in the queue, bounded by kMaxWaiting.
    waiters_ =
        std::make_unique<boost::asio::thread_pool>(std::clamp<size_t>(4 * accounts_->hashThreads(), 8, 64));

    // Past the descriptor limit accepts fail anyway; keep room for the database and the rest.
    int maxConnections = options_.maxConnections;
    // Sets 64 descriptors aside. A limit of 1024 caps connections at 960, unless fewer were
    // configured; a limit of 70 would leave 6, so the floor of 16 applies.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
                        static_cast<long long>(files.rlim_cur) - 64 < maxConnections) {
        maxConnections =
            static_cast<int>(std::max<long long>(16, static_cast<long long>(files.rlim_cur) - 64));
        Log::message("connections capped at " + std::to_string(maxConnections) + " by the descriptor limit " +
                     std::to_string(files.rlim_cur));
    }
    HttpServer::Settings http;
    http.host = options_.host;
    http.port = options_.port;
    http.metricsHost = options_.metricsHost;
    http.metricsPort = options_.metricsPort;
    http.ioThreads = options_.threads;
    http.reusePort = options_.reusePort;
    http.maxConnections = maxConnections;
    http.maxConnectionsPerAddress = options_.maxConnectionsPerAddress;
    // With a real-address header configured, the loopback peer is a proxy carrying many players,
    // and the per-address cap would count them as one.
    http.loopbackUncapped = !options_.realIpHeader.empty();
    http.maxHeaderBytes = options_.maxHeaderBytes;
    http.maxBody = options_.maxBody;
    // The client reuses its connection for the next report: keep it open for a few report
    // periods, so that reuse never races the server closing it.
    http.idleTimeout =
        std::max<std::chrono::milliseconds>(std::chrono::seconds(options_.keepAliveS),
                                            std::chrono::milliseconds(3 * options_.reportPeriodMs + 1000));
    http.headerTimeout = std::chrono::seconds(options_.headerTimeoutS);
    http.bodyTimeout = std::chrono::seconds(options_.bodyTimeoutS);
    http.writeTimeout = std::chrono::seconds(options_.writeTimeoutS);
    http.maxRequestsPerConnection = options_.keepAliveMax;
    http.realIpHeader = options_.realIpHeader;
    http.tlsCert = options_.tlsCert;
    http.tlsKey = options_.tlsKey;
    http_ = std::make_unique<HttpServer>(
        http, [this](HttpRequest& req, HttpServer::Reply reply) { serve(req, std::move(reply)); },
        [this](const std::string& peer, int status) {
            // Content, request target or header fields too large: these have a counter of their
            // own, apart from requests that could not be understood.
            if (status == 413 || status == 414 || status == 431) {
                metrics_->recordOversized();
                Log::error("oversized request from " + peer);
            } else {
                Log::error("bad request from " + peer);
            }
        });
    std::string why;
    if (!http_->start(why)) {
        // A file that cannot be loaded is not a binding problem, so that message goes out as it
        // is, without the address in front.
        if (why.rfind("cannot load", 0) == 0) return fail(why);
        return fail("cannot bind " + endpointText() + ": " + why);
    }
    // Read back from the listener so that the log and callers see the port really in use, which
    // matters when the system picks it.
    port_ = http_->port();
    metricsPort_ = http_->metricsPort();
    {
        std::lock_guard lock(stopMutex_);
        // Reset before the thread starts, as the loop would otherwise end at its first test after
        // an earlier stop.
        stopping_ = false;
    }
    maintenance_ = std::thread([this] { maintenanceLoop(); });
    // Set last: stop() does nothing until then, so it never meets a half-built server. A failed
    // start is cleaned up by `fail` instead.
    running_ = true;
    Log::message("listening on " + endpointText());
    if (options_.metricsPort >= 0)
        Log::message("metrics on " + options_.metricsHost + ":" + std::to_string(http_->metricsPort()));
    return true;
}

void GameServer::maintenanceLoop() {
    // Wakes at least four times a second to sweep rooms, more often if the flush period is
    // shorter. With a flush period of 5 s the sweep runs about every 250 ms and the flush on the
    // first wake after 5 s.
    auto period = std::min<std::chrono::milliseconds>(options_.flushPeriod, std::chrono::milliseconds(250));
    auto lastFlush = std::chrono::steady_clock::now();
    std::unique_lock lock(stopMutex_);
    while (!stopping_) {
        // The predicate is tested under the lock, so a stop signalled just before the wait is not
        // missed and one signalled during it ends the wait early.
        stopCv_.wait_for(lock, period, [this] { return stopping_; });
        // Released during the sweep and the flush, which may take a while on a slow database, so
        // that stop() can set its flag meanwhile.
        lock.unlock();
        rooms_->sweep(RoomStore::Clock::now());
        if (std::chrono::steady_clock::now() - lastFlush >= options_.flushPeriod) {
            store_->flush();
            // Stamped after the flush whether or not it worked, so a failing database is tried
            // once per period rather than on each wake. The store keeps unwritten profiles queued.
            lastFlush = std::chrono::steady_clock::now();
        }
        lock.lock();
    }
}

void GameServer::stop() {
    // The exchange lets one caller through, so a second stop(), or the destructor after it,
    // returns at once.
    if (!running_.exchange(false)) return;
    // Must be set before the waiters are joined: queued logins then skip their hash instead of
    // holding up the shutdown.
    stopRequested_ = true;
    http_->stop();
    // Requests still waiting for hashing finish (answered busy) before the connections go.
    waiters_->join();
    // Destroyed only now, because the waiters above may still have been replying through its
    // connections.
    http_.reset();
    waiters_.reset();
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    // Joined after the flag is set and the thread woken. From here no other thread of the server
    // uses the store.
    if (maintenance_.joinable()) maintenance_.join();
    // The last flush comes after requests and maintenance have ended, so it includes profiles
    // learnt from the final reports.
    store_->flush();
    Log::message("stopped; accounts written");
}

}  // namespace server
