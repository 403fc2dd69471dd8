#pragma once
#include "vehicle/WheelCollider.h"

// The tyre's force laws as pure functions of slip, load and the friction curves, so the wheel's step is
// only bookkeeping around them and the laws can be checked case by case.
namespace vehicle::tyre {

// What one wheel asks of the road along its rolling direction this step.
struct LongitudinalDemand {
    float driveForce = 0;  // N, motor torque over the radius
    float brakeForce = 0;  // N, the brake's limit (>= 0); it opposes the ground speed
    float vLong = 0;       // m/s, the contact patch's speed along the wheel
    float massShare = 0;   // kg the wheel carries (see massShare)
    float dt = 0;          // s
    bool abs = false;      // hold the brake at the tyre's peak instead of locking the wheel
    float traction = 0;    // 0..1: share of drive beyond the peak that traction control removes
};

struct LongitudinalForce {
    float force = 0;  // N along the rolling direction
    float slip = 0;   // signed slip ratio
    bool locked = false;
    bool spinning = false;
    float overshoot = 0;  // demand beyond the peak, as a fraction of the peak
};

// Up to its peak grip (extremum value x stiffness x load) the tyre passes the drive and brake demand to the
// road; beyond it the tyre slides, down the curve toward the asymptote. Braking stops the ground speed but
// never pushes backwards.
LongitudinalForce longitudinal(const WheelFrictionCurve& curve, float load, const LongitudinalDemand& d);

// The lateral force for a slip angle (radians; positive when the patch slides toward +side): it opposes the
// sliding, follows the curve, and never overshoots zero lateral speed in one step.
float lateral(const WheelFrictionCurve& curve, float load, float slipAngle, float vLat, float massShare,
              float dt);

// Slip angle of a contact patch moving at (vLong, vLat); low speeds are floored so a standing car is calm.
float slipAngle(float vLong, float vLat);

// Friction circle: scales (fx, fy) down to at most `gripMax` together.
void limitToCircle(float& fx, float& fy, float gripMax);

// The mass a wheel with this suspension load carries under the world's gravity (the whole body at most).
float massShare(float bodyMass, float load, float gravity);

}  // namespace vehicle::tyre
