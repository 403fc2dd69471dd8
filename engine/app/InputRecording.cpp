#include "engine/app/InputRecording.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "engine/base/Log.h"

namespace engine {
namespace {

std::string formatStep(float dt) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, dt);  // shortest form that reads back exactly
    return ec == std::errc() ? std::string(buf, end) : std::to_string(dt);
}

template <class T>
bool parseWhole(std::string_view s, T& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::string printableExcerpt(std::string_view line, size_t max) {
    std::string out;
    const size_t n = std::min(line.size(), max);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (line.size() > max) out += "...";
    return out;
}

InputRecorder::~InputRecorder() {
    if (out_) std::fclose(out_);
}

bool InputRecorder::open(const std::filesystem::path& file) {
    close();
    failed_ = false;
    lastDt_.reset();
    path_ = file;
    out_ = std::fopen(file.c_str(), "w");
    if (!out_) {
        Log::error("Cannot write the input recording " + file.string() + ": " +
                   std::error_code(errno, std::generic_category()).message());
        failed_ = true;
        return false;
    }
    return true;
}

bool InputRecorder::open(const std::filesystem::path& file, uint64_t seed, const std::string& startScene) {
    if (!open(file)) return false;
    write("# opencity recording 2\nseed " + std::to_string(seed) + "\nscene " + startScene + "\n", true);
    return !failed_;
}

void InputRecorder::write(const std::string& line, bool flush) {
    if (!out_ || failed_) return;
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || (flush && std::fflush(out_) != 0)) {
        Log::error("Cannot write the input recording " + path_.string() + ": " +
                   std::error_code(errno, std::generic_category()).message());
        failed_ = true;
    }
}

void InputRecorder::record(uint64_t frame, const std::vector<KeyEvent>& events) {
    std::string lines;
    for (const auto& e : events)
        lines += std::to_string(frame) + ' ' + std::string(keyName(e.key)) + (e.down ? " down\n" : " up\n");
    // Flushed as they come, so a crash keeps what led up to it.
    if (!lines.empty()) write(lines, true);
}

void InputRecorder::recordStep(uint64_t frame, float dt) {
    if (lastDt_ && *lastDt_ == dt) return;
    lastDt_ = dt;
    write(std::to_string(frame) + " dt " + formatStep(dt) + "\n", false);
}

void InputRecorder::recordClick(uint64_t frame, const std::string& controlName) {
    if (controlName.empty() || controlName.find_first_of("\r\n") != std::string::npos) {
        Log::error("Recording: a click on a control named \"" + printableExcerpt(controlName) +
                   "\" cannot be written as a line; the replay will miss it");
        return;
    }
    write(std::to_string(frame) + " click " + controlName + "\n", true);
}

bool InputRecorder::close(std::optional<uint64_t> endFrame) {
    if (!out_) return !failed_;
    if (endFrame) write(std::to_string(*endFrame) + " end\n", false);
    if (!failed_ && std::fflush(out_) != 0) {
        Log::error("Cannot write the input recording " + path_.string() + ": " +
                   std::error_code(errno, std::generic_category()).message());
        failed_ = true;
    }
    if (std::fclose(out_) != 0 && !failed_) {
        Log::error("Cannot finish the input recording " + path_.string());
        failed_ = true;
    }
    out_ = nullptr;
    return !failed_;
}

bool InputReplay::load(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) {
        Log::error("Cannot read the input recording " + file.string() + ": no such file");
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        Log::error("Cannot read the input recording " + file.string() + ": not a regular file");
        return false;
    }
    if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kMaxBytes) {
        Log::error("The input recording " + file.string() + " is larger than " +
                   std::to_string(kMaxBytes >> 20) + " MiB; refused");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::error("Cannot read the input recording " + file.string());
        return false;
    }
    return parse(in, file.string());
}

