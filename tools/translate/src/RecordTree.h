#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/localization/TranslationFile.h"

namespace TavixTranslation {

// The record files of a translations folder as the translation tool sees them: every file's exact
// bytes, so a rewrite changes only the lines it means to and keeps comments, order and line ends.
// English (ENG.txt of the folder and of each area folder) is the source; a key lives in the area of its
// English line.
class RecordTree {
public:
    struct File {
        std::filesystem::path path;
        std::string code;                // the language
        size_t area = 0;                 // index into areas()
        bool exists = false;             // false: created by the first write
        std::string content;             // the bytes as read or last written
        std::vector<std::string> lines;  // the bytes now, by line with their line ends
        std::string onDisk;  // what a write expects to find there (another writer is not overwritten)
        TranslationFile parsed;
        std::unordered_map<std::string, size_t> entryOf;  // key -> index in parsed.entries
        bool dirty = false;
    };
    struct SourceKey {
        std::string key, text;
        size_t area = 0;
    };
    // One line to (re)translate: `code`'s line for `key` is missing, empty or stamped from another text.
    struct Job {
        enum class Kind { Missing, Stale };
        std::string code, key, source;
        Kind kind = Kind::Missing;
        size_t file = 0;  // where the line is, or goes
    };
    // Something a translator must see that the tool does not fill.
    struct Problem {
        std::string where, what;
    };

    // Reads every file of `dir` and of its area folders. False when the folder has no English file.
    // Temp files an interrupted write left next to a language file (their writer has exited) are
    // removed first; staleTempsRemoved() names them.
    bool load(const std::filesystem::path& dir);
    const std::vector<std::filesystem::path>& staleTempsRemoved() const { return staleTemps_; }

    // The lines to translate, by language in the table order (English left out), then in English file
    // order. `codes` limits the languages (empty: all).
    std::vector<Job> jobs(const std::vector<std::string>& codes = {}) const;
    // Bad lines, keys given twice, language lines for keys English lacks, empty English texts.
    const std::vector<Problem>& problems() const { return problems_; }

    // Sets `code`'s line of `key` in `file` to `stamp` and `text`: the existing line is replaced in place,
    // a new one goes after the nearest key before it in English order (else before the nearest after
    // it, else at the end).
    void setLine(size_t file, const std::string& key, const std::string& stamp, const std::string& text);
    // Writes every changed file atomically (temp file, fsync, rename). A file changed on disk since it
    // was read is not written. Returns the errors, one per file not written.
    std::vector<std::string> writeChanged();

    const std::vector<std::filesystem::path>& areas() const { return areas_; }
    const std::vector<File>& files() const { return files_; }
    const std::vector<SourceKey>& sourceKeys() const { return source_; }

private:
    size_t fileFor(size_t area, const std::string& code) const;
    static void parse(File& f);
    std::vector<std::filesystem::path> areas_;
    std::vector<File> files_;
    std::vector<SourceKey> source_;                     // English keys in reading order
    std::unordered_map<std::string, size_t> sourceAt_;  // key -> index in source_
    std::vector<Problem> problems_;
    std::vector<std::filesystem::path> staleTemps_;
};

// Writes `content` to `path` through a temp file of its own in the same folder, keeping the old file's
// mode. False with the reason in `error` on any failure; the old file is then untouched.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& content, std::string& error);

}  // namespace TavixTranslation
