/*
 * Parses the server's answer into a map and serves typed lookups from it. Apply runs Parse, which
 * builds a separate map and stops at the first broken rule, so the stored values change only after
 * the whole answer has passed. The getters fall back to the caller's default, and work before a
 * configuration is loaded.
 */
#include "game/services/RemoteConfig.h"

#include <charconv>

#include "engine/base/Log.h"

engine::Static<RemoteConfig::Values> RemoteConfig::values_{{}};
engine::Static<bool> RemoteConfig::loaded_{false};

namespace {

bool keyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

bool valueChar(char c) {
    return c >= 0x20 && c <= 0x7E && c != '&' && c != '?';
}

std::optional<RemoteConfig::Values> fail(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
}

// For log lines: the start of an untrusted text with anything unprintable shown as '.'.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 60)) out += (c >= 0x20 && c <= 0x7E) ? c : '.';
    return text.size() > 60 ? out + "..." : out;
}

}  // namespace

std::optional<RemoteConfig::Values> RemoteConfig::Parse(std::string_view answer, std::string* why) {
    if (answer.size() > kMaxAnswerBytes)
        return fail(why, "answer of " + std::to_string(answer.size()) + " bytes");
    Values values;
    if (answer.empty()) return values;
    size_t start = 0;
    while (true) {
        // find gives npos for the last entry, which min turns into the end of the text.
        const size_t end = std::min(answer.find('&', start), answer.size());
        const std::string_view entry = answer.substr(start, end - start);
        // Only the first '=' splits the entry, so "a=b=c" gives key "a" and value "b=c".
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos) return fail(why, "entry without '=': " + shown(entry));
        const std::string_view key = entry.substr(0, eq), value = entry.substr(eq + 1);
        if (key.empty() || key.size() > kMaxKeyBytes) return fail(why, "bad key length: " + shown(entry));
        for (char c : key)
            if (!keyChar(c)) return fail(why, "bad key: " + shown(key));
        if (value.size() > kMaxValueBytes) return fail(why, "value too long for " + std::string(key));
        for (char c : value)
            if (!valueChar(c)) return fail(why, "bad value for " + std::string(key));
        if (values.size() == kMaxEntries)
            return fail(why, "more than " + std::to_string(kMaxEntries) + " entries");
        if (!values.emplace(key, value).second) return fail(why, "key twice: " + std::string(key));
        // Testing after the entry makes a trailing '&' an error: "a=1&" goes round again with an
        // empty entry, which has no '='.
        if (end == answer.size()) break;
        start = end + 1;
    }
    return values;
}

bool RemoteConfig::Apply(std::string_view answer) {
    std::string why;
    auto parsed = Parse(answer, &why);
    if (!parsed) {
        engine::Log::error("Remote config: malformed answer ignored (" + why + ")");
        return false;
    }
    // The new map replaces the old one whole, so a key missing from this answer is gone, not kept
    // from the one before.
    values_ = std::move(*parsed);
    loaded_ = true;
    engine::Log::message("Remote config: " + std::to_string(values_->size()) + " values");
    return true;
}

std::string RemoteConfig::GetString(std::string_view key, std::string def) {
    auto it = values_->find(key);
    return it == values_->end() ? def : it->second;
}

int32_t RemoteConfig::GetInt(std::string_view key, int32_t def) {
    auto it = values_->find(key);
    if (it == values_->end()) return def;
    const std::string& v = it->second;
    int32_t out = 0;
    // from_chars stops at the first character that doesn't fit, so the end must be checked too:
    // "12x" parses 12 but yields def, as do "+5", " 5" and the out-of-range "2147483648".
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && end == v.data() + v.size() && !v.empty() ? out : def;
}
