#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/AppOptions.h"
#include "engine/app/InputRecording.h"
#include "engine/ui/UiClick.h"

namespace engine {

class World;
class Component;

// What a window adds to a run: events in, pictures out. A headless run has none.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Feeds window and input events into the world; false once the window was closed.
    virtual bool pumpEvents(World& world) = 0;
    // Draws the frame; with `captureTo`, also saves it as PNG before it is shown (false when that fails).
    virtual bool present(World& world, const std::filesystem::path* captureTo = nullptr) = 0;
    // The UI controls the player clicked since the last call, in order.
    virtual std::vector<UiClick> takeUiClicks() { return {}; }
};

// The frame loop of the game executable: replays and records input at frame boundaries, advances the
// world by a fixed step (headless, or --dt) or by measured real time (windowed), or by the recorded
// steps of a replay, stops after --frames or --seconds (or where a replayed recording ended), on a
// quit request, on SIGINT/SIGTERM or when the window closes, and then shuts the world down cleanly,
// which saves the stores.
class AppRunner {
public:
    AppRunner(World& world, const AppOptions& options, FrontEnd* frontEnd);
    // A recording loaded beforehand (the app reads its header before the world is made); without
    // one, run() loads --replay itself.
    void setReplay(InputReplay replay) { replay_ = std::move(replay); }
    // 0 on success; 1 when a replay or recording could not be used or a write failed.
    int run();
    uint64_t framesRun() const { return frames_; }
    // Wall-clock microseconds one World::tick took on average: over the frames after the first
    // kTickWarmUpSeconds of game time, or over all frames of a shorter run.
    static constexpr double kTickWarmUpSeconds = 10.0;
    double meanTickMicros() const {
        if (framesAfterWarmUp_)
            return tickSecondsAfterWarmUp_ * 1e6 / static_cast<double>(framesAfterWarmUp_);
        return frames_ ? tickSecondsAll_ * 1e6 / static_cast<double>(frames_) : 0.0;
    }
    // The last "State hash" (see stateHash()), when --state-hash asked for one.
    const std::string& lastStateHash() const { return stateHash_; }

private:
    // The first active button or toggle whose object is named `name`, as a replay presses it.
    Component* findControl(const std::string& name) const;
    bool pressControl(const std::string& name, uint64_t frame);
    void takeUiClicks(std::vector<std::string>& into);

    World& world_;
    const AppOptions& options_;
    FrontEnd* frontEnd_;
    std::optional<InputReplay> replay_;
    uint64_t frames_ = 0;
    uint64_t framesAfterWarmUp_ = 0;
    double tickSecondsAfterWarmUp_ = 0, tickSecondsAll_ = 0;
    std::string stateHash_;
};

// XXH3-64 over every active rigid body's name and pose (in object order) and the preferences' dump,
// as 16 hex digits: equal runs give equal hashes, in any process.
std::string stateHash(World& world);

// True when both paths name the same file: the same inode when both exist, else the same normalised
// path.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace engine
