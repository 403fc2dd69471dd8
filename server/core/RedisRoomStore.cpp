/*
 * Keeps rooms, members and room state in Redis, where several server processes can share them.
 * Each room operation goes through one Lua script, which Redis runs without interleaving other
 * commands, so nobody sees half a join. The public methods pass their arguments as strings to run,
 * which borrows a connection from a bounded pool, calls the script by its hash and returns the
 * connection; the first string of the reply then selects the result. The two counts ask Redis
 * directly instead. mutex_ guards the pool, the hash and the outage flags, and is not held while a
 * command or connect waits on the network.
 */
#include "server/core/RedisRoomStore.h"

#include <hiredis/hiredis.h>

#include <charconv>

#include "server/core/Log.h"

namespace server {
namespace {

// After a failed connect, acquire refuses to open new connections for this long.
constexpr auto kRetryPeriod = std::chrono::milliseconds(500);
// The longest wait for a place in the pool. The log line in acquire spells out the 2 s and has to
// change along with it.
constexpr auto kAcquireWait = std::chrono::seconds(2);

// The rules of MemoryRoomStore over these keys (prefix oc:):
//   rooms  zset of room keys, all scored 0 (so listed in byte order)
//   empty  zset room -> ms since it has been empty      seen  zset user -> ms of its last word
//   r:<room> hash: state ("name|value&..."), pose       mem:<room> list of members in join order
//   m:<user> hash: room, nick                           last  hash user -> room it last joined
//   d:<room> hash user -> its record "id%profile%ticks", so the room data is one HMGET
//   c:<user> hash: the room-opening token bucket (t tokens, u updated ms)
// ARGV: op, now ms, player timeout ms, room keep ms, capacity, max rooms, creates per minute, then
// the op's own arguments.
const char* kScript = R"LUA(
local P = 'oc:'
local op = ARGV[1]
local now = tonumber(ARGV[2])
local timeout, keep = tonumber(ARGV[3]), tonumber(ARGV[4])
local capacity, maxRooms, perMinute = tonumber(ARGV[5]), tonumber(ARGV[6]), tonumber(ARGV[7])

local function markEmpty(room)
  if not redis.call('ZSCORE', P..'rooms', room) then return end
  redis.call('HSET', P..'r:'..room, 'pose', 0)
  redis.call('ZADD', P..'empty', now, room)
end

local function removeFromRoom(uid)
  local room = redis.call('HGET', P..'m:'..uid, 'room')
  redis.call('DEL', P..'m:'..uid)
  redis.call('ZREM', P..'seen', uid)
  if not room then return end
  redis.call('LREM', P..'mem:'..room, 0, uid)
  redis.call('HDEL', P..'d:'..room, uid)
  if redis.call('LLEN', P..'mem:'..room) == 0 then markEmpty(room) end
end

local function sweep()
  for _, uid in ipairs(redis.call('ZRANGEBYSCORE', P..'seen', '-inf', now - timeout)) do
    removeFromRoom(uid)
  end
  for _, room in ipairs(redis.call('ZRANGEBYSCORE', P..'empty', '-inf', now - keep)) do
    redis.call('ZREM', P..'empty', room)
    redis.call('ZREM', P..'rooms', room)
    redis.call('DEL', P..'r:'..room, P..'mem:'..room, P..'d:'..room)
  end
end

local function take(uid)
  local k = P..'c:'..uid
  local b = redis.call('HMGET', k, 't', 'u')
  local tokens, updated = tonumber(b[1]) or perMinute, tonumber(b[2]) or now
  if now > updated then
    tokens = math.min(perMinute, tokens + (now - updated) * perMinute / 60000)
    updated = now
  end
  if tokens < 1 then return false end
  redis.call('HSET', k, 't', tostring(tokens - 1), 'u', tostring(updated))
  redis.call('PEXPIRE', k, 60000)
  return true
end

local function join(room, uid, nick)
  if redis.call('HGET', P..'m:'..uid, 'room') == room then
    redis.call('ZADD', P..'seen', now, uid)
    return 'Joined'
  end
  local exists = redis.call('ZSCORE', P..'rooms', room)
  if not exists and redis.call('ZCARD', P..'rooms') >= maxRooms then return 'TooManyRooms' end
  if exists and redis.call('LLEN', P..'mem:'..room) >= capacity then return 'RoomFull' end
  if not exists and not take(uid) then return 'TooManyCreated' end
  removeFromRoom(uid)
  if not exists then
    redis.call('ZADD', P..'rooms', 0, room)
    redis.call('HSET', P..'r:'..room, 'state', '', 'pose', 0)
  end
  redis.call('ZREM', P..'empty', room)
  redis.call('RPUSH', P..'mem:'..room, uid)
  redis.call('HSET', P..'m:'..uid, 'room', room, 'nick', nick)
  redis.call('HSET', P..'d:'..room, uid, uid..'%%')
  redis.call('ZADD', P..'seen', now, uid)
  redis.call('HSET', P..'last', uid, room)
  return 'Joined'
end

local function apply(room, first)
  if #ARGV < first then return end
  local k = P..'r:'..room
  local names, values, index = {}, {}, {}
  for pair in string.gmatch(redis.call('HGET', k, 'state') or '', '[^&]+') do
    local bar = string.find(pair, '|', 1, true)
    local n = string.sub(pair, 1, bar - 1)
    names[#names + 1] = n
    values[#names] = string.sub(pair, bar + 1)
    index[n] = #names
  end
  for i = first, #ARGV - 1, 2 do
    local n, v = ARGV[i], ARGV[i + 1]
    if index[n] then
      values[index[n]] = v
    elseif #names < 64 then
      names[#names + 1] = n
      values[#names] = v
      index[n] = #names
    end
  end
  local out = {}
  for i = 1, #names do out[i] = names[i]..'|'..values[i] end
  redis.call('HSET', k, 'state', table.concat(out, '&'))
end

local function data(room)
  local state = (redis.call('HGET', P..'r:'..room, 'state') or '')..'^'
  local ids = redis.call('LRANGE', P..'mem:'..room, 0, -1)
  if #ids == 0 then return state end
  local records = redis.call('HMGET', P..'d:'..room, unpack(ids))
  for i = 1, #records do records[i] = records[i] or (ids[i]..'%%') end
  return state..table.concat(records, '#')
end

sweep()
if op == 'sweep' then return 'ok' end
if op == 'join' then return join(ARGV[8], ARGV[9], ARGV[10]) end
if op == 'leave' then
  redis.call('HDEL', P..'last', ARGV[8])
  removeFromRoom(ARGV[8])
  return 'ok'
end
if op == 'report' then
  local room, uid, nick, profile, ticks, pose = ARGV[8], ARGV[9], ARGV[10], ARGV[11], ARGV[12], tonumber(ARGV[13])
  if pose ~= 0 and redis.call('ZSCORE', P..'rooms', room) then
    local fixed = tonumber(redis.call('HGET', P..'r:'..room, 'pose') or 0)
    if fixed ~= 0 and fixed ~= pose then return 'PoseMismatch' end
  end
  if redis.call('HGET', P..'m:'..uid, 'room') ~= room then
    if redis.call('HGET', P..'last', uid) ~= room then return 'NotMember' end
    local joined = join(room, uid, nick)
    if joined ~= 'Joined' then return joined end
  end
  redis.call('HSET', P..'m:'..uid, 'nick', nick)
  redis.call('HSET', P..'d:'..room, uid, uid..'%'..profile..'%'..ticks)
  redis.call('ZADD', P..'seen', now, uid)
  if pose ~= 0 then redis.call('HSET', P..'r:'..room, 'pose', pose) end
  apply(room, 14)
  return {'Applied', data(room)}
end
if op == 'data' then
  if not redis.call('ZSCORE', P..'rooms', ARGV[8]) then return 'NoRoom' end
  return {'Found', data(ARGV[8])}
end
if op == 'online' or op == 'list' then
  local out = {}
  for i, room in ipairs(redis.call('ZRANGE', P..'rooms', 0, -1)) do
    if op == 'list' then
      out[i] = room..'/'..redis.call('LLEN', P..'mem:'..room)
    else
      local names = {}
      for j, uid in ipairs(redis.call('LRANGE', P..'mem:'..room, 0, -1)) do
        local nick = redis.call('HGET', P..'m:'..uid, 'nick') or ''
        names[j] = nick ~= '' and nick or 'player'..uid
      end
      out[i] = room..'/'..table.concat(names, '|')
    end
  end
  return table.concat(out, '&')
end
return redis.error_reply('unknown op')
)LUA";

// A steady time means nothing in another process, so only its distance from the present is carried
// over: a now 300 ms in the past becomes the wall time minus 300 ms. The script compares these
// values with ones stored by other servers, so timeouts are only as exact as the agreement between
// their clocks.
int64_t wallMs(RoomStore::Clock::time_point now) {
    // Steady times of this process onto the wall clock every server shares.
    auto wall =
        std::chrono::system_clock::now() +
        std::chrono::duration_cast<std::chrono::system_clock::duration>(now - RoomStore::Clock::now());
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
}

}  // namespace

std::optional<RedisRoomStore::Address> RedisRoomStore::parseUri(const std::string& uri) {
    constexpr std::string_view kScheme = "redis://";
    if (uri.rfind(kScheme, 0) != 0) return std::nullopt;
    std::string rest = uri.substr(kScheme.size());
    Address a;
    // The last '@' ends the credentials, so a password may contain '@'. They are cut off before
    // the rest is split, so a '/' or ':' in the password is not mistaken for the start of the
    // database or port.
    auto at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string auth = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The first ':' ends the user name. ":p" gives an empty user with password p, and text
        // without a colon is all password.
        auto colon = auth.find(':');
        a.user = colon == std::string::npos ? "" : auth.substr(0, colon);
        a.password = colon == std::string::npos ? auth : auth.substr(colon + 1);
    }
    auto slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    // A trailing '/' with nothing after it counts as no database given.
    if (slash != std::string::npos && slash + 1 < rest.size()) {
        std::string dbText = rest.substr(slash + 1);
        auto [end, ec] = std::from_chars(dbText.data(), dbText.data() + dbText.size(), a.db);
        if (ec != std::errc() || end != dbText.data() + dbText.size() || a.db < 0) return std::nullopt;
    }
    std::string portText;
    // Brackets separate the colons of an IPv6 address from the port: "[::1]:7000" gives ::1 and
    // 7000. After the closing bracket only a ':' or the end may follow.
    if (!hostPort.empty() && hostPort.front() == '[') {
        auto close = hostPort.find(']');
        if (close == std::string::npos) return std::nullopt;
        a.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') return std::nullopt;
            portText = hostPort.substr(close + 2);
        }
    } else {
        // An IPv6 address without brackets does not get through: "::1" leaves an empty host, and
        // "fe80::1" leaves ":1" as the port text, which is not a number.
        auto colon = hostPort.find(':');
        a.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
    }
    if (a.host.empty()) return std::nullopt;
    // Both "h" and "h:" leave the port text empty and so keep the default port. Port 0 is refused,
    // since it cannot be connected to.
    if (!portText.empty()) {
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), a.port);
        if (ec != std::errc() || end != portText.data() + portText.size() || a.port <= 0 || a.port > 65535)
            return std::nullopt;
    }
    return a;
}

