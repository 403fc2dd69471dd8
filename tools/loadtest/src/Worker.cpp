/*
 * Runs many Player simulations over non-blocking loopback HTTP connections from one epoll loop.
 * Each turn of run hands requests to free connections, waits at most a millisecond for socket
 * events, then fails requests past their deadline. start turns a player's request into bytes, send
 * and readFrom move them, and complete or failRequest ends the exchange by freeing both the
 * connection and the player. Paced and login runs let any free connection serve a shared queue,
 * while the flat dispatch keeps each player on one connection. Outcomes add up in result_, which
 * run completes with per-player totals after the loop.
 */
#include "tools/loadtest/src/Worker.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace loadtest {

bool AccountSink::open(const std::string& path) {
    // Append mode keeps the accounts written by earlier runs.
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void AccountSink::write(const std::string& identifier, long long userId) {
    // Threads sharing the sink take turns here, and the flush after each line keeps recorded
    // accounts on file if the process dies later. Without an open file the call does nothing.
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) return;
    std::fprintf(file_, "%s %lld\n", identifier.c_str(), userId);
    std::fflush(file_);
}

AccountSink::~AccountSink() {
    if (file_ != nullptr) std::fclose(file_);
}

// Connections must number at least one when there are players, since the loop below divides by
// their count. inFlight_ and queued_ take their size from players_, so the class has to declare
// players_ before them.
Worker::Worker(const Options& options, std::vector<Player> players, int connections, Clock::time_point start,
               std::atomic<int64_t>* budget, AccountSink* accounts)
    : options_(options),
      players_(std::move(players)),
      inFlight_(players_.size(), 0),
      queued_(players_.size(), 0),
      connections_(static_cast<size_t>(connections)),
      start_(start),
      end_(start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.durationS))),
      budget_(budget),
      accounts_(accounts) {
    address_.sin_family = AF_INET;
    address_.sin_port = htons(static_cast<uint16_t>(options.port));
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    // Players are dealt out in turn: with 5 players and 2 connections, the first owns 0, 2 and 4,
    // the second 1 and 3. Surplus connections own none and stay idle in flat runs.
    for (size_t p = 0; p < players_.size(); ++p) {
        connections_[p % connections_.size()].owned.push_back(static_cast<int>(p));
    }
}

Worker::~Worker() {
    // Sockets go first, because closeSocket still needs epoll_ to deregister them.
    for (Connection& conn : connections_) closeSocket(conn);
    if (epoll_ >= 0) ::close(epoll_);
}

bool Worker::budgetAllows() {
    if (budget_ == nullptr) return true;
    // fetch_sub returns the value before the subtraction, so a budget of 3 grants three calls and
    // then goes negative. Each call uses up a unit, so ask only right before a start. Relaxed
    // order is enough, as no other data depends on the counter.
    return budget_->fetch_sub(1, std::memory_order_relaxed) > 0;
}

bool Worker::allDone() const {
    for (const Player& p : players_) {
        if (p.phase() != Player::Phase::Done) return false;
    }
    return true;
}

void Worker::run() {
    if (epoll_ < 0) {
        std::fprintf(stderr, "oc-loadtest: error: epoll_create1: %s\n", std::strerror(errno));
        ++result_.errors.connect;
        return;
    }
    const bool paced = options_.mode == Mode::Paced || options_.mode == Mode::Login;
    std::array<epoll_event, 256> events;
    // Requests still open when the run ends get up to one more timeout to finish; after that the
    // loop leaves them.
    const auto drainLimit = end_ + std::chrono::milliseconds(options_.timeoutMs);
    while (true) {
        Clock::time_point now = Clock::now();
        // stopping_ is never cleared in the loop: from here on nothing new is dispatched, and the
        // loop only drains busy connections.
        if (!stopping_ && (now >= end_ || (options_.mode == Mode::Login && allDone()))) stopping_ = true;
        bool busy = false;
        for (const Connection& conn : connections_) busy = busy || conn.busy;
        if (stopping_ && (!busy || now >= drainLimit)) break;
        if (!stopping_) paced ? dispatchPaced(now) : dispatchFlat(now);

        // The short wait lets due times and deadlines be looked at about every millisecond, even
        // when no socket has news.
        const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1);
        if (n < 0 && errno != EINTR) {
            std::fprintf(stderr, "oc-loadtest: error: epoll_wait: %s\n", std::strerror(errno));
            break;
        }
        for (int i = 0; i < n; ++i) onEvent(events[i].data.u32, events[i].events);

        // Deadlines come after the events, with a fresh clock, so an answer that has already
        // arrived is handled before its request can time out.
        now = Clock::now();
        for (size_t c = 0; c < connections_.size(); ++c) {
            if (connections_[c].busy && now >= connections_[c].deadline)
                failRequest(c, &ErrorCounts::timeout, now);
        }
    }
    for (const Player& p : players_) {
        result_.heldBack += p.heldBack();
        if (p.phase() == Player::Phase::Done) ++result_.playersDone;
    }
}

