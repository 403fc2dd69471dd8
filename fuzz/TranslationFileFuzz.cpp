#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/Log.h"
#include "game/localization/TranslationCatalog.h"
#include "game/localization/TranslationFile.h"
#include "game/localization/TranslationsCollector.h"

// Any bytes as a translation record file, read both as the English source and as a stamped
// translation: every kept line has a valid key and stamp, writing the lines out and reading them back
// gives the same lines without a complaint, and the catalog and its report take the file as it is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::setStderr(false), true);
    (void)quiet;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (bool withStamps : {false, true}) {
        const TavixTranslation::TranslationFile f =
            TavixTranslation::parseTranslationFile(content, withStamps);
        for (const auto& e : f.entries) {
            if (!TavixTranslation::validTranslationKey(e.key)) std::abort();
            if (!e.stamp.empty() && (!withStamps || e.stamp.size() != 32)) std::abort();
        }
        const std::string written = TavixTranslation::formatTranslationFile(f.entries, withStamps);
        const TavixTranslation::TranslationFile back =
            TavixTranslation::parseTranslationFile(written, withStamps);
        if (!back.errors.empty() || back.entries.size() != f.entries.size()) std::abort();
        for (size_t i = 0; i < f.entries.size(); ++i) {
            const auto &a = f.entries[i], &b = back.entries[i];
            if (a.key != b.key || a.stamp != b.stamp || a.text != b.text) std::abort();
        }
    }
    TavixTranslation::TranslationCatalog catalog;
    catalog.addFile("ENG", content.substr(0, size / 2));
    catalog.addFile("RU", content.substr(size / 2));
    (void)TavixTranslation::collectTranslations(catalog).toText();
    return 0;
}