// At least one connection is allowed, because with a limit of 0 acquire could only wait and time
// out.
RedisRoomStore::RedisRoomStore(Address address, const Settings& settings, size_t connections)
    : address_(std::move(address)), settings_(settings), maxOpen_(std::max<size_t>(1, connections)) {
    bool v6 = address_.host.find(':') != std::string::npos;
    // This text goes into log lines, so it is built from host and port and leaves the credentials
    // out. An IPv6 host gets its brackets back.
    endpoint_ = (v6 ? "[" + address_.host + "]" : address_.host) + ":" + std::to_string(address_.port);
}

// Only idle connections are freed here. A borrowed one is not in idle_, so every operation must
// have ended before the store is destroyed.
RedisRoomStore::~RedisRoomStore() {
    for (redisContext* ctx : idle_) redisFree(ctx);
}

std::unique_ptr<RoomStore> RedisRoomStore::open(const std::string& uri, const Settings& settings,
                                                size_t connections) {
    auto address = parseUri(uri);
    if (!address) {
        Log::error("room store: expected redis://[:password@]host[:port][/db]");
        return nullptr;
    }
    std::unique_ptr<RedisRoomStore> store(new RedisRoomStore(*address, settings, connections));
    // Connecting once up front makes a wrong address, password or database show at start, as a
    // null store.
    redisContext* ctx = store->connect();
    if (!ctx) return nullptr;
    {
        // connect does not count the connections it opens; acquire normally does. Since acquire
        // was bypassed, the slot is counted here before release puts the connection into the pool.
        std::lock_guard lock(store->mutex_);
        ++store->open_;
    }
    store->release(ctx, false);
    Log::message("room store: Redis on " + store->endpoint_ + " db " + std::to_string(address->db));
    return store;
}