void Worker::dispatchPaced(Clock::time_point now) {
    for (size_t p = 0; p < players_.size(); ++p) {
        // The two flags keep a player in the queue at most once and limit it to one request at a
        // time.
        if (!inFlight_[p] && !queued_[p] && players_[p].phase() != Player::Phase::Done &&
            players_[p].due() <= now) {
            queued_[p] = 1;
            waiting_.push_back(static_cast<int>(p));
        }
    }
    // waiting_ is a first-in, first-out queue read through waitingHead_, which avoids shifting
    // elements; its storage is reused once the queue has run empty.
    for (size_t c = 0; c < connections_.size() && waitingHead_ < waiting_.size(); ++c) {
        Connection& conn = connections_[c];
        if (conn.busy || conn.retryAt > now) continue;
        if (!budgetAllows()) {
            stopping_ = true;
            return;
        }
        const int p = waiting_[waitingHead_++];
        queued_[p] = 0;
        // Latency counts from the due time, so waiting for a free connection is included: due at
        // 100 ms, sent at 130 and answered at 150 is recorded as 50 ms.
        start(c, p, players_[p].due(), now);
    }
    if (waitingHead_ == waiting_.size()) {
        waiting_.clear();
        waitingHead_ = 0;
    }
}

void Worker::dispatchFlat(Clock::time_point now) {
    for (size_t c = 0; c < connections_.size(); ++c) {
        Connection& conn = connections_[c];
        if (conn.busy || conn.retryAt > now || conn.owned.empty()) continue;
        // At most one round over the owned players; nextOwned persists between calls, so they take
        // turns. No inFlight_ check is needed, since a player is used only by its owner and a busy
        // owner was skipped above.
        for (size_t tries = 0; tries < conn.owned.size(); ++tries) {
            const int p = conn.owned[conn.nextOwned];
            conn.nextOwned = (conn.nextOwned + 1) % conn.owned.size();
            if (players_[p].phase() == Player::Phase::Done) continue;
            // Setup requests that failed wait out their retry delay, reports never wait.
            if (players_[p].phase() != Player::Phase::Report && players_[p].due() > now) continue;
            if (!budgetAllows()) {
                stopping_ = true;
                return;
            }
            start(c, p, now, now);
            break;
        }
    }
}

void Worker::start(size_t c, int player, Clock::time_point intended, Clock::time_point now) {
    Connection& conn = connections_[c];
    Request request = players_[player].nextRequest();
    std::string path = request.kind == RequestKind::Static
                           ? options_.staticPath
                           : "/" + options_.gameFolder + std::string(request.endpoint);
    // The whole request stays in conn.wire until the next start, so resendFresh can send it again
    // from the first byte.
    conn.wire = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(options_.port) +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(request.body.size()) + "\r\n\r\n" + request.body;
    conn.written = 0;
    // busy and the player are set before the socket is opened, because failRequest releases the
    // player only when the connection is marked busy.
    conn.busy = true;
    conn.resent = false;
    conn.player = player;
    conn.kind = request.kind;
    conn.intended = intended;
    // The timeout runs from the actual start, not from intended, so time spent in the queue does
    // not shorten it.
    conn.deadline = now + std::chrono::milliseconds(options_.timeoutMs);
    conn.response.reset();
    inFlight_[player] = 1;
    ++result_.sent;
    if (conn.fd < 0) {
        if (!openSocket(conn)) {
            failRequest(c, &ErrorCounts::connect, now);
            return;
        }
        conn.reused = false;
        if (conn.connecting) return;  // sent once the connection is up
    } else {
        conn.reused = true;
    }
    send(c);
}

