/*
 * Turns the records received for one remote player into a visible car, pet and name tag, and into
 * samples that move the car. A record's profile is applied first, because choosing the skin
 * creates the car model and its interpolator; its ticks are then parsed, checked for plausibility,
 * sorted and handed to that interpolator. Models stay cached per skin, and a swap carries pose,
 * name tag and pet over to the new car. The last accepted sample and a count of rejected ones
 * persist between records, so the speed check spans them.
 */
#include "game/online/MPPlayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Animator.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/ui/Widgets.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/CustomBillbord.h"
#include "game/online/InterpolatorRB.h"
#include "game/online/InterpolatorTransfrom.h"
#include "game/online/MP_Player_Animator.h"
#include "game/online/PlayerGameObject.h"
#include "vehicle/CarController.h"
#include "vehicle/CarDamage.h"

using Sample = MPPlayer::TransformOnlineData;

// "5|abc|x" gives ID 5 with data "abc": whatever follows a second bar is dropped. On a parse
// failure both members keep their defaults, 0 and the empty string.
MPPlayer::TransformOnlineData::OnlineAction::OnlineAction(std::string_view actionText) {
    const size_t bar = actionText.find('|');
    if (bar == std::string_view::npos) return;
    const auto id = online::parseInt(actionText.substr(0, bar), -32768, 32767);
    if (!id) return;
    ActionID = *id;
    std::string_view data = actionText.substr(bar + 1);
    ActionData = std::string(data.substr(0, data.find('|')));
}

MPPlayer::TransformOnlineData::TransformOnlineData(int32_t tick, engine::Vec3 position, engine::Quat rotation,
                                                   engine::Vec3 velocity, engine::Vec3 angularVelocity)
    : tickID(tick),
      Position(position),
      Rotation(rotation),
      Velocity(velocity),
      AngularVelocity(angularVelocity) {}

// An x of 1250 becomes 12.5 units, while a heading of 90 stays 90 degrees. Both velocities stay
// zero.
MPPlayer::TransformOnlineData::TransformOnlineData(int32_t tick, int32_t x, int32_t y, int32_t z,
                                                   int32_t heading)
    : tickID(tick),
      Position(static_cast<float>(x) / 100.f, static_cast<float>(y) / 100.f, static_cast<float>(z) / 100.f),
      Rotation(engine::Transform::fromEuler({0.f, static_cast<float>(heading), 0.f})) {}

void MPPlayer::TransformOnlineData::LoadActions(std::string_view actionsData) {
    online::forEachPiece(actionsData, '*', [&](std::string_view piece) {
        if (piece.empty()) return;
        // The whole id is compared, so "1" and "1|x" mark a teleport but "12|x" is kept as an
        // ordinary action.
        if (piece.substr(0, piece.find('|')) == "1") {
            IsTeleport = true;
            return;
        }
        onlineActions.emplace_back(piece);
    });
}

void MPPlayer::awake() {
    if (!playerGameObject) playerGameObject = getComponent<PlayerGameObject>();
}

void MPPlayer::UpdatePlayer(const online::PlayerRecord& record) {
    // The first record goes through SetupPlayer, which also fixes the ID, the nickname and the
    // rotation format.
    if (!inited) {
        SetupPlayer(record);
        return;
    }
    UpdateProfile(record.profile);
    LoadTicksData(record.ticks);
}

void MPPlayer::UpdatePlayer(std::string_view playerData) {
    online::RoomDataAnswer one;
    online::parseRoomData(playerData, one);
    if (one.records.empty() || !one.records[0].valid) {
        engine::Log::error("SetupPlayer playersData is too short:" + std::string(playerData.substr(0, 80)));
        return;
    }
    UpdatePlayer(one.records[0]);
}

// The order matters: fullRotSync tells the tick parser which format to expect, and UpdateProfile
// has to create the interpolator before LoadTicksData needs it. inited is set last because
// UpdateProfile takes the nickname only while it is still false.
void MPPlayer::SetupPlayer(const online::PlayerRecord& record) {
    ID = record.userID;
    fullRotSync = CoolMultiplayerManager::GetFullRotationSync();
    UpdateProfile(record.profile);
    if (_nameBillbord && _nickNameT && !Nickname.empty()) {
        std::string shown = Nickname;
        // toupper is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
        _nickNameT->text = shown;
    }
    LoadTicksData(record.ticks);
    inited = true;
}

