/*
 * Gathers a car's tuning parts into one list per category and applies or stores the player's
 * choice. Prepare runs once: it collects the parts, then shows the standard set in scene 0 or the
 * saved set elsewhere. Apart from the wheels, which are shown by group, a part is known by its
 * position in its category list, so the order of collection gives the saved numbers their meaning.
 * Collect must therefore run before parts are loaded or saved.
 */
#include "game/shop/TuningCar.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "game/flow/SavedData.h"

namespace {

// Visits an object before its children, and the children in hierarchy order. Reordering parts in
// the hierarchy changes their positions, and with them what a saved number selects.
void collectFrom(engine::Transform& t, TuningCar::Items& out) {
    if (auto* it = t.gameObject().getComponent<TuningItem>()) out.emplace_back(it);
    for (engine::Transform* child : t.children()) collectFrom(*child, out);
}

// Position of the first chosen item, -1 when none is.
int firstActive(const TuningCar::Items& items) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->isActive) return static_cast<int>(i);
    return -1;
}

}  // namespace

TuningCar::Items* TuningCar::list(int type) {
    switch (type) {
        case TuningItem::WHEELS:
            return &wheels;
        case TuningItem::SPOILER:
            return &spoilers;
        case TuningItem::FRONT_BUMPER:
            return &front_bumper;
        case TuningItem::BACK_BUMPER:
            return &back_bumper;
        case TuningItem::ROOF:
            return &roof;
        default:
            return nullptr;
    }
}

const TuningCar::Items* TuningCar::list(int type) const {
    // Reuses the lookup above; the cast is harmless because that lookup changes nothing and the
    // result is const again.
    return const_cast<TuningCar*>(this)->list(type);
}

void TuningCar::Collect() {
    item.clear();
    // The pointer is used unchecked here and in ShowStandard, so each type below kTypeCount needs
    // its own case in list().
    for (int t = 0; t < TuningItem::kTypeCount; ++t) list(t)->clear();
    collectFrom(transform(), item);
    // A part of an unknown type stays in the full list but joins no category.
    for (const auto& it : item)
        if (Items* l = list(it->type)) l->push_back(it);
}

void TuningCar::Prepare() {
    if (prepared_) return;
    // Set before the work, so when the tuning screen prepares the car early, the later start does
    // not load over choices made since.
    prepared_ = true;
    Collect();
    if (engine::SceneManager::activeSceneIndex() == 0)
        ShowStandard();
    else
        LoadCar();
}

void TuningCar::start() {
    Prepare();
}

int TuningCar::maxWheelGroup() const {
    // Starts below any valid group: wheels of groups 0, 0, 1 and 2 give 2, and no wheels give -1.
    int g = -1;
    for (const auto& w : wheels)
        if (w && w->wheelGroup > g) g = w->wheelGroup;
    return g;
}

void TuningCar::showWheelGroup(int group, bool choose) {
    for (const auto& w : wheels) {
        if (!w) continue;
        const bool on = w->wheelGroup == group;
        w->gameObject().setActive(on);
        // Being visible and being chosen are separate: with `choose` false the group is shown, yet
        // firstActive finds no wheel.
        w->isActive = on && choose;
    }
}

void TuningCar::ShowStandard() {
    showWheelGroup(0, false);
    // Starts after the wheels, which were shown by group above.
    for (int t = TuningItem::SPOILER; t < TuningItem::kTypeCount; ++t)
        for (size_t i = 0; i < list(t)->size(); ++i)
            if (auto& it = (*list(t))[i]) it->setChosen(i == 0);
    if (!wheels.empty() && wheels[0]) wheels[0]->setChosen(true);
}

// Unchooses the whole category and then chooses one part, so exactly one remains. With three
// spoilers a stored 5 falls back to 0; an empty category is left alone.
void TuningCar::loadPart(Items& items, int stored, const char* category) {
    if (items.empty()) return;
    for (const auto& it : items)
        if (it) it->setChosen(false);
    if (stored < 0 || stored >= static_cast<int>(items.size())) {
        // A store from another build of the car (or edited by hand): keep the car whole.
        engine::Log::error("TuningCar: " + carName + " has no " + category + " " + std::to_string(stored) +
                           " (it has " + std::to_string(items.size()) + "); showing the standard one");
        stored = 0;
    }
    if (auto& it = items[static_cast<size_t>(stored)]) it->setChosen(true);
}

void TuningCar::LoadCar() {
    loadPart(spoilers, saved::Spoiler(carName).get(), "spoiler");
    loadPart(back_bumper, saved::BackBumper(carName).get(), "rear bumper");
    loadPart(front_bumper, saved::FrontBumper(carName).get(), "front bumper");
    if (!wheels.empty()) {
        for (const auto& w : wheels)
            if (w) w->setChosen(false);
        int group = saved::Wheels(carName).get();
        engine::Log::message("Wheels + " + std::to_string(group));
        // Groups count from 0 to the highest one found on the car; with a highest group of 2, a
        // stored 3 falls back to 0.
        if (group < 0 || group > maxWheelGroup()) {
            engine::Log::error("TuningCar: " + carName + " has no wheel group " + std::to_string(group) +
                               "; showing the standard wheels");
            group = 0;
        }
        // Shown, not chosen: a save without a wheel step keeps the stored value.
        showWheelGroup(group, false);
    }
    loadPart(roof, saved::Roof(carName).get(), "roof");
    engine::Log::message("Loaded");
}

void TuningCar::SaveCar() {
    const auto save = [this](const Items& items, const saved::IntKey& key, const char* label) {
        const int pos = firstActive(items);
        // Nothing chosen in this category, so the stored value is kept rather than replaced with
        // -1.
        if (pos < 0) return;
        key.set(pos);
        engine::Log::message(std::string(label) + carName + " " + std::to_string(pos));
    };
    save(spoilers, saved::Spoiler(carName), "Save spoiler ");
    save(wheels, saved::Wheels(carName), "Save wheels ");
    save(back_bumper, saved::BackBumper(carName), "Save BackBumper ");
    save(front_bumper, saved::FrontBumper(carName), "Save FrontBumper ");
    save(roof, saved::Roof(carName), "Save Roof ");
}

void TuningCar::SetCarColorMaterial(int r, int g, int b) {
    // Recolours the material object itself, so whatever else shares it changes too; without a
    // material the call does nothing.
    if (colorCarMaterial) colorCarMaterial->setColor(colorFromBytes(r, g, b));
}
