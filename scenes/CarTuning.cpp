/*
 * Makes a finished car model tunable in two steps: tagParts() walks the object tree and mirrors
 * the part markers it finds, then addTuning() sets up the car's root. tunable() runs both after
 * the template's own build, as there are no parts to find before that.
 */
#include "scenes/CarTuning.h"

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "game/shop/TuningCar.h"
#include "game/shop/TuningItem.h"
#include "vehicle/CarPart.h"

namespace scenes {

namespace {
void tagParts(engine::Transform& t) {
    auto& go = t.gameObject();
    // A part that already has an item keeps it, so a second walk adds no duplicates.
    if (auto* part = go.getComponent<vehicle::CarPart>(); part && !go.getComponent<TuningItem>()) {
        auto* item = go.addComponent<TuningItem>();
        item->type = static_cast<int>(part->category);
        item->wheelGroup = part->wheelGroup;
        // The part's own switch, not that of its parents, tells whether it is the shown choice.
        item->isActive = go.activeSelf();
        item->colorItemMaterial = part->material;
    }
    for (engine::Transform* child : t.children()) tagParts(*child);
}
}  // namespace

void addTuning(engine::GameObject& car, const std::string& carName) {
    tagParts(car.transform());
    auto* tc = car.addComponent<TuningCar>();
    tc->carName = carName;
    // The car model puts the paint first among the body's materials.
    for (engine::Transform* child : car.transform().children()) {
        if (child->gameObject().name() != "Body") continue;
        if (auto* mr = child->gameObject().getComponent<engine::MeshRenderer>();
            mr && !mr->sharedMaterials.empty())
            tc->colorCarMaterial = mr->sharedMaterials[0];
        break;
    }
}

engine::Prefab tunable(engine::Prefab car, const std::string& carName) {
    auto build = car.build;
    return {car.name, [build, carName](engine::GameObject& root) {
                if (build) build(root);
                addTuning(root, carName);
            }};
}

}  // namespace scenes
