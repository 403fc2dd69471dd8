#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "server/core/Wire.h"

namespace server {

// Rooms, their members and their state: in this process (MemoryRoomStore, the embedded
// default) or in Redis, shared by every server process of a deployment (RedisRoomStore). A
// player is in at most one room. Callers pass the time so expiry is testable; every operation
// first drops the players that have been silent for `playerTimeout` and the rooms that have been
// empty for `roomKeep`. Every result can be Failed: the shared store did not answer (logged), and
// nothing is known to have changed. Thread-safe.
class RoomStore {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        int capacity = 32;
        int maxRooms = 1000;
        std::chrono::milliseconds playerTimeout{10000};
        std::chrono::milliseconds roomKeep{60000};
        int createsPerMinute = 10;  // new rooms one player may open
    };

    enum class JoinResult { Joined, RoomFull, TooManyRooms, TooManyCreated, Failed };
    enum class ReportResult {
        Applied,
        NotMember,
        RoomFull,
        TooManyRooms,
        PoseMismatch,
        TooManyCreated,
        Failed
    };
    enum class DataResult { Found, NoRoom, Failed };

    virtual ~RoomStore() = default;
    // A "redis://" URI opens Redis (with up to `connections` at once); an empty one keeps the
    // rooms in this process. Null (and logged) when the store cannot be used.
    static std::unique_ptr<RoomStore> open(const std::string& uri, const Settings& settings,
                                           size_t connections);

    virtual JoinResult join(const std::string& roomKey, int userId, const std::string& nickname,
                            Clock::time_point now) = 0;
    // False only when the store failed.
    virtual bool leave(int userId, Clock::time_point now) = 0;

    // Keeps the player's profile and ticks, applies the changes in order and, when applied,
    // appends the room data to `data` as roomData() would. A player that silence took out of
    // the room it last joined is put back (if there is space); a report for any other room is
    // refused. The first report with ticks fixes the room's pose format while the room has
    // players, since a reader takes the fifth integer as the heading unless it sends full
    // rotations itself; a report in the other format is refused.
    virtual ReportResult report(const std::string& roomKey, int userId, const wire::Report& report,
                                Clock::time_point now, std::string& data) = 0;

    // Appends "state^id%profile%ticks#..." to `out`.
    virtual DataResult roomData(const std::string& roomKey, Clock::time_point now, std::string& out) = 0;
    // "key/nick|nick&key/..." for every room (empty rooms kept for their state included).
    virtual std::optional<std::string> roomsOnline(Clock::time_point now) = 0;
    // "key/count&..." for tools.
    virtual std::optional<std::string> roomList(Clock::time_point now) = 0;

    virtual void sweep(Clock::time_point now) = 0;
    virtual size_t roomCount() = 0;
    virtual size_t playerCount() = 0;
};

}  // namespace server
