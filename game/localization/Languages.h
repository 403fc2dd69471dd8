#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace TavixTranslation {

// One of the eleven languages of the interface. `code` is the saved value.
struct LanguageInfo {
    const char* code;        // "RU", "ENG", ...
    const char* nativeName;  // the language's name in its own script, for the picker
    const char* tag;         // BCP 47, for shaping and Han forms ("zh", "ja")
    const char* service;     // code sent to the translation service
};

// In the order of the saved codes' table: RU, ENG, ES, DE, CN, TR, JP, ID, FR, HI, AR.
const std::array<LanguageInfo, 11>& languages();
// Null for a code outside the eleven (compared exactly, case included).
const LanguageInfo* findLanguage(std::string_view code);

// The two-letter (or three-letter) language of a POSIX locale or LANGUAGE entry, lower case:
// "de_DE.UTF-8" -> "de", "zh-Hant" -> "zh", "pt_BR@euro" -> "pt". Empty for "C", "POSIX" and junk.
std::string localeLanguage(std::string_view locale);

// The device's language as the system reports it: the first entry of LANGUAGE, else LC_ALL, else
// LC_MESSAGES, else LANG, each skipped while unset, empty, "C" or "POSIX". `getenv` is injectable for
// tests. Empty when none says anything.
std::string systemLanguage(const std::function<const char*(const char*)>& getenv);

}  // namespace TavixTranslation
