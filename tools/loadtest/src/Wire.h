#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text formats the game sends and expects, rebuilt here so the tool does not link the game.
namespace loadtest {

// Removes every "|", "#", "/", "?", " ", "!", "@" and "&", as the game does to logins.
std::string fixString(std::string_view text);

// XXH3-128 of the text as 32 lowercase hex digits, the game's password hash.
std::string hash128Hex(std::string_view text);

// 24 characters of A-Z and 0-9, like a fresh install's device identifier.
std::string randomIdentifier(std::mt19937_64& rng);

struct Credentials {
    std::string login;         // 16 characters from index 6, through fixString
    std::string passwordHash;  // hash of the first 8 characters
};
// Empty credentials when the identifier is shorter than 22 characters.
Credentials deriveCredentials(std::string_view identifier);

// Seven lower-case letters, vowels and consonants alternating in runs of one or two.
std::string generateNickname(std::mt19937_64& rng);

std::string profileText(std::string_view nickname, int skin, int pet, int platform, char separator);

// One sample of a player; values are written times 100, cut toward zero.
struct TickSample {
    int tick = 0;
    float x = 0, y = 0, z = 0, heading = 0;
    bool withVelocity = false;
    float vx = 0, vy = 0, vz = 0, ax = 0, ay = 0, az = 0;
    std::vector<std::pair<int, std::string>> actions;  // action id, data
};
std::string tickString(const TickSample& sample);

// profile % ticks joined by "/" % room changes.
std::string reportText(std::string_view profile, const std::vector<std::string>& ticks,
                       std::string_view roomChanges);

using Form = std::vector<std::pair<std::string_view, std::string_view>>;
// application/x-www-form-urlencoded, fields in the given order.
std::string formEncode(const Form& fields);

// An answer body split as the client splits it: "!" + message, or label "?" text with one "?".
struct Answer {
    enum class Kind { Ok, Refused, Malformed } kind = Kind::Malformed;
    std::string_view label;
    std::string_view text;  // the answer text, or the refusal message
};
Answer parseAnswer(std::string_view body);

// Checks a room-data answer text: optional state and "^", then "#"-joined records of
// decimal id "%" profile "%" ticks (the profile empty until the first report). Returns an empty string when
// it is well formed, else why not.
std::string checkRoomData(std::string_view text);

struct AuthReply {
    bool ok = false;
    long long userId = 0;
    std::string nickname;
};
// "id|ignored|nickname|skin|pet"; ok false when pieces are missing or numbers do not parse.
AuthReply parseAuth(std::string_view text);

struct NetConfig {
    int periodMs = 2000;
    int ticksPerReport = 12;
    int bufferingMult = 2;
};
// "period%ticks%mult"; false (config untouched) when it does not parse or is out of range.
bool parseConfig(std::string_view text, NetConfig& config);

}  // namespace loadtest