// A profile that fails to parse changes nothing on screen, and the caller still loads the record's
// ticks. Skin and pet are rebuilt only when their id differs from the last one seen.
void MPPlayer::UpdateProfile(std::string_view profile) {
    online::Profile p;
    if (!online::parseProfile(profile, p, error_)) {
        engine::Log::error("Profile of " + Nickname + " skipped: " + error_);
        return;
    }
    if (!inited) Nickname = std::string(p.nickname);
    if (p.skin != lastSkinID) {
        lastSkinID = p.skin;
        showSkin(p.skin);
    }
    if (p.pet != lastPetID) {
        lastPetID = p.pet;
        showPet(p.pet);
    }
}

namespace {

// The box around a model's meshes, in the model's own space.
engine::Bounds modelBounds(engine::GameObject& model) {
    engine::Bounds b;
    // Each mesh box goes from mesh space to world space and back into model space, so the result
    // does not depend on where the model stands.
    const engine::Mat4 toModel = glm::inverse(model.transform().localToWorldMatrix());
    for (engine::MeshRenderer* mr : model.getComponentsInChildren<engine::MeshRenderer>(true))
        if (mr->mesh)
            b.encapsulate(mr->mesh->bounds().transformed(toModel * mr->transform().localToWorldMatrix()));
    return b;
}

// Makes a still car model a body that other cars can hit: the hull as one box above the wheels'
// lowest point, and the damage controller. The body is kinematic: it floats on its samples, so it needs
// no contacts with the ground or buildings (kinematic and static bodies never pair), and it pushes the
// local cars it meets.
void makeSolid(engine::GameObject& model) {
    // The body wakes once its settings are in (interpolation is chosen when the body is made).
    engine::World::BuildScope scope(model.world());
    const engine::Bounds b = modelBounds(model);
    // A model without meshes gets a box of ordinary car size.
    engine::Vec3 size = b.empty() ? engine::Vec3(1.8f, 1.2f, 4.3f) : b.size();
    engine::Vec3 center = b.empty() ? engine::Vec3(0, 0.9f, 0) : b.center();
    // Clear of the road: the hull starts a little above the bottom of the wheels.
    const float lift = std::min(0.2f, size.y * 0.3f);
    // Raising the centre by half of what the height loses lifts the bottom and leaves the top in
    // place. For the fallback box, lift is min(0.2, 0.36) = 0.2, so a span of 0.3 to 1.5 becomes
    // 0.5 to 1.5.
    center.y += lift * 0.5f;
    size.y -= lift;
    auto* box = model.addComponent<engine::BoxCollider>();
    box->setSize(size);
    box->setCenter(center);
    auto* rb = model.addComponent<engine::Rigidbody>();
    rb->interpolate = true;  // steered in physics steps, drawn between them
    // InitializeRB halves this to 600 when the interpolator is attached.
    rb->setMass(1200.f);
    rb->setKinematic(true);
    rb->setUseGravity(false);
    rb->setAngularDrag(2.f);
    auto* damage = model.addComponent<vehicle::CarDamage>();
    // Remote cars dent less: the crash the other player sees on their side is the one that counts.
    damage->damagePerImpulse /= 1.7f;
}

}  // namespace

