/*
 * Replaces the "-" marks in the translation files with the hash of the English text. The catalog
 * is loaded first and supplies the English texts from the main folder and the area folders. Then
 * each language file is read again as raw bytes and rebuilt line by line, because the parsed
 * entries no longer hold comments, blank lines or line endings. A file is written back when at
 * least one of its lines was stamped.
 */
#include "game/localization/TranslationStamper.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/base/Hash.h"
#include "game/localization/Languages.h"
#include "game/localization/TranslationCatalog.h"
#include "game/localization/TranslationFile.h"

namespace TavixTranslation {

namespace {

// Finds the position of ENG in the language table, which is also its position in a record's text
// array.
size_t englishIndex() {
    const auto& l = languages();
    for (size_t i = 0; i < l.size(); ++i)
        if (std::string_view(l[i].code) == "ENG") return i;
    return 0;
}

bool readAll(const std::filesystem::path& p, std::string& out) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxTranslationFileBytes) return false;
    // Binary mode keeps carriage returns, so untouched lines are copied byte for byte.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in);
}

// Written beside the file and renamed over it: a failed write leaves the translator's file whole.
bool writeAll(const std::filesystem::path& p, const std::string& content) {
    // In the same folder as the target, so the rename stays within one directory.
    const std::filesystem::path tmp = p.string() + ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, p, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

}  // namespace

StampResult stampTranslationFiles(const std::filesystem::path& dir) {
    StampResult result;
    TranslationCatalog catalog;
    if (!catalog.loadDirectory(dir)) {
        result.problems.push_back("no ENG.txt in " + dir.string());
        return result;
    }
    const size_t eng = englishIndex();
    for (const auto& area : TranslationCatalog::areaDirs(dir)) {
        // areaDirs returns dir itself first, which gets no prefix; its hub folder gives names such
        // as "hub/DE.txt".
        const std::string where = area == dir ? std::string() : area.filename().string() + "/";
        for (const LanguageInfo& lang : languages()) {
            if (std::string_view(lang.code) == "ENG") continue;
            const std::filesystem::path file = area / (std::string(lang.code) + ".txt");
            std::error_code ec;
            // A language need not have a file in each area, so an absent one is not a problem.
            if (!std::filesystem::exists(file, ec)) continue;
            const std::string name = where + lang.code + ".txt";
            std::string content;
            if (!readAll(file, content)) {
                result.problems.push_back(name + ": cannot read");
                continue;
            }
            std::string out;
            out.reserve(content.size() + 64);
            bool changed = false;
            size_t at = 0, lineNo = 0;
            while (at < content.size()) {
                size_t end = content.find('\n', at);
                // The line keeps its newline, so joining the pieces gives back the same bytes,
                // with or without a newline at the end of the file.
                end = end == std::string::npos ? content.size() : end + 1;
                std::string line = content.substr(at, end - at);
                at = end;
                ++lineNo;
                const size_t tab = line.find('\t');
                // The mark must fill the whole second column. In "hub.close<TAB>-<TAB>Text" the
                // first tab is at 9 and the three characters from there match; a text that merely
                // starts with "-" doesn't.
                const bool marked = !line.empty() && line[0] != '#' && tab != std::string::npos &&
                                    line.compare(tab, 3, "\t-\t") == 0;
                if (marked) {
                    const std::string key = line.substr(0, tab);
                    const auto it = catalog.records().find(key);
                    // A hash of an empty text would stamp the line against nothing, so the mark
                    // stays and the line is reported.
                    if (it == catalog.records().end() || it->second.text[eng].empty()) {
                        result.problems.push_back(name + " line " + std::to_string(lineNo) + ": " + key +
                                                  " has no English text; not stamped");
                    } else {
                        // Swaps the single "-" for the 32 digits; key, tabs, text and line ending
                        // stay in place.
                        line.replace(tab + 1, 1, engine::hash128Hex(it->second.text[eng]));
                        result.stamped.push_back(name + " " + key);
                        changed = true;
                    }
                }
                out += line;
            }
            if (changed && !writeAll(file, out)) result.problems.push_back(name + ": cannot write");
        }
    }
    return result;
}

}  // namespace TavixTranslation
