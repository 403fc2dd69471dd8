#pragma once
#include <functional>

#include "engine/components/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"
#include "engine/ui/Widgets.h"

namespace engine {
class AudioSystem;
}
namespace saved {
template <class T>
class Key;
using FloatKey = Key<float>;
}  // namespace saved

// The settings screen: view distance, music and sound volumes, cursor option, post-processing and the
// day/night switch time. Every change is applied and saved at once; the saved values are restored once
// the scene's camera exists. Also owns the cursor rule: free in menus, the "Cursor" option during play.
class SettingsManager : public engine::Component {
public:
    static engine::InstanceSlot<SettingsManager> Instance;
    // The day/night cycle sits above the settings and listens here: the post-processing option changed
    // (it re-applies its volumes), the phase length changed (seconds as chosen). Empty without a cycle.
    static engine::Static<std::function<void()>> onPostProcessingChanged;
    static engine::Static<std::function<void(float)>> onDayNightTimerChanged;

    bool isFinal = true;  // restore the saved settings at start
    engine::Ref<engine::Slider> viewDistanceSlider;
    engine::Ref<engine::Text> viewDistanceText;
    engine::Ref<engine::Camera> camera;
    engine::AudioSystem* audioMixer = nullptr;  // the world's mixer, taken when the manager wakes
    engine::Ref<engine::Slider> musicSlider;
    engine::Ref<engine::Text> curMusicText;
    engine::Ref<engine::Slider> soundsSlider;
    engine::Ref<engine::Text> curSoundsText;
    engine::Ref<engine::Toggle> cursorVisToggle;
    engine::Ref<engine::Toggle> PP_Toggle;
    engine::Ref<engine::Slider> dayNightTimerSlider;
    engine::Ref<engine::Text> curDayNightText;

    // Bound to the controls.
    void ChangeViewDistance(float distance);
    void ChangeMusic(float volume);
    void ChangeSounds(float volume);
    void ChangeCursorVisability(bool isVisable);
    void ChangePostProcessing(bool isPP_Enabled);
    void ChangeDayNightTimer(float timer);

    // Play-time cursor: free and visible when "Cursor" is 1, else locked and hidden.
    void UpdateCursor();
    // Menu cursor: freed and shown two frames later, after whatever the closing menu did.
    void CursorMenu();
    void SetFirstParameters();

    void awake() override;
    void start() override;

    // Mixer level in decibels of a 0..1 volume: 0 dB at 1, -80 dB at 0.
    static float volumeToDecibels(float volume);

private:
    engine::Routine findCamera();
    engine::Routine cursorMenuRoutine();
    void applyVolume(float volume, const saved::FloatKey& key, const char* parameter,
                     engine::Ref<engine::Slider>& slider, engine::Ref<engine::Text>& text);
};
