#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class World;

// One entry of the scene list: a build index, a name and the code that creates its objects.
struct SceneDef {
    int buildIndex = -1;
    std::string name;
    std::function<void(World&)> build;
};

class SceneList {
public:
    void add(SceneDef def);
    const SceneDef* byIndex(int buildIndex) const;
    const SceneDef* byName(std::string_view name) const;
    const std::vector<SceneDef>& all() const { return defs_; }
    void clear() { defs_.clear(); }

private:
    std::vector<SceneDef> defs_;
};

// Static access for components: loads take effect at the end of the current frame.
class SceneManager {
public:
    static bool loadScene(std::string_view name);  // false (and logged) for an unknown name
    static bool loadScene(int buildIndex);
    static int activeSceneIndex();
    static std::string activeSceneName();
};

}  // namespace engine
