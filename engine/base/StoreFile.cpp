/*
 * Stores records of strings in one checksummed text file and replaces it as a whole. `save`
 * encodes the records, writes them to a locked temp file, syncs it and renames it over the target,
 * so a reader finds the old content or the new. `load` reads, checks and decodes, and notes the
 * identity of the file it read. `reject` uses that identity to move a damaged file aside; an owner
 * may also call it after `load` when it cannot accept the decoded records. A read-only instance
 * reports problems but changes nothing.
 */
#include "engine/base/StoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace engine {
namespace {

// Starts the last line, which `decode` finds by position, so a record whose first field is "end"
// is not mistaken for it.
constexpr std::string_view kEnd = "end\t";
constexpr const char* kTempInfix = ".tmp-";

// Leaves no raw control byte in a field, so `decode` can split on tab and newline alone. The bytes
// a, 0x01, b become a\x01b; bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
void escapeInto(std::string_view raw, std::string& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (char ch : raw) {
        // Without the cast a signed char above 0x7f would be negative, pass the < 0x20 test and
        // index outside the digits.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 0xf];
        } else {
            out += ch;
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Strict inverse of escapeInto: the writer never emits raw control bytes, so they mean damage.
bool unescapeInto(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'x': {
                // Both digits must exist: in \x0 the index is 1 and the size 3, so 1 + 2 reaches
                // the end and the text is refused.
                if (i + 2 >= text.size()) return false;
                const int hi = hexValue(text[i + 1]);
                const int lo = hexValue(text[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

std::string checksumHex(std::string_view bytes) {
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH3_64bits(bytes.data(), bytes.size()));
    return toHex(canonical.digest);
}

std::string errnoText() {
    return std::strerror(errno);
}

// Repeats until nothing is left, because a write may take only part of the data.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Rename that never replaces `to`; false with errno EEXIST when it exists.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two codes mean the flag is not supported here; any other goes back in errno to the
    // caller, which tells EEXIST from the rest.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Filesystem without RENAME_NOREPLACE: check first (single writer, so the gap is harmless).
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

StoreFile::StoreFile(std::filesystem::path file, Options options)
    : file_(std::move(file)), options_(std::move(options)) {}

// Unique per write, so two writers never share (or delete) each other's temp file.
std::filesystem::path StoreFile::newTempPath() const {
    // Used only when no random token is available; the process id then separates processes and the
    // counter separates calls within one.
    static unsigned counter = 0;
    std::string suffix = SecureRandom::hexToken(6);
    if (suffix.empty()) suffix = std::to_string(::getpid()) + "-" + std::to_string(++counter);
    std::filesystem::path tmp = file_;
    // A file named prefs gives prefs.tmp- and 12 hex digits, in the same directory because rename
    // works only within one filesystem.
    tmp += kTempInfix + suffix;
    return tmp;
}

// A writer holds an flock on its temp file until after the rename, so a temp file that can be locked
// belongs to a writer that died. ".tmp" alone is the fixed name of earlier versions.
void StoreFile::removeStaleTemps() const {
    const std::string name = file_.filename().string();
    const std::string prefix = name + kTempInfix;
    std::filesystem::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry != name + ".tmp" && !entry.starts_with(prefix)) continue;
        // The flags keep a FIFO from blocking the open and a symlink from leading elsewhere.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {
        }, named{};
        // The name is looked up again after the lock is taken, as the writer may have renamed the
        // file in the meantime. It is removed only if it still means the inode that is locked.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(it->path().c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev) {
            ::unlink(it->path().c_str());
        }
        ::close(fd);
    }
}

std::string StoreFile::encode(std::string_view header, const std::vector<Record>& records) {
    std::string out(header);
    out += '\n';
    for (const Record& record : records) {
        for (size_t i = 0; i < record.size(); ++i) {
            if (i > 0) out += '\t';
            escapeInto(record[i], out);
        }
        out += '\n';
    }
    // Taken before the end line is added, so it covers the header and all records. Header "h 1"
    // and one record of a and b give "h 1\na\tb\nend\t1\tS\n", where S is the checksum.
    const std::string sum = checksumHex(out);
    out += kEnd;
    out += std::to_string(records.size());
    out += '\t';
    out += sum;
    out += '\n';
    return out;
}

std::optional<std::vector<StoreFile::Record>> StoreFile::decode(std::string_view content,
                                                                std::string_view header, std::string& why) {
    if (content.empty()) {
        why = "empty file";
        return std::nullopt;
    }
    const size_t headerEnd = content.find('\n');
    // Tested before the trailer, so a file in another format is reported as that and not as
    // truncated.
    if (content.substr(0, headerEnd) != header) {
        why = "unrecognised header or version";
        return std::nullopt;
    }
    if (content.back() != '\n') {
        why = "truncated: no final newline";
        return std::nullopt;
    }
    // Finds the newline that precedes the end line: for "h 1\na\tb\nend\t1\tS\n", headerEnd is 3
    // and lastStart 8. In a file of only a header nothing is found, npos + 1 wraps to 0, and the
    // next test refuses it.
    const size_t lastStart = content.rfind('\n', content.size() - 2) + 1;
    const std::string_view trailer = content.substr(lastStart, content.size() - 1 - lastStart);
    if (lastStart <= headerEnd || !trailer.starts_with(kEnd)) {
        why = "truncated: no end line";
        return std::nullopt;
    }
    const std::string_view counts = trailer.substr(kEnd.size());
    const size_t tab = counts.find('\t');
    size_t count = 0;
    const std::string_view countText = counts.substr(0, tab);
    const auto [ptr, ec] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (tab == std::string_view::npos || ec != std::errc() || ptr != countText.data() + countText.size()) {
        why = "malformed end line";
        return std::nullopt;
    }
    // Checked before the records are unpacked, so their parsing starts from bytes that match what
    // was summed.
    if (counts.substr(tab + 1) != checksumHex(content.substr(0, lastStart))) {
        why = "checksum mismatch";
        return std::nullopt;
    }

    std::vector<Record> records;
    // Runs from just after the header to the end line, 4 bytes from offset 4 in that example. It
    // is empty or ends in a newline, so `eol` is always found.
    std::string_view body = content.substr(headerEnd + 1, lastStart - headerEnd - 1);
    while (!body.empty()) {
        const size_t eol = body.find('\n');
        std::string_view line = body.substr(0, eol);
        body.remove_prefix(eol + 1);
        Record& record = records.emplace_back();
        while (true) {
            const size_t sep = line.find('\t');
            if (!unescapeInto(line.substr(0, sep), record.emplace_back())) {
                // The current record is already counted, and one more makes up for the header
                // line.
                why = "bad escape on line " + std::to_string(records.size() + 1);
                return std::nullopt;
            }
            if (sep == std::string_view::npos) break;
            line.remove_prefix(sep + 1);
        }
    }
    if (records.size() != count) {
        why = "record count mismatch";
        return std::nullopt;
    }
    return records;
}

StoreFile::LoadResult StoreFile::load() {
    // Forgets the previous file, so a failure below leaves `reject` nothing to move.
    loadedId_.reset();
    if (!readOnly()) removeStaleTemps();
    const std::string unreadable = options_.what + " file '" + file_.string() + "' cannot be read (";
    const std::string leftAlone = "); left untouched";

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a path component is a plain file, so this file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        Log::error(unreadable + errnoText() + leftAlone);
        return {.status = LoadStatus::Unreadable};
    }
    // Asks the open descriptor, not the name, so type, mode and identity belong to the very file
    // that is read.
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const std::string why = statted ? "not a regular file" : "fstat: " + errnoText();
        ::close(fd);
        Log::error(unreadable + why + leftAlone);
        return {.status = LoadStatus::Unreadable};
    }
    // Finds permission bits beyond the wanted ones: 0644 against 0600 leaves 0044, while the
    // stricter 0400 leaves 0 and passes.
    if (options_.isPrivate && (st.st_mode & 0777 & ~options_.mode) != 0) {
        char modes[64];
        std::snprintf(modes, sizeof modes, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, "%03o", static_cast<unsigned>(options_.mode));
        Log::error(options_.what + " file '" + file_.string() + "' was readable by others (mode " + modes +
                   (readOnly() ? ")" : std::string("; restricting it to ") + wanted + ")"));
        if (!readOnly() && ::fchmod(fd, options_.mode) != 0) {
            Log::error("Cannot restrict '" + file_.string() + "': " + errnoText());
        }
    }
    std::string content;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Put into words before the close, which may overwrite errno.
            const std::string why = "read failed: " + errnoText();
            ::close(fd);
            Log::error(unreadable + why + leftAlone);
            return {.status = LoadStatus::Unreadable};
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Recorded before decoding, since `reject` needs it for damage found below and for damage the
    // owner finds later.
    loadedId_.emplace(st.st_dev, st.st_ino);

