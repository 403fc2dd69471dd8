#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// Pays the last event's prize ("FutureMoney") a second time after a rewarded ad. The prize is paid
// once: the button shows only while there is an unpaid prize and goes when it is paid.
class RewardButton : public engine::Component {
public:
    static engine::InstanceSlot<RewardButton> Instance;

    engine::Ref<engine::Text> rewardText;

    void StartAd();
    void RewardPlayer();

    void awake() override { Instance = this; }
    void start() override;

private:
    int64_t paidTwice_ = 0;  // the doubled amount once paid: the label shows the gain instead of the offer
};
