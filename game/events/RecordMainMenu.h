#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// The records panel: the player's money and the best destruction total of each listed scene.
class RecordMainMenu : public engine::Component {
public:
    std::vector<engine::Ref<engine::Text>> text;  // one per destruction scene
    engine::Ref<engine::Text> mainText;           // money
    // The build index whose record text[k] shows; without an entry, k + 1.
    std::vector<int> sceneIndices;

    void Refresh();
    void start() override { Refresh(); }
};
