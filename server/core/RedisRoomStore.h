#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/RoomStore.h"

struct redisContext;
struct redisReply;

namespace server {

// Rooms in Redis, so any server process behind a load balancer serves any room. Every operation
// is one Lua script run by Redis as a whole (the same rules as MemoryRoomStore, atomic across
// processes), sent as an argument vector: no input is ever formatted into a command. Times are
// wall-clock milliseconds, shared by the processes. A small pool of connections, one per
// concurrent request at most; a lost connection is logged and reopened (at most twice a second
// while Redis is away), and the request at hand fails with a clear answer. Standalone Redis only
// (the scripts touch keys they do not declare, which Redis Cluster refuses).
class RedisRoomStore : public RoomStore {
public:
    ~RedisRoomStore() override;
    // "redis://[:password@]host[:port][/db]"; null (and logged) when it does not parse or Redis
    // does not answer.
    static std::unique_ptr<RoomStore> open(const std::string& uri, const Settings& settings,
                                           size_t connections);

    JoinResult join(const std::string& roomKey, int userId, const std::string& nickname,
                    Clock::time_point now) override;
    bool leave(int userId, Clock::time_point now) override;
    ReportResult report(const std::string& roomKey, int userId, const wire::Report& report,
                        Clock::time_point now, std::string& data) override;
    DataResult roomData(const std::string& roomKey, Clock::time_point now, std::string& out) override;
    std::optional<std::string> roomsOnline(Clock::time_point now) override;
    std::optional<std::string> roomList(Clock::time_point now) override;

    void sweep(Clock::time_point now) override;
    size_t roomCount() override;
    size_t playerCount() override;

    struct Address {
        std::string host;
        int port = 6379;
        std::string user;
        std::string password;  // never logged
        int db = 0;
    };
    static std::optional<Address> parseUri(const std::string& uri);

private:
    RedisRoomStore(Address address, const Settings& settings, size_t connections);
    // The script's reply as strings (a bulk string or an array of them); nullopt when Redis did
    // not answer or answered an error (logged).
    std::optional<std::vector<std::string>> run(const char* op, Clock::time_point now,
                                                const std::vector<std::string>& args);
    std::optional<long long> integer(const char* command, const char* key);
    redisContext* acquire();
    void release(redisContext* ctx, bool broken);
    redisContext* connect();
    redisReply* command(redisContext* ctx, const std::vector<std::string>& argv);

    Address address_;
    Settings settings_;
    std::string endpoint_;  // host:port, for log lines
    std::string scriptSha_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<redisContext*> idle_;
    size_t open_ = 0;  // connections made and not yet freed, idle or in use
    size_t maxOpen_;
    bool lost_ = false;
    bool served_ = false;  // a connection was made once: a failure later is a loss
    std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace server