// Lengths travel with the pointers, so an argument may contain spaces or zero bytes. The pointers
// refer to argv, which must stay unchanged during the call. A null reply means the connection has
// failed and hiredis cannot use the context again; any other reply is the caller's to free.
redisReply* RedisRoomStore::command(redisContext* ctx, const std::vector<std::string>& argv) {
    std::vector<const char*> args;
    std::vector<size_t> lengths;
    for (const std::string& a : argv) {
        args.push_back(a.data());
        lengths.push_back(a.size());
    }
    return static_cast<redisReply*>(
        redisCommandArgv(ctx, static_cast<int>(args.size()), args.data(), lengths.data()));
}

// Opens one connection and makes it ready for run: logged in, on the chosen database, script
// loaded. It must be called without mutex_ held, because both the failure path and the final step
// lock it.
redisContext* RedisRoomStore::connect() {
    // One second to connect, then two for each command, so a silent Redis cannot hold a request
    // forever.
    timeval connectTimeout{1, 0}, commandTimeout{2, 0};
    redisContext* ctx = redisConnectWithTimeout(address_.host.c_str(), address_.port, connectTimeout);
    // The failure paths of connect all end here. The next attempt is put off, only the first
    // failure of an outage is logged, and the context is freed. The reason is passed as a string
    // of its own, so it does not depend on the context that is about to go.
    auto fail = [&](const std::string& why) -> redisContext* {
        {
            std::lock_guard lock(mutex_);
            nextAttempt_ = std::chrono::steady_clock::now() + kRetryPeriod;
            // Whichever request meets the loss first (one on a broken connection, or a new connect
            // while another request still holds it), the loss of a Redis that served reads the same.
            if (!lost_ && served_)
                Log::error("room store: connection to Redis on " + endpoint_ + " lost (" + why +
                           "), reconnecting");
            else if (!lost_)
                Log::error("room store: Redis on " + endpoint_ + " " + why);
            lost_ = true;
        }
        if (ctx) redisFree(ctx);
        return nullptr;
    };
    if (!ctx || ctx->err)
        return fail(std::string("does not answer: ") + (ctx ? ctx->errstr : "out of memory"));
    redisSetTimeout(ctx, commandTimeout);
    // The order matters: a Redis that asks for a password refuses the other commands until AUTH
    // has succeeded.
    std::vector<std::vector<std::string>> setup;
    if (!address_.password.empty()) {
        if (address_.user.empty())
            setup.push_back({"AUTH", address_.password});
        else
            setup.push_back({"AUTH", address_.user, address_.password});
    }
    if (address_.db != 0) setup.push_back({"SELECT", std::to_string(address_.db)});
    setup.push_back({"SCRIPT", "LOAD", kScript});
    for (const auto& argv : setup) {
        redisReply* reply = command(ctx, argv);
        if (!reply) return fail(std::string("does not answer: ") + ctx->errstr);
        bool error = reply->type == REDIS_REPLY_ERROR;
        // The text is copied before the reply is freed. Replies without text have a null str,
        // which becomes an empty string.
        std::string text(reply->str ? reply->str : "", reply->str ? reply->len : 0);
        freeReplyObject(reply);
        if (error) return fail("refused " + argv[0] + ": " + text);
        // SCRIPT LOAD answers with the hash of the script, which run needs for EVALSHA.
        if (argv[0] == "SCRIPT") {
            std::lock_guard lock(mutex_);
            scriptSha_ = text;
        }
    }
    // Only a connection that passed the whole setup ends an outage. served_ is never reset, so
    // later failures are worded as a loss.
    std::lock_guard lock(mutex_);
    if (lost_) Log::message("room store: reconnected to Redis on " + endpoint_);
    lost_ = false;
    served_ = true;
    return ctx;
}

