/*
 * Turns a quality level into one view distance that drives both the camera's far plane and the
 * scene's fog, so the fog is full where drawing stops. The start applies the saved level and
 * publishes Instance, through which later level changes arrive.
 */
#include "game/settings/CameraQuaityLevel.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/services/Platform.h"
#include "game/settings/SavedQuality.h"

engine::InstanceSlot<CameraQuaityLevel> CameraQuaityLevel::Instance;

float CameraQuaityLevel::viewDistance(int level, bool mobile) {
    // Levels below 0 count as 0 and levels above 2 as 2, so every int gives a distance.
    if (level <= 0) return mobile ? 250.f : 300.f;
    if (level == 1) return mobile ? 325.f : 420.f;
    return mobile ? 600.f : 800.f;
}

void CameraQuaityLevel::start() {
    myCam = getComponent<engine::Camera>();
    if (!myCam)
        engine::Log::error("CameraQuaityLevel: no camera on " + gameObject().name() +
                           "; only the fog follows");
    Instance = this;
    const int current = engine::QualitySettings::current().level;
    QualitySettings_activeQualityLevelChanged(current, savedQualityLevel());
}

void CameraQuaityLevel::QualitySettings_activeQualityLevelChanged(int /*previousQuality*/,
                                                                  int currentQuality) {
    const float far = viewDistance(currentQuality, Platform::isMobile());
    if (myCam) myCam->farClipPlane = far;
    engine::RenderSettings& rs = gameObject().world().renderSettings();
    // Level 1 off mobile gives 420, so fog runs from 420 x 0.85 - 10 = 347 to 420.
    rs.fogStartDistance = fogStart(far);
    rs.fogEndDistance = far;
}
