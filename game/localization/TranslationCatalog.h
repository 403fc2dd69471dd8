#pragma once
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/localization/TranslationFile.h"

class TranslatableString;

namespace TavixTranslation {

// The translation records read from the record files, one file per language named after its code
// (data/lang/ENG.txt, RU.txt, ...), plus the same set in each area folder (data/lang/hub/DE.txt) so
// screens keep their records apart. A key belongs to one area. English is the source; a language's line
// counts when its stamp is the hash of the current English text.
class TranslationCatalog {
public:
    struct Record {
        std::array<std::string, 11> text;   // in the order of languages()
        std::array<std::string, 11> stamp;  // empty for English and for unstamped lines
        std::array<bool, 11> present{};     // the language's file has a line for the key
    };

    // Reads every <CODE>.txt of `dir` and of its area folders. A missing file is logged (English as an error,
    // others as a message) and the rest still load; every bad line is logged with its file and line. True
    // when the English file was read.
    bool loadDirectory(const std::filesystem::path& dir);
    // Adds one language's file content (tests, tools). `code` must be one of the eleven.
    void addFile(std::string_view code, std::string_view content, const std::string& name = "");
    void clear();

    // Fills `out` with the key's texts; the stamp is the English text's hash when every translated
    // language is up to date. False (and `out` untouched) for an unknown key.
    bool fill(std::string_view key, TranslatableString& out) const;
    const std::map<std::string, Record, std::less<>>& records() const { return records_; }
    bool loaded() const { return loaded_; }
    // The languages whose file was read.
    const std::vector<std::string>& files() const { return files_; }

    // Where the game looks for the files: next to an installed executable (../share/opencity/lang),
    // then the source tree's data/lang it was built from.
    static std::vector<std::filesystem::path> searchDirs();
    // The process's catalog, loaded from the first search directory that has ENG.txt on first use.
    static TranslationCatalog& ensureLoaded();

    // `dir` and its area folders, in reading order.
    static std::vector<std::filesystem::path> areaDirs(const std::filesystem::path& dir);

private:
    bool loadFile(const std::filesystem::path& p, std::string_view code);
    std::map<std::string, Record, std::less<>> records_;
    std::vector<std::string> files_;
    bool loaded_ = false;
};

}  // namespace TavixTranslation
