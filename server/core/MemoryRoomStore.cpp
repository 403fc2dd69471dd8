/*
 * Keeps rooms, their state pairs and their members in maps behind one mutex, and writes them out
 * as delimited text. Apart from the two counts, each public call takes the lock and runs the sweep
 * for expired players and rooms before its own work, with time coming only from the caller's
 * `now`. Helpers ending in Locked expect the mutex to be held already. Member lists and roomOf_
 * must change together: a player is in at most one room, and roomOf_ names it.
 */
#include "server/core/MemoryRoomStore.h"

#include <algorithm>
#include <charconv>

namespace server {
namespace {

constexpr size_t kMaxStatePairs = 64;

}  // namespace

// A known name is overwritten even when the room is at its limit of pairs; a new name is then
// dropped silently. Changes apply in order, so the last value of a repeated name wins.
void MemoryRoomStore::applyChanges(Room& room, const std::vector<wire::StatePair>& changes) {
    for (const auto& [name, value] : changes) {
        auto it = std::find_if(room.state.begin(), room.state.end(),
                               [&n = name](const auto& p) { return p.first == n; });
        if (it != room.state.end())
            it->second = value;
        else if (room.state.size() < kMaxStatePairs)
            room.state.emplace_back(name, value);
    }
}

// Starts the roomKeep period and forgets the pose size, so the next players may bring a different
// one. The state pairs stay.
void MemoryRoomStore::markEmpty(Room& room, Clock::time_point now) {
    room.emptySince = now;
    room.poseSize = 0;
}

// Drops silent players, then rooms that have been empty for roomKeep. A `now` earlier than the
// last sweep's also runs it, so a time that steps back can't stall sweeping.
void MemoryRoomStore::sweepLocked(Clock::time_point now) {
    // A sweep per call is cheap but not free with many rooms; a few per second are plenty.
    if (now - lastSweep_ < std::chrono::milliseconds(50) && now >= lastSweep_) return;
    lastSweep_ = now;
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        Room& room = it->second;
        auto silent = [&](const Member& m) { return now - m.lastSeen >= settings_.playerTimeout; };
        // Must precede the erase below, which takes the user ids with it.
        for (const Member& m : room.members)
            if (silent(m)) roomOf_.erase(m.userId);
        size_t before = room.members.size();
        std::erase_if(room.members, silent);
        // Only on the change to empty: marking an empty room again would move emptySince forward
        // at each sweep, and the room would never expire.
        if (before > 0 && room.members.empty()) markEmpty(room, now);
        if (room.members.empty() && now - room.emptySince >= settings_.roomKeep)
            it = rooms_.erase(it);
        else
            ++it;
    }
}

void MemoryRoomStore::removeFromRoomLocked(int userId, Clock::time_point now) {
    auto at = roomOf_.find(userId);
    if (at == roomOf_.end()) return;
    auto room = rooms_.find(at->second);
    if (room != rooms_.end()) {
        std::erase_if(room->second.members, [&](const Member& m) { return m.userId == userId; });
        if (room->second.members.empty()) markEmpty(room->second, now);
    }
    roomOf_.erase(at);
}

// Every refusal comes before the first change, so a player who is turned away keeps their present
// room and place.
MemoryRoomStore::JoinResult MemoryRoomStore::joinLocked(const std::string& roomKey, int userId,
                                                        const std::string& nickname, Clock::time_point now) {
    auto current = roomOf_.find(userId);
    // Joining the room one is already in only renews lastSeen; no limit applies and the stored
    // nickname stays.
    if (current != roomOf_.end() && current->second == roomKey) {
        for (Member& m : rooms_[roomKey].members)
            if (m.userId == userId) m.lastSeen = now;
        return JoinResult::Joined;
    }
    auto it = rooms_.find(roomKey);
    if (it == rooms_.end() && rooms_.size() >= static_cast<size_t>(settings_.maxRooms))
        return JoinResult::TooManyRooms;
    if (it != rooms_.end() && it->second.members.size() >= static_cast<size_t>(settings_.capacity))
        return JoinResult::RoomFull;
    // Asked last, so joins refused by the other limits, or into an existing room, never reach the
    // creation limiter.
    if (it == rooms_.end() && !creations_.take(std::to_string(userId), now))
        return JoinResult::TooManyCreated;
    removeFromRoomLocked(userId, now);
    Room& room = rooms_[roomKey];
    room.members.push_back(Member{userId, nickname, "", "", now});
    roomOf_[userId] = roomKey;
    lastRoom_[userId] = roomKey;
    return JoinResult::Joined;
}

MemoryRoomStore::JoinResult MemoryRoomStore::join(const std::string& roomKey, int userId,
                                                  const std::string& nickname, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    sweepLocked(now);
    return joinLocked(roomKey, userId, nickname, now);
}

bool MemoryRoomStore::leave(int userId, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    sweepLocked(now);
    // Otherwise the player's next report for this room would join them to it again.
    lastRoom_.erase(userId);
    removeFromRoomLocked(userId, now);
    return true;
}

