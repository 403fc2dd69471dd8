#pragma once
#include <cstdint>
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
// In a right-to-left language an argument written left to right goes in as an island (LRI ... PDI) with
// the sign written before it, so an amount, a Latin car name or "+$40" keeps its order and its sign inside
// the sentence; bare numbers join their neighbours ("3/12" stays one count).
std::string trf(std::string_view key, std::initializer_list<std::string_view> args);
// A number, time or amount as one left-to-right island (LRI ... PDI) when the language reads right to
// left, so "-10" and "-1,250$" keep their sign in front of the digits in Arabic; as it is otherwise.
std::string leftToRight(std::string_view text);
// Replaces "{N}" placeholders in `pattern` (shared with trf so records and tests agree).
std::string formatPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> args);

// An amount of money the one way every screen shows it in the current language: the digits grouped by
// "shop.money.thousands" into the currency pattern "shop.money" ("$1,250" in English, "1.250 $" in
// German); a negative amount is the pattern's text after a minus ("-$40"). One left-to-right island in a
// right-to-left language (leftToRight).
std::string money(int64_t amount);
// A won amount: money(amount) in "shop.money.gain" ("+$1,250").
std::string moneyGain(int64_t amount);

}  // namespace TavixTranslation
