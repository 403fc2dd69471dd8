#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The on-disk form shared by the key-value stores: a text file of records, each a line of
// tab-separated escaped fields, between a header line and an "end" line carrying the record count
// and an XXH3-64 checksum of everything before it. Writes are atomic (temp file, fsync, rename,
// fsync of the directory), so a reader sees either the old or the new file; anything else that
// fails the checks is treated as corrupt.
class StoreFile {
public:
    using Record = std::vector<std::string>;

    struct Options {
        std::string header;      // first line, e.g. "opencity-prefs 1"; another version is rejected
        std::string what;        // noun for log lines, e.g. "Preferences"
        mode_t mode = 0644;      // for newly written files (umask applies unless isPrivate)
        bool isPrivate = false;  // enforce exactly `mode`, tightening an existing file on load
    };

    StoreFile(std::filesystem::path file, Options options);

    const std::filesystem::path& path() const { return file_; }

    // The records of the file; empty when it is missing. A corrupt or unreadable file is logged,
    // moved aside and read as empty. A leftover temp file from an interrupted write is removed.
    std::vector<Record> load();
    // Logs the file as corrupt and moves it aside without overwriting an earlier copy; also for the
    // owner when a record that passed the checks still makes no sense to it.
    void reject(std::string_view reason);
    // False (and logged) on any I/O failure. Before the rename the old file is untouched; a false
    // after it means only that durability is not confirmed, so the caller simply retries.
    bool save(const std::vector<Record>& records);

private:
    std::filesystem::path tempPath() const;
    static std::string encode(std::string_view header, const std::vector<Record>& records);
    // The records, or nullopt with the reason in `why` (never echoing content).
    static std::optional<std::vector<Record>> decode(std::string_view content, std::string_view header,
                                                     std::string& why);

    std::filesystem::path file_;
    Options options_;
};

}  // namespace engine
