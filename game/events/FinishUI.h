#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Text;
}

// The race finish panel: shows the result, pays "FutureMoney" divided by the place into "Money" and
// offers the same amount once more (a rewarded ad, or RewardMoneyPlayer).
class FinishUI : public engine::Component {
public:
    static engine::InstanceSlot<FinishUI> Instance;

    engine::Ref<engine::Text> timerText, placeText, racersText, difficultyText, moneyText;

    void SetText();
    engine::Routine SwitchTimeScale();
    engine::Routine WaitForReward();
    void RewardPlayer();
    void RewardMoneyPlayer();
    void Back();
    void BackToFreeMap();
    void BackToMenu();

    // mm:ss,fraction with the same leading-zero rule as the race clock.
    static std::string formatTime(int32_t seconds, int fraction);

    void awake() override { Instance = this; }
};
