#include "game/flow/FirstScene.h"

#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "game/services/GameAnalytics.h"

using engine::Prefs;

void FirstScene::start() {
    auto* analytics = Analytics::GameAnalytics::gameAnalytics.get();
    // A present "FirstCome" of 0 still counts as a first launch.
    if (Prefs::hasKey("FirstCome") && Prefs::getInt("FirstCome") != 0) {
        engine::SceneManager::loadScene("FreeMap");
        if (analytics) analytics->StartLevel(8);
        return;
    }
    engine::SceneManager::loadScene(1);
    Prefs::setInt("PostProcessing", 1);
    Prefs::setFloat("ViewDistance", 200.f);
    if (analytics) analytics->StartLevel(0);
}
