#include "scenes/CarCatalog.h"

#include "engine/core/GameObject.h"
#include "game/online/PlayerGameObject.h"

namespace scenes {

const std::vector<vehicle::CarDesign>& carDesigns() {
    using engine::Color;
    // Index order is the shared car numbering: never reorder, only append.
    static const std::vector<vehicle::CarDesign> specs = [] {
        std::vector<vehicle::CarDesign> v;
        auto add = [&](const char* name, engine::Vec3 size, Color color, float mass, float torque, float top,
                       float grip, bool fwd, bool rwd, float wheel = 0.36f) {
            vehicle::CarDesign s;
            s.name = name;
            s.bodySize = size;
            s.color = color;
            s.mass = mass;
            s.maxMotorTorque = torque;
            s.topSpeedKmh = top;
            s.grip = grip;
            s.frontDrive = fwd;
            s.rearDrive = rwd;
            s.wheelRadius = wheel;
            v.push_back(s);
        };
        add("Hatch", {1.7f, 0.7f, 3.9f}, {0.85f, 0.12f, 0.1f}, 1050, 1500, 170, 1.0f, true, false);
        add("Sedan", {1.8f, 0.72f, 4.5f}, {0.15f, 0.3f, 0.75f}, 1350, 1900, 190, 1.0f, false, true);
        add("Coupe", {1.8f, 0.62f, 4.3f}, {0.95f, 0.75f, 0.1f}, 1250, 2200, 220, 1.05f, false, true);
        add("Muscle", {1.9f, 0.7f, 4.7f}, {0.1f, 0.1f, 0.1f}, 1550, 2800, 230, 0.95f, false, true);
        add("Roadster", {1.75f, 0.55f, 4.0f}, {0.9f, 0.9f, 0.92f}, 1000, 1900, 215, 1.1f, false, true);
        add("Wagon", {1.85f, 0.8f, 4.8f}, {0.3f, 0.5f, 0.3f}, 1500, 1900, 185, 1.0f, true, true);
        add("Van", {1.95f, 1.2f, 4.9f}, {0.95f, 0.95f, 0.95f}, 1900, 2300, 160, 0.95f, false, true, 0.38f);
        add("Pickup", {1.95f, 0.95f, 5.2f}, {0.6f, 0.25f, 0.1f}, 2000, 2800, 175, 1.0f, true, true, 0.42f);
        add("SUV", {1.95f, 1.05f, 4.7f}, {0.25f, 0.25f, 0.3f}, 2100, 3000, 190, 1.0f, true, true, 0.42f);
        add("Super", {1.95f, 0.55f, 4.5f}, {0.95f, 0.35f, 0.0f}, 1400, 3300, 290, 1.2f, false, true, 0.35f);
        add("Rally", {1.8f, 0.72f, 4.2f}, {0.1f, 0.45f, 0.9f}, 1250, 2500, 210, 1.1f, true, true);
        add("Taxi", {1.8f, 0.75f, 4.6f}, {0.98f, 0.82f, 0.1f}, 1400, 1900, 185, 1.0f, false, true);
        add("Police", {1.85f, 0.75f, 4.8f}, {0.92f, 0.92f, 0.95f}, 1600, 2700, 230, 1.05f, false, true);
        add("Kart", {1.4f, 0.4f, 2.6f}, {0.2f, 0.8f, 0.2f}, 450, 800, 120, 1.2f, false, true, 0.28f);
        add("Truck", {2.3f, 1.5f, 6.5f}, {0.5f, 0.1f, 0.5f}, 3500, 5200, 140, 0.9f, false, true, 0.5f);
        return v;
    }();
    return specs;
}

const std::vector<engine::Prefab>& carPrefabs() {
    static const std::vector<engine::Prefab> prefabs = [] {
        std::vector<engine::Prefab> v;
        for (const auto& s : carDesigns()) {
            // The player's cars carry the player component that online play samples.
            engine::Prefab p = vehicle::makeCarPrefab(s);
            p.build = [car = std::move(p.build)](engine::GameObject& go) {
                car(go);
                go.addComponent<PlayerGameObject>();
            };
            v.push_back(std::move(p));
        }
        return v;
    }();
    return prefabs;
}

}  // namespace scenes
