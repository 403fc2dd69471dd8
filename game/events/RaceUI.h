#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// The race card of the hub's race offer: the selected race's difficulty, opponents and prize, and the
// button that loads its scene.
class RaceUI : public engine::Component {
public:
    static engine::InstanceSlot<RaceUI> Instance;

    engine::Ref<engine::Text> difficultyText, enemiesCountText, totalMoneyText;

    void StartRace();
    void ChangeText(int i);

    void awake() override { Instance = this; }
};
