#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::wire {

// Field checks. Each accepts only what the game sends, so no accepted value can carry a
// separator of the answers.
bool validLogin(std::string_view s);                 // 4..64 of [A-Za-z0-9_.-]
bool validPassword(std::string_view s);              // exactly 32 hex digits
std::optional<int> parseUserId(std::string_view s);  // 1..2^31-1, digits only
bool validRoomKey(std::string_view s);               // 1..32 of [A-Za-z0-9_.-]
// 1..32 bytes without a control character or any of "|#/?!@& %^*": what the game takes in a log-in
// answer, so a nickname the server keeps never locks its player out.
bool validNickname(std::string_view s);

struct Profile {
    std::string nickname;
    int skin = 0;
    int pet = -1;
    int platform = 1;
    std::string text;  // as received: "nick|skin|pet|platform"
};

using StatePair = std::pair<std::string, std::string>;

struct Report {
    Profile profile;
    std::string ticks;  // tick strings joined by "/", as received
    std::vector<StatePair> changes;
    size_t poseSize = 0;  // integers per pose (5: heading only, 7: full rotation); 0 without ticks
};

// "profile%ticks%changes". Refuses (with a reason) anything that does not parse, holds a
// separator that frames the room data ("#", "^", "?") or a control character, carries a number
// clients read as 16 bits (skin, pet, emote, health, profile change) out of that range, or mixes
// pose formats.
std::optional<Report> parseReport(std::string_view text, size_t maxTicks, std::string& why);

// Room changes "name|value&name|value" (empty: none).
std::optional<std::vector<StatePair>> parseChanges(std::string_view text, std::string& why);

// `s` (well-formed UTF-8) without bidirectional controls and zero-width characters.
std::string withoutInvisibles(std::string_view s);

std::string joinState(const std::vector<StatePair>& state);

}  // namespace server::wire
