#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"

namespace testing_support {

// A world on the manual clock with captured log lines. Every static is reset before and after, so
// tests are independent and run in any order. One at a time: a second harness would reset the statics
// of the first one's world under it, so it refuses to start. A test that needs a second world (a
// fresh launch) calls `restart`.
class Harness {
public:
    explicit Harness(engine::WorldConfig config = {}) {
        if (active())
            throw std::logic_error("Harness: another harness is alive; end it before starting a new one");
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        engine::Log::startCapture();
        world_ = std::make_unique<engine::World>(std::move(config));
        active() = true;  // last: a constructor that throws leaves no harness marked alive
    }
    ~Harness() {
        world_.reset();
        engine::StaticRegistry::resetAll();
        engine::Log::stopCapture();
        engine::Log::setStderr(true);
        active() = false;
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Ends the world and starts a fresh one as a new harness would: every static reset, log cleared.
    void restart(engine::WorldConfig config = {}) {
        world_.reset();
        engine::StaticRegistry::resetAll();
        engine::Log::startCapture();
        world_ = std::make_unique<engine::World>(std::move(config));
    }

    engine::World& world() { return *world_; }
    engine::World* operator->() { return world_.get(); }

    void frames(int n, float dt = 1.f / 60.f) { world_->runFrames(n, dt); }
    void seconds(double s, float dt = 1.f / 60.f) { world_->runSeconds(s, dt); }

    // Key down at the next frame boundary, then one frame.
    void press(engine::Key k) {
        world_->input().queueKey(k, true);
        frames(1);
    }
    void release(engine::Key k) {
        world_->input().queueKey(k, false);
        frames(1);
    }
    void tap(engine::Key k) {
        press(k);
        release(k);
    }

    void addScene(int index, std::string name, std::function<void(engine::World&)> build) {
        world_->sceneList().add({index, std::move(name), std::move(build)});
    }

    bool logged(std::string_view needle) const { return engine::Log::contains(needle); }
    bool loggedError(std::string_view needle) const {
        return engine::Log::contains(engine::LogLevel::Error, needle);
    }

private:
    static bool& active() {
        static bool alive = false;
        return alive;
    }

    std::unique_ptr<engine::World> world_;
};

}  // namespace testing_support
