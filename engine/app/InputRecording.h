#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Input.h"

namespace engine {

// A recording is a text file of lines. The header comes first:
//   # opencity recording 2        (a comment, ignored on reading)
//   seed N                        gameplay seed of the run
//   scene NAME                    the scene the run started in
// then one line per event, FRAME being the frame it applies to (the first frame of a run is 1):
//   FRAME dt SECONDS              frame step from this frame on, until the next dt line
//   FRAME KEY down|up             a key event ("Left Shift" and the like hold blanks)
//   FRAME click NAME              press the first active UI control whose object is named NAME
//   FRAME end                     the recorded run stopped after frame FRAME-1
// Files of plain "FRAME KEY down|up" lines (no header) replay as before.
class InputRecorder {
public:
    ~InputRecorder();
    // Creates the file and writes the header; false (logged) when it cannot be written.
    bool open(const std::filesystem::path& file, uint64_t seed, const std::string& startScene);
    // Plain key lines only, no header (the old form).
    bool open(const std::filesystem::path& file);
    // Writes what frame `frame` received. A step equal to the previous one writes nothing.
    void record(uint64_t frame, const std::vector<KeyEvent>& events);
    void recordStep(uint64_t frame, float dt);
    void recordClick(uint64_t frame, const std::string& controlName);
    // Writes the end line (when given a frame), flushes and closes; false (logged) when any write failed.
    bool close(std::optional<uint64_t> endFrame = std::nullopt);
    bool failed() const { return failed_; }

private:
    void write(const std::string& line, bool flush);
    std::FILE* out_ = nullptr;
    std::filesystem::path path_;
    std::optional<float> lastDt_;
    bool failed_ = false;
};

// Reads a recording and queues its events at the frame boundary of the frames they name. The file is
// bounded (kMaxBytes, kMaxLineLength); bad lines are counted, the first few logged (truncated, with
// non-printable bytes escaped), and make the whole recording refused.
class InputReplay {
public:
    static constexpr uint64_t kMaxBytes = 64ull << 20;
    static constexpr size_t kMaxLineLength = 4096;
    static constexpr int kReportedBadLines = 5;

    bool load(const std::filesystem::path& file);
    bool parse(std::istream& in, const std::string& sourceName);
    // Queues the key events recorded for `frame` into the input.
    void feed(uint64_t frame, InputState& input) const;
    // The recorded step of `frame` (the latest dt line at or before it); none in old recordings.
    std::optional<float> stepFor(uint64_t frame) const;
    std::vector<std::string> clicksFor(uint64_t frame) const;
    size_t eventCount() const;
    uint64_t lastFrame() const;
    std::optional<uint64_t> seed() const { return seed_; }
    const std::string& startScene() const { return scene_; }
    // The frame the recorded run stopped before (its "end" line), when it has one.
    std::optional<uint64_t> endFrame() const { return end_; }

private:
    std::map<uint64_t, std::vector<KeyEvent>> events_;
    std::map<uint64_t, float> steps_;
    std::map<uint64_t, std::vector<std::string>> clicks_;
    std::optional<uint64_t> seed_;
    std::string scene_;
    std::optional<uint64_t> end_;
};

// A line as it may go to a log: at most `max` bytes, control and non-ASCII bytes as \xNN.
std::string printableExcerpt(std::string_view line, size_t max = 80);

}  // namespace engine