bool InputReplay::parse(std::istream& in, const std::string& sourceName) {
    std::string buf(kMaxLineLength + 1, '\0');
    uint64_t total = 0;
    size_t lineNo = 0, bad = 0;
    auto reject = [&](std::string_view line, const std::string& why) {
        if (++bad <= kReportedBadLines)
            Log::error(sourceName + ":" + std::to_string(lineNo) + ": " + why + ": " +
                       printableExcerpt(line));
    };
    while (true) {
        in.getline(buf.data(), static_cast<std::streamsize>(buf.size()));
        size_t got = static_cast<size_t>(in.gcount());
        if (in.bad() || (got == 0 && in.eof())) break;
        ++lineNo;
        if (in.fail() && !in.eof()) {
            // Longer than a line can be: skip the rest of it without holding it.
            in.clear();
            in.ignore(static_cast<std::streamsize>(kMaxBytes - std::min(total + got, kMaxBytes)) + 1, '\n');
            total += got + static_cast<size_t>(in.gcount());
            reject(std::string_view(buf.data(), got),
                   "line longer than " + std::to_string(kMaxLineLength) + " bytes");
            if (total > kMaxBytes) break;
            continue;
        }
        total += got;
        if (total > kMaxBytes) break;
        std::string_view line(buf.data(), in.eof() ? got : got - 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;

        const auto space = line.find(' ');
        const std::string_view head = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (head == "seed") {
            uint64_t s = 0;
            if (seed_ || !parseWhole(rest, s))
                reject(line, seed_ ? "a second seed line" : "not a \"seed N\" line");
            else
                seed_ = s;
            continue;
        }
        if (head == "scene") {
            if (!scene_.empty() || rest.empty())
                reject(line, rest.empty() ? "a scene line needs a name" : "a second scene line");
            else
                scene_ = rest;
            continue;
        }
        uint64_t frame = 0;
        if (!parseWhole(head, frame) || rest.empty()) {
            reject(line,
                   "not a \"FRAME KEY down|up\", \"FRAME dt S\", \"FRAME click NAME\" or \"FRAME end\" line");
            continue;
        }
        if (frame == 0) {
            reject(line, "frame 0 never plays (the first frame of a run is 1)");
            continue;
        }
        if (rest == "end") {
            if (end_)
                reject(line, "a second end line");
            else
                end_ = frame;
            continue;
        }
        if (rest.starts_with("dt ")) {
            float dt = 0;
            if (!parseWhole(rest.substr(3), dt) || !std::isfinite(dt) || !(dt > 0) || dt > 1)
                reject(line, "a frame step must be a number in (0, 1] seconds");
            else if (!steps_.emplace(frame, dt).second)
                reject(line, "a second step for the same frame");
            continue;
        }
        if (rest.starts_with("click ")) {
            const std::string_view name = rest.substr(6);
            if (name.empty())
                reject(line, "a click needs a control name");
            else
                clicks_[frame].emplace_back(name);
            continue;
        }
        // "KEY down": the key name may hold a blank ("Left Shift"), so split at the last blank.
        const auto last = rest.rfind(' ');
        const Key key = last == std::string_view::npos ? Key::None : keyFromName(rest.substr(0, last));
        const std::string_view state = last == std::string_view::npos ? rest : rest.substr(last + 1);
        if (key == Key::None || (state != "down" && state != "up")) {
            reject(line, "not a \"FRAME KEY down|up\" line");
            continue;
        }
        events_[frame].push_back({key, state == "down"});
    }
    if (total > kMaxBytes) {
        Log::error(sourceName + ": larger than " + std::to_string(kMaxBytes >> 20) + " MiB; refused");
        return false;
    }
    if (in.bad()) {
        Log::error(sourceName + ": read error");
        return false;
    }
    if (bad > 0) {
        Log::error(sourceName + ": " + std::to_string(bad) + " bad line" + (bad == 1 ? "" : "s") +
                   " (the first " + std::to_string(std::min<size_t>(bad, kReportedBadLines)) +
                   " shown); the recording is refused");
        return false;
    }
    return true;
}

void InputReplay::feed(uint64_t frame, InputState& input) const {
    auto it = events_.find(frame);
    if (it == events_.end()) return;
    for (const auto& e : it->second) input.queueKey(e.key, e.down);
}

std::optional<float> InputReplay::stepFor(uint64_t frame) const {
    auto it = steps_.upper_bound(frame);
    if (it == steps_.begin()) return std::nullopt;
    return std::prev(it)->second;
}

std::vector<std::string> InputReplay::clicksFor(uint64_t frame) const {
    auto it = clicks_.find(frame);
    return it == clicks_.end() ? std::vector<std::string>{} : it->second;
}

size_t InputReplay::eventCount() const {
    size_t n = 0;
    for (const auto& [f, v] : events_) n += v.size();
    for (const auto& [f, v] : clicks_) n += v.size();
    return n;
}

uint64_t InputReplay::lastFrame() const {
    uint64_t f = 0;
    if (!events_.empty()) f = std::max(f, events_.rbegin()->first);
    if (!clicks_.empty()) f = std::max(f, clicks_.rbegin()->first);
    if (!steps_.empty()) f = std::max(f, steps_.rbegin()->first);
    return f;
}

}  // namespace engine
