#include "game/online/PlayerGameObject.h"

#include "game/flow/SavedData.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Transform.h"
#include "game/flow/CarSpawner.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/OnlineTexts.h"
#include "vehicle/CarController.h"

engine::InstanceSlot<PlayerGameObject> PlayerGameObject::Instance;

namespace {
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
}  // namespace

void PlayerGameObject::awake() {
    if (IsPlayerSelf && !Instance) Instance = this;
}

void PlayerGameObject::start() {
    Health = StartHealth = 100;
    RB = getComponent<engine::Rigidbody>();
    startRoutine(reportSpawn());
}

engine::Routine PlayerGameObject::reportSpawn() {
    co_await engine::NextFrame{};
    if (!IsPlayerSelf) co_return;
    if (!getComponent<vehicle::CarController>()) {
        engine::Log::error("Player Game Object does not have CarController name:" + gameObject().name());
        co_return;
    }
    // The car index of the shared numbering, which is what other players show.
    int index = saved::SelectedCar.get();
    if (CarSpawner::Instance && CarSpawner::Instance->playerCar.get() == &gameObject())
        index = CarSpawner::Instance->_selectedCar;
    if (CoolMultiplayerManager::Instance) CoolMultiplayerManager::Instance->PlayerRespawned(index);
}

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
