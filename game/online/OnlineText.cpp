/*
 * Splits, parses and prints text from the server's answers; split returns views, so the source
 * text must outlive its pieces.
 */
#include "game/online/OnlineText.h"

#include <charconv>

namespace online_text {

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<int32_t> parseInt32(std::string_view text) {
    // from_chars accepts a minus but no plus, so a leading plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int32_t v = 0;
    // from_chars stops at the first character that does not fit, so the end check is what refuses
    // "12x"; a value beyond int32 sets ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string printable(std::string_view text, size_t maxBytes) {
    std::string out;
    const size_t n = std::min(text.size(), maxBytes);
    out.reserve(n);
    static const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 0x80 up do not turn negative and pass unchanged; a newline
        // (0x0a) is written as "\x0a" from hex[0] and hex[10].
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > maxBytes) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string formatFloat(float v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace online_text
