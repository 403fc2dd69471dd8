/*
 * Converts between the content of a record file and a list of TranslationLine entries.
 * parseTranslationFile cuts the content into lines, splits them at their tabs, checks key, stamp
 * and encoding, then undoes the escapes; a bad line becomes an error string and parsing goes on.
 * formatTranslationFile writes entries back through escapeTranslationText, the inverse of
 * unescape. Both need the same withStamps value for a given file, since nothing in the format
 * tells the two layouts apart.
 */
#include "game/localization/TranslationFile.h"

#include <unordered_map>

namespace TavixTranslation {

namespace {

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte gives 0 and is refused.
        const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) return false;
        // The mask keeps the payload bits. For 0xC3 0xA9, 0x7F >> 2 is 0x1F, which leaves 3, and
        // the loop makes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Smallest code point that needs each length. 0xC0 0x80 decodes to 0, below 0x80, so this
        // overlong form is refused.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

// Lower-case digits only: stamps are compared as plain strings, so letter case counts.
bool validStamp(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Sets bad but never clears it, so the caller must start it at false.
std::string unescape(std::string_view s, bool& bad) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape; it is kept and reported through bad.
        if (s[i] != '\\' || i + 1 == s.size()) {
            bad = bad || s[i] == '\\';
            out += s[i];
            continue;
        }
        const char n = s[++i];
        if (n == 'n') {
            out += '\n';
        } else if (n == 't') {
            out += '\t';
        } else if (n == 'r') {
            out += '\r';
        } else if (n == '\\') {
            out += '\\';
        } else {
            bad = true;  // kept as written
            out += '\\';
            out += n;
        }
    }
    return out;
}

}  // namespace

// Leaving out '#', tabs and line breaks means a valid key can't turn its line into a comment or
// shift the columns.
bool validTranslationKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxTranslationKeyLength) return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string escapeTranslationText(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Without this, a text holding a literal backslash followed by n would come back from
        // unescape as a line feed.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

TranslationFile parseTranslationFile(std::string_view content, bool withStamps) {
    TranslationFile out;
    if (content.size() > kMaxTranslationFileBytes) {
        out.errors.push_back("file larger than " + std::to_string(kMaxTranslationFileBytes) +
                             " bytes; not read");
        return out;
    }
    // A UTF-8 byte order mark would otherwise become part of the first key or hide a leading '#'.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    std::unordered_map<std::string, size_t> at;  // key -> index in entries
    int lineNo = 0;
    for (size_t pos = 0; pos < content.size();) {
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines and comments are skipped, so the numbers match what an editor
        // shows.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto err = [&](const std::string& what) {
            out.errors.push_back("line " + std::to_string(lineNo) + ": " + what);
        };
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            err("no tab after the key; skipped");
            continue;
        }
        TranslationLine e;
        e.line = lineNo;
        e.key = std::string(line.substr(0, tab));
        std::string_view rest = line.substr(tab + 1);
        if (!validTranslationKey(e.key)) {
            err("bad key; skipped");
            continue;
        }
        if (withStamps) {
            const size_t tab2 = rest.find('\t');
            if (tab2 == std::string_view::npos) {
                err("no stamp before the text of " + e.key + "; skipped");
                continue;
            }
            e.stamp = std::string(rest.substr(0, tab2));
            // The text runs to the end of the line, so further raw tabs stay in it.
            rest = rest.substr(tab2 + 1);
            if (e.stamp == "-") {
                e.stamp.clear();
            } else if (!validStamp(e.stamp)) {
                // The text stays usable: an empty stamp makes the line count as out of date
                // instead of losing it.
                err("bad stamp for " + e.key + "; read as not stamped");
                e.stamp.clear();
            }
        }
        if (!validUtf8(rest)) {
            err("text of " + e.key + " is not UTF-8; skipped");
            continue;
        }
        bool badEscape = false;
        e.text = unescape(rest, badEscape);
        if (badEscape) err("unknown escape in " + e.key + "; kept as written");
        if (auto it = at.find(e.key); it != at.end()) {
            err("repeated key " + e.key + "; the later line wins");
            // Replaces in place: the entry keeps the position of the first line but takes the
            // text, stamp and line number of the later one. A later line that was skipped above
            // doesn't get here, so the earlier one stands.
            out.entries[it->second] = std::move(e);
        } else {
            // The key is copied and the index taken before e is moved from.
            at.emplace(e.key, out.entries.size());
            out.entries.push_back(std::move(e));
        }
    }
    return out;
}

// Comments and blank lines are not part of the entries, so a parsed file written back this way
// loses them.
std::string formatTranslationFile(const std::vector<TranslationLine>& entries, bool withStamps) {
    std::string out;
    for (const TranslationLine& e : entries) {
        out += e.key;
        out += '\t';
        if (withStamps) {
            out += e.stamp.empty() ? "-" : e.stamp;
            out += '\t';
        }
        out += escapeTranslationText(e.text);
        out += '\n';
    }
    return out;
}

}  // namespace TavixTranslation
