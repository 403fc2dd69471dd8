/*
 * Does the text work on both sides of a web translation request: building the GET address for one
 * text and reading the translation out of the reply. requestUrl percent-encodes the language code
 * and the text. parseAnswer runs the body through Reader, joins the translated segments, checks
 * them as UTF-8 and turns line feed markers back into line feeds. The other functions mark line
 * feeds, trim a text, split it at a separator or collect its numbered placeholders; no state is
 * kept between calls.
 */
#include "tools/translate/src/TranslateWire.h"

#include "engine/text/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace TavixTranslation {

// Works on bytes, not characters, so "é" in UTF-8 (C3 A9) becomes "%C3%A9".
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative without the cast, and the
        // shift below would index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// CRLF and a bare line feed both become one marker, so CRLF comes back from unmarkLineFeeds as a
// plain line feed. A carriage return on its own is kept.
std::string markLineFeeds(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') {
            out += kLineFeedMarker;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string unmarkLineFeeds(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // The marker must not be empty, or `i` would stop moving.
        if (text.substr(i, kLineFeedMarker.size()) == kLineFeedMarker) {
            out += '\n';
            i += kLineFeedMarker.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string requestUrl(std::string_view base, std::string_view serviceCode, std::string_view text) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string url(base);
    url += "/translate_a/single?client=gtx&sl=auto&tl=";
    url += percentEncode(serviceCode);
    url += "&dt=t&q=";
    url += percentEncode(text);
    return url;
}

namespace {

// A minimal reader of the answer's array syntax. Only strings keep their value; the rest is checked
// and skipped.
class Reader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit Reader(std::string_view s) : s_(s) {}

    // Numbers, null, true, false and left-out places are all Other. They still take up an item, so
    // elements can be found by position.
    struct Value {
        enum class Kind { Array, String, Other } kind = Kind::Other;
        std::string str;
        std::vector<Value> items;
    };

    bool parseTop(Value& v, std::string& error) {
        if (!value(v, 0)) {
            error = error_;
            return false;
        }
        space();
        if (pos_ != s_.size()) {
            error = "unexpected bytes after the answer at byte " + std::to_string(pos_);
            return false;
        }
        return true;
    }

private:
    // Bounds the recursion of value and array, so deep nesting cannot exhaust the stack. The
    // outermost array has depth 0: 32 nested arrays pass, a 33rd fails.
    static constexpr int kMaxDepth = 32;

    bool fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at byte " + std::to_string(pos_);
        return false;
    }
    void space() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool value(Value& v, int depth) {
        space();
        if (pos_ >= s_.size()) return fail("answer cut short");
        const char c = s_[pos_];
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.kind = Value::Kind::String;
            return string(v.str);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        for (std::string_view word : {"null", "true", "false"}) {
            // Only the beginning is compared; in "nullx" the x is then refused by the caller,
            // which expects a separator or the end.
            if (s_.substr(pos_, word.size()) == word) {
                pos_ += word.size();
                return true;
            }
        }
        return fail(std::string("unexpected character '") + (c >= 0x20 && c < 0x7F ? c : '?') + "'");
    }
    bool array(Value& v, int depth) {
        if (depth >= kMaxDepth) return fail("answer nested too deep");
        v.kind = Value::Kind::Array;
        ++pos_;
        space();
        // Handled apart because the loop below would read "[]" as an array with one left-out
        // place.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            // The service leaves empty places out in some answers ("[,,1]"): read them as null.
            space();
            if (pos_ < s_.size() && (s_[pos_] == ',' || s_[pos_] == ']')) {
                // "[,,1]" gives three items and "[1,]" gives two, since an empty place before ']'
                // counts as well.
                v.items.emplace_back();
            } else {
                v.items.emplace_back();
                if (!value(v.items.back(), depth + 1)) return false;
            }
            space();
            if (pos_ >= s_.size()) return fail("answer cut short");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }
    // Checks which characters occur but not their order, since the value is dropped: "1.2.3"
    // passes, a lone '-' does not.
    bool number() {
        const size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.' ||
                                    s_[pos_] == 'e' || s_[pos_] == 'E' || s_[pos_] == '+' || s_[pos_] == '-'))
            ++pos_;
        if (pos_ == start || (pos_ == start + 1 && s_[start] == '-')) return fail("bad number");
        return true;
    }
    bool hex4(uint32_t& out) {
        if (pos_ + 4 > s_.size()) return fail("answer cut short");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[pos_++];
            out <<= 4;
            if (h >= '0' && h <= '9') {
                out |= static_cast<uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                out |= static_cast<uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                out |= static_cast<uint32_t>(h - 'A' + 10);
            } else {
                return fail("bad \\u escape");
            }
        }
        return true;
    }
    // Starts on the opening quote and ends just behind the closing one. Bytes from 0x80 up are
    // copied as they are; parseAnswer tests the joined text as UTF-8.
    bool string(std::string& out) {
        ++pos_;
        for (;;) {
            if (pos_ >= s_.size()) return fail("answer cut short inside a text");
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character inside a text");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return fail("answer cut short inside a text");
            const char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo = 0;
                        if (s_.substr(pos_, 2) != "\\u") return fail("lone surrogate");
                        pos_ += 2;
                        if (!hex4(lo)) return false;
                        if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    out += engine::text::encodeUtf8(std::u32string(1, static_cast<char32_t>(cp)));
                    break;
                }
                default:
                    return fail("unknown escape");
            }
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::string error_;
};

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length; 0 marks a byte that cannot start a character,
        // such as a continuation byte.
        const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) return false;
        // Drops the length bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The smallest code point each length may carry. C0 80 decodes to 0, which is below 0x80,
        // and is refused as overlong.
        static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

}  // namespace

