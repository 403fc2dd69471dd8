/*
 * Checks and parses the text that clients send before it is stored or relayed. parseReport() is
 * the main path: it verifies the UTF-8, strips invisible characters, splits the text into profile,
 * ticks and changes, and hands each piece to its own parser. Parsers work on views into the text
 * and copy only what they return; a refusal is an empty optional, with the reason in `why` where
 * there is one. Ticks are validated but kept as text, so what is relayed is what was checked.
 */
#include "server/core/Wire.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace server::wire {
namespace {

// The cast matters: isalnum is undefined for negative values, which bytes above 0x7f become where
// char is signed.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
}

// True for empty text, so callers check the length themselves.
bool allOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

// Keeps empty pieces: "a||b" gives three and "" gives one, so the result is never empty and
// callers can count fields exactly. The views point into `s`, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Eleven characters fit "-2147483648", the longest int, and cannot overflow a long long. The whole
// text must be consumed, so "12x" is refused, as are "+5" and " 5".
std::optional<long long> parseSigned(std::string_view s, long long lo, long long hi) {
    if (s.empty() || s.size() > 11) return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Characters no piece of a report may hold: the room-data framing, the report framing and
// control characters. Pieces are then split further by their own separators.
bool framingFree(std::string_view s) {
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '#' || c == '^' || c == '?' || c == '%' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

// Well-formed UTF-8 (no overlong forms or surrogates), so every client can show what it relays.
bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, and the mask below keeps its payload bits. For C3 A9 the
        // length is 2, C3 & 1f is 3, and (3 << 6) | 29 gives U+00E9. A stray continuation byte
        // gets length 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        unsigned cp = len == 1 ? c : c & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2f,
        // below 0x80, so this overlong slash is refused.
        static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

// Bidirectional controls and zero-width characters: U+061C, U+115F/U+1160 (Hangul fillers),
// U+180E, U+200B..U+200F, U+202A..U+202E, U+2060..U+2064, U+2066..U+2069, U+3164, U+FEFF.
bool invisible(unsigned cp) {
    return cp == 0x061c || cp == 0x115f || cp == 0x1160 || cp == 0x180e || (cp >= 0x200b && cp <= 0x200f) ||
           (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2060 && cp <= 0x2064) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x3164 || cp == 0xfeff;
}

constexpr long long kIntMin = -2147483648LL, kIntMax = 2147483647LL;
// Clients read skin, pet, platform, emote and health as 16-bit numbers; a wider value would
// wrap on their side, so it is refused here.
constexpr long long kShortMin = -32768, kShortMax = 32767;

// "nick skin pet platform" as the profile-change action carries it, or "nick|skin|pet|platform".
bool validProfilePieces(const std::vector<std::string_view>& parts) {
    if (parts.size() != 4) return false;
    if (!validNickname(parts[0])) return false;
    return parseSigned(parts[1], -1, kShortMax) && parseSigned(parts[2], -1, kShortMax) &&
           parseSigned(parts[3], 0, 100);
}

std::optional<Profile> parseProfile(std::string_view text, std::string& why) {
    auto parts = split(text, '|');
    if (parts.size() != 4) {
        why = "profile needs 4 pieces";
        return std::nullopt;
    }
    Profile p;
    // Clients drop a record without a nickname (its player would vanish from every other screen), and
    // refuse a log-in answer with a nickname they cannot read.
    if (!validNickname(parts[0])) {
        why = "bad nickname";
        return std::nullopt;
    }
    auto skin = parseSigned(parts[1], -1, kShortMax);
    auto pet = parseSigned(parts[2], -1, kShortMax);
    auto platform = parseSigned(parts[3], 0, 100);
    if (!skin || !pet || !platform) {
        why = "profile numbers do not parse or are out of range";
        return std::nullopt;
    }
    p.nickname = std::string(parts[0]);
    p.skin = static_cast<int>(*skin);
    p.pet = static_cast<int>(*pet);
    p.platform = static_cast<int>(*platform);
    p.text = std::string(text);
    return p;
}

bool allInts(const std::vector<std::string_view>& parts) {
    for (std::string_view s : parts)
        if (!parseSigned(s, kIntMin, kIntMax)) return false;
    return true;
}

enum ActionId { kEmote = 2, kHealth = 4, kProfileChange = 6 };

// The data of the actions whose data clients parse as numbers or as a profile.
bool validActionData(long long id, std::string_view data) {
    switch (id) {
        case kEmote:
            return parseSigned(data, kShortMin, kShortMax).has_value();
        case kHealth: {
            auto parts = split(data, ' ');
            return parts.size() == 2 && parseSigned(parts[0], kShortMin, kShortMax) &&
                   parseSigned(parts[1], kShortMin, kShortMax);
        }
        case kProfileChange:
            return validProfilePieces(split(data, ' '));
        // Other ids pass with their data unchecked here, so a new action whose data clients parse
        // needs its own case.
        default:
            return true;
    }
}

// "n|x|y|z|h_velocity&actions": the pose is 5 or 7 ints, the velocity empty or 6 ints, each
// action "id|data" with "*" between actions. The pose size, or 0 when the tick does not parse.
size_t tickPoseSize(std::string_view tick) {
    size_t amp = tick.find('&');
    if (amp == std::string_view::npos) return 0;
    std::string_view transform = tick.substr(0, amp), actions = tick.substr(amp + 1);
    size_t under = transform.find('_');
    if (under == std::string_view::npos) return 0;
    auto pose = split(transform.substr(0, under), '|');
    // allInts() runs before front() because it refuses empty pieces, and front() on an empty view
    // is undefined. The first integer may not be negative.
    if ((pose.size() != 5 && pose.size() != 7) || !allInts(pose) || pose[0].front() == '-') return 0;
    std::string_view velocity = transform.substr(under + 1);
    if (!velocity.empty()) {
        auto v = split(velocity, '|');
        if (v.size() != 6 || !allInts(v)) return 0;
    }
    if (actions.empty()) return pose.size();
    for (std::string_view action : split(actions, '*')) {
        // Only the first bar separates id from data; later ones stay in the data.
        size_t bar = action.find('|');
        if (bar == std::string_view::npos) return 0;
        auto id = parseSigned(action.substr(0, bar), 0, 1000);
        std::string_view data = action.substr(bar + 1);
        if (!id || data.find_first_of("&/") != std::string_view::npos || !validActionData(*id, data))
            return 0;
    }
    return pose.size();
}

}  // namespace

bool validLogin(std::string_view s) {
    return s.size() >= 4 && s.size() <= 64 && allOf(s, isNameChar);
}

bool validPassword(std::string_view s) {
    return s.size() == 32 &&
           allOf(s, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Digits only, so a sign is refused. Ten digits can still exceed an int: "2147483648" passes the
// length check and fails the range, as does "0".
std::optional<int> parseUserId(std::string_view s) {
    if (s.empty() || s.size() > 10 || !allOf(s, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto v = parseSigned(s, 1, kIntMax);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// The limit is 32 bytes, not characters. Bytes above 0x7f pass, so UTF-8 names are allowed, but
// the encoding itself is not checked here.
bool validNickname(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::string_view("|#/?!@& %^*").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

bool validRoomKey(std::string_view s) {
    return !s.empty() && s.size() <= 32 && allOf(s, isNameChar);
}

std::optional<std::vector<StatePair>> parseChanges(std::string_view text, std::string& why) {
    std::vector<StatePair> changes;
    // No changes is a valid result, distinct from nullopt; split() would instead yield one empty
    // pair and refuse it.
    if (text.empty()) return changes;
    if (!framingFree(text)) {
        why = "room changes hold a separator";
        return std::nullopt;
    }
    for (std::string_view pair : split(text, '&')) {
        auto nv = split(pair, '|');
        // A value may be empty, a name may not: "door|" passes, "|1" does not.
        if (nv.size() != 2 || nv[0].empty() || nv[0].size() > 64 || nv[1].size() > 256) {
            why = "room change is not name|value";
            return std::nullopt;
        }
        changes.emplace_back(std::string(nv[0]), std::string(nv[1]));
    }
    return changes;
}

std::optional<Report> parseReport(std::string_view received, size_t maxTicks, std::string& why) {
    if (!validUtf8(received)) {
        why = "report is not UTF-8";
        return std::nullopt;
    }
    // Nicknames (in the profile and in profile changes) and every other text are relayed to
    // other players: none may reorder or hide what they show.
    const std::string text = withoutInvisibles(received);
    auto pieces = split(text, '%');
    if (pieces.size() != 3) {
        why = "report needs profile%ticks%changes";
        return std::nullopt;
    }
    for (std::string_view piece : pieces) {
        if (!framingFree(piece)) {
            why = "report holds a separator";
            return std::nullopt;
        }
    }
    Report r;
    auto profile = parseProfile(pieces[0], why);
    if (!profile) return std::nullopt;
    r.profile = std::move(*profile);
    // A report without ticks is valid and leaves poseSize at 0.
    if (!pieces[1].empty()) {
        auto ticks = split(pieces[1], '/');
        if (ticks.size() > maxTicks) {
            why = "too many ticks";
            return std::nullopt;
        }
        for (std::string_view tick : ticks) {
            size_t poseSize = tickPoseSize(tick);
            if (poseSize == 0) {
                why = "tick does not parse";
                return std::nullopt;
            }
            // The first tick sets the size and the rest must match: poses of 5, 5 and 7 integers
            // fail at the third.
            if (r.poseSize != 0 && r.poseSize != poseSize) {
                why = "ticks mix pose formats";
                return std::nullopt;
            }
            r.poseSize = poseSize;
        }
    }
    r.ticks = std::string(pieces[1]);
    auto changes = parseChanges(pieces[2], why);
    if (!changes) return std::nullopt;
    r.changes = std::move(*changes);
    return r;
}

// Decodes without validating, so malformed bytes are copied rather than refused. E2 80 8B decodes
// to U+200B and is dropped whole; single bytes are always kept.
std::string withoutInvisibles(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        // A sequence cut off by the end of the text is shortened so the loop below does not read
        // past it.
        len = std::min(len, s.size() - i);
        unsigned cp = len == 1 ? c : c & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        if (len == 1 || !invisible(cp)) out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

// Writes the form parseChanges() reads: (a, 1) and (b, empty) become "a|1&b|". Nothing is escaped,
// so names and values must already be free of both separators.
std::string joinState(const std::vector<StatePair>& state) {
    std::string out;
    for (const auto& [name, value] : state) {
        if (!out.empty()) out += '&';
        out += name + "|" + value;
    }
    return out;
}

}  // namespace server::wire
