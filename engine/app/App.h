#pragma once
#include <filesystem>

#include "engine/app/AppOptions.h"

namespace engine {

class World;

// What a window adds to a run: events in, pictures out. A headless run has none.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Feeds window and input events into the world; false once the window was closed.
    virtual bool pumpEvents(World& world) = 0;
    // Draws the frame; with `captureTo`, also saves it as PNG before it is shown (false when that fails).
    virtual bool present(World& world, const std::filesystem::path* captureTo = nullptr) = 0;
};

// The frame loop of the game executable: replays and records input at frame boundaries, advances the
// world by a fixed step (headless, or --dt) or by measured real time (windowed), stops after --frames or
// --seconds, on a quit request, on SIGINT/SIGTERM or when the window closes, and then shuts the world
// down cleanly, which saves the stores.
class AppRunner {
public:
    AppRunner(World& world, const AppOptions& options, FrontEnd* frontEnd);
    int run();
    uint64_t framesRun() const { return frames_; }

private:
    World& world_;
    const AppOptions& options_;
    FrontEnd* frontEnd_;
    uint64_t frames_ = 0;
};

}  // namespace engine
