#pragma once
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class World;
}

namespace scenes {

// The destruction lots: "Destructive_0".."Destructive_2" (the hub's destruction offer, by
// "DestructiveScene") and "Destruction1", "Destruction2" (the race list). Layouts are numbered 0..4 in
// that order.
constexpr int kDestructionLayoutCount = 5;

// The loop the autopilot drives on lot `layout`, through the props and into the explosives: closed,
// points about 6 m apart at ground level, in the driving direction from the start. Out-of-range layouts
// are logged and give layout 0.
std::vector<engine::Vec3> destructionCourse(int layout);

// What one lot holds, for tests and the benchmark.
struct DestructionCounts {
    int props = 0, bushes = 0, hedges = 0, boards = 0, signs = 0, blocks = 0, barrels = 0, loose = 0;
};
DestructionCounts destructionCounts(int layout);

// A destruction scene: a tarmac lot with rows of bins, crates and cones, bushes and hedges, fences and
// signs on breakable joints, concrete blocks that crack, explosive barrels among loose boxes, the
// player's car on the start, the hub (a timed event), the chaos scoring with its HUD, the timer and the
// reward and records panels.
void buildDestructionScene(engine::World& world, int layout);

// The pieces, for other scenes and the benchmark. Positions are on the ground; `yaw` in degrees.
void addExplosiveBarrel(engine::Vec3 position);
void addLooseBox(engine::Vec3 position, float size);

}  // namespace scenes
