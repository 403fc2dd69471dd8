/*
 * Loads the record files of every language in every area folder, finds the lines that need a
 * translation, edits them in memory and writes the changed files back. load comes first: it fills
 * files_ with one slot per area and language, then source_ and sourceAt_ from the English files.
 * jobs compares English hashes with stamps and hands out indexes into files_, which setLine takes
 * to change a file's lines and mark it dirty. writeChanged saves the dirty files through
 * writeFileAtomically, provided the bytes on disk still equal onDisk.
 */
#include "tools/translate/src/RecordTree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "engine/base/Hash.h"
#include "game/localization/Languages.h"
#include "game/localization/TranslationCatalog.h"

namespace TavixTranslation {

namespace {

constexpr const char* kEnglish = "ENG";
constexpr const char* kNewFileHeader =
    "# key<TAB>stamp<TAB>text; the stamp is the hash of the English text this line was translated from.";

// A missing file is a success with `exists` false and `out` empty, because load keeps slots for
// files not yet created. False is for a path that is there but cannot be used.
bool readWhole(const std::filesystem::path& p, std::string& out, bool& exists, std::string& error) {
    std::error_code ec;
    exists = std::filesystem::exists(p, ec);
    out.clear();
    if (!exists) return true;
    if (!std::filesystem::is_regular_file(p, ec)) {
        error = p.string() + " is not a regular file";
        return false;
    }
    // If the size query fails, file_size returns the largest uintmax_t, so such a file is refused
    // here as well.
    if (std::filesystem::file_size(p, ec) > kMaxTranslationFileBytes) {
        error = p.string() + " is larger than " + std::to_string(kMaxTranslationFileBytes) + " bytes";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) {
        error = "cannot read " + p.string();
        return false;
    }
    out = ss.str();
    return true;
}

// The file's lines, each with its own line end (the last may have none).
std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        // The line feed stays with the line it ends, so joining the pieces gives back the exact
        // bytes: "a\r\nb" becomes "a\r\n" and "b".
        end = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::string ending(const std::string& line) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
    if (!line.empty() && line.back() == '\n') return "\n";
    return "";
}

// The writer's process id of "<CODE>.txt.tmp-<pid>-<n>" (as writeFileAtomically names its temp files)
// for one of the languages, else 0.
pid_t tempWriter(const std::string& name) {
    for (const LanguageInfo& l : languages()) {
        const std::string prefix = std::string(l.code) + ".txt.tmp-";
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        // Ten digits fit a 64-bit long, so stol below cannot overflow there; the range check then
        // turns a number too large for pid_t into 0.
        const auto digits = [](std::string_view s) {
            return !s.empty() && s.size() <= 10 &&
                   s.find_first_not_of("0123456789") == std::string_view::npos;
        };
        // "ENG.txt.tmp-1234-7" gives 1234; "ENG.txt.tmp-1234" lacks the second number and gives 0,
        // so load leaves that file alone.
        if (dash == std::string::npos || !digits(std::string_view(rest).substr(0, dash)) ||
            !digits(std::string_view(rest).substr(dash + 1)))
            return 0;
        const long pid = std::stol(rest.substr(0, dash));
        return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
    }
    return 0;
}

// A temp file's writer is gone when no process has its id; one that may still be writing is left.
bool writerGone(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process. ESRCH alone counts as gone: EPERM,
    // for instance, means a live process of another user.
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

const TranslationLine* findLine(const RecordTree::File& f, const std::string& key) {
    auto it = f.entryOf.find(key);
    return it == f.entryOf.end() ? nullptr : &f.parsed.entries[it->second];
}

}  // namespace

// Rebuilds all that is derived from f.content. Entries and `lines` must agree, since setLine uses
// an entry's line number, counted from 1, to find its place in `lines`.
void RecordTree::parse(File& f) {
    f.parsed = parseTranslationFile(f.content, f.code != kEnglish);
    f.entryOf.clear();
    for (size_t i = 0; i < f.parsed.entries.size(); ++i) f.entryOf[f.parsed.entries[i].key] = i;
    f.lines = splitLines(f.content);
}

size_t RecordTree::fileFor(size_t area, const std::string& code) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].area == area && files_[i].code == code) return i;
    // No such file gives files_.size(), an index that setLine's at() rejects with an exception.
    return files_.size();
}