    std::string why;
    auto records = decode(content, options_.header, why);
    if (!records) {
        reject(why);
        return {.status = LoadStatus::Damaged};
    }
    return {.status = LoadStatus::Loaded, .records = std::move(*records)};
}

void StoreFile::reject(std::string_view reason) {
    const std::string what =
        options_.what + " file '" + file_.string() + "' is damaged (" + std::string(reason) + ")";
    if (readOnly()) {
        Log::error(what + "; left in place (read-only)");
        return;
    }
    // Only the file that was read: after a rename by another writer the name holds a different one.
    struct stat now {};
    if (!loadedId_ || ::lstat(file_.c_str(), &now) != 0 || now.st_dev != loadedId_->first ||
        now.st_ino != loadedId_->second) {
        Log::error(what + "; it was replaced since it was read, so it stays; starting empty");
        return;
    }
    const std::string base = file_.string() + ".corrupt-" + std::to_string(std::time(nullptr));
    // The plain name is tried first, then -1 to -999, so files set aside within the same second
    // stay apart. An error other than a taken name ends the search, and its errno goes into the
    // last message.
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path aside = n == 0 ? base : base + "-" + std::to_string(n);
        if (renameNoReplace(file_, aside)) {
            loadedId_.reset();
            Log::error(what + "; moved aside to '" + aside.string() + "'; starting empty");
            return;
        }
        if (errno != EEXIST) break;
    }
    Log::error(what + "; could not move it aside (" + errnoText() + "); starting empty");
}

