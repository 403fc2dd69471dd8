#pragma once
#include "engine/core/Ref.h"
#include "game/online/InterpolatorBase.h"

namespace engine {
class Rigidbody;
}

// Steers the model's rigid body along the timeline, so a remote car pushes the cars around it: every
// physics step its position and rotation are blended toward the point the timeline has reached (firmer
// the farther the car is from the player's own car) and its velocities toward the sample's. A target more
// than about 55 units away is reached in one move. Draw the body interpolated. A kinematic body (remote
// cars' own) is moved through its transform with the blended velocities integrated here: it pushes
// local cars, takes their blows as velocity, and has no contacts with the ground it floats over. A
// dynamic body is teleported and its velocities set.
class InterpolatorRB : public InterpolatorBase {
public:
    engine::Ref<engine::Rigidbody> RB;
    float PositionLerpSpeed = 2.f;
    float RotationLerpSpeed = 4.f;
    float VelocityLerpSpeed = 5.f;
    float newLerpSpeed = 0.f;

    static constexpr float kSnapDistanceSquared = 3000.f;
    static constexpr float kMaxShove = 15.f;  // m/s a blow may give a remote car

    // Takes the body (halving its mass: a remote car gives way to the local one).
    void InitializeRB(engine::Rigidbody* rb);
    void InterpolatePosition() override;
    engine::Vec3 drawnPosition() const override;
    void update() override;
    void fixedUpdate() override;
    // A local car that hits a kinematic remote car shoves it: the blow's impulse becomes velocity the
    // steering then takes back as gently as it corrects any other offset.
    void onCollisionEnter(const engine::Collision& collision) override;

protected:
    engine::Vec3 modelPosition() const override;
    engine::Quat modelRotation() const override;
    void placeAt(const Sample& s) override;

private:
    void steer(float dt);
    // Kinematic bodies: the velocities the steering blends, which a free body would keep itself.
    engine::Vec3 velocity_{0}, spin_{0};
    engine::Vec3 pendingPosition_{0};
};
