#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Material;
class MeshRenderer;
}  // namespace engine
class CarEnterTrigger;

// A marked parking area of a delivery job. The car is parked on it when every one of its boxes touches
// the car and the car's heading lies within `accaptableAngle` degrees of the point's axis (its forward
// direction), either way along it; the marker's material shows the state.
class DeliveryPoint : public engine::Component {
public:
    std::vector<engine::Ref<CarEnterTrigger>> carEnters;
    engine::Ref<engine::MeshRenderer> MR;
    int32_t accaptableAngle = 20;
    engine::RoutineHandle processing;

    void InitizalizeDeliveryPoint();
    void UpdatePlayerEnter();
    void DisablePoint(const std::shared_ptr<engine::Material>& material);
    void DisablePoint();
    engine::Routine DiactivateDelay();
    void EnablePoint();

private:
    void setMaterial(const std::shared_ptr<engine::Material>& m);
};
