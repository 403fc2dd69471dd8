/*
 * Runs a car's health cycle, shows its billboard and emotes, and turns its pose and pending
 * changes into text and flags for the online session. Damage on the own car leads to TakeDamage,
 * which either restarts the delayed regeneration or starts the death routine that restores the
 * car. Health changes raise a flag that stays up until it is read. The health bar hangs from the
 * billboard, so start-up builds the billboard first, one frame after start.
 */
#include "game/online/PlayerGameObject.h"

#include "game/flow/SavedData.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/flow/CarSpawner.h"
#include "game/online/BillboardTemplates.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/CustomBillbord.h"
#include "game/online/EmoteManager.h"
#include "game/online/HealthBar.h"
#include "game/online/HealthManager.h"
#include "game/online/OnlineTexts.h"
#include "vehicle/CarController.h"
#include "vehicle/CarDamage.h"

engine::InstanceSlot<PlayerGameObject> PlayerGameObject::Instance;
engine::Static<engine::Prefab> PlayerGameObject::billboardPrefab{{}};
engine::Static<bool> PlayerGameObject::billboardInited{false};

namespace {
// Reading a flag consumes it: several changes between two reads count as one, and a second reader
// would find false.
bool take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
}

// Euler angles in [0, 360): the sender's form of every angle.
float wrapDegrees(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0) a += 360.f;
    return a >= 360.f ? 0.f : a;
}

float now() {
    return static_cast<float>(engine::Time::time());
}

void aimAtCamera(engine::GameObject& go, int baseSkip) {
    for (CustomBillbord* b : go.getComponentsInChildren<CustomBillbord>(true)) {
        b->SetTarget(engine::Camera::main() ? &engine::Camera::main()->transform() : nullptr);
        if (baseSkip > 0) b->SetNewBaseSkipFrame(baseSkip);
    }
}
}  // namespace

// IsPlayerSelf is read here, so a remote car needs it set to false before awake, or it could claim
// Instance.
void PlayerGameObject::awake() {
    if (IsPlayerSelf && !Instance) Instance = this;
}

void PlayerGameObject::start() {
    Health = StartHealth = 100;
    RB = getComponent<engine::Rigidbody>();
    if (IsPlayerSelf) hookDamage();
    startRoutine(startUp());
}

void PlayerGameObject::hookDamage() {
    auto* damage = getComponent<vehicle::CarDamage>();
    if (!damage) return;
    engine::Ref<PlayerGameObject> self(this);
    damage->onDamage.addListener([self](const vehicle::CarDamage::Hit& hit) {
        if (!self || !(hit.amount > 0.f)) return;
        // The amount is capped at 1e6 so the cast stays within int32, then rounded up so that a
        // hit of 0.2 still costs 1 point.
        self->TakeDamage(static_cast<int32_t>(std::ceil(std::min(hit.amount, 1e6f))));
    });
    damage->onRestored.addListener([self] {
        if (!self) return;
        // A repaired car is a whole one: the others repair their model and see full health.
        self->carRestored = true;
        // While dying, the death routine refills the health itself at its end, so a restore raised
        // then only marks the car as restored.
        if (self->Health != self->StartHealth && !self->dying_) {
            self->healthRegen.stop();
            self->Health = self->StartHealth;
            self->DisplayHealt(self->Health, self->StartHealth);
            self->healthChanged = true;
        }
    });
}

engine::Routine PlayerGameObject::startUp() {
    co_await engine::NextFrame{};
    if (IsPlayerSelf) {
        if (!getComponent<vehicle::CarController>()) {
            engine::Log::error("Player Game Object does not have CarController name:" + gameObject().name());
        } else {
            // The car index of the shared numbering, which is what other players show.
            int index = saved::SelectedCar.get();
            // The saved selection serves unless this object is the spawner's current car, in which
            // case the spawner's index counts.
            if (CarSpawner::Instance && CarSpawner::Instance->playerCar.get() == &gameObject())
                index = CarSpawner::Instance->_selectedCar;
            if (CoolMultiplayerManager::Instance) CoolMultiplayerManager::Instance->PlayerRespawned(index);
        }
    }
    InitBillBoard();
    InitHealthBar();
}

