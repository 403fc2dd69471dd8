#pragma once
#include "engine/base/Math.h"

// The angle in degrees between a parking spot's axis and a car's heading, folded so that a car facing
// either way along the axis counts the same: the result lies in [0, 90]. Degenerate vectors give 0.
float foldedParkingAngle(const engine::Vec3& pointForward, const engine::Vec3& carForward);
