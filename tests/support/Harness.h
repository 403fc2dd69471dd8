#pragma once
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"

namespace testing_support {

// A world on the manual clock with captured log lines. Every static is reset before and after, so
// tests are independent and run in any order.
class Harness {
public:
    explicit Harness(engine::WorldConfig config = {}) {
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        engine::Log::startCapture();
        world_ = std::make_unique<engine::World>(std::move(config));
    }
    ~Harness() {
        world_.reset();
        engine::StaticRegistry::resetAll();
        engine::Log::stopCapture();
        engine::Log::setStderr(true);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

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
    std::unique_ptr<engine::World> world_;
};

}  // namespace testing_support
