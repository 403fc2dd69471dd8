#pragma once

namespace engine {
class SceneList;
}

namespace scenes {

// Every scene of the game with its build index. Indices 0 (launch), 1 (first run) and 8 ("FreeMap")
// are fixed; event scenes keep their index once players have records for them.
void registerScenes(engine::SceneList& list);

}  // namespace scenes
