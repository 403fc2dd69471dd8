/*
 * Flips a scene between its day and night look, by countdown or on request. The start-up coroutine
 * applies the saved phase, reads the saved length one frame later and then ticks once a second
 * until a switch is due. SwitchDayNight flips isNight first, because the population, images,
 * materials, colours and lamps that follow are all derived from that flag. Settings changes and
 * newly generated buildings come in through hooks that look up the current instance, so they do
 * nothing while there is none.
 */
#include "game/world/DayNight.h"

#include <cmath>
#include <string>

#include "city/CityMaker.h"
#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/settings/SettingsManager.h"
#include "game/world/DayNightController.h"

engine::InstanceSlot<DayNight> DayNight::Instance;

namespace {
const engine::Color kGroundNight{0.07f, 0.07f, 0.07f, 1.f};
const engine::Color kGroundDay{0.4f, 0.4f, 0.4f, 1.f};

// Lets a scene leave out icons, volumes or the timer panel.
void setActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}

// A lamp's light: on the object itself, else on its first child.
engine::Light* lampLight(engine::GameObject& lamp) {
    if (auto* l = lamp.getComponent<engine::Light>()) return l;
    engine::Transform* first = lamp.transform().child(0);
    return first ? first->gameObject().getComponent<engine::Light>() : nullptr;
}
}  // namespace

// The finite test comes first because a NaN fails both range comparisons and would reach the
// integer cast, which is undefined for it. Infinity therefore gives 90, not the upper bound.
// Otherwise 5 becomes 10, 7200 becomes 3600 and 45.9 is cut to 45.
int32_t DayNight::phaseSeconds(float seconds) {
    if (!std::isfinite(seconds)) {
        engine::Log::error("Day/night: the phase length is not a number; " +
                           std::to_string(static_cast<int>(kDefaultSwitchSeconds)) + " s instead");
        return static_cast<int32_t>(kDefaultSwitchSeconds);
    }
    // Compared as floats: a huge value must not overflow the whole-second conversion.
    if (seconds < static_cast<float>(kMinSwitchSeconds)) {
        engine::Log::error("Day/night: a phase of " + std::to_string(seconds) + " s is too short; " +
                           std::to_string(kMinSwitchSeconds) + " s instead");
        return kMinSwitchSeconds;
    }
    if (seconds > static_cast<float>(kMaxSwitchSeconds)) {
        engine::Log::error("Day/night: a phase of " + std::to_string(seconds) + " s is too long; " +
                           std::to_string(kMaxSwitchSeconds) + " s instead");
        return kMaxSwitchSeconds;
    }
    return static_cast<int32_t>(seconds);
}

bool DayNight::nightNow() {
    return Instance && Instance->isNight;
}

void DayNight::awake() {
    Instance = this;
    // The settings sit below the world presentation: they reach the cycle through these hooks.
    SettingsManager::onPostProcessingChanged = std::function<void()>([] {
        // Goes through Instance rather than a captured this, so the hook cannot hold on to a
        // destroyed cycle.
        if (Instance) Instance->CheckImages();
    });
    SettingsManager::onDayNightTimerChanged = std::function<void(float)>([](float seconds) {
        if (Instance) Instance->setSwitchTimer(seconds);
    });
    // Buildings the city generates again take the current phase's materials. Added once per run (the
    // hook list outlives scenes); it reaches whichever cycle is current.
    static engine::Static<bool> hooked{false};
    if (!hooked.get()) {
        hooked = true;
        city::CityMaker::onGenerated->push_back([](city::CityMaker&) {
            if (Instance) Instance->ChangeMaterial();
        });
    }
}

void DayNight::onDestroy() {
    // Another DayNight may have taken the slot in its awake already; clearing it unconditionally
    // would cut that one off.
    if (Instance.get() == this) Instance = nullptr;
}

void DayNight::start() {
    startRoutine(startUp());
}

engine::Routine DayNight::startUp() {
    DayNightController* controller = DayNightController::Instance.get();
    // A scene that does not cycle passes its preset phase to the population, hides the button and
    // the timer panel, and ends the routine, so no countdown runs.
    if (!shouldBeChanged) {
        if (controller) controller->SetDayNight(!isNight);
        if (PauseUI* hub = PauseUI::Instance.get()) setActive(hub->dayNightButton, false);
        setActive(dayNightUI, false);
        co_return;
    }
    if (first) {
        // Stored as the phase to leave: the switch below flips it, so 1 starts the day.
        if (saved::DayNight.get() == 1) {
            isNight = true;
            engine::Log::message("Day");
        } else {
            isNight = false;
            engine::Log::message("Night");
        }
        // Applies the whole look before the first wait. It also fills timeLeft from the scene's
        // switchTimer, which is replaced below once the saved length is read.
        SwitchDayNight();
        if ((controller = DayNightController::Instance.get())) controller->SetDayNight(!isNight);
        first = false;
    }
    co_await engine::NextFrame{};

    setActive(dayNightUI, true);
    switchTimer = phaseSeconds(saved::DayNightTimer.get());
    // Looked up again after the wait, since the pointer from before it may no longer be valid.
    if ((controller = DayNightController::Instance.get())) controller->SetDayNight(!isNight);
    if (refreshMaps) refreshMaps();
    if (PauseUI* hub = PauseUI::Instance.get()) setActive(hub->dayNightButton, true);
    CheckImages();
    timeLeft = switchTimer;
    showTimer();
    // With a length of 10 the label runs from 10 down to 0 and the phase switches at 0. The label
    // is not redrawn by the switch, so the next number shown is 9, one second later.
    for (;;) {
        co_await engine::WaitSeconds{1.0};
        --timeLeft;
        showTimer();
        if (timeLeft <= 0) SwitchDayNight();
    }
}

