#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace TavixTranslation {

// One record file of the translations, kept readable so a translator can edit it:
//   # comment
//   key<TAB>text                  (ENG.txt, the source)
//   key<TAB>stamp<TAB>text        (every other language)
// The stamp is the 128-bit hash (32 hex digits) of the English text the line was translated from, or
// "-" when it was never stamped. In texts, \n, \r, \t and \\ stand for a line feed, a carriage
// return, a tab and a backslash.
struct TranslationLine {
    std::string key, stamp, text;
    int line = 0;
};

struct TranslationFile {
    std::vector<TranslationLine> entries;  // in file order; a repeated key keeps its last line only
    std::vector<std::string> errors;       // "line N: ..." for every line skipped or repaired
};

constexpr size_t kMaxTranslationFileBytes = 4u << 20;
constexpr size_t kMaxTranslationKeyLength = 128;

TranslationFile parseTranslationFile(std::string_view content, bool withStamps);
std::string formatTranslationFile(const std::vector<TranslationLine>& entries, bool withStamps);

// A key is 1 to 128 characters of letters, digits, '.', '_' and '-'.
bool validTranslationKey(std::string_view key);
std::string escapeTranslationText(std::string_view text);

}  // namespace TavixTranslation
