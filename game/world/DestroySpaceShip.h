#pragma once
#include "engine/core/Component.h"

// Takes a ship out of the scene (deactivates it) once it touches the play area's edge: an object
// tagged "border", by trigger or by contact.
class DestroySpaceShip : public engine::Component {
public:
    static constexpr const char* kBorderTag = "border";

    void onTriggerEnter(engine::Collider& other) override;
    void onCollisionEnter(const engine::Collision& collision) override;
};
