/*
 * Moves the quality level one step per click, then passes the result to the camera, the saved
 * value and the label in turn. Each of them uses the level read back after the change, not the one
 * asked for, because setLevel may leave it where it was.
 */
#include "game/settings/QualityLevelChanger.h"

#include <string>

#include "engine/render/RenderSettings.h"
#include "game/flow/SavedData.h"
#include "game/settings/CameraQuaityLevel.h"

void QualityLevelChanger::start() {
    RefreshUI();
}

void QualityLevelChanger::OnClick_Increase() {
    step(1);
}

void QualityLevelChanger::OnClick_Decrease() {
    step(-1);
}

void QualityLevelChanger::step(int by) {
    engine::QualitySettings& q = engine::QualitySettings::current();
    const int previous = q.level;
    q.setLevel(previous + by, false);
    if (q.level != previous && CameraQuaityLevel::Instance)
        CameraQuaityLevel::Instance->QualitySettings_activeQualityLevelChanged(previous, q.level);
    // Saved also at either end, where the level stays.
    saved::Quality.set(q.level);
    RefreshUI();
}

void QualityLevelChanger::RefreshUI() {
    // The label is optional; clicks still change and save the level without it.
    if (_qualityLevelT) _qualityLevelT->text = std::to_string(engine::QualitySettings::current().level);
}
