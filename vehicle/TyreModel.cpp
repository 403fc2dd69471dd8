/*
 * Stateless force laws for one tyre. The mass a wheel carries limits braking and sideways force to
 * what would stop the motion within the step, so a long step cannot reverse it; the friction
 * circle bounds both forces together.
 */
#include "vehicle/TyreModel.h"

#include <algorithm>
#include <cmath>

namespace vehicle::tyre {

LongitudinalForce longitudinal(const WheelFrictionCurve& curve, float load, const LongitudinalDemand& d) {
    LongitudinalForce out;
    const float peak = curve.extremumValue * curve.stiffness * load;
    if (peak <= 0.f || d.dt <= 0.f) return out;
    // The brake stops the ground speed within the step but never pushes backwards.
    const float stopping = std::abs(d.vLong) * d.massShare / d.dt;
    // With 300 kg on the wheel, 0.1 m/s and a 0.02 s step, the brake gives at most 1500 N.
    float brake = std::min(std::max(0.f, d.brakeForce), stopping);
    if (d.abs) brake = std::min(brake, peak);
    const float brakeSigned = -std::copysign(brake, d.vLong);
    float drive = d.driveForce;
    // Traction control trims the drive that the tyre could not put down.
    const float driveRoom = std::max(0.f, peak - std::abs(brakeSigned));
    // Only the excess is trimmed: with room for 3000 N, a drive of 5000 N and traction 0.5 leave
    // 4000 N.
    if (d.traction > 0.f && std::abs(drive) > driveRoom)
        drive = std::copysign(
            driveRoom + (std::abs(drive) - driveRoom) * (1.f - std::clamp(d.traction, 0.f, 1.f)), drive);
    const float demand = drive + brakeSigned;
    if (std::abs(demand) <= peak) {
        out.force = demand;
        out.slip = std::copysign(std::abs(demand) / peak * curve.extremumSlip, demand);
        return out;
    }
    out.overshoot = (std::abs(demand) - peak) / peak;
    // Demand at twice the peak (overshoot 1) lands exactly on the asymptote slip; smaller excesses
    // fall in between.
    const float slip = curve.extremumSlip + out.overshoot * (curve.asymptoteSlip - curve.extremumSlip);
    out.force = std::copysign(curve.evaluate(slip) * load, demand);
    out.slip = std::copysign(slip, demand);
    out.locked = std::abs(brakeSigned) > std::abs(drive);
    out.spinning = !out.locked;
    return out;
}

float lateral(const WheelFrictionCurve& curve, float load, float angle, float vLat, float massShare,
              float dt) {
    float fy = -std::copysign(curve.evaluate(angle), angle) * load;
    if (dt > 0.f) {
        const float cap = std::abs(vLat) * massShare / dt;
        fy = std::clamp(fy, -cap, cap);
    }
    return fy;
}

float slipAngle(float vLong, float vLat) {
    // Standing still with 0.1 m/s of sideways drift, the floor gives about 11 degrees instead of
    // 90.
    return std::atan2(vLat, std::max(std::abs(vLong), 0.5f));
}

void limitToCircle(float& fx, float& fy, float gripMax) {
    const float total = std::sqrt(fx * fx + fy * fy);
    if (total > gripMax && total > 0.f) {
        // One factor for both keeps the force's direction: (3000, 4000) with a limit of 2500
        // becomes (1500, 2000).
        const float k = std::max(0.f, gripMax) / total;
        fx *= k;
        fy *= k;
    }
}

float massShare(float bodyMass, float load, float gravity) {
    const float g = std::max(0.1f, std::abs(gravity));
    // 3000 N on a 1200 kg body at gravity 10 is a quarter of the weight, so 300 kg.
    return bodyMass * std::clamp(load / std::max(1e-3f, bodyMass * g), 0.f, 1.f);
}

}  // namespace vehicle::tyre
