#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Canvas;
class Image;
class Material;
class Text;
class UiContainer;
}  // namespace engine
class DeliveryPoint;

// A delivery job: a short random sequence of the scene's delivery points, each to be parked on for
// `stayInTriggerTime` seconds while a bar fills; the last one shows the done panel and pays `reward`
// into "Money". The first manager that wakes is the scene's.
class DeliveryManager : public engine::Component {
public:
    static engine::InstanceSlot<DeliveryManager> Instance;

    std::shared_ptr<engine::Material> AwatingMat, ProcessingMat, GoodMat, OutMat;
    std::vector<engine::Ref<DeliveryPoint>> deliveryPoints;
    std::vector<engine::Ref<DeliveryPoint>> deliverySequence;
    engine::Color badColor{0.9f, 0.2f, 0.15f, 1.f};
    engine::Color goodColor{0.2f, 0.9f, 0.3f, 1.f};
    engine::Ref<engine::UiContainer> deliveryProgressContainer;
    engine::Ref<engine::Image> fillImage;
    engine::Ref<engine::UiContainer> deliveryDoneContainer;
    engine::Ref<engine::UiContainer> deliveryHUDContainer;
    engine::Ref<engine::Text> stepT;
    int32_t currentDeliveryID = 0;
    bool deliveryFinished = false;
    float stayInTriggerTime = 3.f;
    int32_t sequenceLength = 2;
    engine::RoutineHandle inPointProcessing;
    engine::RoutineHandle playerLeftProcessing;
    bool wasVisible = false;
    int32_t reward = 0;  // paid into "Money" when the last point is delivered

    void InitializeDelivery();
    void DeliveryPointEnter(DeliveryPoint* p);
    void DeliveryPointExit(DeliveryPoint* p);
    void SetNextDeliveryPoint(DeliveryPoint* p);
    engine::Routine InPointProcessing();
    engine::Routine PlayerLeftNotify();
    void HideUI();
    void ShowUI();

    bool isRunning() const { return !deliverySequence.empty() && !deliveryFinished; }

    void awake() override;

private:
    bool isCurrent(const DeliveryPoint* p) const;
    engine::Canvas* ownCanvas() const;
};
