#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/RateLimiter.h"
#include "server/core/Wire.h"

namespace server {

// All rooms, in memory. A player is in at most one room. Callers pass the time so expiry is
// testable; every operation first drops the players that have been silent for `playerTimeout`
// and the rooms that have been empty for `roomKeep`. Thread-safe.
class Rooms {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        int capacity = 32;
        int maxRooms = 1000;
        std::chrono::milliseconds playerTimeout{10000};
        std::chrono::milliseconds roomKeep{60000};
        int createsPerMinute = 10;  // new rooms one player may open
    };

    enum class JoinResult { Joined, RoomFull, TooManyRooms, TooManyCreated };
    enum class ReportResult { Applied, NotMember, RoomFull, TooManyRooms, PoseMismatch, TooManyCreated };

    explicit Rooms(Settings settings)
        : settings_(settings), creations_(settings.createsPerMinute, std::chrono::minutes(1)) {}

    JoinResult join(const std::string& roomKey, int userId, const std::string& nickname,
                    Clock::time_point now);
    bool leave(int userId, Clock::time_point now);

    // Keeps the player's profile and ticks and applies the changes in order. A player that
    // silence took out of the room it last joined is put back (if there is space); a report for
    // any other room is refused. The first report with ticks fixes the room's pose format while
    // the room has players, since a reader takes the fifth integer as the heading unless it sends
    // full rotations itself; a report in the other format is refused.
    ReportResult report(const std::string& roomKey, int userId, const wire::Report& report,
                        Clock::time_point now);

    // "state^id%profile%ticks#..."; false when the room does not exist.
    bool roomData(const std::string& roomKey, Clock::time_point now, std::string& out);
    // "key/nick|nick&key/..." for every room (empty rooms kept for their state included).
    std::string roomsOnline(Clock::time_point now);
    // "key/count&..." for tools.
    std::string roomList(Clock::time_point now);

    void sweep(Clock::time_point now);
    size_t roomCount();
    size_t playerCount();

private:
    struct Member {
        int userId;
        std::string nickname;
        std::string profile;
        std::string ticks;
        Clock::time_point lastSeen;
    };
    struct Room {
        std::vector<wire::StatePair> state;
        std::vector<Member> members;  // in join order
        Clock::time_point emptySince;
        size_t poseSize = 0;  // integers per pose every member sends; 0 until the first ticks
    };

    void sweepLocked(Clock::time_point now);
    static void markEmpty(Room& room, Clock::time_point now);
    void removeFromRoomLocked(int userId, Clock::time_point now);
    JoinResult joinLocked(const std::string& roomKey, int userId, const std::string& nickname,
                          Clock::time_point now);
    static void applyChanges(Room& room, const std::vector<wire::StatePair>& changes);

    Settings settings_;
    // Rooms opened per player: one account opening hundreds would leave no room for anyone else
    // while the empty ones keep their state.
    RateLimiter creations_;
    std::mutex mutex_;
    std::map<std::string, Room> rooms_;
    std::unordered_map<int, std::string> roomOf_;    // players in a room
    std::unordered_map<int, std::string> lastRoom_;  // room each player last joined, kept after expiry
    Clock::time_point lastSweep_{};
};

}  // namespace server
