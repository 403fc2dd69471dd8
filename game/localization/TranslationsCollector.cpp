/*
 * Produces two reports for translators. collectTranslations walks the catalog's records once per
 * language and sorts each gap into missing, stale or unknown, which toText prints as tab-separated
 * lines. Separately, TranslationsCollector groups a scene's labels by equal English text and joins
 * the groups into translationString.
 */
#include "game/localization/TranslationsCollector.h"

#include <algorithm>

#include "engine/base/Hash.h"
#include "game/localization/Languages.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/TranslationCatalog.h"

namespace TavixTranslation {

size_t TranslationReport::count(Kind k) const {
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind == k; }));
}

std::string TranslationReport::toText() const {
    std::string out;
    for (const Entry& e : entries) {
        // Relies on Kind having three values: whatever is neither Missing nor Stale prints as
        // "unknown".
        out += e.language + "\t" +
               (e.kind == Kind::Missing ? "missing"
                : e.kind == Kind::Stale ? "stale"
                                        : "unknown") +
               "\t" + e.key + "\n";
    }
    return out;
}

TranslationReport collectTranslations(const TranslationCatalog& catalog) {
    TranslationReport report;
    const auto& langs = languages();
    // Must match the place of ENG in languages(), the order in which a record's arrays are filled.
    constexpr size_t kEnglish = 1;
    for (size_t li = 0; li < langs.size(); ++li) {
        for (const auto& [key, r] : catalog.records()) {
            // An English line with an empty text doesn't count as a source: English reports the
            // key as missing, and other languages that have a line for it report it as unknown.
            const bool inSource = r.present[kEnglish] && !r.text[kEnglish].empty();
            if (li == kEnglish) {
                if (r.present[kEnglish] && !inSource)
                    report.entries.push_back({langs[li].code, key, TranslationReport::Kind::Missing});
                continue;
            }
            // Without a source text there is nothing to translate, so a language lacking the key
            // too is not reported.
            if (!inSource) {
                if (r.present[li])
                    report.entries.push_back({langs[li].code, key, TranslationReport::Kind::Unknown});
                continue;
            }
            // Checked before the stamp, so an empty text is reported as missing even when its
            // stamp is old. A line with text marked "-" has an empty stamp, differs from the hash
            // and comes out as stale.
            if (!r.present[li] || r.text[li].empty())
                report.entries.push_back({langs[li].code, key, TranslationReport::Kind::Missing});
            else if (r.stamp[li] != engine::hash128Hex(r.text[kEnglish]))
                report.entries.push_back({langs[li].code, key, TranslationReport::Kind::Stale});
        }
    }
    return report;
}

std::string TraslationHelperSimilar::GetStringToFile() const {
    std::string out;
    for (size_t i = 0; i < indexes.size(); ++i) out += (i ? "," : "") + std::to_string(indexes[i]);
    return out + ")   " + text;
}

// Matches the exact text, case and spaces included. The pointer leads into groups and is valid
// until that vector grows.
TraslationHelperSimilar* TranslationsCollector::FindSimilarTexts(
    const std::string& text, std::vector<TraslationHelperSimilar>& groups) {
    for (TraslationHelperSimilar& g : groups) {
        if (g.text == text) return &g;
    }
    return nullptr;
}

void TranslationsCollector::GetTextFromComponents() {
    translationString.clear();
    std::vector<TraslationHelperSimilar> groups;
    for (size_t i = 0; i < textLanguages.size(); ++i) {
        TextLanguage* t = textLanguages[i].get();
        // An empty slot is skipped but still uses up its number, so the printed indexes stay
        // positions in textLanguages.
        if (!t) continue;
        const std::string& text = t->_text._textENG;
        TraslationHelperSimilar* g = FindSimilarTexts(text, groups);
        if (!g) {
            groups.emplace_back();
            // Taken after emplace_back, which may move the groups to new storage.
            g = &groups.back();
            g->text = text;
        }
        g->textLanguagesSimilar.emplace_back(t);
        g->indexes.push_back(static_cast<int32_t>(i));
    }
    for (const TraslationHelperSimilar& g : groups) translationString += g.GetStringToFile() + "\n\n\n";
}

}  // namespace TavixTranslation
