#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}
class Race;

// The race card of the hub's race offer: the selected race's difficulty, opponents and prize, and the
// button that loads its scene. The race list hands it the selection; the card knows nothing of the list.
class RaceUI : public engine::Component {
public:
    static engine::InstanceSlot<RaceUI> Instance;

    engine::Ref<engine::Text> difficultyText, enemiesCountText, totalMoneyText;

    void StartRace();
    // Shows race number `scene` (null when there is none) with its prize; StartRace loads that scene.
    void ChangeText(int scene, const Race* race, int32_t prize);

    void awake() override { Instance = this; }

private:
    int scene_ = 0;
};
