/*
 * Parses URL-encoded form text into an ordered list of name and value pairs, splitting on '&' and
 * the first '=' and only then decoding, so an escaped separator stays part of its field. Lookups
 * scan that list.
 */
#include "server/core/Form.h"

namespace server {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            // "%4A" gives 4 * 16 + 10 = 74, the letter J. A cut-off or non-hex escape such as "%4"
            // or "%zz" falls through and is copied unchanged.
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

Form Form::parse(std::string_view text) {
    Form form;
    form.append(text);
    return form;
}

void Form::append(std::string_view text) {
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Empty pieces, as in "a=1&&b=2", add no field.
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        // "a" and "a=" both store an empty value; count() tells them from an absent name, value()
        // does not.
        if (eq == std::string_view::npos)
            add(decode(pair), "");
        else
            add(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
    }
}

size_t Form::count(std::string_view name) const {
    size_t n = 0;
    for (const auto& field : fields_)
        if (field.first == name) ++n;
    return n;
}

std::string Form::value(std::string_view name) const {
    for (const auto& field : fields_)
        if (field.first == name) return field.second;
    return {};
}

}  // namespace server
