/*
 * Builds the texts a simulated client sends and takes apart the answers it gets. On the way out,
 * tickString writes one sample, reportText joins samples with a profile and room changes, and
 * formEncode escapes whole fields for the request body. On the way in, parseAnswer separates the
 * envelope, and parseAuth, parseConfig and checkRoomData each expect a text without it. The
 * functions share no mutable state; the views inside an Answer point into the caller's body, which
 * must outlive them.
 */
#include "tools/loadtest/src/Wire.h"

#include <xxhash.h>

#include <charconv>

namespace loadtest {

namespace {

constexpr std::string_view kIdentifierChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
// a, e and o stand here twice, so they are drawn twice as often as the other letters.
constexpr std::string_view kVowels = "aaweeyuioo";
constexpr std::string_view kConsonants = "qrtpsdghjklzxcvbm";

// Yields at least one piece, so callers may use front() and back() freely: "" gives one empty
// piece and "a||b" gives three with an empty middle. The pieces are views into the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

template <typename T>
bool parseNumber(std::string_view text, T& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The end check turns down trailing characters: "12x" returns false although out already holds
    // 12, so callers parse into locals or discard the result.
    return ec == std::errc() && end == text.data() + text.size();
}

void appendScaled(std::string& out, float value) {
    // Values outside int32 would be undefined to cast; a sane simulation never gets there.
    const double scaled = static_cast<double>(value) * 100.0;
    // Double holds both int32 limits exactly, while a float would round 2147483647 up beyond the
    // range.
    const double clamped =
        scaled > 2147483647.0 ? 2147483647.0 : (scaled < -2147483648.0 ? -2147483648.0 : scaled);
    out += std::to_string(static_cast<int32_t>(clamped));
}

}  // namespace

std::string fixString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (std::string_view("|#/? !@&").find(c) == std::string_view::npos) out += c;
    }
    return out;
}

std::string hash128Hex(std::string_view text) {
    XXH128_canonical_t canonical;
    // The canonical form has a fixed byte order, so the digits come out the same on any host.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(text.data(), text.size()));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char byte : canonical.digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

std::string randomIdentifier(std::mt19937_64& rng) {
    std::uniform_int_distribution<size_t> pick(0, kIdentifierChars.size() - 1);
    std::string out(24, ' ');
    for (char& c : out) c = kIdentifierChars[pick(rng)];
    return out;
}

Credentials deriveCredentials(std::string_view identifier) {
    // The login slice ends at 6 + 16 = 22. It can still come out shorter than 16, because
    // fixString drops characters, and it shares indices 6 and 7 with the hashed part.
    if (identifier.size() < 22) return {};
    return {fixString(identifier.substr(6, 16)), hash128Hex(identifier.substr(0, 8))};
}

std::string generateNickname(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<size_t> vowel(0, kVowels.size() - 1);
    std::uniform_int_distribution<size_t> consonant(0, kConsonants.size() - 1);
    std::string out;
    int run = 0;
    bool lastVowel = true;
    for (int i = 0; i < 7; ++i) {
        // After two letters of one class the switch is forced and no coin is drawn; otherwise a
        // coin decides. As lastVowel starts true, a first toss of 1 opens with a consonant.
        if (run == 2 || coin(rng) == 1) {
            lastVowel = !lastVowel;
            run = 0;
        }
        out += lastVowel ? kVowels[vowel(rng)] : kConsonants[consonant(rng)];
        ++run;
    }
    return out;
}

std::string profileText(std::string_view nickname, int skin, int pet, int platform, char separator) {
    std::string out(nickname);
    for (int value : {skin, pet, platform}) {
        out += separator;
        out += std::to_string(value);
    }
    return out;
}

std::string tickString(const TickSample& s) {
    std::string out = std::to_string(s.tick);
    for (float v : {s.x, s.y, s.z, s.heading}) {
        out += '|';
        appendScaled(out, v);
    }
    // Both "_" and "&" are written even when nothing follows, so the sections keep their places:
    // tick 5 at x 1, z 2, without velocity or actions, becomes "5|100|0|200|0_&".
    out += '_';
    if (s.withVelocity) {
        bool first = true;
        for (float v : {s.vx, s.vy, s.vz, s.ax, s.ay, s.az}) {
            if (!first) out += '|';
            first = false;
            appendScaled(out, v);
        }
    }
    out += '&';
    for (size_t i = 0; i < s.actions.size(); ++i) {
        if (i > 0) out += '*';
        out += std::to_string(s.actions[i].first);
        out += '|';
        out += s.actions[i].second;
    }
    return out;
}

std::string reportText(std::string_view profile, const std::vector<std::string>& ticks,
                       std::string_view roomChanges) {
    std::string out(profile);
    out += '%';
    for (size_t i = 0; i < ticks.size(); ++i) {
        if (i > 0) out += '/';
        out += ticks[i];
    }
    out += '%';
    out += roomChanges;
    return out;
}

std::string formEncode(const Form& fields) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&out](std::string_view text) {
        // The byte must be unsigned: a negative char would shift to a negative index into kDigits.
        // "|" becomes "%7C".
        for (unsigned char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kDigits[c >> 4];
                out += kDigits[c & 0xf];
            }
        }
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += '&';
        encode(fields[i].first);
        out += '=';
        encode(fields[i].second);
    }
    return out;
}

