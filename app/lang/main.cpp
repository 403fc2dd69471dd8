// opencity-lang: the translators' tool over the record files (data/lang and its area folders).
//   opencity-lang check [DIR]   lists every missing, stale or unknown line; exit 1 when there is one
//   opencity-lang stamp [DIR]   stamps the lines marked "-" with the hash of their current English text
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "game/localization/TranslationCatalog.h"
#include "game/localization/TranslationStamper.h"
#include "game/localization/TranslationsCollector.h"

namespace {

int usage() {
    std::fputs(
        "usage: opencity-lang check|stamp [DIR]\n"
        "  check  list the missing, stale and unknown lines of every language (exit 1 if any)\n"
        "  stamp  stamp the lines marked '-' with the hash of their key's current English text\n"
        "DIR defaults to the game's own data/lang.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usage();
    const std::string_view command = argv[1];
    std::filesystem::path dir;
    if (argc == 3) {
        dir = argv[2];
    } else {
        const auto dirs = TavixTranslation::TranslationCatalog::searchDirs();
        for (const auto& d : dirs) {
            std::error_code ec;
            if (std::filesystem::exists(d / "ENG.txt", ec)) {
                dir = d;
                break;
            }
        }
        if (dir.empty()) {
            std::fputs("opencity-lang: no data/lang with an ENG.txt found; name the folder\n", stderr);
            return 2;
        }
    }
    if (command == "check") {
        TavixTranslation::TranslationCatalog catalog;
        if (!catalog.loadDirectory(dir)) {
            std::fprintf(stderr, "opencity-lang: no ENG.txt in %s\n", dir.c_str());
            return 2;
        }
        const std::string report = TavixTranslation::collectTranslations(catalog).toText();
        std::fputs(report.c_str(), stdout);
        return report.empty() ? 0 : 1;
    }
    if (command == "stamp") {
        const TavixTranslation::StampResult r = TavixTranslation::stampTranslationFiles(dir);
        for (const std::string& s : r.stamped) std::printf("stamped %s\n", s.c_str());
        for (const std::string& p : r.problems) std::fprintf(stderr, "%s\n", p.c_str());
        std::printf("%zu line(s) stamped\n", r.stamped.size());
        return r.problems.empty() ? 0 : 1;
    }
    return usage();
}