// Borrows an idle connection or opens a new one while fewer than maxOpen_ exist. Each one obtained
// must go back through release, or its slot in open_ stays taken. Null means that the wait ran
// out, Redis is known to be away, or the connect failed.
redisContext* RedisRoomStore::acquire() {
    std::unique_lock lock(mutex_);
    // The deadline is fixed before the loop, so a thread that wakes up and finds the connection
    // already taken does not start its two seconds again.
    auto deadline = std::chrono::steady_clock::now() + kAcquireWait;
    while (idle_.empty() && open_ >= maxOpen_)
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            Log::error("room store: no Redis connection free within 2 s");
            return nullptr;
        }
    if (!idle_.empty()) {
        redisContext* ctx = idle_.back();
        idle_.pop_back();
        return ctx;
    }
    // While Redis is away, requests fail at once instead of each waiting for a connect.
    if (lost_ && std::chrono::steady_clock::now() < nextAttempt_) return nullptr;
    // The slot is claimed before the lock is dropped. Otherwise several threads could see the same
    // free slot while this one connects, and together exceed maxOpen_.
    ++open_;
    lock.unlock();
    redisContext* ctx = connect();
    if (!ctx) {
        lock.lock();
        // The failed connect gives its slot back and wakes a waiter, which could otherwise sleep
        // on although there is room again.
        --open_;
        freed_.notify_one();
    }
    return ctx;
}

