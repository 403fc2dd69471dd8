#pragma once
#include <functional>
#include <string>

namespace engine {

class GameObject;

// A template for game objects: a name and the code that fills a fresh object with components and
// children. `World::instantiate` runs it and only then wakes the new components, so the builder can set
// their fields first -- the same order a scene load uses.
struct Prefab {
    std::string name;
    std::function<void(GameObject&)> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace engine
