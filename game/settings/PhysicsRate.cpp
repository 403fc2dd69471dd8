/*
 * Reads the saved physics step rate and thread count, brings them into range and hands them to the
 * world. Stored values are only read here, so a bad one is logged again at each use.
 */
#include "game/settings/PhysicsRate.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"

int savedPhysicsRate() {
    const int saved = saved::PhysicsRate.get();
    if (saved >= kMinPhysicsRate && saved <= kMaxPhysicsRate) return saved;
    const int used = std::clamp(saved, kMinPhysicsRate, kMaxPhysicsRate);
    engine::Log::error("Saved physics rate " + std::to_string(saved) + " Hz is outside " +
                       std::to_string(kMinPhysicsRate) + ".." + std::to_string(kMaxPhysicsRate) + "; using " +
                       std::to_string(used));
    return used;
}

void applyPhysicsRate(engine::World& world) {
    // A saved 30 is raised to 50, giving a step of 0.02 s; the lower limit also keeps a stored 0
    // from dividing by zero.
    world.clock().fixedDeltaTime = 1.f / static_cast<float>(savedPhysicsRate());
}

void applyPhysicsThreads(engine::World& world, int override) {
    int threads = override;
    // An override of 0 or less means none was given, so the saved count is used.
    if (threads <= 0) {
        threads = saved::PhysicsThreads.get();
        if (threads < 1 || threads > kMaxPhysicsThreads) {
            const int used = std::clamp(threads, 1, kMaxPhysicsThreads);
            engine::Log::error("Saved physics threads " + std::to_string(threads) + " is outside 1.." +
                               std::to_string(kMaxPhysicsThreads) + "; using " + std::to_string(used));
            threads = used;
        }
    }
    // Caps an override without a log line: 100 becomes 64. A saved count is already in range here.
    world.physics().setQueryThreads(std::min(threads, kMaxPhysicsThreads));
}
