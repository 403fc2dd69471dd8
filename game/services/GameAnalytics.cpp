/*
 * Forwards game events to the installed analytics client. Waking claims the single instance, takes
 * the client and starts its dependency check, whose result lands in a shared flag. The event
 * methods pass canUseAnalytics before they reach send, which records the name and hands the event
 * on.
 */
#include "game/services/GameAnalytics.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace Analytics {

engine::InstanceSlot<GameAnalytics> GameAnalytics::gameAnalytics;

void GameAnalytics::awake() {
    if (gameAnalytics && gameAnalytics.get() != this) {
        engine::Object::destroy(&gameObject());
        return;
    }
    gameAnalytics = this;
    gameObject().dontDestroyOnLoad();
    // Read once, on waking; a client installed later is not picked up by this instance.
    client_ = AnalyticsClient::Installed.get();
    if (!client_) {
        engine::Log::error("Analytics unavailable: NoClient");
        return;
    }
    // The completion may arrive on the client's thread and after this component is gone: it touches only
    // the shared flag (and the thread-safe log).
    client_->checkDependencies([ready = ready_](const DependencyStatus& status) {
        if (status.available)
            ready->store(true);
        else
            engine::Log::error("Analytics unavailable: " + status.reason);
    });
}

// The level is part of the event name, not a parameter: level 3 is sent as "StartLevel3".
void GameAnalytics::StartLevel(int i) {
    if (!canUseAnalytics()) return;
    engine::Log::message("Analytics: level start " + std::to_string(i));
    send("StartLevel" + std::to_string(i));
}

void GameAnalytics::adImpression(const char* type) {
    if (!canUseAnalytics()) return;
    send(kAdImpressionEvent, {{"Ad_Type", std::string(type)}});
}

void GameAnalytics::InterstitialAd() {
    adImpression("Interstitial_Ad");
}

void GameAnalytics::RewardedAd() {
    adImpression("Rewarded_Ad");
}

void GameAnalytics::BannerAd() {
    adImpression("Banner_Ad");
}

void GameAnalytics::InAppPurchaseEvent() {
    if (!canUseAnalytics()) return;
    send(kPurchaseEvent);
}

void GameAnalytics::LevelUp(int level) {
    if (!canUseAnalytics()) return;
    // Widened to int64_t, the integer type a Parameter value can hold.
    send(kLevelUpEvent, {{kLevelParameter, int64_t{level}}});
}

void GameAnalytics::LogEvent(const std::string& eventName) {
    LogEvent(eventName, {});
}

void GameAnalytics::LogEvent(const std::string& eventName, const std::vector<Parameter>& parameters) {
    if (!canUseAnalytics()) return;
    send(eventName, parameters);
}

// Uses client_ without a check, so callers must test canUseAnalytics first. sentEvents keeps names
// in sending order, repeats included, without parameters.
void GameAnalytics::send(const std::string& name, const std::vector<Parameter>& parameters) {
    sentEvents.push_back(name);
    client_->logEvent(name, parameters);
}

}  // namespace Analytics
