#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Light;
}

// Saves the player's side: police ("IsPolice" = 1) or robber (0). Cars dress for the side when they
// next start; the side-choice controls are bound to ChoseSide.
class PoliceChoser : public engine::Component {
public:
    static engine::InstanceSlot<PoliceChoser> Instance;

    bool isPolice = false;  // read from "IsPolice" on waking: true only for 1
    engine::Ref<engine::Light> directionalLight;

    // Saves the side and dims the sun for the police (0.5) or brightens it for a robber (1).
    void ChoseSide(bool police);

    void awake() override;
};
