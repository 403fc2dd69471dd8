#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// A menu row with one drift scene's records; a row without a scene removes itself.
class DriftLevelStat : public engine::Component {
public:
    int levelSeed = -1;  // the scene's build index
    engine::Ref<engine::Text> bestTimeT, bestScoreT;

    void RefreshUI();
    void start() override { RefreshUI(); }
};
