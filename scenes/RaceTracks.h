#pragma once
#include <vector>

#include "engine/base/Math.h"
#include "scenes/RaceUi.h"

namespace engine {
class World;
}

namespace scenes {

constexpr int kRaceTrackCount = 8;
constexpr int kFreeRaceTrack = 3;
// The free race of the menu: its settings and so its prize, whatever race was chosen last.
constexpr RaceEntry kFreeRace{.difficulty = 2, .enemiesCount = 6};

// The centre line of race track `raceNumber` (0..7): closed, evenly spaced waypoints (about 20 m apart)
// at ground level, starting on the start line and running in the driving direction. Out-of-range
// numbers are logged and give track 0.
std::vector<engine::Vec3> raceTrackCentreLine(int raceNumber);
// Half the width of the tarmac of every track.
constexpr float kRoadHalfWidth = 7.f;

// The race scene "Racing_" + raceNumber: the track with its road, kerbs, checkpoints, border triggers,
// race path and starting grid, the player's car, the hub, the race HUD and finish panel, and the race
// controller with the opponent templates.
void buildRaceScene(engine::World& world, int raceNumber);
// "3_Free-Race": the race on track kFreeRaceTrack.
void buildFreeRace(engine::World& world);

}  // namespace scenes
