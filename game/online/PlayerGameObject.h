#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"

namespace engine {
class GameObject;
class Rigidbody;
class Transform;
}  // namespace engine

class HealthBar;

// The player component of every player car, the player's own and each remote one. On the own car it is
// what the online session samples: the transform and velocity texts of each tick and the pending flags
// that become tick actions; it takes its hits from the car's damage controller and tells the session
// when the car has spawned. On every car it owns the billboard with the health bar and shows emotes.
class PlayerGameObject : public engine::Component {
public:
    static engine::InstanceSlot<PlayerGameObject> Instance;  // the player's own car; the first one wins
    // The billboard template ("Canvas - Billboard"), made once per run.
    static engine::Static<engine::Prefab> billboardPrefab;
    static engine::Static<bool> billboardInited;

    engine::Ref<engine::GameObject> mp_model;  // remote players: the car model shown
    bool IsPlayerSelf = true;
    int32_t Health = 100;
    int32_t StartHealth = 100;
    engine::Ref<HealthBar> healthBar;
    engine::Ref<engine::Rigidbody> RB;
    float lastDmgTime = 0;
    engine::Ref<engine::GameObject> billboard;
    engine::RoutineHandle healthRegen;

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

    // Health. Hits within 0.1 s of the last accepted one, or while dying, are ignored.
    void TakeDamage(int32_t dmg);
    void Die();
    void StartHealthRegen();
    void DisplayHealt(int32_t healtNow, int32_t healtMax);
    bool IsDying() const { return dying_; }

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

    void SetSkin() { ReportToMP(); }
    void SetNewPet() { ReportToMP(); }
    void RemovePet() { ReportToMP(); }
    void Emote(int32_t emoteID);
    void DisableControls(bool /*unLockMouse*/) {}
    void EnableControls() {}

    void InitBillBoard();
    void InitHealthBar();
    static engine::Prefab GetBillboardPrefab();
    // The car the billboard and emotes sit on: the shown model on a remote player, else this object.
    engine::GameObject& carObject() const;
    // Moves the billboard onto the remote player's current model.
    void AttachBillboardTo(engine::GameObject& car);

    void awake() override;
    void start() override;

private:
    engine::Routine startUp();
    engine::Routine dying();
    engine::Routine regenerate();
    void ReportToMP();
    void hookDamage();
    void appendAdditionalData(std::string& out) const;
    bool dying_ = false;
    engine::RoutineHandle dyingC_;
};
