#include "scenes/FreeMap.h"

#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/BotsManager.h"
#include "game/flow/SceneLoad.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {
void addSceneTrigger(const char* name, Vec3 position, bool shop) {
    auto* go = GameObject::create(name);
    go->transform().setPosition(position);
    auto* box = go->addComponent<engine::BoxCollider>();
    box->setSize({8, 4, 8});
    box->setCenter({0, 2, 0});
    box->setTrigger(true);
    go->addComponent<SceneLoad>()->shop = shop;
}
}  // namespace

void buildFreeMap(engine::World& world) {
    addDaylight(world);
    addGround(1400.f, {0.28f, 0.3f, 0.28f});
    auto* starts = GameObject::create("StartPoints");
    std::vector<engine::Transform*> points;
    for (int i = 0; i < 4; ++i)
        points.push_back(addStartPoint(&starts->transform(), {static_cast<float>(i) * 8.f - 12.f, 0.05f, 0}, 0.f));
    addDrivingRig(points);

    addSceneTrigger("ShopEntrance", {-60, 0, 80}, true);
    addSceneTrigger("TuningEntrance", {60, 0, 80}, false);

    auto* bots = GameObject::create("Bots");
    auto* police = GameObject::create("BotsPolice", &bots->transform());
    auto* robbers = GameObject::create("BotsRobbers", &bots->transform());
    auto* manager = bots->addComponent<BotsManager>();
    manager->botsPolice = police;
    manager->botsRobbers = robbers;
}

}  // namespace scenes
