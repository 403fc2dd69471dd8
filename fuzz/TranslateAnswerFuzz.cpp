#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/localization/TranslationFile.h"
#include "tools/translate/src/GameTranslator.h"
#include "tools/translate/src/TranslateWire.h"

// Any bytes as the translation service's answer: a read answer is UTF-8 text that cuts into batch pieces
// and back, and whatever the tool would write of it reads back from a record file as the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace TavixTranslation;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const Answer a = parseAnswer(body);
    if (!a.ok) {
        if (a.error.empty() || !a.text.empty()) std::abort();
        return 0;
    }
    const auto pieces = splitBatch(a.text, GameTranslator::SPLITCHAR);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? "'" : "") + pieces[i];
    if (joined != a.text) std::abort();
    for (const std::string& piece : pieces) {
        std::string out, why;
        if (!GameTranslator::accept("Source {0}", piece, out, why)) continue;
        const std::string line = "key\t" + std::string(32, 'a') + "\t" + escapeTranslationText(out) + "\n";
        const TranslationFile f = parseTranslationFile(line, true);
        if (!f.errors.empty() || f.entries.size() != 1 || f.entries[0].text != out) std::abort();
    }
    return 0;
}
