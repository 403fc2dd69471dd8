#pragma once

namespace engine {
class Transform;
}
namespace vehicle {
class CarController;
}

// The car a contact belongs to: the driving package's car controller on `tr` or on any object above it.
// `maxSearchDepth` below `searchId` + 1 finds nothing (a depth below 1 switches the search off); each
// step up starts again at 0, so a depth of 1 or more climbs the whole hierarchy.
vehicle::CarController* findCarController(engine::Transform* tr, int searchId, int maxSearchDepth);

// Whether `car` is the driving package's current player car.
bool isPlayerCar(const vehicle::CarController* car);
