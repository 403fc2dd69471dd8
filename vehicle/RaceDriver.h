#pragma once
#include <array>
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

// An AI driver for a car with a CarController: follows a RacePath and slows before corners for the grip of
// its tyres. It steers for its line (the path moved by its offset) with the line's curvature fed forward, the
// lateral error corrected like a damped spring, and a trim learnt from the yaw rate for what the tyres'
// slip takes away; far off the line or facing away, it aims at a point ahead instead. It watches
// the other cars of the scene on its line ahead, within a window that grows with its braking distance:
// it moves off the line to pass a slower or standing car where the track leaves room, brakes to
// follow or to stop behind it where it does not, and returns to the line once past. Pinned against
// something, it backs out and tries again; still stuck, or flipped, it has the car put back. While
// enabled it owns the controller's inputs (externalInput = true) and writes them every physics step;
// disabling or removing it hands the car back.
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
    float pinnedSeconds = 1.f;    // nearly stopped this long while it should move: back out
    float reverseSeconds = 1.6f;  // the longest a back-out lasts
    int backOutTries = 2;         // back-outs without getting going before the car is put back
    float flippedSeconds = 1.5f;  // up.y below 0.3 this long: recover

    void setPath(RacePath* p);

    // The waypoint last passed; it only moves forward while driving.
    size_t currentWaypoint() const { return current_; }
    int waypointsPassed() const { return passed_; }
    int recoveries() const { return recoveries_; }
    int backOuts() const { return backOuts_; }
    float targetSpeed() const { return targetSpeed_; }  // m/s, planned for this step
    // Metres right of the line the driver steers for now (its own drift plus any pass).
    float lineOffset() const { return offset_; }
    bool passing() const { return passing_; }
    bool blocked() const { return blocked_; }  // a car ahead it cannot pass: following or stopping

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
    // Signed curvature of the line at waypoint i (1/m, positive turning right), 0 at an open path's ends.
    float curvatureAt(size_t i) const;
    // Where the car is against the line it steers for (the path moved by offset_): lateral error (metres,
    // right positive), the line's heading there, and its curvature `preview` metres on.
    struct LineState {
        float error;
        engine::Vec3 tangent;
        float curvature;
    };
    LineState lineState(engine::Vec3 pos, float preview) const;
    float steerFor(engine::Vec3 pos, float speed, float look, float dt);
    // Another car in path coordinates: metres ahead of this car along the line and right of it, its
    // half extents along and across the line, and its speed along the line.
    struct Seen {
        float along, lateral, halfAlong, halfAcross, speed;
    };
    static constexpr size_t kMaxSeen = 16;
    size_t scanCars(engine::Vec3 pos, float window, float& ownLateral);
    // Picks the line offset to steer for and caps the speed for the cars in the way.
    void planAroundCars(engine::Vec3 pos, float speed, float look, float dt, float& speedCap);
    void updateNoise(float dt);
    bool watchRecovery(float dt, float speed, float target);  // true when it recovered the car
    void recover();
    void putOnPath();
    void release();

    engine::Ref<CarController> car_;
    engine::Ref<engine::Rigidbody> body_;
    float wheelbase_ = 2.8f;
    float tyreGrip_ = 1.f;   // sideways friction of the tyres against the standard car's
    float steerTrim_ = 0.f;  // learnt extra wheel angle (rad) the tyres' slip needs for the curvature asked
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
    float reverseTime_ = 0.f;  // backing out while above zero
    float reverseSteer_ = 0.f;
    engine::Vec3 reverseFrom_{0};
    int triesLeft_ = 0;
    int backOuts_ = 0;
    float offset_ = 0.f;  // the line offset steered for, moves toward its goal
    float offsetGoal_ = 0.f;
    bool passing_ = false;
    bool blocked_ = false;
    bool tooClose_ = false;
    std::array<Seen, kMaxSeen> seen_{};  // scratch of scanCars
    float targetSpeed_ = 0.f;
    float lane_ = 0.f;  // metres right of the path, drifts slowly
    float laneGoal_ = 0.f;
    float laneTimer_ = 0.f;
    float pace_ = 1.f;  // small per-driver speed variation
    engine::Random rng_;
};

}  // namespace vehicle
