#include "engine/app/InputRecording.h"

#include <charconv>
#include <sstream>

#include "engine/base/Log.h"

namespace engine {

bool InputRecorder::open(const std::filesystem::path& file) {
    out_.open(file, std::ios::out | std::ios::trunc);
    if (!out_) {
        Log::error("Cannot write the input recording " + file.string());
        return false;
    }
    return true;
}

void InputRecorder::record(uint64_t frame, const std::vector<KeyEvent>& events) {
    if (!out_) return;
    for (const auto& e : events) out_ << frame << ' ' << keyName(e.key) << (e.down ? " down\n" : " up\n");
    if (!events.empty()) out_.flush();
}

void InputRecorder::close() {
    if (out_.is_open()) out_.close();
}

bool InputReplay::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        Log::error("Cannot read the input recording " + file.string());
        return false;
    }
    return parse(in, file.string());
}

bool InputReplay::parse(std::istream& in, const std::string& sourceName) {
    std::string line;
    size_t lineNo = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // "FRAME KEY down": the key name may hold a blank ("Left Shift"), so split at the first and the
        // last blank.
        const auto first = line.find(' ');
        const auto last = line.rfind(' ');
        uint64_t frame = 0;
        Key key = Key::None;
        std::string state;
        if (first != std::string::npos && last > first) {
            auto [p, ec] = std::from_chars(line.data(), line.data() + first, frame);
            if (ec == std::errc() && p == line.data() + first) {
                key = keyFromName(line.substr(first + 1, last - first - 1));
                state = line.substr(last + 1);
            }
        }
        if (key == Key::None || (state != "down" && state != "up")) {
            Log::error(sourceName + ":" + std::to_string(lineNo) +
                       ": not a \"FRAME KEY down|up\" line: " + line);
            ok = false;
            continue;
        }
        events_[frame].push_back({key, state == "down"});
    }
    return ok;
}

void InputReplay::feed(uint64_t frame, InputState& input) const {
    auto it = events_.find(frame);
    if (it == events_.end()) return;
    for (const auto& e : it->second) input.queueKey(e.key, e.down);
}

size_t InputReplay::eventCount() const {
    size_t n = 0;
    for (const auto& [f, v] : events_) n += v.size();
    return n;
}

}  // namespace engine
