#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Event.h"

namespace engine {
class Material;
class MeshRenderer;
}  // namespace engine
class CarEnterTrigger;

enum class AnimationType : int32_t { Transform = 0, UI = 1 };

// A timed parking point: while the player's car covers every box of the point at an acceptable angle,
// a progress indicator fills over `WaitDuration` seconds (a bar growing on the spot, or the POIScreen);
// while it does not, the progress drains `WaitDuration` times faster. Filling completes the point and
// raises `onCollected`.
class TriggerPOI : public engine::Component {
public:
    AnimationType _animationType = AnimationType::Transform;
    std::vector<engine::Ref<CarEnterTrigger>> carEnters;
    int32_t accaptableAngle = 90;
    float WaitDuration = 3.f;
    float WaitSpeed = 1.f;
    engine::Ref<engine::GameObject> _indicatorTr;  // the bar object
    std::shared_ptr<engine::Material> _poiIncrease, _poiDecrease;
    engine::Event<> onCollected;
    engine::Ref<engine::MeshRenderer> _indicatorMeshRenderer;
    bool isPlayerInTrigger = false;
    float startX = 1.f, startZ = 1.f, startY = 1.f;
    engine::RoutineHandle processing;
    engine::RoutineHandle triggerC;

    void InitizalizeDeliveryPoint();
    void UpdatePlayerEnter();
    engine::Routine TriggerProcessing();
    void EnablePoint();
    void DisablePoint();
    void DisablePoint(const std::shared_ptr<engine::Material>& material);

    float waited() const { return waited_; }  // seconds of progress of the running routine

    void start() override { InitizalizeDeliveryPoint(); }

private:
    engine::Routine diactivateDelay();
    void setBarMaterial(const std::shared_ptr<engine::Material>& m);
    void endDisplay();
    float waited_ = 0.f;
};
