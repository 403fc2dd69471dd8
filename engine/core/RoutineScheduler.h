#pragma once
#include <coroutine>
#include <memory>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

// Runs the routines of all components. Routines are resumed from flat passes (one per frame after the
// frame update, one after each physics step), never from inside another routine.
class RoutineScheduler {
public:
    RoutineHandle start(Component* owner, Routine routine);
    void resumeFrame(uint64_t frame, double scaledTime, double realTime);
    void resumeFixed(uint64_t frame);
    void stopOwner(const Component* owner);
    void stopAll();
    size_t count() const;

private:
    using Handle = std::coroutine_handle<Routine::promise_type>;
    struct Entry {
        Handle h;
        const Component* owner;
        std::weak_ptr<const void> ownerAlive;
        uint64_t waitFrame;  // the frame in which it last suspended; it resumes in a later one
    };
    bool ready(const Entry& e, uint64_t frame, double scaledTime, double realTime, bool fixedPass) const;
    void resumePass(uint64_t frame, double scaledTime, double realTime, bool fixedPass);
    void compact();

    std::vector<Entry> entries_;
    std::vector<Handle> running_;
    int passDepth_ = 0;
};

}  // namespace engine