bool RecordTree::load(const std::filesystem::path& dir) {
    areas_ = TranslationCatalog::areaDirs(dir);
    files_.clear();
    source_.clear();
    problems_.clear();
    staleTemps_.clear();
    bool anyEnglish = false;
    for (size_t a = 0; a < areas_.size(); ++a) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(areas_[a], ec)) {
            const pid_t writer = tempWriter(entry.path().filename().string());
            if (writer == 0 || !entry.is_regular_file(ec) || !writerGone(writer)) continue;
            if (std::filesystem::remove(entry.path(), ec))
                staleTemps_.push_back(entry.path());
            else
                problems_.push_back({entry.path().string(), "stale temp file not removed: " + ec.message()});
        }
        // Every language gets a slot in every area, file or no file, so that fileFor can name the
        // place of a line whose file is yet to be created.
        for (const LanguageInfo& l : languages()) {
            File f;
            f.path = areas_[a] / (std::string(l.code) + ".txt");
            f.code = l.code;
            f.area = a;
            std::string error;
            if (!readWhole(f.path, f.content, f.exists, error)) {
                problems_.push_back({f.path.string(), error});
                f.content.clear();
                f.exists = true;  // there, but not ours to replace
                // Stands in for the unknown bytes: should the file become readable later, the
                // comparison in writeChanged still fails and the file is not overwritten.
                f.onDisk = "\x01unreadable";
            } else {
                f.onDisk = f.content;
            }
            const bool english = f.code == kEnglish;
            parse(f);
            for (const std::string& e : f.parsed.errors) problems_.push_back({f.path.string(), e});
            if (english && f.exists) anyEnglish = true;
            files_.push_back(std::move(f));
        }
    }
    // English keys: the first area that gives a key owns it, as in the game.
    sourceAt_.clear();
    auto& sourceAt = sourceAt_;
    for (const File& f : files_) {
        if (f.code != kEnglish) continue;
        for (const TranslationLine& e : f.parsed.entries) {
            if (sourceAt.count(e.key)) {
                problems_.push_back({f.path.string(), "line " + std::to_string(e.line) + ": key " + e.key +
                                                          " is already defined in another area; ignored"});
                continue;
            }
            // Such a key still enters source_, so language lines for it are not reported as
            // lacking English; jobs passes it over.
            if (e.text.empty())
                problems_.push_back({f.path.string(), "line " + std::to_string(e.line) + ": key " + e.key +
                                                          " has no English text"});
            sourceAt.emplace(e.key, source_.size());
            source_.push_back({e.key, e.text, f.area});
        }
    }
    // Language lines: a key given in two areas, or one English does not have.
    for (const LanguageInfo& l : languages()) {
        if (std::string(l.code) == kEnglish) continue;
        std::unordered_map<std::string, std::string> seen;
        for (const File& f : files_) {
            if (f.code != l.code) continue;
            for (const TranslationLine& e : f.parsed.entries) {
                const std::string where = "line " + std::to_string(e.line) + ": key " + e.key;
                if (auto it = seen.find(e.key); it != seen.end()) {
                    problems_.push_back(
                        {f.path.string(), where + " is already defined in " + it->second + "; ignored"});
                    continue;
                }
                seen.emplace(e.key, f.path.string());
                if (!sourceAt.count(e.key))
                    problems_.push_back({f.path.string(), where + " has no English line"});
            }
        }
    }
    return anyEnglish;
}

