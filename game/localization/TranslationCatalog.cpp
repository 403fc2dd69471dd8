/*
 * Gathers the per-language record files into one map keyed by text key and copies a key's texts
 * into a TranslatableString on request. Content goes from loadDirectory through loadFile to
 * addFile, which parses it and merges each line into its record under the language's index.
 * Reading an English file sets loaded_, and ensureLoaded uses that flag to decide whether the
 * shared catalog still has to be searched for. Stamps are compared with the English hash in fill,
 * not while loading, so the order in which languages load doesn't affect the result.
 */
#include "game/localization/TranslationCatalog.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "game/localization/Languages.h"
#include "game/localization/TranslatableString.h"

namespace TavixTranslation {

namespace {
int indexOf(std::string_view code) {
    const auto& l = languages();
    for (size_t i = 0; i < l.size(); ++i) {
        if (code == l[i].code) return static_cast<int>(i);
    }
    return -1;
}
// Must be the index of ENG in languages(): it picks the source text in a record and decides which
// file is parsed without stamps.
constexpr int kEnglish = 1;
}  // namespace

void TranslationCatalog::clear() {
    records_.clear();
    files_.clear();
    loaded_ = false;
}

void TranslationCatalog::addFile(std::string_view code, std::string_view content, const std::string& name) {
    const int li = indexOf(code);
    if (li < 0) return;
    const bool source = li == kEnglish;
    const TranslationFile f = parseTranslationFile(content, !source);
    for (const std::string& e : f.errors) engine::Log::error("Translations " + name + " " + e);
    for (const TranslationLine& line : f.entries) {
        // Creates the record on first sight of the key, whichever language brings it, so a key
        // that English lacks still gets one.
        Record& r = records_[line.key];
        if (r.present[li]) {
            // Two area files giving one key: the first read wins, so the area order decides nothing silently.
            engine::Log::error("Translations " + name + ": key " + line.key +
                               " is already defined; line ignored");
            continue;
        }
        r.text[li] = line.text;
        r.stamp[li] = line.stamp;
        r.present[li] = true;
    }
    // One entry per file read, so a code repeats for each area folder that has its file.
    files_.emplace_back(code);
    if (source) loaded_ = true;
}

bool TranslationCatalog::loadFile(const std::filesystem::path& p, std::string_view code) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    // A missing file ends here without a log line; loadDirectory reports the language if no folder
    // had it.
    if (ec) return false;
    if (size > kMaxTranslationFileBytes) {
        engine::Log::error("Translations: " + p.string() + " is too large; not read");
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file gets through: copying zero characters sets the fail bit on ss, not on in.
    if (!in) {
        engine::Log::error("Translations: cannot read " + p.string());
        return false;
    }
    addFile(code, ss.str(), p.string());
    return true;
}

std::vector<std::filesystem::path> TranslationCatalog::areaDirs(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> dirs{dir};
    std::error_code ec;
    std::vector<std::filesystem::path> subs;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code tec;
        if (e.is_directory(tec)) subs.push_back(e.path());
    }
    // Directory iteration has no fixed order. Sorting keeps the reading order the same on each
    // run, which matters because the first file to define a key wins.
    std::sort(subs.begin(), subs.end());
    dirs.insert(dirs.end(), subs.begin(), subs.end());
    return dirs;
}

bool TranslationCatalog::loadDirectory(const std::filesystem::path& dir) {
    const auto dirs = areaDirs(dir);
    for (const LanguageInfo& l : languages()) {
        bool any = false;
        // |= doesn't short-circuit, so the remaining area folders are read even after one of them
        // had the file.
        for (const auto& d : dirs) any |= loadFile(d / (std::string(l.code) + ".txt"), l.code);
        if (!any) {
            const std::string what = "Translations: no " + std::string(l.code) + ".txt in " + dir.string();
            std::string(l.code) == "ENG" ? engine::Log::error(what) : engine::Log::message(what);
        }
    }
    return loaded_;
}

bool TranslationCatalog::fill(std::string_view key, TranslatableString& out) const {
    auto it = records_.find(key);
    if (it == records_.end()) return false;
    const Record& r = it->second;
    const auto& l = languages();
    const std::string source = engine::hash128Hex(r.text[kEnglish]);
    bool current = !r.text[kEnglish].empty();
    for (size_t i = 0; i < l.size(); ++i) {
        *out.textFor(l[i].code) = r.text[i];
        // A language without a line doesn't count against the stamp, but a line marked "-" has an
        // empty stamp and does. With DE up to date and FR absent the record is stamped; with FR
        // present as "-" it isn't.
        if (static_cast<int>(i) != kEnglish && r.present[i] && r.stamp[i] != source) current = false;
    }
    out.translatedFrom = current ? source : std::string{};
    return true;
}

std::vector<std::filesystem::path> TranslationCatalog::searchDirs() {
    std::vector<std::filesystem::path> dirs;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // /opt/city/bin/game gives /opt/city/share/opencity/lang: the first parent_path drops the file
    // name, the second the bin folder.
    if (!ec) dirs.push_back(exe.parent_path().parent_path() / "share" / "opencity" / "lang");
#ifdef OPENCITY_LANG_DIR
    dirs.emplace_back(OPENCITY_LANG_DIR);
#endif
    return dirs;
}

TranslationCatalog& TranslationCatalog::ensureLoaded() {
    static TranslationCatalog catalog;
    // Registered once per process. When the registry runs the action, loaded_ goes back to false
    // and the next ensureLoaded call reads the files again.
    static const bool registered = [] {
        engine::StaticRegistry::add([] { catalog.clear(); });
        return true;
    }();
    (void)registered;
    if (catalog.loaded()) return catalog;
    for (const auto& dir : searchDirs()) {
        std::error_code ec;
        if (!std::filesystem::exists(dir / "ENG.txt", ec)) continue;
        // Drops records that an earlier directory may have left behind when its load failed.
        catalog.clear();
        if (catalog.loadDirectory(dir)) {
            engine::Log::message("Translations: " + std::to_string(catalog.records().size()) + " keys from " +
                                 dir.string());
            return catalog;
        }
    }
    if (!catalog.loaded()) {
        engine::Log::error("Translations: no ENG.txt found; labels keep their scene texts");
        catalog.loaded_ = true;  // searched once; an empty catalog
    }
    return catalog;
}

}  // namespace TavixTranslation
