#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Material;
}

// One checkpoint trigger of a race, with an optional marker coloured for "pass now" or "pass next".
class CheckPoint : public engine::Component {
public:
    int32_t idCheckPoint = 0;  // 1-based race order, given by the CheckPointSystem at start
    engine::Ref<engine::GameObject> visibleObject;
    std::shared_ptr<engine::Material> curMat, nextMat;

    // Each does nothing without a marker.
    void EnableObject();
    void EnableNextObject();
    void DisableObject();

private:
    void showWith(const std::shared_ptr<engine::Material>& mat);
};
