#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "city/Streets.h"
#include "city/TrafficRules.h"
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

// A pedestrian on a crosswalk or waiting at its kerb, as the traffic sees them: walking from `from`
// to `to` (the crosswalk's ends), now at `position`.
struct CrosswalkUser {
    engine::Vec3 position{0};
    engine::Vec3 from{0};
    engine::Vec3 to{0};
    float halfWidth = 0;   // of the crosswalk's band
    bool waiting = false;  // still on the kerb
    bool held = false;     // ... kept there by the walk signal: no car need stop for them
};

// People walking up and down the city's sidewalks round a focus (the player), drawn as simple
// figures in one mesh rebuilt each frame (one draw call for all of them). At a corner each one
// chooses (from the world's random) to turn back, walk round the corner or cross a street over its
// crosswalk: it waits at the kerb while a car is close or coming (and, where the crossing has signals,
// until the walk signal shows walk), then walks briskly over and on along the sidewalk beyond. People
// meeting on a sidewalk or a crosswalk sidestep each other within its width. A pedestrian who sees a car
// coming steps aside; one hit by a car faster than `hitSpeed` falls, slides and gets up after `getUpSeconds`.
// Those left farther than `radius` from the focus walk on again on a sidewalk near it. Placement and choices
// draw from the world's random, so a run is reproducible.
class PedestrianSystem : public engine::Component {
public:
    static engine::InstanceSlot<PedestrianSystem> Instance;

    // Turning: over a corner square to a kerb or to the next sidewalk; Waiting: at the kerb of a
    // crosswalk; Crossing: on it.
    enum class State : uint8_t { Walking, SteppingAside, Fallen, Turning, Waiting, Crossing };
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
        State resume = State::Walking;  // what it goes back to after stepping aside or lying
        uint8_t look = 0;
        engine::Vec3 target{0};  // Turning and Crossing: where it walks to
        int crosswalk = -1;      // Turning to it, Waiting at it or Crossing it (layout index)
        bool toB = true;         // over the crosswalk from its end a to b
        int nextStrip = -1;      // Turning: the sidewalk it walks along next ...
        float nextWay = 1;       // ... and which way (+1: towards its max end)
        float waited = 0;        // seconds at the kerb, not counting a wait for the walk signal
        float sidestep = 0;      // off its line to its right (negative: left) to pass someone
    };

    int count = 48;
    float radius = 110.f;
    float waitLookAhead = 4.f;   // s: a car that would reach the crosswalk sooner is waited for
    float giveUpSeconds = 25.f;  // waiting longer at a kerb: walks on along its side instead
    float hitSpeed = 2.5f;       // m/s of a car that knocks a pedestrian over
    float getUpSeconds = 4.f;
    engine::Ref<CityMaker> city;
    engine::Transform* focus = nullptr;  // null: the traffic's player, else the main camera
    // Fills the cars to avoid; by default the traffic's cars and the player's car.
    std::function<void(std::vector<PedestrianMover>&)> movers;
    std::function<void(const Pedestrian&, const PedestrianMover&)> onHit;
    // The walk signal over a crosswalk (layout index); by default the traffic's signals (none without
    // traffic: every crosswalk a zebra).
    std::function<WalkSignal(int crosswalk)> walkSignal;

    const std::vector<Pedestrian>& pedestrians() const { return people_; }
    int hits() const { return hits_; }
    // Everyone on a crosswalk or waiting at one, refreshed every frame.
    const std::vector<CrosswalkUser>& crosswalkUsers() const { return users_; }
    // Puts pedestrian `index` on the kerb at one end of the layout's crosswalk `crosswalk` (end a
    // when `fromA`), to cross when the way is clear and walk on beyond: for scripted scenes and tests.
    // False, changing nothing, for a bad index or a crosswalk without sidewalks at both ends.
    bool sendAcross(size_t index, int crosswalk, bool fromA);
    // Puts pedestrian `index` walking along strips()[strip], `along` metres from its min end, on the line
    // `lane` off its middle, towards its max end when `towardsMax`: for scripted scenes and tests. False,
    // changing nothing, for a bad index.
    bool walkAlong(size_t index, int strip, float along, float lane, bool towardsMax);
    // The sidewalk strips pedestrians walk along (long enough to walk).
    const std::vector<Rect>& strips() const { return strips_; }
    WalkSignal walkSignalOver(int crosswalk) const;

    void awake() override;
    void start() override;
    void update() override;

private:
    engine::Transform* currentFocus() const;
    void populate();
    void gatherMovers();
    bool place(Pedestrian& p, engine::Vec3 around);
    void step(Pedestrian& p, float dt);
    void atStripEnd(Pedestrian& p, bool low);
    void walkOnFrom(Pedestrian& p, int corner, engine::Vec3 heading);
    void turnTo(Pedestrian& p, int strip, bool low);
    void aimAtKerb(Pedestrian& p, int crosswalk, bool fromA);
    bool wayClear(const Pedestrian& p) const;
    engine::Vec3 overOf(const Pedestrian& p) const;  // over its crosswalk, the way it goes
    float groundAt(const Pedestrian& p) const;
    engine::Vec3 stripEnd(const Pedestrian& p, int strip, bool low) const;
    void planSidesteps();
    void gatherUsers();
    void rebuildMesh();

    // A corner square of a crossing: the sidewalks that end at it and the crosswalks that start there.
    struct Corner {
        std::array<int, 2> strips{-1, -1};
        std::array<bool, 2> low{};  // the strip ends here at its min end
        std::array<int, 2> walks{-1, -1};
        std::array<bool, 2> fromA{};  // the crosswalk's end a is here
    };
    struct Zebra {
        int cornerA = -1, cornerB = -1;  // both set: usable
    };
    int cornerAt(engine::Vec2 point) const;

    std::vector<Rect> strips_;
    std::vector<Corner> corners_;  // per crossing, four: +1 east of its centre, +2 north
    std::vector<Zebra> zebras_;    // per layout crosswalk
    std::vector<CrosswalkUser> users_;
    std::vector<bool> alongX_;  // per strip: its long side runs along X
    std::vector<int> candidates_;
    std::vector<Pedestrian> people_;
    std::vector<PedestrianMover> movers_;
    // Who stands near whom: a hash of ground cells, each a list through bucketNext_.
    std::vector<int> bucketHead_, bucketNext_;
    std::shared_ptr<engine::Mesh> mesh_;
    engine::MeshRenderer* renderer_ = nullptr;
    float kerb_ = 0;
    int hits_ = 0;
};

}  // namespace city