engine::GameObject& PlayerGameObject::carObject() const {
    return mp_model ? *mp_model : gameObject();
}

engine::Prefab PlayerGameObject::GetBillboardPrefab() {
    if (!billboardInited) {
        billboardPrefab = online::billboardTemplate();
        billboardInited = true;
    }
    return billboardPrefab;
}

void PlayerGameObject::InitBillBoard() {
    if (billboard) return;
    const engine::Prefab prefab = GetBillboardPrefab();
    if (!prefab) return;
    engine::GameObject& car = carObject();
    engine::GameObject* go = gameObject().world().instantiate(prefab, &car.transform());
    go->transform().setLocalPosition({0, 2, 0});
    go->transform().setLocalRotation(engine::Quat(1, 0, 0, 0));
    billboard = go;
    aimAtCamera(*go, 3);
}

void PlayerGameObject::AttachBillboardTo(engine::GameObject& car) {
    if (!billboard) return;
    billboard->transform().setParent(&car.transform(), false);
    billboard->transform().setLocalPosition({0, 2, 0});
}

void PlayerGameObject::InitHealthBar() {
    // The bar hangs under the billboard, so InitBillBoard must have succeeded first. A missing
    // manager, prefab or billboard leaves the car without a bar, and DisplayHealt then does
    // nothing.
    if (!HealthManager::Instance || !billboard || healthBar) return;
    const engine::Prefab& prefab = HealthManager::Instance->HealthBarPrefab;
    if (!prefab) return;
    engine::GameObject* go = gameObject().world().instantiate(prefab, &billboard->transform());
    healthBar = go->getComponentInChildren<HealthBar>(true);
    if (!healthBar) return;
    if (IsPlayerSelf) healthBar->SetHideDelay(4.f);
    DisplayHealt(Health, StartHealth);
}

void PlayerGameObject::DisplayHealt(int32_t healtNow, int32_t healtMax) {
    if (healthBar) healthBar->SetHealth(healtNow, healtMax);
}

// Subtracts one hit and picks what follows. Health may go below zero: 20 left and a hit of 50
// gives -30, which GetHealthString reports until dying() refills it. The test of lastDmgTime also
// serves the death routine, which moves that time into the future.
void PlayerGameObject::TakeDamage(int32_t dmg) {
    if (Health <= 0 || now() - lastDmgTime < 0.1f) return;
    Health -= dmg;
    lastDmgTime = now();
    DisplayHealt(Health, StartHealth);
    healthChanged = true;
    if (Health <= 0)
        Die();
    else
        StartHealthRegen();
}

void PlayerGameObject::Die() {
    // A regeneration still running would raise Health in the middle of the death.
    healthRegen.stop();
    healthRegen = {};
    dyingC_.stop();
    dyingC_ = startRoutine(dying());
}

engine::Routine PlayerGameObject::dying() {
    dying_ = true;
    // With the time set 2 s ahead, TakeDamage rejects hits for 2.1 s. Health is back after about
    // 0.35 s, which leaves the car some 1.75 s in which it cannot be hurt.
    lastDmgTime = now() + 2.f;
    co_await engine::WaitSeconds{0.1};
    co_await engine::WaitSeconds{0.25};
    // Back with a whole car: the damage controller's full restore (which the others see as a repair).
    if (IsPlayerSelf)
        if (auto* damage = getComponent<vehicle::CarDamage>()) damage->Restore();
    // Cleared only after Restore, because the onRestored listener reads it to leave the refill to
    // this routine.
    dying_ = false;
    Health = StartHealth;
    DisplayHealt(Health, StartHealth);
    healthChanged = true;
}

// Stopping the old routine restarts the 5 s wait, so each hit survived postpones the healing.
void PlayerGameObject::StartHealthRegen() {
    healthRegen.stop();
    healthRegen = startRoutine(regenerate());
}

