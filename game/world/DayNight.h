#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"

namespace engine {
class Light;
class Material;
class Text;
}  // namespace engine

// The day and night look of a scene and its countdown. A cycling scene (`shouldBeChanged`) starts in
// the phase the saved "DayNight" asks for (1 = day, anything else = night), then switches whenever the
// countdown of `switchTimer` seconds of game time runs out or the hub's day/night button is pressed. A
// switch replaces the skybox, the three ambient colours and the fog colour, the sun's colour, strength
// and on/off state, swaps the city's day materials for their night twins, lights or puts out the street
// lamps, exchanges the post-processing volumes and the icons, and lets `DayNightController` change the
// population. A scene that does not cycle keeps the look it was built with.
class DayNight : public engine::Component {
public:
    static engine::InstanceSlot<DayNight> Instance;

    // Entry k of one list turns into entry k of the other; both have the same length.
    std::vector<std::shared_ptr<engine::Material>> materialDay, materialNight;
    std::shared_ptr<engine::Material> skyBoxDay, skyBoxNight;
    engine::Ref<engine::Light> directionalLight;  // the sun; may be empty
    bool isNight = false;                         // scene data until the first switch
    bool isMoonLight = false;                     // the sun light stays on at night (as the moon)
    bool isSpotLights = false;                    // street lamps are lit at night
    float intenseMoonLight = 0.2f;                // sun intensity at night, in hundredths
    float intenseSunLight = 1.f;                  // sun intensity by day, in hundredths
    engine::Color skyColorDay{0.74f, 0.62f, 0.60f, 1.f};
    engine::Color equatorColorDay{0.74f, 0.74f, 0.74f, 1.f};
    engine::Color skyColorNight{0.78f, 0.72f, 0.72f, 1.f};
    engine::Color equatorColorNight{0.16f, 0.16f, 0.16f, 1.f};
    engine::Color sunLightColor{1.f, 1.f, 1.f, 1.f};
    engine::Color moonLightColor{0.6f, 0.7f, 1.f, 1.f};
    // The fog follows the phase too, so the far city fades into the night rather than into a day haze.
    // Off: the scene's fog colour is left alone.
    bool changeFog = false;
    engine::Color fogColorDay{0.72f, 0.8f, 0.9f, 1.f};
    engine::Color fogColorNight{0.03f, 0.04f, 0.07f, 1.f};
    engine::Ref<engine::Text> timerText;
    int32_t switchTimer = 180;  // seconds per phase; the saved "DayNightTimer" replaces it at start
    int32_t timeLeft = 0;
    engine::Ref<engine::GameObject> sunImg, nightImg;
    engine::Ref<engine::GameObject> nightVolume, dayVolume;
    engine::Ref<engine::GameObject> dayNightUI;
    // Rebuilds the small and the large map's icons after a switch; empty in a scene without maps.
    std::function<void()> refreshMaps;
    bool shouldBeChanged = false;
    bool first = true;  // the saved phase has not been applied yet

    // Bounds of a phase: a stored length outside them is logged and brought inside.
    static constexpr int32_t kMinSwitchSeconds = 10;
    static constexpr int32_t kMaxSwitchSeconds = 3600;
    static constexpr float kDefaultSwitchSeconds = 90.f;
    // The whole seconds of a stored or chosen phase length, made safe: not a number gives the default,
    // anything outside the bounds the nearest bound.
    static int32_t phaseSeconds(float seconds);

    // The other phase, now; the countdown starts again from `switchTimer`.
    void SwitchDayNight();
    // Applies the current phase to the world: ChangeMaterial, then colours, sun and lamps once more, then
    // the maps.
    void UpdateDayNight();
    // Skybox, colours, city materials, sun and lamps, in that order. The city calls it after it
    // generates its buildings, so new buildings take the phase's materials.
    void ChangeMaterial();
    void UpdateColor();
    void SetDirectionalLight();
    void SetStreetLights();
    // The post-processing option ("PostProcessing" = 1 shows the phase's volume) and the icons.
    void CheckImages();
    // Sets the phase length (whole seconds, made safe); the running countdown is left alone.
    void setSwitchTimer(float seconds);

    // Whether a cycling or preset night is on in the current scene (false without a DayNight).
    static bool nightNow();

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    engine::Routine startUp();
    void swapCityMaterials();
    void showTimer();
};
