#include "game/localization/Tr.h"

#include <array>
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

std::string formatPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> args) {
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
                out += *(args.begin() + n);
                i = j;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

namespace {
constexpr std::string_view kLeftToRightIsolate = "\u2066", kFirstStrongIsolate = "\u2068",
                           kPopIsolate = "\u2069";
}  // namespace

std::string trf(std::string_view key, std::initializer_list<std::string_view> args) {
    // No record takes more than four arguments; more would go in as they are.
    if (!LanguageManager::IsRightToLeft() || args.size() > 4) return formatPlaceholders(tr(key), args);
    std::array<std::string, 4> isolated;
    std::array<std::string_view, 4> views;
    size_t n = 0;
    for (std::string_view a : args) {
        isolated[n] = std::string(kFirstStrongIsolate) + std::string(a) + std::string(kPopIsolate);
        views[n] = isolated[n];
        ++n;
    }
    const std::string pattern = tr(key);
    switch (n) {
        case 0:
            return formatPlaceholders(pattern, {});
        case 1:
            return formatPlaceholders(pattern, {views[0]});
        case 2:
            return formatPlaceholders(pattern, {views[0], views[1]});
        case 3:
            return formatPlaceholders(pattern, {views[0], views[1], views[2]});
        default:
            return formatPlaceholders(pattern, {views[0], views[1], views[2], views[3]});
    }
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
