#pragma once
#include "engine/components/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// Sets the camera's view distance and the scene's fog for a quality level: further at higher levels,
// shorter on phones and tablets. Sits on the driving scenes' main camera.
class CameraQuaityLevel : public engine::Component {
public:
    static engine::InstanceSlot<CameraQuaityLevel> Instance;  // the last one started

    engine::Ref<engine::Camera> myCam;  // the camera on the same object, taken at start

    void start() override;
    // Far clipping distance of `currentQuality`; fog from far x 0.85 - 10 to far.
    void QualitySettings_activeQualityLevelChanged(int previousQuality, int currentQuality);

    // The far clipping distance of a level on a mobile device or elsewhere.
    static float viewDistance(int level, bool mobile);
    // Where the fog starts for a view distance (the fog ends at it).
    static float fogStart(float viewDistance) { return viewDistance * 0.85f - 10.f; }
};
