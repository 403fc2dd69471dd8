#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

enum class AdType { Interstitial = 0, RewardedMoney = 1, RewardedCar = 2, RewardedRepair = 3 };

// The run-long contact with ads. Until an ad client is wired in, requests are logged and grant nothing.
class AdsManager : public engine::Component {
public:
    static engine::InstanceSlot<AdsManager> Instance;

    AdType activeAdType = AdType::Interstitial;
    bool isInAd = false;
    int requests = 0;

    bool ShowAd(AdType adType);

    void awake() override;
};
