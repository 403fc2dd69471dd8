/*
 * Picks the scene to load from the saved first-launch mark. The mark is only read here; MainMenu
 * sets it.
 */
#include "game/flow/FirstScene.h"

#include "engine/core/Scene.h"
#include "game/flow/SavedData.h"
#include "game/services/GameAnalytics.h"

void FirstScene::start() {
    auto* analytics = Analytics::GameAnalytics::gameAnalytics.get();
    // A present "FirstCome" of 0 still counts as a first launch.
    if (saved::FirstCome.present() && saved::FirstCome.get() != 0) {
        engine::SceneManager::loadScene("FreeMap");
        if (analytics) analytics->StartLevel(8);
        return;
    }
    engine::SceneManager::loadScene(1);
    // Starting values for the settings, written only on the first-launch path.
    saved::PostProcessing.set(1);
    saved::ViewDistance.set(200.f);
    if (analytics) analytics->StartLevel(0);
}
