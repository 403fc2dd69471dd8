#pragma once

namespace engine {
class World;
}

// The physics step rate: the saved "PhysicsRate" (steps per second), kept within the rates the cars
// are tuned for. A stored rate outside them is clamped with a log line; the stored value is left alone.
inline constexpr int kMinPhysicsRate = 50;
inline constexpr int kMaxPhysicsRate = 240;
int savedPhysicsRate();
// Sets the world's fixed step from the saved rate. The clock's cap on the steps of one frame stays.
void applyPhysicsRate(engine::World& world);

// The simulation's threads: `override` (a run's --threads) or the saved "PhysicsThreads", within
// 1..kMaxPhysicsThreads (a bad stored value is clamped with a log line). Results are the same for any.
inline constexpr int kMaxPhysicsThreads = 64;
void applyPhysicsThreads(engine::World& world, int override = 0);