bool Worker::openSocket(Connection& conn) {
    conn.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (conn.fd < 0) return false;
    const int one = 1;
    ::setsockopt(conn.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int rc = ::connect(conn.fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(conn.fd);
        conn.fd = -1;
        return false;
    }
    // A non-blocking connect may succeed at once or stay in progress; in the second case EPOLLOUT
    // announces the outcome to onEvent.
    conn.connecting = rc != 0;
    epoll_event ev{};
    ev.events = EPOLLIN | (conn.connecting ? EPOLLOUT : 0u);
    // The event carries the index into connections_, so that vector must keep its order and size
    // while sockets are registered.
    ev.data.u32 = static_cast<uint32_t>(&conn - connections_.data());
    conn.wantWrite = conn.connecting;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, conn.fd, &ev);
    return true;
}

void Worker::watch(Connection& conn, bool write) {
    // Write interest is on only while bytes are pending. The registration is level-triggered, so
    // leaving it on would wake the loop on every turn for a writable socket.
    if (conn.wantWrite == write) return;
    conn.wantWrite = write;
    epoll_event ev{};
    ev.events = EPOLLIN | (write ? EPOLLOUT : 0u);
    ev.data.u32 = static_cast<uint32_t>(&conn - connections_.data());
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, conn.fd, &ev);
}

