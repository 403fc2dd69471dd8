#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "city/Streets.h"
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Mesh;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace city {

class CityMaker;

// Something a pedestrian has to keep clear of: a car, as a box on the ground.
struct PedestrianMover {
    engine::Vec3 position{0};
    engine::Vec3 velocity{0};
    engine::Quat rotation{1, 0, 0, 0};
    engine::Vec2 halfSize{0.95f, 2.3f};  // across, along its forward axis
};

// People walking up and down the city's sidewalks round a focus (the player), drawn as simple
// figures in one mesh rebuilt each frame (one draw call for all of them). A pedestrian who sees a
// car coming steps aside; one hit by a car faster than `hitSpeed` falls, slides and gets up after
// `getUpSeconds`. Those left farther than `radius` from the focus walk on again on a sidewalk near
// it. Placement draws from the world's random, so a run is reproducible.
class PedestrianSystem : public engine::Component {
public:
    enum class State : uint8_t { Walking, SteppingAside, Fallen };
    struct Pedestrian {
        engine::Vec3 position{0};
        engine::Vec3 heading{0, 0, 1};  // along its sidewalk
        engine::Vec3 aside{0};          // while stepping aside: the way out of the car's path
        engine::Vec3 slide{0};          // while fallen: the push of the car
        int strip = -1;                 // index into the layout's sidewalks
        float lane = 0;                 // offset across its sidewalk it walks at
        float speed = 1.3f;
        float timer = 0;   // seconds left of stepping aside or lying
        float stride = 0;  // walking phase, radians
        State state = State::Walking;
        uint8_t look = 0;
    };

    int count = 48;
    float radius = 110.f;
    float hitSpeed = 2.5f;  // m/s of a car that knocks a pedestrian over
    float getUpSeconds = 4.f;
    engine::Ref<CityMaker> city;
    engine::Transform* focus = nullptr;  // null: the traffic's player, else the main camera
    // Fills the cars to avoid; by default the traffic's cars and the player's car.
    std::function<void(std::vector<PedestrianMover>&)> movers;
    std::function<void(const Pedestrian&, const PedestrianMover&)> onHit;

    const std::vector<Pedestrian>& pedestrians() const { return people_; }
    int hits() const { return hits_; }
    // The sidewalk strips pedestrians walk along (long enough to walk).
    const std::vector<Rect>& strips() const { return strips_; }

    void start() override;
    void update() override;

private:
    engine::Transform* currentFocus() const;
    void populate();
    void gatherMovers();
    bool place(Pedestrian& p, engine::Vec3 around);
    void step(Pedestrian& p, float dt);
    void rebuildMesh();

    std::vector<Rect> strips_;
    std::vector<bool> alongX_;  // per strip: its long side runs along X
    std::vector<int> candidates_;
    std::vector<Pedestrian> people_;
    std::vector<PedestrianMover> movers_;
    std::shared_ptr<engine::Mesh> mesh_;
    engine::MeshRenderer* renderer_ = nullptr;
    float kerb_ = 0;
    int hits_ = 0;
};

}  // namespace city
