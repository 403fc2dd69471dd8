#pragma once
#include <cstddef>
#include <functional>

#include "engine/base/Math.h"
#include "engine/base/Random.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "vehicle/RacePath.h"

namespace engine {
class Rigidbody;
}

namespace vehicle {

class CarController;

// An AI driver for a car with a CarController: follows a RacePath, slows before corners, avoids other
// cars crudely and recovers when stuck or flipped. While enabled it owns the controller's inputs
// (externalInput = true) and writes them every physics step; disabling or removing it hands the car back.
class RaceDriver : public engine::Component {
public:
    engine::Ref<RacePath> path;
    int enemyLevel = 0;  // 0..10, higher drives faster and brakes later
    // Called when stuck or flipped; when empty the driver puts the car back on the path itself.
    std::function<void()> respawn;

    // Tunables. The defaults suit the standard car on tarmac.
    float cornerGrip = 7.5f;      // usable sideways acceleration at level 10, m/s^2
    float brakeDecel = 7.5f;      // planned deceleration at level 10, m/s^2
    float exitAccel = 3.f;        // planned speed gain out of a corner, m/s^2
    float stuckSeconds = 3.f;     // nearly stopped this long while it should move: recover
    float flippedSeconds = 1.5f;  // up.y below 0.3 this long: recover

    void setPath(RacePath* p);

    // The waypoint last passed; it only moves forward while driving.
    size_t currentWaypoint() const { return current_; }
    int waypointsPassed() const { return passed_; }
    int recoveries() const { return recoveries_; }
    float targetSpeed() const { return targetSpeed_; }  // m/s, planned for this step

    void awake() override;
    void onEnable() override;
    void start() override;
    void fixedUpdate() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void syncToPath(bool anywhere);
    void advanceProgress(engine::Vec3 pos);
    // The point `distance` metres along the path ahead of pos, moved `lateral` metres to the right.
    engine::Vec3 lookAheadPoint(engine::Vec3 pos, float distance, float lateral) const;
    float plannedSpeed(engine::Vec3 pos, float speed) const;
    // Metres to shift the aim sideways to pass a car ahead; `slowDown` scales the target speed.
    float avoidance(engine::Vec3 pos, float speed, float& slowDown) const;
    void updateNoise(float dt);
    bool watchRecovery(float dt, float speed, float target);  // true when it recovered the car
    void recover();
    void putOnPath();
    void release();

    engine::Ref<CarController> car_;
    engine::Ref<engine::Rigidbody> body_;
    float wheelbase_ = 2.8f;
    RacePath* syncedPath_ = nullptr;
    size_t current_ = 0;
    int passed_ = 0;
    int recoveries_ = 0;
    bool resync_ = true;
    bool resyncNear_ = false;  // after an outside respawn: only look back near the last progress
    bool warned_ = false;
    bool hasLastPos_ = false;
    engine::Vec3 lastPos_{0};  // to notice teleports by others (border and checkpoint respawns)
    float stuckTime_ = 0.f;
    float flippedTime_ = 0.f;
    float targetSpeed_ = 0.f;
    float lane_ = 0.f;  // metres right of the path, drifts slowly
    float laneGoal_ = 0.f;
    float laneTimer_ = 0.f;
    float pace_ = 1.f;  // small per-driver speed variation
    engine::Random rng_;
};

}  // namespace vehicle
