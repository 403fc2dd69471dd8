#include "game/online/OnlineTexts.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace online {

namespace {

// The piece of `text` before the first `sep`, and the rest after it (empty when there is no `sep`).
std::string_view head(std::string_view text, char sep, std::string_view* rest = nullptr) {
    const size_t at = text.find(sep);
    if (rest) *rest = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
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
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

int32_t toHundredths(float value) {
    const double v = std::trunc(static_cast<double>(value) * 100.0);
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void appendInt(std::string& out, int32_t value) {
    char buf[16];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<size_t>(ptr - buf));
}

TickResult parseTick(std::string_view text, bool fullRotation, TickData& out, std::string& error) {
    if (text.size() < 2) return TickResult::Empty;
    out.hasVelocity = false;
    out.teleport = false;
    out.actions.clear();
    out.angles = {};

    std::string_view actions;
    const std::string_view transform = head(text, '&', &actions);
    actions = head(actions, '&');
    std::string_view velocity;
    const std::string_view pose = head(transform, '_', &velocity);
    velocity = head(velocity, '_');

    // Pose: tick ID, x, y, z, then the heading or the three angles.
    std::array<std::string_view, 8> pieces;
    size_t n = 0;
    forEachPiece(pose, '|', [&](std::string_view p) {
        if (n < pieces.size()) pieces[n] = p;
        ++n;
    });
    if (n < 5 || n > 7) {
        error = "tick pose has " + std::to_string(n) + " numbers: " + quoted(text);
        return TickResult::Bad;
    }
    const auto tick = parseInt(pieces[0], 0, std::numeric_limits<int32_t>::max());
    if (!tick) {
        error = "bad tick number " + quoted(pieces[0]);
        return TickResult::Bad;
    }
    out.tickID = *tick;
    for (size_t i = 0; i < 3; ++i) {
        const auto v = parseInt(pieces[1 + i], -kMaxPositionHundredths, kMaxPositionHundredths);
        if (!v) {
            error = "position out of range or not a number: " + quoted(pieces[1 + i]);
            return TickResult::Bad;
        }
        out.position[i] = *v;
    }
    std::array<int32_t, 3> read{};
    for (size_t i = 4; i < n; ++i) {
        const auto v = parseInt(pieces[i], -kMaxAngleHundredths, kMaxAngleHundredths);
        if (!v) {
            error = "angle out of range or not a number: " + quoted(pieces[i]);
            return TickResult::Bad;
        }
        read[i - 4] = *v;
    }
    if (fullRotation && n == 7)
        out.angles = read;
    else
        out.angles = {0, read[0], 0};

    if (!velocity.empty()) {
        size_t k = 0;
        bool ok = true;
        forEachPiece(velocity, '|', [&](std::string_view p) {
            if (!ok) return;
            if (k >= out.velocity.size()) {
                ok = false;
                return;
            }
            const auto v = parseInt(p, -kMaxVelocityHundredths, kMaxVelocityHundredths);
            if (!v)
                ok = false;
            else
                out.velocity[k] = *v;
            ++k;
        });
        if (!ok || k != out.velocity.size()) {
            error = "velocity is not six numbers in range: " + quoted(velocity);
            return TickResult::Bad;
        }
        out.hasVelocity = true;
    } else {
        out.velocity = {};
    }

    bool ok = true;
    forEachPiece(actions, '*', [&](std::string_view a) {
        if (!ok || a.empty()) return;
        std::string_view data;
        const std::string_view idText = head(a, '|', &data);
        const auto id = parseInt(idText, 0, 32767);
        if (!id) {
            ok = false;
            error = "bad action " + quoted(a);
            return;
        }
        if (*id == 1) {
            out.teleport = true;
            return;
        }
        out.actions.push_back({*id, head(data, '|')});
    });
    return ok ? TickResult::Ok : TickResult::Bad;
}

bool parseProfile(std::string_view text, Profile& out, std::string& error, char sep) {
    std::array<std::string_view, 4> pieces;
    size_t n = 0;
    forEachPiece(text, sep, [&](std::string_view p) {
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
        Profile p;
        if (!parseProfile(r.profile, p, r.error)) return;
        r.valid = true;
    });
}

bool parseRoomState(std::string_view text, std::vector<StatePair>& out, std::string& error) {
    out.clear();
    bool ok = true;
    forEachPiece(text, '&', [&](std::string_view pair) {
        if (!ok || pair.empty()) return;
        std::string_view value;
        const std::string_view name = head(pair, '|', &value);
        if (name.empty() || name.size() == pair.size()) {
            ok = false;
            error = "room state pair without a name and a value: " + quoted(pair);
            return;
        }
        out.push_back({name, head(value, '|')});
    });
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
    out.periodMs = parseInt32(pieces[0]);
    out.ticks = parseInt32(pieces[1]).value_or(0);
    out.buffering = parseInt32(pieces[2]).value_or(0);
    return true;
}

}  // namespace online