MemoryRoomStore::ReportResult MemoryRoomStore::report(const std::string& roomKey, int userId,
                                                      const wire::Report& report, Clock::time_point now,
                                                      std::string& data) {
    std::lock_guard lock(mutex_);
    sweepLocked(now);
    auto existing = rooms_.find(roomKey);
    // A size of 0 on either side matches anything. With 30 stored, a report of 0 or 30 passes and
    // one of 20 is refused before anything but the sweep has changed.
    if (existing != rooms_.end() && report.poseSize != 0 && existing->second.poseSize != 0 &&
        existing->second.poseSize != report.poseSize)
        return ReportResult::PoseMismatch;
    auto current = roomOf_.find(userId);
    if (current == roomOf_.end() || current->second != roomKey) {
        // While a player is in a room, lastRoom_ and roomOf_ agree, so a report for another room
        // ends in NotMember. Only a player whom the sweep expired gets past this, and rejoins
        // under the same limits as a fresh join, opening the room anew if it has expired too.
        auto last = lastRoom_.find(userId);
        if (last == lastRoom_.end() || last->second != roomKey) return ReportResult::NotMember;
        switch (joinLocked(roomKey, userId, report.profile.nickname, now)) {
            case JoinResult::RoomFull:
                return ReportResult::RoomFull;
            case JoinResult::TooManyRooms:
                return ReportResult::TooManyRooms;
            case JoinResult::TooManyCreated:
                return ReportResult::TooManyCreated;
            case JoinResult::Failed:
                return ReportResult::Failed;
            case JoinResult::Joined:
                break;
        }
    }
    // The player is a member by now, and a room with members is not erased, so this lookup can't
    // create one.
    Room& room = rooms_[roomKey];
    for (Member& m : room.members) {
        if (m.userId != userId) continue;
        m.nickname = report.profile.nickname;
        m.profile = report.profile.text;
        m.ticks = report.ticks;
        m.lastSeen = now;
    }
    if (report.poseSize != 0) room.poseSize = report.poseSize;
    applyChanges(room, report.changes);
    roomDataLocked(room, data);
    return ReportResult::Applied;
}

// Appends: the caller's answer prefix is already in `out`, and the answer is sized once, since
// every report of a busy room answers some kilobytes.
void MemoryRoomStore::roomDataLocked(const Room& room, std::string& out) const {
    // One byte for '^'; per member, '#', two '%' and nine digits. A longer id merely lets the
    // string grow.
    size_t size = 1 + room.members.size() * 12;
    for (const auto& [name, value] : room.state) size += name.size() + value.size() + 2;
    for (const Member& m : room.members) size += m.profile.size() + m.ticks.size();
    out.reserve(out.size() + size);
    bool first = true;
    // Two pairs and two members give `a|1&b|2^7%p%t#9%q%u`; an empty room without state gives just
    // `^`.
    for (const auto& [name, value] : room.state) {
        if (!first) out += '&';
        first = false;
        out += name;
        out += '|';
        out += value;
    }
    out += '^';
    first = true;
    char digits[16];
    for (const Member& m : room.members) {
        if (!first) out += '#';
        first = false;
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, m.userId);
        out.append(digits, end);
        out += '%';
        out += m.profile;
        out += '%';
        out += m.ticks;
    }
}

MemoryRoomStore::DataResult MemoryRoomStore::roomData(const std::string& roomKey, Clock::time_point now,
                                                      std::string& out) {
    std::lock_guard lock(mutex_);
    sweepLocked(now);
    auto it = rooms_.find(roomKey);
    if (it == rooms_.end()) return DataResult::NoRoom;
    roomDataLocked(it->second, out);
    return DataResult::Found;
}

// Gives, for example, `hall/Ann|player7&yard/`: rooms in key order, members in join order, and an
// empty room as its key and slash.
std::optional<std::string> MemoryRoomStore::roomsOnline(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    sweepLocked(now);
    std::string out;
    for (const auto& [key, room] : rooms_) {
        if (!out.empty()) out += '&';
        out += key + "/";
        for (size_t i = 0; i < room.members.size(); ++i) {
            const Member& m = room.members[i];
            // An unnamed member would read as an empty room; the login is a credential, never shown.
            out += (i ? "|" : "") + (m.nickname.empty() ? "player" + std::to_string(m.userId) : m.nickname);
        }
    }
    return out;
}

std::optional<std::string> MemoryRoomStore::roomList(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    sweepLocked(now);
    std::string out;
    for (const auto& [key, room] : rooms_) {
        if (!out.empty()) out += '&';
        out += key + "/" + std::to_string(room.members.size());
    }
    return out;
}

void MemoryRoomStore::sweep(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Resets the throttle, so a sweep asked for directly isn't skipped because another call has
    // just made one.
    lastSweep_ = {};
    sweepLocked(now);
}

// Neither count sweeps first, so expired rooms and players are included until the next call that
// does.
size_t MemoryRoomStore::roomCount() {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

size_t MemoryRoomStore::playerCount() {
    std::lock_guard lock(mutex_);
    return roomOf_.size();
}

}  // namespace server