// Shows the car for a skin, making it on first use, and moves everything attached to the old car
// onto it. Without car models it returns null and leaves the current car and interpolator as they
// were.
engine::GameObject* MPPlayer::showSkin(int id) {
    if (carModels.empty()) {
        engine::Log::error("MPPlayer " + Nickname + ": no car models to show skin " + std::to_string(id));
        return nullptr;
    }
    if (id < 0 || id >= static_cast<int>(carModels.size())) {
        engine::Log::error("MPPlayer " + Nickname + ": no skin " + std::to_string(id) + " among " +
                           std::to_string(carModels.size()) + " cars; showing car 0");
        id = 0;
    }
    cars.resize(carModels.size());
    engine::GameObject* old = curCar.get();
    // Held separately because interpolator is overwritten below and the new one still has to take
    // over from it.
    engine::Ref<InterpolatorBase> oldInterpolator = interpolator;
    engine::Ref<engine::GameObject>& slot = cars[static_cast<size_t>(id)];
    // Also catches an unknown skin that fell back to car 0 while car 0 is already shown.
    if (slot.get() == old && old) return old;
    engine::World& world = gameObject().world();
    if (!slot) {
        engine::GameObject* made = world.instantiate(carModels[static_cast<size_t>(id)], &transform());
        made->setActive(false);
        // A drivable model would drive itself here; only samples move it.
        if (auto* cc = made->getComponent<vehicle::CarController>()) cc->setEnabled(false);
        // A model that brings its own rigid body keeps that body and its settings.
        if (CoolMultiplayerManager::UseRigidBodySync() && !made->getComponent<engine::Rigidbody>())
            makeSolid(*made);
        slot = made;
    }
    engine::GameObject* model = slot.get();
    for (auto& car : cars)
        if (car && car.get() != model) car->setActive(false);
    model->transform().setLocalPosition(engine::Vec3(0));
    model->transform().setLocalRotation(engine::Quat(1, 0, 0, 0));
    // The new car starts where the old one stood, so a skin change does not make it jump. The
    // first car has no predecessor and keeps the root's pose from the local reset above.
    if (old)
        model->transform().setPositionAndRotation(old->transform().position(), old->transform().rotation());
    model->setActive(true);
    auto* rb = model->getComponent<engine::Rigidbody>();
    // InterpolatorRB steers from the body's own pose, so the body is set to match the transform
    // before steering begins.
    if (rb) {
        rb->setPosition(model->transform().position());
        rb->setRotation(model->transform().rotation());
    }
    curCar = model;
    if (playerGameObject) {
        playerGameObject->mp_model = model;
        playerGameObject->AttachBillboardTo(*model);
    }

    // A cached model shown again keeps its interpolator. That matters for the rigid-body kind,
    // since a second InitializeRB would halve the mass again.
    InterpolatorBase* ip = model->getComponent<InterpolatorBase>();
    if (!ip) {
        if (CoolMultiplayerManager::UseRigidBodySync() && rb) {
            auto* irb = model->addComponent<InterpolatorRB>();
            irb->InitializeRB(rb);
            ip = irb;
        } else {
            ip = model->addComponent<InterpolatorTransfrom>();
        }
    }
    if (oldInterpolator && oldInterpolator.get() != ip) ip->TakeOver(*oldInterpolator);
    interpolator = ip;

    if (_nameBillbord) {
        _nameBillbord->transform().setParent(&model->transform(), false);
        _nameBillbord->transform().setLocalPosition({0, 2.5f, 0});
        _nameBillbord->SetTarget(engine::Camera::main() ? &engine::Camera::main()->transform() : nullptr);
    }
    // The pet hangs under a car model, so left behind it would be hidden together with the old
    // car.
    if (pet) {
        pet->transform().setParent(&model->transform(), false);
    }
    return model;
}

// The old pet goes first, so a negative or unknown id leaves the player without one.
void MPPlayer::showPet(int id) {
    if (pet) {
        gameObject().world().destroy(pet.get());
        pet = nullptr;
    }
    if (id < 0) return;
    if (id >= static_cast<int>(petModels.size())) {
        engine::Log::message("MPPlayer " + Nickname + ": no pet " + std::to_string(id));
        return;
    }
    // UpdateProfile changes the skin before the pet, so a new pet attaches to the car now shown.
    engine::Transform* parent = curCar ? &curCar->transform() : &transform();
    engine::GameObject* go = gameObject().world().instantiate(petModels[static_cast<size_t>(id)], parent);
    go->transform().setLocalPosition({0, 1.45f, -0.6f});
    auto* animator = go->getComponent<engine::Animator>();
    if (!animator) animator = go->addComponent<engine::Animator>();
    go->addComponent<MP_Player_Animator>()->Setup(animator);
    pet = go;
}

// Rejects positions outside the world, then leaps no car could drive since the last accepted
// sample. It also advances the rejection count, which LoadTickData reads and resets.
bool MPPlayer::plausible(const Sample& s) {
    const engine::Vec3& p = s.Position;
    // The height limit is a quarter of the horizontal one: 5000 against 20000.
    if (std::abs(p.x) > kWorldExtent || std::abs(p.z) > kWorldExtent ||
        std::abs(p.y) > kWorldExtent * 0.25f) {
        engine::Log::error("Skipped a tick of " + Nickname + ": position outside the world");
        return false;
    }
    // There is no speed to check without an earlier sample, across a declared teleport, or when
    // the tick is not newer, where the elapsed time would be zero or negative.
    if (!haveLast_ || s.IsTeleport || s.tickID <= last_.tickID) return true;
    const float interval = CoolMultiplayerManager::ReportingDelay.get() /
                           static_cast<float>(std::max(1, CoolMultiplayerManager::TransformTicks.get()));
    // With a reporting delay of 1 second and 5 ticks per report, a tick lasts 0.2 s; samples 3
    // ticks apart then span 0.6 s and may lie up to 150 units apart. The floors keep a zero
    // setting from dividing by zero or allowing no movement at all.
    const float seconds = static_cast<float>(s.tickID - last_.tickID) * std::max(interval, 1e-3f);
    if (glm::length(p - last_.Position) <= kMaxSampleSpeed * seconds) return true;
    // A car that stays where the leap put it for a whole report is there: take it as a jump.
    if (++rejectedInARow_ < std::max(1, CoolMultiplayerManager::TransformTicks.get())) {
        engine::Log::error("Skipped a tick of " + Nickname + ": it leaps faster than a car drives");
        return false;
    }
    // Reached when the count hits a full report: with 5 ticks per report, four leaps in a row are
    // skipped and the fifth is let through.
    return true;
}

