/*
 * Holds the fixed table of interface languages and works out the device's language from
 * environment variables. systemLanguage takes the first usable variable and has localeLanguage cut
 * its value down to a bare code. The result looks like "de", not like the saved "DE", so
 * findLanguage does not accept it.
 */
#include "game/localization/Languages.h"

#include <cctype>
#include <cstdlib>

namespace TavixTranslation {

const std::array<LanguageInfo, 11>& languages() {
    // Built on first use and kept until exit, so the pointers findLanguage returns into it stay
    // valid.
    static const std::array<LanguageInfo, 11> table = {{
        {"RU", "Русский", "ru", "ru"},
        {"ENG", "English", "en", "en"},
        {"ES", "Español", "es", "es"},
        {"DE", "Deutsch", "de", "de"},
        {"CN", "中文", "zh", "zh-CN"},
        {"TR", "Türkçe", "tr", "tr"},
        {"JP", "日本語", "ja", "ja"},
        {"ID", "Bahasa Indonesia", "id", "id"},
        {"FR", "Français", "fr", "fr"},
        {"HI", "हिन्दी", "hi", "hi"},
        {"AR", "العربية", "ar", "ar"},
    }};
    return table;
}

const LanguageInfo* findLanguage(std::string_view code) {
    for (const LanguageInfo& l : languages()) {
        if (code == l.code) return &l;
    }
    return nullptr;
}

std::string localeLanguage(std::string_view locale) {
    std::string out;
    for (char c : locale) {
        if (c == '_' || c == '-' || c == '.' || c == '@') break;
        // The cast matters: isalpha is undefined for the negative values a plain char can hold.
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // One letter ("C") or more than three ("POSIX") is no language code.
    if (out.size() < 2 || out.size() > 3) return {};
    return out;
}

std::string systemLanguage(const std::function<const char*(const char*)>& getenv) {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv ? getenv(var) : nullptr;
        if (!v || !*v) continue;
        std::string_view value(v);
        // "de:en" gives "de"; without a colon, find returns npos and substr keeps the whole value.
        if (std::string_view(var) == "LANGUAGE") value = value.substr(0, value.find(':'));
        if (value == "C" || value == "POSIX" || value.rfind("C.", 0) == 0) continue;
        std::string lang = localeLanguage(value);
        if (!lang.empty()) return lang;
    }
    return {};
}

}  // namespace TavixTranslation
