#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text records of online play, read and written without touching the engine: tick strings, the
// report, room data, room state and the room list. Readers take views into the answer text and reuse
// the caller's storage, so a steady stream of answers allocates nothing once the vectors have grown.
// Every reader checks the whole text before it hands anything back; a failure comes with a reason.
namespace online {

// Bounds on the numbers of a received tick (hundredths, as sent). Beyond them a tick is not a car in
// this city but a corrupt or hostile sample, and it is skipped.
inline constexpr int32_t kMaxPositionHundredths = 100'000'000;  // 1,000 km
inline constexpr int32_t kMaxAngleHundredths = 36'000;
inline constexpr int32_t kMaxVelocityHundredths = 10'000'000;

// Splits `text` at `sep` and calls `f(piece)` for every piece, empty ones included.
template <class F>
void forEachPiece(std::string_view text, char sep, F&& f) {
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        f(text.substr(start, end - start));
        start = end + 1;
    }
}

// A decimal int32 that is the whole of `text` ("-" for negatives, no "+", no spaces).
std::optional<int32_t> parseInt32(std::string_view text);
// The same, limited to [lo, hi].
std::optional<int32_t> parseInt(std::string_view text, int32_t lo, int32_t hi);

// Value × 100 cut toward zero, saturated to int32 (the wire form of every tick number).
int32_t toHundredths(float value);
void appendInt(std::string& out, int32_t value);

// One action of a tick: its identifier and data.
struct TickAction {
    int32_t id = 0;
    std::string_view data;
};

// One received tick string, as numbers in hundredths.
struct TickData {
    int32_t tickID = 0;
    std::array<int32_t, 3> position{};
    std::array<int32_t, 3> angles{};  // about x, y and z; only the heading (y) without full rotation sync
    bool hasVelocity = false;
    std::array<int32_t, 6> velocity{};  // linear x, y, z then angular x, y, z
    bool teleport = false;
    std::vector<TickAction> actions;  // every action but the teleport, in order
};

enum class TickResult { Ok, Empty, Bad };

// Reads one tick string ("n|x|y|z|h_vx|vy|vz|ax|ay|az&id|data*id|data"). A piece shorter than two
// characters is Empty (no sample); anything malformed or out of range is Bad with `error` set.
// With `fullRotation` the pose carries seven numbers, otherwise five.
TickResult parseTick(std::string_view text, bool fullRotation, TickData& out, std::string& error);

// Profile text: nickname, skin, pet and (optional) platform, separated by `sep`.
struct Profile {
    std::string_view nickname;
    int32_t skin = 0;
    int32_t pet = -1;
    int32_t platform = 0;
};
bool parseProfile(std::string_view text, Profile& out, std::string& error, char sep = '|');

// One player record of a room-data answer.
struct PlayerRecord {
    std::string_view text;  // the whole record
    int32_t userID = 0;
    std::string_view nickname;
    std::string_view profile;
    std::string_view ticks;
    bool valid = false;  // false: `error` says why; `nickname` may still be set when it could be read
    std::string error;
};

// A room-data answer: the room state (when a "^" was present) and the records.
struct RoomDataAnswer {
    bool hasState = false;
    std::string_view state;
    std::vector<PlayerRecord> records;  // records shorter than 8 characters are left out
    size_t recordsInAnswer = 0;         // every "#" piece, short ones included
    bool firstRecordTooShort = true;    // the "no players" case: first piece under 3 characters
};

// Reads a room-data answer into `out` (views into `payload`, which must outlive it).
void parseRoomData(std::string_view payload, RoomDataAnswer& out);

// Room state text: "name|value&name|value". All or nothing: a pair without a "|" or with an empty
// name fails the whole text, so a half-read state is never applied.
struct StatePair {
    std::string_view name;
    std::string_view value;
};
bool parseRoomState(std::string_view text, std::vector<StatePair>& out, std::string& error);

// Room list answer: "key/nick|nick&key/..."; the name is the key up to its first ".". Entries without
// a "/" are left out. `players` is 0 for an empty players part.
struct RoomCount {
    std::string_view name;
    int32_t players = 0;
};
void parseRoomList(std::string_view text, std::vector<RoomCount>& out);

// Network configuration "period ms%ticks%buffering".
struct NetConfig {
    std::optional<int32_t> periodMs;
    int32_t ticks = 0;
    int32_t buffering = 0;
};
bool parseNetConfig(std::string_view text, NetConfig& out);

}  // namespace online