std::vector<RecordTree::Job> RecordTree::jobs(const std::vector<std::string>& codes) const {
    std::vector<Job> out;
    for (const LanguageInfo& l : languages()) {
        const std::string code = l.code;
        if (code == kEnglish) continue;
        if (!codes.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
        for (const SourceKey& s : source_) {
            if (s.text.empty()) continue;
            Job j{code, s.key, s.text, Job::Kind::Missing, fileFor(s.area, code)};
            const TranslationLine* line = nullptr;
            // The key may already have its line in another area's file. That file then takes the
            // job, so setLine replaces the line there instead of adding a second one.
            for (size_t i = 0; i < files_.size() && !line; ++i) {
                if (files_[i].code != code) continue;
                if ((line = findLine(files_[i], s.key))) j.file = i;
            }
            // A line with an empty text stays Missing, but j.file already points at the file that
            // holds it.
            if (line && !line->text.empty()) {
                // If the English changes from "Open" to "Open door", its hash no longer equals the
                // stamp and the line becomes Stale.
                if (line->stamp == engine::hash128Hex(s.text)) continue;
                j.kind = Job::Kind::Stale;
            }
            out.push_back(std::move(j));
        }
    }
    return out;
}

void RecordTree::setLine(size_t index, const std::string& key, const std::string& stamp,
                         const std::string& text) {
    File& f = files_.at(index);
    // Edited in place rather than read again: a batch into a large file stays linear.
    std::vector<std::string>& lines = f.lines;
    // After the first call `lines` is no longer empty, so the header is not added twice. An empty
    // file that exists gets none.
    if (!f.exists && lines.empty()) lines.push_back(std::string(kNewFileHeader) + "\n");
    std::string eol = "\n";
    if (!lines.empty() && ending(lines.front()) == "\r\n") eol = "\r\n";
    const std::string body = key + "\t" + (stamp.empty() ? "-" : stamp) + "\t" + escapeTranslationText(text);

    if (auto it = f.entryOf.find(key); it != f.entryOf.end()) {
        TranslationLine& old = f.parsed.entries[it->second];
        std::string& line = lines.at(static_cast<size_t>(old.line - 1));
        line = body + ending(line);
        old.stamp = stamp;
        old.text = text;
    } else {
        // The nearest English neighbour of this area that the file already has.
        size_t at = lines.size();
        const auto mine = sourceAt_.find(key);
        // A key English lacks gets source_.size(), which keeps both searches below from running
        // and leaves `at` at the end of the file.
        const size_t me = mine == sourceAt_.end() ? source_.size() : mine->second;
        bool placed = false;
        for (size_t i = me; i-- > 0 && me < source_.size() && !placed;) {
            if (source_[i].area != f.area) continue;
            if (const TranslationLine* prev = findLine(f, source_[i].key)) {
                at = static_cast<size_t>(prev->line);
                placed = true;
            }
        }
        for (size_t i = me + 1; i < source_.size() && !placed; ++i) {
            if (source_[i].area != f.area) continue;
            if (const TranslationLine* next = findLine(f, source_[i].key)) {
                at = static_cast<size_t>(next->line - 1);
                placed = true;
            }
        }
        // Only the last line can lack its line end; without one the new record would run on in the
        // same line.
        if (at > 0 && at <= lines.size() && ending(lines[at - 1]).empty()) lines[at - 1] += eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), body + eol);
        const int newLine = static_cast<int>(at) + 1;
        // The new entry is appended after this shift, so its own number is not raised. The indexes
        // in entryOf stay good because entries are only added at the back.
        for (TranslationLine& e : f.parsed.entries)
            if (e.line >= newLine) ++e.line;
        f.entryOf[key] = f.parsed.entries.size();
        f.parsed.entries.push_back({key, stamp, text, newLine});
    }
    f.dirty = true;
}

std::vector<std::string> RecordTree::writeChanged() {
    std::vector<std::string> errors;
    for (File& f : files_) {
        if (!f.dirty) continue;
        std::string content;
        for (const std::string& l : f.lines) content += l;
        std::string now, error;
        bool exists = false;
        // `exists` is compared too, as a missing and an empty file both read as no bytes. A
        // refused file stays dirty, so a later call tries it again.
        if (!readWhole(f.path, now, exists, error) || exists != f.exists || now != f.onDisk) {
            errors.push_back(f.path.string() + " changed on disk while translating; not written" +
                             (error.empty() ? "" : " (" + error + ")"));
            continue;
        }
        if (!writeFileAtomically(f.path, content, error)) {
            errors.push_back(error);
            continue;
        }
        // The written bytes become the new expectation; otherwise the next write after more edits
        // would take this one for a foreign change.
        f.content = content;
        f.onDisk = f.content;
        f.exists = true;
        f.dirty = false;
    }
    return errors;
}

bool writeFileAtomically(const std::filesystem::path& path, const std::string& content, std::string& error) {
    const auto fail = [&](const std::string& what, const std::filesystem::path& tmp) {
        error = what + " " + path.string() + ": " + std::strerror(errno);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return false;
    };
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    static int counter = 0;
    // The process id and the counter keep names apart between processes and within one, and load
    // recognises leftovers by this pattern. Staying in the same folder lets rename replace the
    // target in one step.
    const std::filesystem::path tmp =
        path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // The path is left empty because nothing was created here: a file that O_EXCL ran into is not
    // this call's to unlink.
    if (fd < 0) return fail("cannot create a temp file for", {});
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return fail("cannot write", tmp);
        }
        done += static_cast<size_t>(n);
    }
    // The umask reduces the mode given to open, so fchmod sets it exactly. The fsync must precede
    // the rename, or a crash could leave the name on a file whose data never reached the disk.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        ::close(fd);
        return fail("cannot flush", tmp);
    }
    if (::close(fd) != 0) return fail("cannot close", tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace", tmp);
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    // Syncing the folder makes the rename itself durable. The new file is in place already, so
    // this does not affect the result.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace TavixTranslation