Answer parseAnswer(std::string_view body) {
    Answer a;
    if (body.empty()) {
        a.error = "empty answer";
        return a;
    }
    Reader::Value top;
    if (!Reader(body).parseTop(top, a.error)) return a;
    if (top.kind != Reader::Value::Kind::Array || top.items.empty() ||
        top.items[0].kind != Reader::Value::Kind::Array) {
        a.error = "the answer's first element is not a list of segments";
        return a;
    }
    // Kept apart from a.text being empty: a segment whose translation is "" still counts as an
    // answer.
    bool any = false;
    for (const Reader::Value& segment : top.items[0].items) {
        // A segment: [translated, source, ...]; a trailing transliteration segment starts with null.
        if (segment.kind != Reader::Value::Kind::Array || segment.items.empty()) continue;
        if (segment.items[0].kind != Reader::Value::Kind::String) continue;
        // Segments are joined without a separator, so [[["Hal","Hel"],["lo","lo"]]] gives "Hallo".
        a.text += segment.items[0].str;
        any = true;
    }
    if (!any) {
        a.error = "the answer holds no translated segment";
        return a;
    }
    if (!validUtf8(a.text)) {
        a.text.clear();
        a.error = "the translated text is not UTF-8";
        return a;
    }
    // Done on the joined text, so a marker split over two segments is found too.
    a.text = unmarkLineFeeds(a.text);
    a.ok = true;
    return a;
}

// n separators give n + 1 parts, empty ones included, so parts keep their positions: "a||b" split
// at '|' gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> splitBatch(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        out.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

// Takes only digits between braces; "{}" and "{name}" are passed over. Repeats are kept, and
// sorting makes the lists of two texts equal when they use the same placeholders in another order:
// "{1} of {0}" gives "{0}", "{1}".
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') continue;
        size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j > i + 1 && j < text.size() && text[j] == '}') out.emplace_back(text.substr(i, j - i + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The result is a view into the caller's bytes, which must stay alive. Line ends come off before
// spaces: "\n Hi \n" becomes " Hi " and then "Hi".
std::string_view trimForSending(std::string_view text) {
    const auto trim = [&](auto pred) {
        while (!text.empty() && pred(text.front())) text.remove_prefix(1);
        while (!text.empty() && pred(text.back())) text.remove_suffix(1);
    };
    trim([](char c) { return c == '\n' || c == '\r'; });
    trim([](char c) { return c == ' '; });
    return text;
}

}  // namespace TavixTranslation
