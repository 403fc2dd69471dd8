/*
 * Measures the angle between two directions in degrees and folds it at 90, so 170 becomes 10.
 */
#include "game/missions/ParkingAngle.h"

#include <algorithm>
#include <cmath>

float foldedParkingAngle(const engine::Vec3& pointForward, const engine::Vec3& carForward) {
    const double lengths = static_cast<double>(glm::length(pointForward)) * glm::length(carForward);
    if (lengths < 1e-15) return 0.f;
    // Rounding can push the ratio just past 1, where acos gives NaN.
    const double cosine =
        std::clamp(static_cast<double>(glm::dot(pointForward, carForward)) / lengths, -1.0, 1.0);
    double angle = std::acos(cosine) * 180.0 / 3.14159265358979323846;
    if (angle > 90.0) angle = 180.0 - angle;
    return static_cast<float>(angle);
}
