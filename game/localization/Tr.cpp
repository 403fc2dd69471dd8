#include "game/localization/Tr.h"

#include <map>
#include <mutex>
#include <set>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/TranslatableString.h"
#include "game/localization/TranslationCatalog.h"

namespace TavixTranslation {

namespace {
struct Cache {
    std::mutex mutex;
    // Filled strings keep their own once-per-language missing log.
    std::map<std::string, TranslatableString, std::less<>> strings;
    std::set<std::string, std::less<>> unknown;
};
Cache& cache() {
    static Cache c;
    static const bool registered = [] {
        engine::StaticRegistry::add([] {
            std::lock_guard lock(c.mutex);
            c.strings.clear();
            c.unknown.clear();
        });
        return true;
    }();
    (void)registered;
    return c;
}
}  // namespace

std::string tr(std::string_view key) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.strings.find(key);
    if (it == c.strings.end()) {
        TranslatableString s;
        if (!TranslationCatalog::ensureLoaded().fill(key, s)) {
            if (c.unknown.emplace(key).second)
                engine::Log::error("No translation record for key \"" + std::string(key) + "\"");
            return std::string(key);
        }
        it = c.strings.emplace(std::string(key), std::move(s)).first;
    }
    return it->second.GetString();
}

namespace {
constexpr std::string_view kLeftToRightIsolate = "\u2066", kPopIsolate = "\u2069",
                           kLeftToRightMark = "\u200E";

// A bare number ("12", "1,250", "1:05") joins the digits and separators around it as numbers do, so
// "{0}/{1}" stays one count read left to right; it needs no island.
bool bareNumber(std::string_view s) {
    bool digit = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ',' && c != '.' && c != ':')
            return false;
    }
    return digit;
}

// Whether `s` holds a right-to-left letter (Hebrew, Arabic and their presentation forms).
bool hasRightToLeftLetter(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0x80           ? 1
                           : (b >> 5) == 0x6  ? 2
                           : (b >> 4) == 0xE  ? 3
                           : (b >> 3) == 0x1E ? 4
                                              : 1;
        if (len == 1 || i + len > s.size()) {
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC))
            return true;
        i += len;
    }
    return false;
}

// With `isolate` (a right-to-left language), an argument that is not a bare number and holds no
// right-to-left letter (an amount, a Latin car name) goes in as a left-to-right island, a sign written just
// before the placeholder ("+{0}") inside it with the amount. An argument in the sentence's own script
// needs no island; right-to-left islands are avoided too, as FriBidi 1.0.8 gives the islands after one
// wrong levels (a "1 / 4" after it drawn "4 / 1").
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args, bool isolate) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            size_t j = i + 1;
            size_t n = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i <= 2) {
                n = n * 10 + static_cast<size_t>(pattern[j] - '0');
                ++j;
            }
            if (j > i + 1 && j < pattern.size() && pattern[j] == '}' && n < args.size()) {
                const std::string_view arg = *(args.begin() + n);
                std::string sign;
                if (isolate) {
                    while (!out.empty() && (out.back() == '+' || out.back() == '-')) {
                        sign.insert(sign.begin(), out.back());
                        out.pop_back();
                    }
                    if (!sign.empty() && out.ends_with(kLeftToRightMark)) {
                        out.resize(out.size() - kLeftToRightMark.size());
                        sign.insert(0, kLeftToRightMark);
                    }
                }
                if (!isolate || (sign.empty() && bareNumber(arg)) || hasRightToLeftLetter(arg)) {
                    out += sign;
                    out += arg;
                } else {
                    out += kLeftToRightIsolate;
                    out += sign;
                    out += arg;
                    out += kPopIsolate;
                }
                i = j;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}
}  // namespace

std::string formatPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> args) {
    return fill(pattern, args, false);
}

std::string trf(std::string_view key, std::initializer_list<std::string_view> args) {
    return fill(tr(key), args, LanguageManager::IsRightToLeft());
}

std::string leftToRight(std::string_view text) {
    if (!LanguageManager::IsRightToLeft() || text.empty()) return std::string(text);
    return std::string(kLeftToRightIsolate) + std::string(text) + std::string(kPopIsolate);
}

std::string money(int64_t amount) {
    const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const std::string digits = std::to_string(magnitude);
    const std::string separator = tr("shop.money.thousands");
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
        grouped += digits[i];
    }
    // The pattern filled as it is: the amount is isolated once, as a whole, with its sign.
    return leftToRight((amount < 0 ? "-" : "") + formatPlaceholders(tr("shop.money"), {grouped}));
}

std::string moneyGain(int64_t amount) {
    return trf("shop.money.gain", {money(amount)});
}

}  // namespace TavixTranslation
