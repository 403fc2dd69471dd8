#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace TavixTranslation {

// The current language's text of a record key, for texts a screen builds at run time (HUD counters,
// messages). English when the language has no text ("No Language String for l=" logged once per key
// and language); the key itself when no record has it (logged once per key). Static labels use
// `TextLanguage` instead, so they follow a language change.
std::string tr(std::string_view key);
// tr(key) with "{0}", "{1}", ... replaced by `args`; a placeholder without an argument stays as it is.
std::string trf(std::string_view key, std::initializer_list<std::string_view> args);
// Replaces "{N}" placeholders in `pattern` (shared with trf so records and tests agree).
std::string formatPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace TavixTranslation
