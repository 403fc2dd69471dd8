#pragma once
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class World;
}

namespace scenes {

// The drift lots: "Drift_0".."Drift_2" (the hub's drift offer, by "DriftScene") and "Drift1", "Drift2"
// (the race list). Layouts are numbered 0..4 in that order.
constexpr int kDriftLayoutCount = 5;

// The centre line of drift course `layout`: closed, points about 8 m apart at ground level, in the
// driving direction from the start. Out-of-range layouts are logged and give layout 0.
std::vector<engine::Vec3> driftCourse(int layout);
// Half the width between the cone lines.
constexpr float kDriftLaneHalfWidth = 9.f;

// A drift scene: a wide tarmac pad with a coned course on it, the player's car on the start, the hub
// (a drift event), the drift scoring with its HUD, the timed event and its reward and records panels.
void buildDriftScene(engine::World& world, int layout);

}  // namespace scenes
