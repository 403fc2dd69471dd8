#pragma once
#include <vector>

#include "engine/core/Scene.h"

namespace scenes {

// Every scene of the game with its build index. Indices 0 (launch), 1 (first run) and 8 ("FreeMap")
// are fixed; event scenes keep their index once players have records for them.
const std::vector<engine::SceneDef>& sceneTable();
// Adds the whole table to a world's scene list.
void registerScenes(engine::SceneList& list);

}  // namespace scenes
