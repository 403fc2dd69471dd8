#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// The scene's register of points of interest for the maps. When the scene starts it also deals the
// race points their difficulties (each a different one of 0..7) and one opponent count shared by all.
class MapObjects : public engine::Component {
public:
    static engine::InstanceSlot<MapObjects> Instance;

    std::vector<engine::Ref<engine::GameObject>> shopObjects, tuningObjects, raceObjects, driftObjects,
        destructionObjects;  // a race object carries its Race
    bool changeDifficulty = true;
    bool changeEnemiesCount = true;
    std::vector<int> difficulties;
    std::vector<int> enemiesCount;  // scene data, at least 8 entries

    void SetDifficulty();
    void SetEnemiesCount();

    void awake() override { Instance = this; }
    void start() override;
};
