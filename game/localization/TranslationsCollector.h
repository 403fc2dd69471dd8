#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace TavixTranslation {

class TextLanguage;
class TranslationCatalog;

// What the record files lack: per language, every key with no text and every key whose stamp is not
// the hash of the current English text; and keys a language has that English does not.
struct TranslationReport {
    enum class Kind { Missing, Stale, Unknown };
    struct Entry {
        std::string language, key;
        Kind kind;
    };
    std::vector<Entry> entries;  // by language in table order, then by key

    size_t count(Kind k) const;
    // One line per entry: CODE<TAB>missing|stale|unknown<TAB>key.
    std::string toText() const;
};

TranslationReport collectTranslations(const TranslationCatalog& catalog);

// One group of equal texts in the report of a tool scene's labels.
class TraslationHelperSimilar {
public:
    std::vector<engine::Ref<TextLanguage>> textLanguagesSimilar;
    std::vector<int32_t> indexes;
    std::string text;

    // "3,7,12)   Start"
    std::string GetStringToFile() const;
};

// Lists a tool scene's labels with equal English texts together, numbered by their place in
// `textLanguages`, so a translator sees each text once.
class TranslationsCollector : public engine::Component {
public:
    std::vector<engine::Ref<TextLanguage>> textLanguages;
    std::string translationString;
    bool SearchOnlyActiveObjects = true;

    void GetTextFromComponents();
    static TraslationHelperSimilar* FindSimilarTexts(const std::string& text,
                                                     std::vector<TraslationHelperSimilar>& groups);
};

}  // namespace TavixTranslation
