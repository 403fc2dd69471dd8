#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Canvas;
class GameObject;
class Transform;
}  // namespace engine

// Turns a world-space card (name tag, health bar) toward a target, usually the main camera, every few
// frames only; billboards start at spread-out counts so their work does not land on one frame.
class CustomBillbord : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;  // the object whose position the card faces
    int baseFramesToSkip = 10;
    int framesToSkip = 10;
    int framesCounter = 0;
    engine::Ref<engine::Canvas> _canvas;

    void SetTarget(engine::Transform* newTarget);
    void SetNewBaseSkipFrame(int newBase);
    void RecalculateFrameSkipsQuality();
    void RecalculateFrameSkipsDistance();
    void update() override;

private:
    static int savedQuality();
};
