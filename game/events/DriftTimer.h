#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Text;
}

// The clock of a timed event (drift and destruction scenes): counts `timer` real seconds down on
// screen from the scene's start, so pauses and slow motion do not stop it; at zero it ends the drift in
// progress, shows the event's finish panel with "+" and the event total, and a second later offers
// the doubled reward.
class DriftTimer : public engine::Component {
public:
    int32_t timer = 60;  // seconds left
    engine::Ref<engine::Text> timerText;
    engine::Ref<engine::Text> moneyText;  // on the finish panel

    void SetRewardText();
    engine::Routine WaitForReward();

    void start() override;

private:
    engine::Routine countdown();
    void endEvent();
    void showTimer();
    bool rewardShown_ = false;
};