void Worker::send(size_t c) {
    Connection& conn = connections_[c];
    while (conn.written < conn.wire.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the process by default.
        const ssize_t n =
            ::send(conn.fd, conn.wire.data() + conn.written, conn.wire.size() - conn.written, MSG_NOSIGNAL);
        if (n > 0) {
            conn.written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The kernel buffer is full; conn.written remembers the position and onEvent continues
            // from there.
            watch(conn, true);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        // A kept-alive connection the server closed while idle: one fresh try.
        if (conn.reused && !conn.resent && resendFresh(c)) return;
        failRequest(c, &ErrorCounts::transport, Clock::now());
        return;
    }
    watch(conn, false);
}

// Replays the current request on a new socket, at most once per request, because start alone
// clears resent. False means that no socket could be opened; true means only that the attempt is
// under way or already settled by send. Deadline and intended time stay, so the retry counts into
// the same latency.
bool Worker::resendFresh(size_t c) {
    Connection& conn = connections_[c];
    closeSocket(conn);
    conn.resent = true;
    ++result_.reconnects;
    if (!openSocket(conn)) return false;
    conn.written = 0;
    conn.reused = false;
    if (!conn.connecting) send(c);
    return true;
}

void Worker::onEvent(size_t c, uint32_t events) {
    Connection& conn = connections_[c];
    if (conn.fd < 0) return;
    if (conn.connecting) {
        // SO_ERROR holds the result of the non-blocking connect; writability alone would not tell
        // success from failure.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(conn.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0 || (events & (EPOLLERR | EPOLLHUP))) {
            closeSocket(conn);
            if (conn.busy) failRequest(c, &ErrorCounts::connect, Clock::now());
            return;
        }
        if (!(events & EPOLLOUT)) return;
        conn.connecting = false;
        if (conn.busy) send(c);
        return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(c);
    // Reading goes first and may have finished the request or closed the socket, hence the new
    // checks before writing on.
    if (conn.fd >= 0 && conn.busy && (events & EPOLLOUT) && conn.written < conn.wire.size()) send(c);
}

void Worker::readFrom(size_t c) {
    Connection& conn = connections_[c];
    char buffer[64 * 1024];
    while (conn.fd >= 0) {
        const ssize_t n = ::recv(conn.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (!conn.busy) {
                // Bytes nobody asked for: the connection is out of step, drop it.
                ++result_.errors.http;
                closeSocket(conn);
                return;
            }
            // Invalid answers go to complete as well, which counts them as http errors.
            if (conn.response.feed(std::string_view(buffer, static_cast<size_t>(n))) !=
                HttpResponse::State::Incomplete) {
                complete(c, Clock::now());
                return;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        // Closed by the server (or reset).
        if (!conn.busy) {
            closeSocket(conn);
            return;
        }
        // A reused connection that closes before a single answer byte was probably dropped while
        // idle, so the request earns a fresh try. Once bytes have arrived, it is not repeated.
        const bool nothing = !conn.response.receivedAnything();
        if (nothing && conn.reused && !conn.resent) {
            if (!resendFresh(c)) failRequest(c, &ErrorCounts::connect, Clock::now());
            return;
        }
        // A close can also be the regular end of a body sent without a length, so the response
        // decides whether it is whole.
        if (conn.response.finishOnClose() == HttpResponse::State::Complete) {
            complete(c, Clock::now());
        } else {
            failRequest(c, &ErrorCounts::transport, Clock::now());
        }
        return;
    }
}

void Worker::complete(size_t c, Clock::time_point now) {
    Connection& conn = connections_[c];
    const int p = conn.player;
    if (conn.response.state() == HttpResponse::State::Invalid || conn.response.status() != 200) {
        failRequest(c, &ErrorCounts::http, now);
        return;
    }
    // Recorded before the content is judged, so refused or malformed answers with status 200 count
    // as latency samples too.
    result_.latency[static_cast<size_t>(conn.kind)].add(conn.intended, now);
    if (conn.kind == RequestKind::Report && options_.steadyAfterS > 0 &&
        conn.intended >= start_ + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options_.steadyAfterS)))
        result_.steady.add(conn.intended, now);
    const std::string& body = conn.response.body();
    const Player::Phase before = players_[p].phase();
    // onAnswer reports only through the counters; comparing framing before and after shows whether
    // this answer was malformed. The first five such answers are logged, each cut to 200 bytes.
    const uint64_t framingBefore = result_.errors.framing;
    players_[p].onAnswer(conn.kind, body, now, result_.errors);
    if (result_.errors.framing != framingBefore && ++result_.framingLogged <= 5) {
        std::fprintf(stderr, "oc-loadtest: error: malformed %s answer: %.200s\n",
                     std::string(kindName(conn.kind)).c_str(), body.c_str());
    }
    if (conn.kind == RequestKind::Report || conn.kind == RequestKind::Static) {
        result_.answerBytes += body.size();
        ++result_.answers;
        // Copies answers 1, 65, 129 and so on, which leaves a recent sample without copying each
        // body.
        if (result_.answers % 64 == 1) result_.sampleAnswer = body;
    }
    // The account is written only when this answer moved the player out of Auth, so a login that
    // did not succeed in doing so leaves no line.
    if (accounts_ != nullptr && conn.kind == RequestKind::Auth && before == Player::Phase::Auth &&
        players_[p].phase() != Player::Phase::Auth) {
        accounts_->write(players_[p].identifier(), players_[p].userId());
    }
    conn.busy = false;
    inFlight_[p] = 0;
    if (!conn.response.keepAlive()) closeSocket(conn);
}

void Worker::failRequest(size_t c, uint64_t ErrorCounts::*counter, Clock::time_point now) {
    Connection& conn = connections_[c];
    ++(result_.errors.*counter);
    // The socket is dropped even after a timeout, since a late answer would otherwise be taken for
    // the reply to the next request.
    closeSocket(conn);
    // Only connect failures hold the connection back, for 100 ms, so that an unreachable server is
    // not tried on every turn of the loop.
    if (counter == &ErrorCounts::connect) conn.retryAt = now + std::chrono::milliseconds(100);
    if (conn.busy) {
        conn.busy = false;
        inFlight_[conn.player] = 0;
        players_[conn.player].onFailure(now);
    }
}

// Repeated calls do nothing. Only socket state is reset; busy, player and wire stay, which
// resendFresh relies on.
void Worker::closeSocket(Connection& conn) {
    if (conn.fd < 0) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, conn.fd, nullptr);
    ::close(conn.fd);
    conn.fd = -1;
    conn.connecting = false;
    conn.wantWrite = false;
}

}  // namespace loadtest
