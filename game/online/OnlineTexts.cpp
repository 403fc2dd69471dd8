/*
 * Turns the text answers of online play into numbers and string views, and numbers back into text.
 * The readers cut their input with forEachPiece and head and check numbers with parseInt, except
 * for tick poses and velocities, which take the faster path through readNumbers. parseRoomData
 * checks each record's ID and profile but leaves its ticks as text for parseTick. The views in the
 * results point into the input, which must stay alive and unchanged while they are used.
 */
#include "game/online/OnlineTexts.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace online {

namespace {

// The piece of `text` before the first `sep`, and the rest after it (empty when there is no `sep`).
std::string_view head(std::string_view text, char sep, std::string_view* rest = nullptr) {
    const size_t at = text.find(sep);
    // An empty rest can mean no separator or nothing after it; callers that care compare the
    // returned size with the input size.
    if (rest) *rest = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    // Without a separator, at is npos and substr returns the whole text.
    return text.substr(0, at);
}

std::string quoted(std::string_view piece) {
    std::string s = "\"";
    // A hostile answer can be long; the log keeps enough to recognise it.
    s.append(piece.substr(0, 40));
    if (piece.size() > 40) s += "...";
    return s + "\"";
}

}  // namespace

std::optional<int32_t> parseInt32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<int32_t> parseInt(std::string_view text, int32_t lo, int32_t hi) {
    const auto v = parseInt32(text);
    // Out of range and not a number give the same empty result, so callers cannot tell them apart.
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

int32_t toHundredths(float value) {
    const double v = std::trunc(static_cast<double>(value) * 100.0);
    // NaN has to be caught here: it fails both comparisons below and would reach the integer cast,
    // which is undefined for it. The two limits keep infinities and large values away from that
    // cast too. 1.239 gives 123 and -1.239 gives -123.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void appendInt(std::string& out, int32_t value) {
    char buf[16];
    // The longest int32, "-2147483648", has 11 characters, so buf is large enough and ec needs no
    // check.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<size_t>(ptr - buf));
}

namespace {

// A decimal int32 at `p` ("-" for negatives, at least one digit); `p` moves past it. The caller checks
// what follows, so "5z" or "5 " fail there.
bool readInt(const char*& p, const char* end, int32_t& out) {
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    const char* first = p;
    int64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Stopping above 2^31 keeps v far from int64 overflow however many digits follow. 2^31
        // itself passes, because "-2147483648" is valid; without the minus, the range check below
        // refuses it.
        if (v > int64_t{1} << 31) return false;
        ++p;
    }
    if (p == first) return false;
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Numbers separated by "|" filling [p, end); false when a piece is not a number or there are more
// than `max`. Hot: every received tick goes through here.
bool readNumbers(const char* p, const char* end, int32_t* out, size_t max, size_t& n) {
    n = 0;
    for (;;) {
        // The count is tested before reading, so out[n] stays inside the array. A trailing "|", as
        // in "5|6|", fails because readInt then finds no digit.
        if (n == max || !readInt(p, end, out[n])) return false;
        ++n;
        if (p == end) return true;
        if (*p != '|') return false;
        ++p;
    }
}

const char* findIn(const char* p, const char* end, char c) {
    // Returns end, not null, when c is absent, so callers can use the result directly as the end
    // of a range.
    const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
    return at ? static_cast<const char*>(at) : end;
}

bool within(int32_t v, int32_t limit) {
    return v >= -limit && v <= limit;
}

}  // namespace

TickResult parseTick(std::string_view text, bool fullRotation, TickData& out, std::string& error) {
    // Returns before out is reset, so on Empty it still holds the previous tick.
    if (text.size() < 2) return TickResult::Empty;
    out.hasVelocity = false;
    out.teleport = false;
    // clear keeps the vector's capacity, which lets a reused TickData take new actions without
    // allocating.
    out.actions.clear();
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* amp = findIn(begin, end, '&');
    // Searched only up to the "&", so an underscore inside action data is not taken for the start
    // of the velocity.
    const char* under = findIn(begin, amp, '_');

    // Pose: tick ID, x, y, z, then the heading or the three angles.
    int32_t pose[7];
    size_t n = 0;
    // "7|100|0|250|9000" gives n = 5: tick 7 at x 1.00, y 0, z 2.50 with a heading of 90 degrees.
    if (!readNumbers(begin, under, pose, 7, n) || n < 5) {
        error = "tick pose is not five to seven numbers: " + quoted(text);
        return TickResult::Bad;
    }
    if (pose[0] < 0) {
        error = "bad tick number in " + quoted(text);
        return TickResult::Bad;
    }
    out.tickID = pose[0];
    for (size_t i = 0; i < 3; ++i) {
        if (!within(pose[1 + i], kMaxPositionHundredths)) {
            error = "position out of range: " + quoted(text);
            return TickResult::Bad;
        }
        out.position[i] = pose[1 + i];
    }
    for (size_t i = 4; i < n; ++i)
        if (!within(pose[i], kMaxAngleHundredths)) {
            error = "angle out of range: " + quoted(text);
            return TickResult::Bad;
        }
    // Three angles need both the flag and all seven numbers; otherwise the fifth number is the
    // heading, so 9000 becomes {0, 9000, 0}.
    if (fullRotation && n == 7)
        out.angles = {pose[4], pose[5], pose[6]};
    else
        out.angles = {0, pose[4], 0};

    out.velocity = {};
    if (under < amp) {
        const char* v = under + 1;
        const char* vEnd = findIn(v, amp, '_');
        // An underscore with nothing after it counts as no velocity, not as an error.
        if (v < vEnd) {
            size_t k = 0;
            // readNumbers refuses a seventh number and k == 6 refuses fewer, so exactly six
            // remain.
            bool ok = readNumbers(v, vEnd, out.velocity.data(), out.velocity.size(), k) && k == 6;
            for (size_t i = 0; ok && i < 6; ++i) ok = within(out.velocity[i], kMaxVelocityHundredths);
            if (!ok) {
                error = "velocity is not six numbers in range: " + quoted(text);
                return TickResult::Bad;
            }
            out.hasVelocity = true;
        }
    }

    if (amp == end) return TickResult::Ok;
    // Only the text up to a second "&" is read as actions; anything after it is ignored.
    const std::string_view actions(amp + 1, static_cast<size_t>(findIn(amp + 1, end, '&') - (amp + 1)));
    bool ok = true;
    forEachPiece(actions, '*', [&](std::string_view a) {
        // forEachPiece cannot be stopped early, so after a failure the remaining pieces are passed
        // over here and the first error is kept.
        if (!ok || a.empty()) return;
        std::string_view data;
        const std::string_view idText = head(a, '|', &data);
        const auto id = parseInt(idText, 0, 32767);
        if (!id) {
            ok = false;
            error = "bad action " + quoted(a);
            return;
        }
        // ID 1 is reported through the teleport flag instead of the list, and its data is ignored.
        if (*id == 1) {
            out.teleport = true;
            return;
        }
        out.actions.push_back({*id, head(data, '|')});
    });
    // On Bad, out may already hold the pose and earlier actions, so the result must be checked
    // before using it.
    return ok ? TickResult::Ok : TickResult::Bad;
}

bool parseProfile(std::string_view text, Profile& out, std::string& error, char sep) {
    std::array<std::string_view, 4> pieces;
    size_t n = 0;
    forEachPiece(text, sep, [&](std::string_view p) {
        // Pieces past the fourth are counted but not stored, so extra ones are ignored.
        if (n < pieces.size()) pieces[n] = p;
        ++n;
    });
    if (n < 3) {
        error = "profile has " + std::to_string(n) + " pieces: " + quoted(text);
        return false;
    }
    out.nickname = pieces[0];
    if (out.nickname.empty()) {
        error = "profile without a nickname: " + quoted(text);
        return false;
    }
    const auto skin = parseInt(pieces[1], -32768, 32767);
    const auto pet = parseInt(pieces[2], -32768, 32767);
    // A missing platform means 0, but one that is present and unreadable fails the whole profile.
    const auto platform = n > 3 ? parseInt(pieces[3], -32768, 32767) : std::optional<int32_t>{0};
    if (!skin || !pet || !platform) {
        error = "profile numbers out of range or not numbers: " + quoted(text);
        return false;
    }
    out.skin = *skin;
    out.pet = *pet;
    out.platform = *platform;
    return true;
}

void parseRoomData(std::string_view payload, RoomDataAnswer& out) {
    out.records.clear();
    out.recordsInAnswer = 0;
    std::string_view rest;
    const std::string_view first = head(payload, '^', &rest);
    // Asks for the "^" itself, because an empty state, as in "^records", still counts as having
    // one.
    out.hasState = payload.find('^') != std::string_view::npos;
    std::string_view players = payload;
    if (out.hasState) {
        out.state = first;
        players = head(rest, '^');
    } else {
        out.state = {};
    }
    out.firstRecordTooShort = head(players, '#').size() < 3;

    forEachPiece(players, '#', [&](std::string_view text) {
        // An empty players part still yields one empty piece, so this becomes 1 with no players;
        // firstRecordTooShort marks that case.
        ++out.recordsInAnswer;
        if (text.size() < 8) return;
        PlayerRecord& r = out.records.emplace_back();
        r.text = text;
        std::array<std::string_view, 3> pieces;
        size_t n = 0;
        forEachPiece(text, '%', [&](std::string_view p) {
            if (n < pieces.size()) pieces[n] = p;
            ++n;
        });
        const std::string_view id = pieces[0];
        r.profile = pieces[1];
        // Set before the checks below, so a record that fails them can still be named.
        r.nickname = head(r.profile, '|');
        if (n < 3) {
            r.error = "record has fewer than three pieces: " + quoted(text);
            return;
        }
        r.ticks = pieces[2];
        const auto uid = parseInt(id, 0, std::numeric_limits<int32_t>::max());
        if (!uid) {
            r.error = "bad user ID " + quoted(id);
            return;
        }
        r.userID = *uid;
        // Parsed into a local only to validate it; the record keeps the profile as text, and a
        // failure leaves its reason in r.error with valid still false.
        Profile p;
        if (!parseProfile(r.profile, p, r.error)) return;
        r.valid = true;
    });
}

bool parseRoomState(std::string_view text, std::vector<StatePair>& out, std::string& error) {
    out.clear();
    bool ok = true;
    forEachPiece(text, '&', [&](std::string_view pair) {
        // Empty pairs are skipped, so an empty text succeeds with no pairs.
        if (!ok || pair.empty()) return;
        std::string_view value;
        const std::string_view name = head(pair, '|', &value);
        // Equal sizes mean there was no "|". "a|" passes with an empty value, while "a" and "|1"
        // fail.
        if (name.empty() || name.size() == pair.size()) {
            ok = false;
            error = "room state pair without a name and a value: " + quoted(pair);
            return;
        }
        out.push_back({name, head(value, '|')});
    });
    // Drops pairs read before the bad one: "a|1&b" returns false with out empty.
    if (!ok) out.clear();
    return ok;
}

void parseRoomList(std::string_view text, std::vector<RoomCount>& out) {
    out.clear();
    forEachPiece(text, '&', [&](std::string_view entry) {
        std::string_view players;
        const std::string_view key = head(entry, '/', &players);
        if (key.size() == entry.size()) return;  // no "/"
        int32_t count = 0;
        // forEachPiece would report one empty piece for an empty text, so the check keeps "B/" at
        // 0 players; "A.7/x|y" gives name "A" and 2.
        if (!players.empty()) forEachPiece(players, '|', [&](std::string_view) { ++count; });
        out.push_back({head(key, '.'), count});
    });
}

bool parseNetConfig(std::string_view text, NetConfig& out) {
    std::array<std::string_view, 3> pieces;
    size_t n = 0;
    forEachPiece(text, '%', [&](std::string_view p) {
        if (n < pieces.size()) pieces[n] = p;
        ++n;
    });
    if (n < 3) return false;
    // The period stays empty when unreadable, so the caller can tell that from 0; ticks and
    // buffering become 0. No limits are applied here.
    out.periodMs = parseInt32(pieces[0]);
    out.ticks = parseInt32(pieces[1]).value_or(0);
    out.buffering = parseInt32(pieces[2]).value_or(0);
    return true;
}

}  // namespace online
