#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/RateLimiter.h"
#include "server/core/RoomStore.h"
#include "server/core/Wire.h"

namespace server {

// All rooms in this process's memory: the store of a single server.
class MemoryRoomStore : public RoomStore {
public:
    explicit MemoryRoomStore(Settings settings)
        : settings_(settings), creations_(settings.createsPerMinute, std::chrono::minutes(1)) {}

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

    void roomDataLocked(const Room& room, std::string& out) const;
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
