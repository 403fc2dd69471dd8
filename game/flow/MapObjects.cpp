/*
 * Holds the lists of map points and deals the races their settings at scene start. Each of the two
 * deals can be switched off by its flag.
 */
#include "game/flow/MapObjects.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/events/Race.h"

engine::InstanceSlot<MapObjects> MapObjects::Instance;

namespace {
Race* raceOf(const engine::Ref<engine::GameObject>& go) {
    return go ? go->getComponent<Race>() : nullptr;
}
}  // namespace

void MapObjects::start() {
    if (changeDifficulty) SetDifficulty();
    if (changeEnemiesCount) SetEnemiesCount();
}

// Draws without putting back, so no two races share a value. If index 2 is drawn twice from 0..7,
// the first race gets 2 and the next gets 3.
void MapObjects::SetDifficulty() {
    difficulties.clear();
    for (int d = 0; d < 8; ++d) difficulties.push_back(d);
    for (size_t i = 0; i < raceObjects.size(); ++i) {
        if (difficulties.empty()) {
            // Eight difficulties go round eight races; a ninth keeps its own.
            engine::Log::error("MapObjects: more than 8 races, race " + std::to_string(i) +
                               " keeps its difficulty");
            break;
        }
        const int k = gameObject().world().random().range(0, static_cast<int>(difficulties.size()));
        if (Race* r = raceOf(raceObjects[i])) r->difficulty = difficulties[static_cast<size_t>(k)];
        // Removed even when the entry has no Race, so an empty entry uses up a value too.
        difficulties.erase(difficulties.begin() + k);
    }
}

void MapObjects::SetEnemiesCount() {
    if (enemiesCount.size() < 8) {
        engine::Log::error("MapObjects: enemiesCount needs 8 entries, has " +
                           std::to_string(enemiesCount.size()));
        return;
    }
    // Drawn once, outside the loop, so the races share it. Only entries from index 4 on take part.
    const int pick = enemiesCount[static_cast<size_t>(gameObject().world().random().range(4, 8))];
    for (auto& go : raceObjects)
        if (Race* r = raceOf(go)) r->enemiesCount = pick;
}
