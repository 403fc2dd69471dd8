#pragma once
#include <memory>
#include <vector>

#include "city/LaneGraph.h"
#include "vehicle/RoutePlanner.h"

// Routes through the city's lanes for the AI drivers: the shortest way (A* over the lane graph) from
// the lane nearest the start to the lane nearest the goal, keeping to the direction of travel.
class CityRoutes : public vehicle::RoutePlanner {
public:
    explicit CityRoutes(std::shared_ptr<const city::LaneGraph> lanes);

    // Start on the nearest lane, every lane end and the middle of every turn on the way, the goal's
    // point on its lane, then the goal. Empty without lanes or a way between them.
    std::vector<engine::Vec3> route(engine::Vec3 from, engine::Vec3 to) const override;

private:
    std::shared_ptr<const city::LaneGraph> lanes_;
};
