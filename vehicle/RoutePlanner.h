#pragma once
#include <vector>

#include "engine/base/Math.h"

namespace vehicle {

// Ways through a road network for an AI driver; the world's roads implement it (the city's lane graph).
// The driving package asks only for points to drive through.
class RoutePlanner {
public:
    virtual ~RoutePlanner() = default;
    // Points along the roads from near `from` to near `to`, in driving order; empty when the roads do
    // not connect them (the driver then heads straight for the goal).
    virtual std::vector<engine::Vec3> route(engine::Vec3 from, engine::Vec3 to) const = 0;
};

}  // namespace vehicle
