#pragma once
#include <memory>
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
namespace city {
struct CityLayout;
}  // namespace city
namespace vehicle {
struct CarDesign;
class RoutePlanner;
}  // namespace vehicle

class PoliceDetecter;

namespace scenes {

// A police light bar on the car's roof: a PoliceDetecter with a red and a blue point light. `withBody`
// adds the bar itself, for cars whose model has none on its roof.
PoliceDetecter* addLightBar(engine::GameObject& car, bool withBody);

// What every player's car carries: headlights, and for the police side a light bar and the siren that
// G toggles (PoliceSwitcher).
void addPlayerCarKit(engine::GameObject& car, const vehicle::CarDesign& design);

// Parking places for the city's parked bots, one for each lane spot: on the sidewalk beside the lane's
// kerb, parallel to it and facing its way, clear of the crossings, the lamp posts and each other, so
// no parked car stands in the traffic's way. Objects under `parent`, a little above `kerbHeight`.
std::vector<engine::Transform*> kerbSpots(engine::GameObject* parent, const city::CityLayout& layout,
                                          const std::vector<engine::Transform*>& laneSpots, float kerbHeight);

// The city's police cars under `group`, at the given spots, idle until a car hits them; inactive until
// the day/night controller sends them out. Returned in priority order.
std::vector<engine::GameObject*> addPoliceCars(engine::GameObject* group,
                                               const std::vector<engine::Transform*>& spots,
                                               std::shared_ptr<const vehicle::RoutePlanner> roads);

// The robbers' getaway cars under `group`, parked at the given spots, fleeing to one of `hideouts`
// when the player comes near.
void addRobberCars(engine::GameObject* group, const std::vector<engine::Transform*>& spots,
                   const std::vector<engine::Vec3>& hideouts,
                   std::shared_ptr<const vehicle::RoutePlanner> roads);

}  // namespace scenes
