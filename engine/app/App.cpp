#include "engine/app/App.h"

#include <atomic>
#include <chrono>
#include <csignal>

#include "engine/app/InputRecording.h"
#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace {
std::atomic<bool> gStopSignal{false};
void onSignal(int) {
    gStopSignal = true;
}
}  // namespace

AppRunner::AppRunner(World& world, const AppOptions& options, FrontEnd* frontEnd)
    : world_(world), options_(options), frontEnd_(frontEnd) {}

int AppRunner::run() {
    gStopSignal = false;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    InputReplay replay;
    if (!options_.replay.empty() && !replay.load(options_.replay)) return 1;
    InputRecorder recorder;
    if (!options_.record.empty() && !recorder.open(options_.record)) return 1;

    const bool fixedStep = !frontEnd_ || options_.dtGiven;
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    int exitCode = 0;
    bool screenshotTaken = false;
    while (!world_.quitRequested() && !gStopSignal) {
        if (options_.frames && frames_ >= static_cast<uint64_t>(*options_.frames)) break;
        if (options_.seconds && world_.clock().unscaledTime + 1e-9 >= *options_.seconds) break;
        const uint64_t frame = world_.clock().frameCount + 1;
        if (frontEnd_ && !frontEnd_->pumpEvents(world_)) break;
        replay.feed(frame, world_.input());
        recorder.record(frame, world_.input().pendingKeys());
        float dt = options_.dt;
        if (!fixedStep) {
            const auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            if (dt > 0.25f) dt = 0.25f;  // a stall (debugger, window drag) must not fling the cars
        }
        world_.tick(dt);
        ++frames_;
        if (frontEnd_) {
            const bool last = (options_.frames && frames_ >= static_cast<uint64_t>(*options_.frames)) ||
                              (options_.seconds && world_.clock().unscaledTime + 1e-9 >= *options_.seconds);
            const bool capture = last && !options_.screenshot.empty();
            if (!frontEnd_->present(world_, capture ? &options_.screenshot : nullptr)) exitCode = 1;
            if (capture) screenshotTaken = true;
        }
    }
    if (gStopSignal) Log::message("Stopped by signal; saving");
    if (frontEnd_ && !options_.screenshot.empty() && !screenshotTaken) {
        // Stopped before the planned last frame (window closed, quit): keep what is on screen now.
        if (!frontEnd_->present(world_, &options_.screenshot)) exitCode = 1;
    }
    recorder.close();
    world_.shutdown();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return exitCode;
}

}  // namespace engine