// The first 10 points come 6 s after the hit, then 10 more each second. From 45 the steps are 55,
// 65, 75, 85, 95 and 105, and the last is cut back to 100 after the loop with no wait in between,
// so 105 is neither shown nor reported.
engine::Routine PlayerGameObject::regenerate() {
    co_await engine::WaitSeconds{5.0};
    while (Health < StartHealth) {
        co_await engine::WaitSeconds{1.0};
        Health += 10;
        if (Health < StartHealth) DisplayHealt(Health, StartHealth);
        healthChanged = true;
    }
    Health = StartHealth;
    DisplayHealt(Health, StartHealth);
    healthRegen = {};
    healthChanged = true;
}

void PlayerGameObject::ReportToMP() {
    if (!IsPlayerSelf || !CoolMultiplayerManager::Instance || !CoolMultiplayerManager::Instance->userProfile)
        return;
    CoolMultiplayerManager::Instance->userProfile->skinID = saved::PlayerSkin.get();
    CoolMultiplayerManager::Instance->userProfile->petID = saved::PlayerPet.get();
}

void PlayerGameObject::Emote(int32_t emoteID) {
    if (!EmoteManager::Instance) return;
    const engine::Prefab prefab = EmoteManager::Instance->GetPrefabByID(emoteID);
    if (!prefab) return;
    engine::GameObject& car = carObject();
    engine::World& world = gameObject().world();
    engine::GameObject* go = world.instantiate(prefab, &car.transform());
    go->transform().setPosition(car.transform().position() + engine::Vec3(0, 2.85f, 0));
    go->transform().setLocalScale(go->transform().localScale() * 1.2f);
    aimAtCamera(*go, 0);
    world.destroy(go, 5.f);
}

// A car at (1.5, 0.25, -3) heading 90 degrees gives "150|25|-300|9000_" with full rotation off.
// The underscore is written even when no velocity text follows, so the text has the same two parts
// either way.
void PlayerGameObject::AppendTransformData(std::string& out) const {
    const engine::Vec3 p = transform().position();
    const engine::Vec3 e = engine::Transform::toEuler(transform().rotation());
    online::appendInt(out, online::toHundredths(p.x));
    out += '|';
    online::appendInt(out, online::toHundredths(p.y));
    out += '|';
    online::appendInt(out, online::toHundredths(p.z));
    out += '|';
    if (CoolMultiplayerManager::GetFullRotationSync()) {
        online::appendInt(out, online::toHundredths(wrapDegrees(e.x)));
        out += '|';
        online::appendInt(out, online::toHundredths(wrapDegrees(e.y)));
        out += '|';
        online::appendInt(out, online::toHundredths(wrapDegrees(e.z)));
    } else {
        online::appendInt(out, online::toHundredths(wrapDegrees(e.y)));
    }
    out += '_';
    appendAdditionalData(out);
}

std::string PlayerGameObject::GetTransformData() const {
    std::string s;
    AppendTransformData(s);
    return s;
}

void PlayerGameObject::appendAdditionalData(std::string& out) const {
    if (!CoolMultiplayerManager::GetRigidBodyVelocitySync() || !RB) return;
    const engine::Vec3 v = RB->velocity();
    const engine::Vec3 w = RB->angularVelocity();
    const float values[6] = {v.x, v.y, v.z, w.x, w.y, w.z};
    for (int i = 0; i < 6; ++i) {
        if (i) out += '|';
        online::appendInt(out, online::toHundredths(values[i]));
    }
}

std::string PlayerGameObject::GetAdditionalData() const {
    std::string s;
    appendAdditionalData(s);
    return s;
}

std::string PlayerGameObject::GetHealthString() const {
    return std::to_string(Health) + " " + std::to_string(StartHealth);
}

bool PlayerGameObject::Teleported() {
    return take(teleported);
}
bool PlayerGameObject::ProfileChanged() {
    return take(porfileChanged);
}
bool PlayerGameObject::PlayerRestored() {
    return take(carRestored);
}
bool PlayerGameObject::PlayerHealthChange() {
    return take(healthChanged);
}
