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
    // The local client has no dependencies to check, so it is ready at once.
    canUseAnalytics = true;
}

void GameAnalytics::StartLevel(int i) {
    if (!canUseAnalytics) return;
    engine::Log::message("Analytics: level start " + std::to_string(i));
    send("StartLevel" + std::to_string(i));
}

void GameAnalytics::LogEvent(const std::string& eventName) {
    if (!canUseAnalytics) return;
    send(eventName);
}

void GameAnalytics::send(const std::string& name) {
    sentEvents.push_back(name);
    engine::Log::message("Analytics event: " + name);
}

}  // namespace Analytics
