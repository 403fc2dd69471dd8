#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// The records panel: the player's money, the best destruction total of each listed scene and the best
// time of each listed race.
class RecordMainMenu : public engine::Component {
public:
    std::vector<engine::Ref<engine::Text>> text;  // one per destruction scene
    engine::Ref<engine::Text> mainText;           // money
    // The build index whose record text[k] shows; without an entry, k + 1.
    std::vector<int> sceneIndices;
    // Race bests ("m:ss", or "-" before the first finish), by the race scene's build index.
    std::vector<engine::Ref<engine::Text>> raceText;
    std::vector<int> raceSceneIndices;

    static std::string raceTimeText(int32_t seconds);

    void Refresh();
    void start() override;
};
