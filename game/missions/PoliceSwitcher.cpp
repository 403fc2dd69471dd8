/*
 * Dresses a car for the saved side when it starts: material, light bar and, outside scene 0, the
 * siren for police. After that a police player can toggle the siren by key, limited by a cooldown.
 */
#include "game/missions/PoliceSwitcher.h"

#include "engine/base/Log.h"
#include "engine/components/AudioSource.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Scene.h"
#include "game/flow/SavedData.h"
#include "game/missions/PoliceDetecter.h"

void PoliceSwitcher::start() {
    src = getComponent<engine::AudioSource>();
    if (engine::SceneManager::activeSceneIndex() != 0 && saved::IsPolice.isOn() && src) src->play();
    ActivateLights();
}

void PoliceSwitcher::update() {
    if (saved::IsPolice.isOn() && engine::Input::getKeyDown(engine::Key::G)) SwitchLights();
}

void PoliceSwitcher::dress(const std::shared_ptr<engine::Material>& material) {
    if (!hasChangableMaterial || !material) return;
    for (auto& r : meshes) {
        if (!r) continue;
        // Only slot 0 is replaced, so a mesh with several materials keeps the rest.
        if (r->sharedMaterials.empty())
            r->sharedMaterials.push_back(material);
        else
            r->sharedMaterials[0] = material;
    }
}

void PoliceSwitcher::ActivateLights() {
    // Takes effect once per component, so a side saved later doesn't change a car already dressed.
    if (isChosen) return;
    isChosen = true;
    if (saved::IsPolice.get() == 1) {
        if (lights) {
            lights->gameObject().setActive(true);
            lights->NewLightning();
        }
        dress(policeMaterial);
        engine::Log::message("POLICE!");
    } else {
        if (lights) lights->gameObject().setActive(false);
        dress(robberMaterial);
        engine::Log::message("NOT POLICE!");
    }
}

void PoliceSwitcher::SwitchLights() {
    // Requests during the cooldown are dropped, not queued.
    if (isOnCd) return;
    if (src) {
        if (isPlaying)
            src->stop();
        else
            src->play();
    }
    isPlaying = !isPlaying;
    isOnCd = true;
    startRoutine(StartCD());
}

engine::Routine PoliceSwitcher::StartCD() {
    // Real time lets the cooldown run out even while the game is paused.
    co_await engine::WaitRealSeconds{kCooldownSeconds};
    isOnCd = false;
}