// Takes back a connection from acquire. A broken one is freed and its slot given up, while a
// working one becomes idle; either way one waiter can go on, hence the notify at the end.
void RedisRoomStore::release(redisContext* ctx, bool broken) {
    std::lock_guard lock(mutex_);
    if (broken) {
        if (!lost_)
            Log::error("room store: connection to Redis on " + endpoint_ + " lost (" + ctx->errstr +
                       "), reconnecting");
        // nextAttempt_ is not moved here, so a connection that breaks in use does not by itself
        // delay the reconnect that run tries next.
        lost_ = true;
        redisFree(ctx);
        --open_;
    } else {
        idle_.push_back(ctx);
    }
    freed_.notify_one();
}

// Runs the script for one op and returns the reply as strings: one for a plain answer, or one per
// element of an array. An empty optional means that no usable answer came.
std::optional<std::vector<std::string>> RedisRoomStore::run(const char* op, Clock::time_point now,
                                                            const std::vector<std::string>& args) {
    // The order must match ARGV in the script. The "0" says that no keys are passed, so op is
    // ARGV[1], the settings end at ARGV[7], and the first of args is ARGV[8].
    std::vector<std::string> argv = {"EVALSHA",
                                     "",
                                     "0",
                                     op,
                                     std::to_string(wallMs(now)),
                                     std::to_string(settings_.playerTimeout.count()),
                                     std::to_string(settings_.roomKeep.count()),
                                     std::to_string(settings_.capacity),
                                     std::to_string(settings_.maxRooms),
                                     std::to_string(settings_.createsPerMinute)};
    argv.insert(argv.end(), args.begin(), args.end());
    // A connection that broke mid-command may have run the script or not; one retry on a fresh
    // connection is safe only for the ops that read or set absolute values, which all of these do
    // except a first join's token: that costs at most one room-opening token.
    for (int attempt = 0; attempt < 2; ++attempt) {
        redisContext* ctx = acquire();
        if (!ctx) return std::nullopt;
        {
            std::lock_guard lock(mutex_);
            // The hash is read after acquire, because a connection opened there may have stored it
            // only just now.
            argv[1] = scriptSha_;
        }
        redisReply* reply = command(ctx, argv);
        if (!reply) {
            // A broken connection is dropped and the loop tries once more; after the second break
            // the function ends without a result.
            release(ctx, true);
            continue;
        }
        std::optional<std::vector<std::string>> out;
        if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS) {
            out = std::vector<std::string>{std::string(reply->str, reply->len)};
        } else if (reply->type == REDIS_REPLY_ARRAY) {
            out.emplace();
            for (size_t i = 0; i < reply->elements; ++i) {
                const redisReply* e = reply->element[i];
                // An element without text still adds an empty string, so positions in the result
                // match those in the reply.
                out->emplace_back(e->str ? std::string(e->str, e->len) : std::string());
            }
        } else {
            std::string why =
                reply->type == REDIS_REPLY_ERROR ? std::string(reply->str, reply->len) : "odd reply";
            // The text is copied first because the reply is freed on the next line, while both the
            // NOSCRIPT test and the log still need it. Reloading the script uses up one of the two
            // attempts.
            bool noScript = why.rfind("NOSCRIPT", 0) == 0;
            freeReplyObject(reply);
            if (noScript) {
                // Redis restarted or its scripts were flushed: this connection loads it again.
                redisReply* load = command(ctx, {"SCRIPT", "LOAD", kScript});
                if (load && load->type == REDIS_REPLY_STRING) {
                    std::lock_guard lock(mutex_);
                    scriptSha_ = std::string(load->str, load->len);
                }
                if (load) freeReplyObject(load);
                // No reply to the load means this connection broke as well, so it is discarded
                // instead of going back to the pool.
                release(ctx, load == nullptr);
                continue;
            }
            Log::error(std::string("room store: ") + op + " failed: " + why);
            release(ctx, false);
            return std::nullopt;
        }
        freeReplyObject(reply);
        release(ctx, false);
        return out;
    }
    return std::nullopt;
}