// Parses into the reused tick_, converts it to a sample and checks it. out may already be filled
// when this returns false, so callers must go by the result.
bool MPPlayer::LoadTickData(std::string_view tickData, Sample& out) {
    switch (online::parseTick(tickData, fullRotSync, tick_, error_)) {
        case online::TickResult::Empty:
            return false;
        case online::TickResult::Bad:
            engine::Log::error("Skipped a tick of " + Nickname + ": " + error_);
            return false;
        case online::TickResult::Ok:
            break;
    }
    // Positions, angles and velocities all arrive in hundredths: 1250 means 12.5.
    const auto h = [](int32_t v) { return static_cast<float>(v) / 100.f; };
    out = Sample(tick_.tickID, {h(tick_.position[0]), h(tick_.position[1]), h(tick_.position[2])},
                 engine::Transform::fromEuler({h(tick_.angles[0]), h(tick_.angles[1]), h(tick_.angles[2])}),
                 engine::Vec3(0), engine::Vec3(0));
    if (tick_.hasVelocity) {
        engine::Vec3 v{h(tick_.velocity[0]), h(tick_.velocity[1]), h(tick_.velocity[2])};
        engine::Vec3 w{h(tick_.velocity[3]), h(tick_.velocity[4]), h(tick_.velocity[5])};
        // Clamped rather than dropped: the pose is good, only the speed is beyond a car's.
        if (glm::length(v) > kMaxSpeed) v *= kMaxSpeed / glm::length(v);
        // Scaling keeps the axis: a spin of 60 rad/s is halved to 30 about the same axis.
        if (glm::length(w) > kMaxSpin) w *= kMaxSpin / glm::length(w);
        out.Velocity = v;
        out.AngularVelocity = w;
    }
    out.IsTeleport = tick_.teleport;
    for (const online::TickAction& a : tick_.actions) out.onlineActions.emplace_back(a.id, a.data);
    if (!plausible(out)) return false;
    // The count must be read before the reset below: at its limit, plausible accepted a leap, and
    // the sample is marked as a teleport.
    if (rejectedInARow_ >= std::max(1, CoolMultiplayerManager::TransformTicks.get())) out.IsTeleport = true;
    rejectedInARow_ = 0;
    haveLast_ = true;
    // Rejected samples never get here, so the next check measures from the last accepted pose,
    // over a time that grows with each skipped tick.
    last_ = out;
    return true;
}

// Splits the record's ticks at "/", keeps the good ones and passes them on as one batch. A bad
// tick costs only itself.
void MPPlayer::LoadTicksData(std::string_view ticksData) {
    batch_.clear();
    online::forEachPiece(ticksData, '/', [&](std::string_view piece) {
        Sample s;
        if (LoadTickData(piece, s)) batch_.push_back(std::move(s));
    });
    // Set before the early return, so a record without usable ticks reports 0, while lastTickID
    // keeps its earlier value.
    samplesLoaded = static_cast<int>(batch_.size());
    if (batch_.empty()) return;
    // Tick order, whatever order the record had.
    std::stable_sort(batch_.begin(), batch_.end(),
                     [](const Sample& a, const Sample& b) { return a.tickID < b.tickID; });
    lastTickID = batch_.back().tickID;
    // Happens when no car could be shown, as with an empty carModels; the batch is then not
    // delivered.
    if (!interpolator) {
        engine::Log::error("interpolator == null");
        return;
    }
    interpolator->LoadTicksArray(batch_);
}

engine::Vec3 MPPlayer::drawnPosition() const {
    return interpolator ? interpolator->drawnPosition() : transform().position();
}

void MPPlayer::ShowExtraInfo() {
    if (platfromPanel) platfromPanel->setActive(true);
}

void MPPlayer::HideExtraInfo() {
    if (platfromPanel) platfromPanel->setActive(false);
}

void MPPlayer::DeletePlayer() {
    engine::Log::message("deleted player with name:" + Nickname);
    gameObject().world().destroy(&gameObject());
}
