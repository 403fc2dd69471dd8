#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/services/AnalyticsClient.h"

namespace Analytics {

// The run-long analytics component. The first one survives scene loads; a later copy destroys itself.
// When it wakes it asks the installed client (AnalyticsClient::Installed) for its dependency check; until
// that reports "Available" every event is dropped, not queued, and after a failure the run stays silent.
class GameAnalytics : public engine::Component {
public:
    static engine::InstanceSlot<GameAnalytics> gameAnalytics;

    // Names of the events sent in this run, in order (the client has the full records).
    std::vector<std::string> sentEvents;

    // Set once, possibly from the client's worker thread; read on the main thread.
    bool canUseAnalytics() const { return ready_->load(); }

    void StartLevel(int i);
    void InterstitialAd();
    void RewardedAd();
    void BannerAd();
    void InAppPurchaseEvent();
    void LevelUp(int level);
    void LogEvent(const std::string& eventName);
    void LogEvent(const std::string& eventName, const std::vector<Parameter>& parameters);

    void awake() override;

private:
    void send(const std::string& name, const std::vector<Parameter>& parameters = {});
    void adImpression(const char* type);

    std::shared_ptr<AnalyticsClient> client_;
    std::shared_ptr<std::atomic<bool>> ready_ = std::make_shared<std::atomic<bool>>(false);
};

// The surviving instance's event, or nothing when there is none (a scene started on its own in a test).
inline GameAnalytics* analytics() {
    return GameAnalytics::gameAnalytics.get();
}

}  // namespace Analytics