// Sends a single command about one key and expects a number. Unlike run, it does not retry; a
// broken connection or another kind of reply gives an empty optional.
std::optional<long long> RedisRoomStore::integer(const char* cmd, const char* key) {
    redisContext* ctx = acquire();
    if (!ctx) return std::nullopt;
    redisReply* reply = command(ctx, {cmd, key});
    if (!reply) {
        release(ctx, true);
        return std::nullopt;
    }
    std::optional<long long> out;
    if (reply->type == REDIS_REPLY_INTEGER) out = reply->integer;
    freeReplyObject(reply);
    release(ctx, false);
    return out;
}

RoomStore::JoinResult RedisRoomStore::join(const std::string& roomKey, int userId,
                                           const std::string& nickname, Clock::time_point now) {
    // Joining the room one is already in only renews the last-seen time. Otherwise the script
    // checks the limits before it removes the player from the old room, so a refused join leaves
    // them where they were. The token is taken after the other checks and only for a new room;
    // with 10 rooms per minute, one token returns every 60000 / 10 = 6000 ms.
    auto r = run("join", now, {roomKey, std::to_string(userId), nickname});
    if (!r || r->empty()) return JoinResult::Failed;
    const std::string& s = r->front();
    if (s == "Joined") return JoinResult::Joined;
    if (s == "RoomFull") return JoinResult::RoomFull;
    if (s == "TooManyRooms") return JoinResult::TooManyRooms;
    if (s == "TooManyCreated") return JoinResult::TooManyCreated;
    // An answer this list does not know counts as a failure, so a new result in the script needs a
    // line here.
    return JoinResult::Failed;
}

