/*
 * Keeps the scene definitions in a plain list, searched from the front by index or name, and
 * forwards the static scene calls to the current world. The forwarding calls need a live world,
 * since World::current() aborts without one.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace engine {

// Names must be unique, and so must indexes from 0 up; scenes with a negative index may share it.
// A rejected duplicate leaves the first entry in place.
void SceneList::add(SceneDef def) {
    if (byName(def.name) || (def.buildIndex >= 0 && byIndex(def.buildIndex))) {
        Log::error("Scene list: duplicate scene " + def.name + " (index " + std::to_string(def.buildIndex) +
                   ")");
        return;
    }
    defs_.push_back(std::move(def));
}

const SceneDef* SceneList::byIndex(int buildIndex) const {
    for (const auto& d : defs_)
        if (d.buildIndex == buildIndex) return &d;
    return nullptr;
}

const SceneDef* SceneList::byName(std::string_view name) const {
    for (const auto& d : defs_)
        if (d.name == name) return &d;
    return nullptr;
}

bool SceneManager::loadScene(std::string_view name) {
    return World::current().loadScene(name);
}
bool SceneManager::loadScene(int buildIndex) {
    return World::current().loadScene(buildIndex);
}
int SceneManager::activeSceneIndex() {
    return World::current().activeSceneIndex();
}
std::string SceneManager::activeSceneName() {
    return World::current().activeSceneName();
}

}  // namespace engine
