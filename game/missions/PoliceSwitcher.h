#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class AudioSource;
class Material;
class MeshRenderer;
}  // namespace engine

class PoliceDetecter;

// Dresses the player's car for the saved side once: for the police a flashing light bar, the police
// body material and a siren that G toggles (once per real second at most); for a robber no bar and the
// robber material. The siren starts on its own except in the build's first scene.
class PoliceSwitcher : public engine::Component {
public:
    engine::Ref<PoliceDetecter> lights;
    engine::Ref<engine::AudioSource> src;  // the siren on this object, found at start
    bool hasChangableMaterial = false;
    std::shared_ptr<engine::Material> policeMaterial, robberMaterial;
    std::vector<engine::Ref<engine::MeshRenderer>> meshes;  // their first material is replaced
    bool isChosen = false;
    bool isPlaying = true;  // the siren is taken to be playing
    bool isOnCd = false;

    static constexpr double kCooldownSeconds = 1.0;

    void ActivateLights();
    void SwitchLights();

    void start() override;
    void update() override;

private:
    engine::Routine StartCD();
    void dress(const std::shared_ptr<engine::Material>& material);
};