// The script also forgets which room the player last joined, so a later report cannot bring them
// back. True means the script ran, even when the player was in no room.
bool RedisRoomStore::leave(int userId, Clock::time_point now) {
    return run("leave", now, {std::to_string(userId)}).has_value();
}

RoomStore::ReportResult RedisRoomStore::report(const std::string& roomKey, int userId,
                                               const wire::Report& report, Clock::time_point now,
                                               std::string& data) {
    // These six strings are ARGV[8] to ARGV[13], and the changes follow from ARGV[14], where the
    // script's apply starts. An argument added before the changes means moving that 14 too.
    std::vector<std::string> args = {
        roomKey,      std::to_string(userId),         report.profile.nickname, report.profile.text,
        report.ticks, std::to_string(report.poseSize)};
    // Each change adds a name and then its value, and apply reads them in steps of two. A room
    // holds at most 64 names: further new ones are dropped, while known ones still get their new
    // value.
    for (const auto& [name, value] : report.changes) {
        args.push_back(name);
        args.push_back(value);
    }
    // A player removed for silence is joined again if this is the room they last joined, which is
    // why a report can end in the refusals of a join. A non-zero pose size that differs from the
    // one fixed for the room is refused before the report is stored; the fixed size returns to 0
    // when the room empties.
    auto r = run("report", now, args);
    if (!r || r->empty()) return ReportResult::Failed;
    const std::string& s = r->front();
    if (s == "Applied" && r->size() == 2) {
        // The room data is appended, not assigned, and only when the report was applied.
        data += (*r)[1];
        return ReportResult::Applied;
    }
    if (s == "NotMember") return ReportResult::NotMember;
    if (s == "RoomFull") return ReportResult::RoomFull;
    if (s == "TooManyRooms") return ReportResult::TooManyRooms;
    if (s == "TooManyCreated") return ReportResult::TooManyCreated;
    if (s == "PoseMismatch") return ReportResult::PoseMismatch;
    return ReportResult::Failed;
}

RoomStore::DataResult RedisRoomStore::roomData(const std::string& roomKey, Clock::time_point now,
                                               std::string& out) {
    auto r = run("data", now, {roomKey});
    if (!r || r->empty()) return DataResult::Failed;
    if (r->front() == "NoRoom") return DataResult::NoRoom;
    if (r->front() != "Found" || r->size() != 2) return DataResult::Failed;
    // The data is the state, a '^', and the member records in join order, separated by '#'. State
    // "a|1" with one member, 7, who has not reported yet gives "a|1^7%%".
    out += (*r)[1];
    return DataResult::Found;
}

// Lists rooms with the nicknames in them, such as "hall/sky|player7", where user 7 has an empty
// nickname. Rooms are joined with '&'. With no rooms the result is an empty string, which differs
// from the empty optional of a failure.
std::optional<std::string> RedisRoomStore::roomsOnline(Clock::time_point now) {
    auto r = run("online", now, {});
    if (!r || r->size() != 1) return std::nullopt;
    return r->front();
}

// Gives the number of members instead of their names: a room "hall" with two players appears as
// "hall/2".
std::optional<std::string> RedisRoomStore::roomList(Clock::time_point now) {
    auto r = run("list", now, {});
    if (!r || r->size() != 1) return std::nullopt;
    return r->front();
}

// Removes players silent for the timeout, then rooms that have been empty for the keep time,
// counted from the moment they were marked empty. The result can be ignored, because the script
// does the same sweep before every op.
void RedisRoomStore::sweep(Clock::time_point now) {
    run("sweep", now, {});
}

// Rooms kept while empty are counted too. A failed query also gives 0, so 0 does not prove that
// there are no rooms.
size_t RedisRoomStore::roomCount() {
    return static_cast<size_t>(integer("ZCARD", "oc:rooms").value_or(0));
}

// Each player in a room has one entry in this set. No sweep runs first, so a player past the
// timeout counts until the next op removes them.
size_t RedisRoomStore::playerCount() {
    return static_cast<size_t>(integer("ZCARD", "oc:seen").value_or(0));
}

}  // namespace server
