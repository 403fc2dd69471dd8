#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Rigidbody;
}

// The player component of a car. On the player's own car it is what the online session samples: the
// transform and velocity texts of each tick and the pending flags that become tick actions; and it tells
// the session when the car has spawned.
class PlayerGameObject : public engine::Component {
public:
    static engine::InstanceSlot<PlayerGameObject> Instance;  // the player's own car; the first one wins

    bool IsPlayerSelf = true;
    int32_t Health = 100;
    int32_t StartHealth = 100;
    engine::Ref<engine::Rigidbody> RB;

    bool teleported = false;
    bool porfileChanged = false;
    bool carRestored = false;
    bool healthChanged = false;

    // "x|y|z|heading" (or "x|y|z|ax|ay|az" with full rotation sync), "_" and the velocity text; every
    // number in hundredths. Appended to `out` so the tick builder reuses one buffer.
    void AppendTransformData(std::string& out) const;
    std::string GetTransformData() const;
    std::string GetAdditionalData() const;
    std::string GetHealthString() const;

    void SetTeleported() { teleported = true; }
    void SetProfileChanged() {
        teleported = true;
        porfileChanged = true;
    }
    void SetRestored() { carRestored = true; }
    // Each returns its flag and clears it.
    bool Teleported();
    bool ProfileChanged();
    bool PlayerRestored();
    bool PlayerHealthChange();

    void awake() override;
    void start() override;

private:
    engine::Routine reportSpawn();
    void appendAdditionalData(std::string& out) const;
};