Answer parseAnswer(std::string_view body) {
    Answer answer;
    // Refusals are tested first, so their message may contain "?" without counting as malformed.
    if (!body.empty() && body.front() == '!') {
        answer.kind = Answer::Kind::Refused;
        answer.text = body.substr(1);
        return answer;
    }
    const size_t at = body.find('?');
    if (at == std::string_view::npos || at == 0 || body.find('?', at + 1) != std::string_view::npos) {
        return answer;
    }
    answer.kind = Answer::Kind::Ok;
    answer.label = body.substr(0, at);
    answer.text = body.substr(at + 1);
    return answer;
}

std::string checkRoomData(std::string_view text) {
    const auto parts = split(text, '^');
    if (parts.size() > 2) return "more than one \"^\"";
    // Without "^" the only part is the records; with it, the records are the second part and the
    // state before it may be empty.
    std::string_view records = parts.back();
    if (parts.size() == 2 && !parts.front().empty()) {
        // A trailing "&" leaves an empty last pair, which fails this check.
        for (std::string_view pair : split(parts.front(), '&')) {
            if (pair.find('|') == std::string_view::npos) return "room state pair without \"|\"";
        }
    }
    if (records.empty()) return "no player records";
    for (std::string_view record : split(records, '#')) {
        const auto pieces = split(record, '%');
        long long id = 0;
        // The shortest accepted record has the form "7%%": an id, an empty profile and no ticks. A
        // trailing "#" leaves an empty record, which is turned down here.
        if (pieces.size() < 3) return "record with fewer than three \"%\" pieces";
        if (!parseNumber(pieces[0], id) || id <= 0) return "record without a numeric user id";
        // A player who joined but has not reported yet has an empty profile; the game skips it.
        if (!pieces[1].empty() && split(pieces[1], '|').size() < 4)
            return "record whose profile has fewer than four pieces";
    }
    return {};
}

AuthReply parseAuth(std::string_view text) {
    AuthReply reply;
    const auto pieces = split(text, '|');
    int skin = 0;
    int pet = 0;
    // Skin and pet are parsed only to prove they are numbers. Failure returns a fresh reply, so a
    // user id that was already read does not leak out; pieces beyond the fifth are ignored.
    if (pieces.size() < 5 || !parseNumber(pieces[0], reply.userId) || !parseNumber(pieces[3], skin) ||
        !parseNumber(pieces[4], pet) || reply.userId <= 0) {
        return {};
    }
    reply.nickname = std::string(pieces[2]);
    reply.ok = true;
    return reply;
}

bool parseConfig(std::string_view text, NetConfig& config) {
    const auto pieces = split(text, '%');
    // Parsing into a local keeps the caller's settings whole when a later number or a range check
    // fails.
    NetConfig parsed;
    if (pieces.size() != 3 || !parseNumber(pieces[0], parsed.periodMs) ||
        !parseNumber(pieces[1], parsed.ticksPerReport) || !parseNumber(pieces[2], parsed.bufferingMult)) {
        return false;
    }
    if (parsed.periodMs < 50 || parsed.periodMs > 20000 || parsed.ticksPerReport < 1 ||
        parsed.ticksPerReport > 30 || parsed.bufferingMult < 1 || parsed.bufferingMult > 5) {
        return false;
    }
    config = parsed;
    return true;
}

}  // namespace loadtest
