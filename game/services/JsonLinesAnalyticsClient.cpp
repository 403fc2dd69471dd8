/*
 * Turns events into JSON text and appends them to a file descriptor that stays open between calls.
 * The first start or checkDependencies launches one worker, which creates the directory, opens the
 * file and hands the outcome to the queued continuations; until the file is open, logEvent drops
 * events. One mutex guards the descriptor, byte count, sequence number and check state. The file
 * helpers don't lock it themselves: their callers hold it, or, in the destructor, have joined the
 * worker.
 */
#include "game/services/JsonLinesAnalyticsClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"

namespace Analytics {

engine::Static<std::shared_ptr<AnalyticsClient>> AnalyticsClient::Installed{nullptr};

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one (overlong forms,
// surrogates and code points past U+10FFFF included).
size_t utf8Sequence(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. For C3 A9
    // the lead byte gives 3, and the loop below makes 3 << 6 | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    // ED A0 80 has well-formed bits but decodes to the surrogate 0xD800, and E0 80 80 decodes to
    // 0, which fits in one byte; both are refused here.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

void appendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else if (const size_t len = utf8Sequence(s, i)) {
            out.append(s, i, len);
            i += len;
        } else {
            // Only one byte is skipped, so a valid character right after a bad byte is kept.
            out += "\\ufffd";
            ++i;
        }
    }
    out += '"';
}

}  // namespace

std::string jsonLine(uint64_t seq, int64_t timeMs, const std::string& name,
                     const std::vector<Parameter>& params) {
    std::string out =
        "{\"seq\":" + std::to_string(seq) + ",\"time_ms\":" + std::to_string(timeMs) + ",\"event\":";
    appendJsonString(out, name);
    out += ",\"params\":{";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i) out += ',';
        appendJsonString(out, params[i].name);
        out += ':';
        if (const auto* text = std::get_if<std::string>(&params[i].value))
            appendJsonString(out, *text);
        else
            out += std::to_string(std::get<int64_t>(params[i].value));
    }
    out += "}}\n";
    return out;
}

JsonLinesAnalyticsClient::JsonLinesAnalyticsClient(std::filesystem::path directory, uint64_t maxBytes,
                                                   int keepOld)
    : directory_(std::move(directory)), maxBytes_(maxBytes), keepOld_(keepOld < 0 ? 0 : keepOld) {}

JsonLinesAnalyticsClient::~JsonLinesAnalyticsClient() {
    // The worker uses this object's members, so it must end before they go; this waits for its
    // running continuations too.
    if (worker_.joinable()) worker_.join();
    closeFile();
}

std::filesystem::path JsonLinesAnalyticsClient::oldFile(int n) const {
    return directory_ / ("analytics." + std::to_string(n) + ".jsonl");
}

void JsonLinesAnalyticsClient::start() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    // The worker blocks on the mutex until start returns, then holds it through the file work, so
    // logEvent waits for the check instead of seeing it half done.
    worker_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        const DependencyStatus status = runCheck();
        // The check counts as completed once every waiting continuation has run (outside the lock, so
        // a continuation may log events or ask again).
        while (!waiting_.empty()) {
            // Continuations run from a moved-out batch because they may add to waiting_ meanwhile;
            // the next pass picks those up.
            auto waiting = std::move(waiting_);
            waiting_.clear();
            lock.unlock();
            for (auto& done : waiting) done(status);
            lock.lock();
        }
        // Stored under the same lock hold that saw waiting_ empty, so a checkDependencies call
        // either queued in time or finds the status here; no continuation is stranded.
        status_ = status;
        lock.unlock();
        checked_.notify_all();
    });
}

bool JsonLinesAnalyticsClient::waitChecked(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return checked_.wait_for(lock, limit, [this] { return status_.has_value(); });
}

void JsonLinesAnalyticsClient::checkDependencies(std::function<void(const DependencyStatus&)> done) {
    std::unique_lock lock(mutex_);
    if (status_) {
        const DependencyStatus status = *status_;
        lock.unlock();
        if (done) done(status);
        return;
    }
    if (done) waiting_.push_back(std::move(done));
    // start locks the mutex itself, so it is called after the unlock. Two callers may both see
    // needsStart; started_ lets only one create the thread.
    const bool needsStart = !started_;
    lock.unlock();
    if (needsStart) start();
}

DependencyStatus JsonLinesAnalyticsClient::runCheck() {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) return {false, "MissingDirectory (" + directory_.string() + ": " + ec.message() + ")"};
    if (!openFile())
        return {false, "FileNotWritable (" + file().string() + ": " + std::strerror(errno) + ")"};
    return {true, "Available"};
}

bool JsonLinesAnalyticsClient::openFile() {
    fd_ = ::open(file().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    struct stat st {};
    // The file is appended to, so bytes from earlier runs count towards the limit.
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

void JsonLinesAnalyticsClient::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void JsonLinesAnalyticsClient::rotate() {
    closeFile();
    std::error_code ec;
    if (keepOld_ == 0) {
        std::filesystem::remove(file(), ec);
    } else {
        // Works from the oldest down so that no file is overwritten before it has moved: with
        // keepOld_ 2, .1 replaces .2, then the current file becomes .1.
        for (int n = keepOld_; n >= 2; --n) {
            if (std::filesystem::exists(oldFile(n - 1), ec))
                std::filesystem::rename(oldFile(n - 1), oldFile(n), ec);
        }
        std::filesystem::rename(file(), oldFile(1), ec);
    }
    if (ec) engine::Log::error("Analytics: rotating " + file().string() + " failed: " + ec.message());
    if (!openFile())
        engine::Log::error("Analytics: cannot reopen " + file().string() + ": " + std::strerror(errno));
}

void JsonLinesAnalyticsClient::logEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;  // not checked yet, or the check failed
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The number rises even if the line is then lost, so such a loss leaves a gap in seq.
    const std::string line = jsonLine(++seq_, now.count(), name, parameters);
    // An empty file takes a line of whatever length, as rotating would gain no room. With a limit
    // of 1000, a 20-byte line still fits at size 980 but rotates at 981.
    if (size_ > 0 && size_ + line.size() > maxBytes_) rotate();
    if (fd_ < 0) return;  // the reopening after a rotation failed (logged)
    size_t written = 0;
    // write may take only part of the line, so the loop sends the rest; a call interrupted by a
    // signal is repeated.
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!writeErrorLogged_)
                engine::Log::error("Analytics: writing " + file().string() +
                                   " failed: " + std::strerror(errno));
            writeErrorLogged_ = true;
            break;
        }
        written += static_cast<size_t>(n);
    }
    size_ += written;
}

}  // namespace Analytics
