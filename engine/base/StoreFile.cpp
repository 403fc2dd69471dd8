#include "engine/base/StoreFile.h"

#include <fcntl.h>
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

namespace engine {
namespace {

constexpr std::string_view kEnd = "end\t";

void escapeInto(std::string_view raw, std::string& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (char ch : raw) {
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

std::filesystem::path StoreFile::tempPath() const {
    std::filesystem::path tmp = file_;
    tmp += ".tmp";
    return tmp;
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
    if (content.substr(0, headerEnd) != header) {
        why = "unrecognised header or version";
        return std::nullopt;
    }
    if (content.back() != '\n') {
        why = "truncated: no final newline";
        return std::nullopt;
    }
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
    if (counts.substr(tab + 1) != checksumHex(content.substr(0, lastStart))) {
        why = "checksum mismatch";
        return std::nullopt;
    }

    std::vector<Record> records;
    std::string_view body = content.substr(headerEnd + 1, lastStart - headerEnd - 1);
    while (!body.empty()) {
        const size_t eol = body.find('\n');
        std::string_view line = body.substr(0, eol);
        body.remove_prefix(eol + 1);
        Record& record = records.emplace_back();
        while (true) {
            const size_t sep = line.find('\t');
            if (!unescapeInto(line.substr(0, sep), record.emplace_back())) {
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

std::vector<StoreFile::Record> StoreFile::load() {
    std::error_code ignored;
    std::filesystem::remove(tempPath(), ignored);

    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a path component is a plain file, so this file cannot exist either.
        if (errno != ENOENT && errno != ENOTDIR) reject("cannot open: " + errnoText());
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reject("not a regular file");
        return {};
    }
    if (options_.isPrivate && (st.st_mode & 0777 & ~options_.mode) != 0) {
        char modes[64];
        std::snprintf(modes, sizeof modes, "%03o; restricting it to %03o",
                      static_cast<unsigned>(st.st_mode & 0777), static_cast<unsigned>(options_.mode));
        Log::error(options_.what + " file '" + file_.string() + "' was readable by others (mode " + modes +
                   ")");
        if (::fchmod(fd, options_.mode) != 0) {
            Log::error("Cannot restrict '" + file_.string() + "': " + errnoText());
        }
    }
    std::string content;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string reason = "read failed: " + errnoText();
            ::close(fd);
            reject(reason);
            return {};
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);

    std::string why;
    auto records = decode(content, options_.header, why);
    if (!records) {
        reject(why);
        return {};
    }
    return std::move(*records);
}

void StoreFile::reject(std::string_view reason) {
    const std::string what = options_.what + " file '" + file_.string() + "' is corrupt or unreadable (" +
                             std::string(reason) + ")";
    const std::string base = file_.string() + ".corrupt-" + std::to_string(std::time(nullptr));
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path aside = n == 0 ? base : base + "-" + std::to_string(n);
        if (renameNoReplace(file_, aside)) {
            Log::error(what + "; moved aside to '" + aside.string() + "'; starting empty");
            return;
        }
        if (errno != EEXIST) break;
    }
    Log::error(what + "; could not move it aside (" + errnoText() + "); starting empty");
}

bool StoreFile::save(const std::vector<Record>& records) {
    const std::string content = encode(options_.header, records);
    const std::string failed = "Cannot save " + options_.what + " file '" + file_.string() + "': ";
    std::filesystem::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Log::error(failed + "cannot create directory: " + ec.message());
        return false;
    }

    const std::filesystem::path tmp = tempPath();
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options_.mode);
    if (fd < 0) {
        Log::error(failed + "cannot create temp file: " + errnoText());
        return false;
    }
    auto fail = [&](std::string_view step, int openFd) {
        const std::string text = failed + std::string(step) + ": " + errnoText();
        if (openFd >= 0) ::close(openFd);
        ::unlink(tmp.c_str());
        Log::error(text);
        return false;
    };
    if (options_.isPrivate && ::fchmod(fd, options_.mode) != 0) return fail("chmod", fd);
    if (!writeAll(fd, content)) return fail("write", fd);
    if (::fsync(fd) != 0) return fail("fsync", fd);
    if (::close(fd) != 0) return fail("close", -1);
    if (::rename(tmp.c_str(), file_.c_str()) != 0) return fail("rename", -1);

    // The rename is only durable once the directory entry is on disk.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        Log::error(failed + "cannot open directory for fsync: " + errnoText());
        return false;
    }
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
    if (!synced) Log::error(failed + "directory fsync: " + errnoText());
    ::close(dirFd);
    return synced;
}

}  // namespace engine
