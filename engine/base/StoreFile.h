#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/StoreAccess.h"

namespace engine {

// The on-disk form shared by the key-value stores: a text file of records, each a line of
// tab-separated escaped fields, between a header line and an "end" line carrying the record count
// and an XXH3-64 checksum of everything before it. Writes are atomic (a temp file of its own, fsync,
// rename, fsync of the directory), so a reader sees either the old or the new file.
//
// Only a file that was read in full and failed its checks is damaged. A file that cannot be read
// (permissions, I/O error, not a regular file) is an error that leaves it alone: starting empty
// over it would play a first run over the player's real save.
class StoreFile {
public:
    using Record = std::vector<std::string>;

    struct Options {
        std::string header;      // first line, e.g. "opencity-prefs 1"; another version is rejected
        std::string what;        // noun for log lines, e.g. "Preferences"
        mode_t mode = 0644;      // for newly written files (umask applies unless isPrivate)
        bool isPrivate = false;  // enforce exactly `mode`, tightening an existing file on load
        StoreAccess access = StoreAccess::ReadWrite;
    };

    enum class LoadStatus {
        Loaded,      // passed the checks
        Missing,     // no such file: a first run
        Damaged,     // read but failed the checks: logged and, unless read-only, moved aside
        Unreadable,  // could not be read: logged, left alone
    };
    struct LoadResult {
        LoadStatus status = LoadStatus::Missing;
        std::vector<Record> records;  // empty unless Loaded
    };

    StoreFile(std::filesystem::path file, Options options);

    const std::filesystem::path& path() const { return file_; }
    bool readOnly() const { return options_.access == StoreAccess::ReadOnly; }

    // Reads the file. A read-write load first removes temp files of interrupted writes that no live
    // writer holds.
    LoadResult load();
    // Logs the loaded file as damaged and, unless read-only, moves it aside without overwriting an
    // earlier copy; also for the owner when a record that passed the checks still makes no sense to
    // it. A file replaced since it was loaded is left alone.
    void reject(std::string_view reason);
    // False (and logged) on any I/O failure, and always when read-only. Before the rename the old file
    // is untouched; a false after it means only that durability is not confirmed, so the caller
    // simply retries. A failure repeating the previous one is not logged again.
    bool save(const std::vector<Record>& records);

private:
    std::filesystem::path newTempPath() const;
    void removeStaleTemps() const;
    void logSaveFailure(const std::string& text);
    static std::string encode(std::string_view header, const std::vector<Record>& records);
    // The records, or nullopt with the reason in `why` (never echoing content).
    static std::optional<std::vector<Record>> decode(std::string_view content, std::string_view header,
                                                     std::string& why);

    std::filesystem::path file_;
    Options options_;
    std::optional<std::pair<dev_t, ino_t>> loadedId_;  // the file load() read, for reject()
    std::string lastSaveFailure_;
};

}  // namespace engine
