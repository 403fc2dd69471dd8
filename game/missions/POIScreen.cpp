/*
 * Shows timed progress on a screen built at the first report. The static calls go through
 * screen(), which reuses the live instance or instantiates the Resource prefab, and pass the value
 * on to the instance methods. CloseScreen destroys the screen, and the next report builds a new
 * one.
 */
#include "game/missions/POIScreen.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"

engine::InstanceSlot<POIScreen> POIScreen::Instance;
engine::Static<engine::Prefab> POIScreen::Resource{engine::Prefab{}};

POIScreen* POIScreen::screen() {
    if (Instance) return Instance.get();
    const engine::Prefab& prefab = Resource.get();
    engine::World* world = engine::World::currentOrNull();
    if (!prefab || !world) {
        engine::Log::error("Resource POIScreen missing");
        return nullptr;
    }
    engine::GameObject* go = world->instantiate(prefab);
    auto* s = go ? go->getComponentInChildren<POIScreen>(true) : nullptr;
    if (!s) {
        engine::Log::error("Resource POIScreen has no POIScreen component");
        // Without this, every further report would leave another useless copy in the world.
        if (go) engine::Object::destroy(go);
        return nullptr;
    }
    Instance = s;
    return s;
}

void POIScreen::ReportProgress(float progress) {
    if (POIScreen* s = screen()) s->IReportProgress(progress);
}

void POIScreen::ReportProgress(float progress, engine::Color c) {
    if (POIScreen* s = screen()) s->IReportProgress(progress, c);
}

void POIScreen::CloseScreen() {
    if (!Instance) return;
    // The component may sit deep inside the instantiated prefab, so the climb finds the topmost
    // object and removes the whole tree.
    engine::GameObject* root = &Instance->gameObject();
    while (engine::Transform* parent = root->transform().parent()) root = &parent->gameObject();
    engine::Object::destroy(root);
    Instance = nullptr;
}

void POIScreen::IReportProgress(float progress) {
    if (_fillBar) _fillBar->fillAmount = progress;
}

void POIScreen::IReportProgress(float progress, engine::Color c) {
    IReportProgress(progress);
    if (_fillBar) _fillBar->color = c;
}
