/*
 * Applies each settings change to the running game and saves it at once. awake takes the mixer and
 * turns fog on; start then launches a routine that waits for a camera and calls
 * SetFirstParameters, which feeds saved values back through the same Change methods the controls
 * use. Each of those methods saves, updates its label or widget and passes the value on to the
 * camera, fog, mixer or a listener. Widgets are set without notification, because they are bound
 * to these same methods and would call them again.
 */
#include "game/settings/SettingsManager.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"
#include "game/settings/CameraQuaityLevel.h"

engine::InstanceSlot<SettingsManager> SettingsManager::Instance;
engine::Static<std::function<void()>> SettingsManager::onPostProcessingChanged{std::function<void()>{}};
engine::Static<std::function<void(float)>> SettingsManager::onDayNightTimerChanged{
    std::function<void(float)>{}};

namespace {
// Drops the fraction toward zero, so a slider at 149.9 reads "149".
std::string truncatedText(float v) {
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

// Shortest text that reads back as the same float ("90", "45.5").
std::string numberText(float v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the string has to end at res.ptr.
    return std::string(buf, res.ptr);
}

void setText(engine::Ref<engine::Text>& t, std::string s) {
    if (t) t->text = std::move(s);
}
}  // namespace

float SettingsManager::volumeToDecibels(float volume) {
    // The 0.4 power lifts the middle of the range: 0.5 gives about 0.758, so (1 - 0.758) * -80 is
    // about -19.4 dB, where a straight line would give -40 dB.
    return (1.f - std::pow(volume, 0.4f)) * -80.f;
}

void SettingsManager::awake() {
    Instance = this;
    audioMixer = &gameObject().world().audio();
    gameObject().world().renderSettings().fog = true;
}

void SettingsManager::start() {
    // With isFinal off the camera is not looked up here and the saved values are not applied.
    if (isFinal) startRoutine(findCamera());
}

engine::Routine SettingsManager::findCamera() {
    co_await engine::NextFrame{};
    // Looks again each frame, with no limit, so the settings are restored only once a camera
    // exists.
    for (;;) {
        if (engine::Camera* c = gameObject().world().findObjectOfType<engine::Camera>()) {
            camera = c;
            break;
        }
        co_await engine::NextFrame{};
    }
    SetFirstParameters();
}

void SettingsManager::SetFirstParameters() {
    // FirstSeen is 0 until the first run has applied its defaults, a view distance of 200 and
    // post-processing on; it is then set so that later starts skip this block.
    if (saved::FirstSeen.get() == 0) {
        if (viewDistanceSlider) viewDistanceSlider->setValueWithoutNotify(saved::ViewDistance.get());
        ChangeViewDistance(200.f);
        ChangePostProcessing(true);
        saved::FirstSeen.set(1);
    }
    // Later starts leave the camera to the quality level until the player moves the slider.
    if (viewDistanceSlider) setText(viewDistanceText, truncatedText(viewDistanceSlider->value()));
    ChangeMusic(saved::Music.get());
    ChangeSounds(saved::Sounds.get());
    ChangeCursorVisability(false);
    ChangeDayNightTimer(saved::DayNightTimer.get());
}

void SettingsManager::ChangeViewDistance(float distance) {
    // Refused before anything is stored, so a bad value leaves the save, the label, the camera and
    // the fog as they were.
    if (!std::isfinite(distance) || distance <= 0.f) {
        engine::Log::error("View distance must be a positive number, got " + std::to_string(distance));
        return;
    }
    saved::ViewDistance.set(distance);
    setText(viewDistanceText, truncatedText(distance));
    // The camera may still be unset here; the distance is saved and the fog follows it all the
    // same.
    if (camera) camera->farClipPlane = distance;
    // The fog starts where the quality level's rule puts it for this distance: a start left at a
    // longer distance's value would lie past the new end and the far city would stop at a hard edge.
    engine::RenderSettings& rs = gameObject().world().renderSettings();
    rs.fogStartDistance = CameraQuaityLevel::fogStart(distance);
    rs.fogEndDistance = distance;
}

void SettingsManager::ChangeMusic(float volume) {
    applyVolume(volume, saved::Music, "MusicVolume", musicSlider, curMusicText);
}

void SettingsManager::ChangeSounds(float volume) {
    applyVolume(volume, saved::Sounds, "SoundsVolume", soundsSlider, curSoundsText);
}

// Shared path of both volumes: brings the value into range, saves it, sends it to the mixer in
// decibels and shows it as a whole percentage, so 0.5 reads "50".
void SettingsManager::applyVolume(float volume, const saved::FloatKey& key, const char* parameter,
                                  engine::Ref<engine::Slider>& slider, engine::Ref<engine::Text>& text) {
    // Written as a negated range test so that NaN fails it too. NaN becomes 0 and other values go
    // to the nearer end: 1.3 becomes 1, -0.2 becomes 0.
    if (!(volume >= 0.f && volume <= 1.f)) {
        engine::Log::error(key.name() + " volume must lie in 0..1, got " + std::to_string(volume));
        volume = std::isnan(volume) ? 0.f : std::fmin(std::fmax(volume, 0.f), 1.f);
    }
    key.set(volume);
    if (audioMixer) audioMixer->setParameter(parameter, volumeToDecibels(volume));
    setText(text, std::to_string(static_cast<int>(std::floor(volume * 100.f))));
    if (slider) slider->setValueWithoutNotify(volume);
}

void SettingsManager::ChangeCursorVisability(bool isVisable) {
    saved::Cursor.set(isVisable ? 1 : 0);
    // Without notify: the toggle is bound to this operation.
    if (cursorVisToggle) cursorVisToggle->setIsOnWithoutNotify(isVisable);
    // Applies the option at once by reading back the value just saved, so the save must come
    // first; the menu routine started below frees the cursor again two frames later.
    UpdateCursor();
    // The settings screen is itself a menu.
    CursorMenu();
}

void SettingsManager::UpdateCursor() {
    const bool free = saved::Cursor.isOn();
    engine::Input::setCursorLocked(!free);
    engine::Input::setCursorVisible(free);
}

void SettingsManager::CursorMenu() {
    startRoutine(cursorMenuRoutine());
}

engine::Routine SettingsManager::cursorMenuRoutine() {
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    engine::Input::setCursorLocked(false);
    engine::Input::setCursorVisible(true);
}

void SettingsManager::ChangePostProcessing(bool isPP_Enabled) {
    saved::PostProcessing.set(isPP_Enabled ? 1 : 0);
    if (PP_Toggle) PP_Toggle->setIsOnWithoutNotify(isPP_Enabled);
    // The callback carries no value, so the option is saved before the call for a listener to
    // read. Calling an empty std::function would throw, hence the test.
    if (onPostProcessingChanged.get()) onPostProcessingChanged.get()();
}

void SettingsManager::ChangeDayNightTimer(float timer) {
    // NaN and infinities stop here, so neither the save nor the listener receives them.
    if (!std::isfinite(timer)) {
        engine::Log::error("Day/night switch time must be a number, got " + std::to_string(timer));
        return;
    }
    saved::DayNightTimer.set(timer);
    setText(curDayNightText, numberText(timer));
    if (dayNightTimerSlider) dayNightTimerSlider->setValueWithoutNotify(timer);
    if (onDayNightTimerChanged.get()) onDayNightTimerChanged.get()(timer);
}
