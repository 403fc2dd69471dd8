#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "engine/core/Input.h"

namespace engine {

// Writes the key events of each frame as lines "FRAME KEY down" / "FRAME KEY up", FRAME being the
// number of the frame they apply to (the first frame of the run is 1).
class InputRecorder {
public:
    bool open(const std::filesystem::path& file);
    void record(uint64_t frame, const std::vector<KeyEvent>& events);
    void close();

private:
    std::ofstream out_;
};

// Reads a recording and queues its events at the frame boundary of the frames they name. Bad lines are
// logged with their line number and skipped.
class InputReplay {
public:
    bool load(const std::filesystem::path& file);
    bool parse(std::istream& in, const std::string& sourceName);
    // Queues the events recorded for `frame` into the input.
    void feed(uint64_t frame, InputState& input) const;
    size_t eventCount() const;
    uint64_t lastFrame() const { return events_.empty() ? 0 : events_.rbegin()->first; }

private:
    std::map<uint64_t, std::vector<KeyEvent>> events_;
};

}  // namespace engine