void StoreFile::logSaveFailure(const std::string& text) {
    if (text == lastSaveFailure_) return;  // a failing disk would otherwise log every autosave
    lastSaveFailure_ = text;
    Log::error(text);
}

// False can come after the rename too: the new content then has the final name but is not known to
// be durable, so the stores stay dirty and a later save writes it again.
bool StoreFile::save(const std::vector<Record>& records) {
    const std::string failed = "Cannot save " + options_.what + " file '" + file_.string() + "': ";
    if (readOnly()) {
        logSaveFailure(failed + "opened read-only");
        return false;
    }
    const std::string content = encode(options_.header, records);
    std::filesystem::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        logSaveFailure(failed + "cannot create directory: " + ec.message());
        return false;
    }

    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tmp = newTempPath();
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options_.mode);
        if (fd < 0 && errno != EEXIST) break;
        if (fd < 0) continue;
        // Held until the rename is done (the descriptor closes last), marking the temp file as live.
        // A cleaner that got in before the lock may have removed the name: then take another.
        struct stat held {
        }, named{};
        ::flock(fd, LOCK_EX);
        if (::fstat(fd, &held) != 0 || ::lstat(tmp.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            // Sends the loop round again and, should the attempts run out, gives the message below
            // a reason.
            fd = -1;
            errno = EEXIST;
        }
    }
    if (fd < 0) {
        logSaveFailure(failed + "cannot create temp file: " + errnoText());
        return false;
    }
    // The message is built first because the calls after it may change errno. The name goes before
    // the descriptor, so the lock still covers it.
    auto fail = [&](std::string_view step) {
        const std::string text = failed + std::string(step) + ": " + errnoText();
        ::unlink(tmp.c_str());
        ::close(fd);
        logSaveFailure(text);
        return false;
    };
    // The umask may cut down the mode given to open; this sets it exactly, before the content is
    // written.
    if (options_.isPrivate && ::fchmod(fd, options_.mode) != 0) return fail("chmod");
    if (!writeAll(fd, content)) return fail("write");
    // Must come before the rename: otherwise a power cut could leave the final name on a file
    // whose data never reached the disk.
    if (::fsync(fd) != 0) return fail("fsync");
    // The file about to replace the save must hold everything written, never less.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail("fstat");
    if (static_cast<size_t>(st.st_size) != content.size()) {
        // No call has failed at this point, so errno is set by hand for the message.
        errno = EIO;
        return fail("short temp file");
    }
    if (::rename(tmp.c_str(), file_.c_str()) != 0) return fail("rename");
    // `fail` is not used from here on, because the temp name is gone after the rename.
    if (::close(fd) != 0) {
        logSaveFailure(failed + "close: " + errnoText());
        return false;
    }

    // The rename is only durable once the directory entry is on disk.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        logSaveFailure(failed + "cannot open directory for fsync: " + errnoText());
        return false;
    }
    // Some filesystems cannot sync a directory and answer EINVAL, which is not counted as a
    // failure.
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
    if (!synced) logSaveFailure(failed + "directory fsync: " + errnoText());
    ::close(dirFd);
    // Reports the recovery once and forgets the old text, so the same failure is logged again if
    // it returns.
    if (synced && !lastSaveFailure_.empty()) {
        lastSaveFailure_.clear();
        Log::message(options_.what + " file '" + file_.string() + "' saved again");
    }
    return synced;
}

}  // namespace engine
