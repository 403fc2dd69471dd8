/*
 * Builds two tables on first use and returns references to them: car designs scaled by level, and
 * prefabs wrapping those designs in the same order, so an index means the same level in both. The
 * prefab table fetches the designs itself, so callers may ask for either first.
 */
#include "scenes/RaceCars.h"

#include <string>

#include "engine/core/GameObject.h"
#include "game/events/Player.h"

namespace scenes {

const std::vector<vehicle::CarDesign>& raceCarDesigns() {
    static const std::vector<vehicle::CarDesign> designs = [] {
        std::vector<vehicle::CarDesign> v;
        for (int level = 0; level <= 10; ++level) {
            // The cast keeps this from being an integer division, which would give 0 for levels 0
            // to 9. Level 5 gives t = 0.5: mass 1200, torque 2450, top speed 225.
            const float t = static_cast<float>(level) / 10.f;
            vehicle::CarDesign d;
            d.name = "Rival " + std::to_string(level);
            d.bodySize = {1.8f, 0.7f - 0.12f * t, 4.2f + 0.3f * t};
            // Hue walks from green (slow) to red (fast) so the field reads at a glance.
            d.color = {0.15f + 0.8f * t, 0.75f - 0.6f * t, 0.2f};
            d.mass = 1250.f - 100.f * t;
            d.maxMotorTorque = 1500.f + 1900.f * t;
            d.topSpeedKmh = 160.f + 130.f * t;
            d.grip = 1.f + 0.25f * t;
            d.frontDrive = level >= 8;  // the top levels are four-wheel drive
            d.rearDrive = true;
            v.push_back(d);
        }
        return v;
    }();
    return designs;
}

const std::vector<engine::Prefab>& raceCarPrefabs() {
    static const std::vector<engine::Prefab> prefabs = [] {
        std::vector<engine::Prefab> v;
        for (const auto& design : raceCarDesigns()) {
            engine::Prefab car = vehicle::makeCarPrefab(design);
            // Captured by value: the local car is gone after this iteration, while the builder
            // runs later, possibly many times.
            v.push_back({car.name, [car](engine::GameObject& go) {
                             car.build(go);
                             go.addComponent<Player>()->isPlayer = false;
                         }});
        }
        return v;
    }();
    return prefabs;
}

}  // namespace scenes
