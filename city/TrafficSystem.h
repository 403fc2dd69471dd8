#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "city/Streets.h"
#include "city/TrafficRules.h"
#include "engine/base/Math.h"
#include "engine/base/Random.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace engine {
class Camera;
class Material;
class Mesh;
class Rigidbody;
class Transform;
class World;
}  // namespace engine

namespace city {

class CityMaker;
struct CrosswalkUser;
class LanePaths;
class LaneGraph;

// One traffic car as the scene's car maker hands it over.
struct TrafficCarBody {
    engine::GameObject* object = nullptr;  // a physics car, placed where asked
    float length = 4.5f;
    float width = 1.8f;
    // Every physics step: the point to steer at and the speed to hold (m/s).
    std::function<void(engine::Vec3 aim, float speed)> drive;
};

// The run's traffic figures (also reported to engine::RunStats as "traffic_*").
struct TrafficFigures {
    int alive = 0;
    int peak = 0;
    int spawned = 0;
    int despawned = 0;
    int fallen = 0;     // ever below the ground or off the world
    int stuck = 0;      // stood still for more than 30 s
    int recovered = 0;  // knocked over, pushed off the road or stuck, and taken away or put back
    int junctionCrossings = 0;
    std::array<int, 2> crossingsByAxis{};  // entering along X streets, along Z streets
    int collisions = 0;                    // between two traffic cars
    int playerHits = 0;                    // between a traffic car and the player's car
};

// Manages the traffic around the player: keeps up to the cap of cars alive in a ring around `player`
// (spawning out of sight, taking away those left far behind), drives each one along the city's lane
// graph at city speeds, keeping its lane, following the car ahead, obeying the crossing signals and
// stopping or swerving for the player, giving way to people on the crosswalks, and recovers cars that were
// knocked over, fell or got stuck. The player's car, too, goes back on the road when it leaves the world or
// lies on its roof. Needs `city` (the built city) and `makeCar`; without them, or without a player, it does
// nothing.
class TrafficSystem : public engine::Component {
public:
    static engine::InstanceSlot<TrafficSystem> Instance;
    // A cap for the whole run (the command line's --traffic) that wins over maxVehicles and
    // setMaxVehicles; negative: none.
    static engine::Static<int> RunCap;

    engine::Transform* player = nullptr;
    engine::Ref<engine::GameObject> playerObject;  // keeps `player` from dangling
    int maxVehicles = 20;
    engine::Ref<CityMaker> city;
    using CarMaker = std::function<TrafficCarBody(engine::World&, engine::Vec3 position,
                                                  engine::Quat rotation, uint64_t pick)>;
    CarMaker makeCar;

    float spawnRadiusMin = 110.f;  // out of sight: not nearer than this once the run has begun
    float spawnRadiusMax = 220.f;
    float despawnRadius = 290.f;
    float citySpeedKmh = 50.f;
    SignalTiming signals;
    FollowingParams following;
    // Signal heads at every signalled crossing, under "TrafficLights", each post with a walk lamp for the
    // crosswalk beside it (all lamps one mesh, "WalkLamps", in the posts' order).
    bool showSignals = true;

    void setPlayer(engine::Transform* t);
    engine::Transform* currentPlayer() const;
    // The density cap; day and night change it. RunCap, when set, wins.
    void setMaxVehicles(int n);
    int cap() const;

    const TrafficFigures& figures() const { return figures_; }
    // Read-outs for tests and tools.
    struct CarView {
        engine::GameObject* object = nullptr;
        int lane = -1;  // the lane it drives or last drove along
        bool onRoute = false;
        int edge = -1;  // the lane graph edge it is on
        float along = 0;
        float speed = 0;
        float offset = 0;  // swerving this far right of its lane
        bool committed = false;
        float stationarySeconds = 0;
        std::array<int, 2> junctionCrossings{};
    };
    std::vector<CarView> cars() const;
    // Every junction crossing of a car that has left the traffic, per axis.
    const std::vector<std::array<int, 2>>& retiredCrossings() const { return retired_; }

