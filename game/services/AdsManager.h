#pragma once
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
}
class AdClient;
class InterstitialAd;

enum class AdType { Interstitial = 0, RewardedMoney = 1, RewardedCar = 2, RewardedRepair = 3 };

const char* adTypeName(AdType type);

// The run-long contact with the ad client: banner once the client is ready, interstitials at the game's
// breaks, rewards granted at once, and the game frozen and silent while a full-screen ad is open.
// The first instance survives scene loads; later ones destroy themselves. Without an AdClient on its
// object when it wakes, it adds the local house-ad client.
class AdsManager : public engine::Component {
public:
    static engine::InstanceSlot<AdsManager> Instance;

    bool SkipTestModeAds = true;
    AdType activeAdType = AdType::Interstitial;
    engine::Ref<engine::GameObject> bannerAd;
    InterstitialAd* interstitialAd = nullptr;  // owned by `adClient`, used only while it lives
    bool isInAd = false;
    float timeScaleWas = 1.f;
    engine::Ref<AdClient> adClient;
    // ShowAd calls so far.
    int requests = 0;

    // `grant` hands out a rewarded ad's prize once the ad is watched; the caller owns the prize (the
    // race result's double reward), so the ads know nothing of the screens that offer them.
    bool ShowAd(AdType adType, std::function<void()> grant = {});
    void PingPopAd();
    void ShowInterstitial();
    void ShowReward();
    void RewardUser();
    void ShowBanner();
    void HideBanner();
    void OnInited();
    void OnInitFailed(const std::string& message);
    void AdStarted();
    void AdClosed();
    bool isAdReady(AdType adType) const;

    void awake() override;

private:
    void connect(AdClient* client);
    std::function<void()> pendingGrant_;
    bool skipsTestAds() const;
};
