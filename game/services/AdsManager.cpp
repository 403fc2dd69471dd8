/*
 * Connects one ad client to the game and reacts to its events. On waking, the surviving instance
 * finds or adds a client, subscribes to it and starts it; successful initialisation shows the
 * banner. ShowAd either asks the client for an interstitial or runs the reward path to its end
 * before returning. The client's open and close events, not the request, freeze and resume the
 * game.
 */
#include "game/services/AdsManager.h"

#include <sstream>

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/services/AdClient.h"
#include "game/services/GameAnalytics.h"
#include "game/services/HouseAdClient.h"
#include "game/settings/GlobalVolumeManager.h"

engine::InstanceSlot<AdsManager> AdsManager::Instance;

namespace {
std::string formatScale(float s) {
    std::ostringstream out;
    out << s;
    return out.str();
}
}  // namespace

const char* adTypeName(AdType type) {
    switch (type) {
        case AdType::Interstitial:
            return "Interstitial";
        case AdType::RewardedMoney:
            return "RewardedMoney";
        case AdType::RewardedCar:
            return "RewardedCar";
        case AdType::RewardedRepair:
            return "RewardedRepair";
    }
    return "Unknown";
}

void AdsManager::awake() {
    if (Instance && Instance.get() != this) {
        // Destroys the whole object, and returns before a second client is added or started.
        engine::Object::destroy(&gameObject());
        return;
    }
    Instance = this;
    gameObject().dontDestroyOnLoad();
    AdClient* client = getComponent<AdClient>();
    if (!client) client = gameObject().addComponent<HouseAdClient>();
    connect(client);
}

// Order matters: the ad objects are fetched and the listeners added before initialize, which may
// report its result during the call. OnInited then already finds the banner to show.
void AdsManager::connect(AdClient* client) {
    adClient = client;
    bannerAd = client->banner();
    interstitialAd = client->interstitial();
    if (bannerAd) bannerAd->setActive(false);
    // The client may outlive this manager for a frame; the listeners must not reach a destroyed one.
    engine::Ref<AdsManager> self(this);
    client->initSucceeded.addListener([self] {
        if (self) self->OnInited();
    });
    client->initFailed.addListener([self](const std::string& message) {
        if (self) self->OnInitFailed(message);
    });
    client->adOpened.addListener([self] {
        if (self) self->AdStarted();
    });
    client->adClosed.addListener([self] {
        if (self) self->AdClosed();
    });
    client->initialize();
}

// False without a client, so callers check for a missing client or ad themselves.
bool AdsManager::skipsTestAds() const {
    return SkipTestModeAds && adClient && adClient->isTestMode();
}

void AdsManager::OnInited() {
    ShowBanner();
}

void AdsManager::OnInitFailed(const std::string& message) {
    engine::Log::error("Init error:" + message);
}

void AdsManager::ShowBanner() {
    if (!bannerAd) return;
    const bool show = !skipsTestAds();
    const bool wasShown = bannerAd->activeSelf();
    bannerAd->setActive(show);
    // Counts an impression only when the banner goes from hidden to shown; repeated calls while it
    // is visible add none, but hiding and showing it again adds one.
    if (show && !wasShown && Analytics::analytics()) Analytics::analytics()->BannerAd();
}

void AdsManager::HideBanner() {
    if (bannerAd) bannerAd->setActive(false);
}

void AdsManager::ShowInterstitial() {
    engine::Log::message("Called ShowInterstitial");
    if (skipsTestAds() || !adClient || !interstitialAd) return;
    // The client may decline, so nothing is frozen here; AdStarted does that once an ad really
    // opens.
    interstitialAd->present();
}

void AdsManager::PingPopAd() {
    ShowInterstitial();
    engine::Log::message("Ping pop ad: ShowAd");
}

bool AdsManager::ShowAd(AdType adType, std::function<void()> grant) {
    ++requests;
    if (adType == AdType::Interstitial) {
        ShowInterstitial();
    } else {
        // Type and grant must be stored before ShowReward, since RewardUser reads both within that
        // call. For an interstitial the grant is ignored.
        activeAdType = adType;
        pendingGrant_ = std::move(grant);
        ShowReward();
    }
    return true;
}

void AdsManager::ShowReward() {
    engine::Log::message("Called ShowReward");
    if (Analytics::analytics()) Analytics::analytics()->RewardedAd();
    RewardUser();
}

void AdsManager::RewardUser() {
    engine::Log::error(std::string("RewardUser:") + adTypeName(activeAdType));
    // Taken out of the member before it runs, so a grant that calls ShowAd again can store a new
    // one without losing it. The explicit null is needed because a moved-from std::function has an
    // unspecified value.
    auto grant = std::move(pendingGrant_);
    pendingGrant_ = nullptr;
    switch (activeAdType) {
        case AdType::RewardedMoney:
            if (grant)
                grant();
            else
                engine::Log::message("RewardedMoney: no double-reward button, nothing granted");
            break;
        case AdType::RewardedCar:
            engine::Log::error("RewardedCar == null");
            break;
        case AdType::RewardedRepair:
        case AdType::Interstitial:
            break;
    }
}

void AdsManager::AdStarted() {
    // A second open event must not get through: it would save the frozen scale 0 over the real
    // one, and closing would leave the game stopped.
    if (isInAd) return;
    isInAd = true;
    GlobalVolumeManager::MuteSoundAd();
    // Read before the scale is set to 0; a game running at 0.5 returns to 0.5 in AdClosed.
    timeScaleWas = engine::Time::timeScale();
    engine::Time::setTimeScale(0.f);
    engine::AudioListener::setVolume(0.f);
    engine::Log::message("AdStarted TimeScaleWas:" + formatScale(timeScaleWas));
    // The client opens full-screen ads only for interstitials: rewards are granted without one.
    if (Analytics::analytics()) Analytics::analytics()->InterstitialAd();
}

void AdsManager::AdClosed() {
    // A close without a matching open is ignored, so it can't put back an outdated time scale.
    if (!isInAd) return;
    isInAd = false;
    GlobalVolumeManager::UnMuteSoundAd();
    engine::Time::setTimeScale(timeScaleWas);
    engine::Log::message("AdClosed TimeScaleWas:" + formatScale(timeScaleWas));
}

bool AdsManager::isAdReady(AdType) const {
    return true;
}
