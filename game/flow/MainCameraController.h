#pragma once
#include "engine/components/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

// The cinematic zoom of a camera rig that watches an object: the field of view narrows with the
// distance to it (65 - d^0.75 x factor, within 4..65 degrees). The factor grows from its start towards
// 3 for 1 + `waitTime` seconds of game time, then eases back towards 1, so the shot starts wide,
// closes in on the object and then opens up again.
class MainCameraController : public engine::Component {
public:
    engine::Ref<engine::GameObject> followObj;
    engine::Ref<engine::Camera> virtualCamera;  // the rig whose lens is driven; `cam` when null
    engine::Ref<engine::Camera> cam;
    float fovFactor = 0.1f;
    int waitTime = 0;  // seconds
    float curFov = 0.f;
    bool isStarted = false;
    bool isFinished = false;
    // The rig also turns to keep the object in the middle of the shot.
    bool aimAtFollowObj = true;

    static float fieldOfView(float distance, float factor);

    void start() override;
    void lateUpdate() override;

private:
    engine::Routine timing();
};