    // The signals' clock (seconds) and the shift of one crossing's cycle on it: the lamps at crossing `c`
    // show signalFor(axis, signalClock(), signalOffset(c), signals). Setting the clock is for scripted
    // scenes and tests.
    double signalClock() const { return clock_; }
    void setSignalClock(double t) { clock_ = t; }
    float signalOffset(int crossing) const;
    // The walk signal over the arm `arm` of crossing `crossing`: None where it has no signals (or before
    // the city is ready).
    WalkSignal walkSignalAt(int crossing, int arm) const;

    // Puts a body back on the nearest lane, upright and at rest (a car that fell or lies on its
    // roof). False when there is no lane graph.
    bool putOnRoad(engine::Rigidbody& body) const;

    // Counted by the cars' collision hook.
    void noteCollision(bool withPlayer);

    TrafficSystem();
    ~TrafficSystem() override;
    void awake() override;
    void fixedUpdate() override;
    void update() override;
    void onDestroy() override;

private:
    struct Car;
    bool ready();
    void prepare();
    void spawnOne(bool firstFill);
    void despawn(size_t index, bool recovered);
    void sweep();
    void stepCar(size_t index, float dt);
    void extendRoute(Car& car);
    int pickConnection(int lane, engine::Random& rng) const;
    bool advance(Car& car);
    void resetRoute(Car& car, int lane, float along);
    bool reacquire(Car& car);
    bool inSight(engine::Vec3 p) const;
    // The gap (as to a standing car) that stops `car` short of a crosswalk its route passes over with
    // `user` on it; infinity when that one is not in its way.
    float crosswalkGap(const Car& car, const CrosswalkUser& user, float speed) const;
    void buildOccupancy();
    void reportFigures();
    void buildSignalHeads();
    void showSignalStates();

    std::unique_ptr<LaneGraph> graph_;
    std::unique_ptr<LanePaths> paths_;
    std::vector<Crossing> crossings_;
    std::vector<float> signalOffset_;
    std::vector<int> entryArm_;             // per lane: the arm of the crossing at its end it enters from
    std::vector<std::array<int, 2>> side_;  // per lane: the same-direction neighbours (left, right), -1 none
    engine::Vec2 groundMin_{0}, groundMax_{0};
    std::vector<std::unique_ptr<Car>> cars_;
    std::vector<std::vector<std::pair<float, int>>> occupancy_;  // per edge: (along, car)
    std::vector<int> touched_;
    std::vector<std::array<uint8_t, 4>> inside_;         // per crossing and entry arm: cars inside
    std::vector<std::array<uint8_t, 4>> insideThrough_;  // the same, going straight on or right
    std::vector<std::array<uint8_t, 4>> arriving_;       // per crossing and arm: a car close and coming in
    std::vector<int> candidateLanes_;
    struct Thing;
    std::vector<Thing> things_;  // scratch: what stands off the lanes near a car
    float candidateTimer_ = 0;
    engine::Vec3 candidateCentre_{0};
    TrafficFigures figures_;
    std::vector<std::array<int, 2>> retired_;
    engine::Random rng_;
    double clock_ = 0;
    float runTime_ = 0;
    bool prepared_ = false;
    engine::Ref<engine::Camera> camera_;
    float cameraSearch_ = 0;
    float playerFlipped_ = 0;
    struct SignalHead;
    std::vector<SignalHead> heads_;
    std::vector<std::shared_ptr<engine::Material>> signalMaterials_;  // green, amber, red
    struct WalkLamp {
        int crossing = 0;
        int arm = 0;
        int shown = -1;
    };
    std::vector<WalkLamp> walkLamps_;
    std::shared_ptr<engine::Mesh> walkLampMesh_;
    int64_t walkLampTick_ = -1;
    TrafficFigures reported_;  // what reportFigures already added to the run's figures
};

}  // namespace city