void DayNight::showTimer() {
    if (timerText) timerText->text = std::to_string(timeLeft);
}

void DayNight::setSwitchTimer(float seconds) {
    switchTimer = phaseSeconds(seconds);
}

void DayNight::SwitchDayNight() {
    // Restarted here so that a switch made by hand also gets a full phase.
    timeLeft = switchTimer;
    isNight = !isNight;
    if (DayNightController* controller = DayNightController::Instance.get())
        controller->SetDayNight(!isNight);
    CheckImages();
    UpdateDayNight();
}

// The second pass over colours, sun and lamps sets the same values again, as isNight does not
// change in between. The maps are refreshed last, once the new look is in place.
void DayNight::UpdateDayNight() {
    ChangeMaterial();
    UpdateColor();
    SetDirectionalLight();
    SetStreetLights();
    if (refreshMaps) refreshMaps();
}

// Reads isNight without flipping it, so it can be run again within a phase when buildings are
// regenerated.
void DayNight::ChangeMaterial() {
    auto& rs = engine::World::current().renderSettings();
    rs.skybox = isNight ? skyBoxNight : skyBoxDay;
    UpdateColor();
    swapCityMaterials();
    SetDirectionalLight();
    SetStreetLights();
}

void DayNight::UpdateColor() {
    if (directionalLight) directionalLight->color = isNight ? moonLightColor : sunLightColor;
    auto& rs = engine::World::current().renderSettings();
    rs.ambientSkyColor = isNight ? skyColorNight : skyColorDay;
    rs.ambientEquatorColor = isNight ? equatorColorNight : equatorColorDay;
    rs.ambientGroundColor = isNight ? kGroundNight : kGroundDay;
    if (changeFog) rs.fogColor = isNight ? fogColorNight : fogColorDay;
}

// Looks for the materials of the phase being left and puts their twins in place. Only the
// renderers' slots change, not the materials, and a material in neither list stays.
void DayNight::swapCityMaterials() {
    engine::GameObject* city = engine::World::current().find("City-Maker");
    if (!city) return;
    if (materialDay.size() != materialNight.size())
        engine::Log::error("Day/night: " + std::to_string(materialDay.size()) + " day materials but " +
                           std::to_string(materialNight.size()) + " night ones; the extra ones are ignored");
    const auto& from = isNight ? materialDay : materialNight;
    const auto& to = isNight ? materialNight : materialDay;
    // Stops at the shorter list: five day and four night materials give four pairs, so to[k] is
    // never read past its end.
    const size_t pairs = std::min(from.size(), to.size());
    for (engine::MeshRenderer* r : city->getComponentsInChildren<engine::MeshRenderer>()) {
        if (!r->isActiveAndEnabled()) continue;
        for (auto& slot : r->sharedMaterials)
            for (size_t k = 0; k < pairs; ++k)
                if (slot && slot == from[k]) {
                    slot = to[k];
                    // Without the break the new material would be compared with the later entries
                    // and could be swapped a second time.
                    break;
                }
    }
}

void DayNight::SetDirectionalLight() {
    if (!directionalLight) return;
    directionalLight->setEnabled(!isNight || isMoonLight);
    // The fields are in hundredths: the default 1 by day becomes 0.01 and 0.2 at night becomes
    // 0.002.
    directionalLight->intensity = (isNight ? intenseMoonLight : intenseSunLight) / 100.f;
}

// Lamps are found by exact object name across the whole world, so a renamed lamp is no longer
// switched. By day lit is false whatever isSpotLights says.
void DayNight::SetStreetLights() {
    const bool lit = isNight && isSpotLights;
    for (const auto& obj : engine::World::current().objects()) {
        engine::GameObject& go = *obj;
        if (go.isDestroying() || !go.activeInHierarchy()) continue;
        const std::string& name = go.name();
        if (name != "_LightV" && name != "_Spot_Light") continue;
        if (engine::Light* l = lampLight(go)) l->setEnabled(lit);
    }
}

// With the option on, exactly one of the two volumes is meant to show; with it off, neither. The
// icons follow the phase in both cases. "Volume: True" in the log means the night volume.
void DayNight::CheckImages() {
    if (saved::PostProcessing.get() == 1) {
        setActive(dayVolume, !isNight);
        setActive(nightVolume, isNight);
        engine::Log::message(std::string("Volume: ") + (isNight ? "True" : "False"));
    } else {
        setActive(dayVolume, false);
        setActive(nightVolume, false);
        engine::Log::message("Volume: disabled");
    }
    setActive(nightImg, isNight);
    setActive(sunImg, !isNight);
}
