/*
 * Represents each character as a kinematic body with one capsule shape, plus a record that holds
 * the description, a second capsule used for sweeping and the grounded flag. move() sweeps that
 * capsule through a CharacterMover and writes the end point back to the body, whose transform is
 * the place the position is read from. The grounded result of one move is the input of the next.
 * Body and character refer to each other, so creation links them and destruction unlinks them in a
 * fixed order.
 */
#include <cmath>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/World.h"
#include "engine/physics/WorldState.h"

namespace engine::phys {

CharacterId World::createCharacter(const CharacterDesc& d) {
    // A height of exactly twice the radius is accepted: radius 0.4 allows height 0.8, a capsule
    // that is just a sphere.
    if (!isFinite(d.radius) || d.radius <= 0 || !isFinite(d.height) || d.height < 2 * d.radius) {
        Log::error("physics: createCharacter: radius must be positive and height at least twice the radius");
        return {};
    }
    if (!isFinite(d.stepOffset) || d.stepOffset < 0 || !isFinite(d.slopeLimitDeg) || d.slopeLimitDeg < 0 ||
        d.slopeLimitDeg > 90 || !isFinite(d.position)) {
        Log::error("physics: createCharacter: stepOffset >= 0, slopeLimitDeg in [0, 90], finite position");
        return {};
    }
    BodyId body = createBody({.type = BodyType::Kinematic, .position = d.position, .userData = d.userData});
    addShape(body, {.geometry = ShapeGeometry::capsule(d.radius, d.height), .userData = d.userData});

    CharacterRec rec;
    rec.desc = d;
    rec.cosSlope = std::cos(d.slopeLimitDeg * float(SIMD_RADS_PER_DEG));
    rec.body = body;
    // Bullet takes the length of the cylindrical part, not the total height: radius 0.3 and height
    // 1.8 give 1.2.
    rec.sweepShape = std::make_unique<btCapsuleShape>(d.radius, d.height - 2 * d.radius);
    CharacterId id = s_->characters.emplace(std::move(rec));
    // The back link needs the handle, which exists only once the record has been stored.
    s_->bodies.get(body)->character = id;
    return id;
}

void World::destroyCharacter(CharacterId id) {
    CharacterRec* c = s_->character(id, "destroyCharacter");
    if (!c) return;
    // The handle is copied out first, because c points into the record that erase() removes.
    BodyId body = c->body;
    s_->characters.erase(id);
    // The link is cleared before destroyBody, since a body that belongs to a character cannot be
    // destroyed on its own.
    if (BodyRec* b = s_->bodies.get(body)) b->character = {};
    destroyBody(body);
}

bool World::isValid(CharacterId id) const {
    return s_->characters.get(id) != nullptr;
}

CharacterMoveFlags World::move(CharacterId id, Vec3 displacement) {
    CharacterRec* c = s_->character(id, "move");
    if (!c) return {};
    if (!isFinite(displacement)) {
        Log::error("physics: move: displacement is not finite");
        return {};
    }
    BodyRec& b = *s_->bodies.get(c->body);
    CharacterMover mover(*s_->world, *c->sweepShape, b.rb.get(),
                         {.stepOffset = c->desc.stepOffset, .cosSlopeLimit = c->cosSlope});
    CharacterMoveFlags flags;
    btVector3 start = s_->bodyTransform(b).getOrigin();
    btVector3 end = mover.move(start, toBt(displacement), c->grounded, flags);
    c->grounded = flags.grounded;
    // The rotation is always reset to identity, so the capsule stays upright.
    s_->setBodyTransform(b, btTransform(btQuaternion::getIdentity(), end));
    return flags;
}

Vec3 World::characterPosition(CharacterId id) const {
    const CharacterRec* c = s_->character(id, "characterPosition");
    if (!c) return Vec3(0);
    return toVec3(s_->bodyTransform(*s_->bodies.get(c->body)).getOrigin());
}

void World::setCharacterPosition(CharacterId id, Vec3 position) {
    CharacterRec* c = s_->character(id, "setCharacterPosition");
    if (!c) return;
    if (!isFinite(position)) {
        Log::error("physics: setCharacterPosition: position is not finite");
        return;
    }
    // Ground found at the old place says nothing about the new one, so the next move starts as
    // airborne.
    c->grounded = false;
    s_->setBodyTransform(*s_->bodies.get(c->body), btTransform(btQuaternion::getIdentity(), toBt(position)));
}

BodyId World::characterBody(CharacterId id) const {
    const CharacterRec* c = s_->character(id, "characterBody");
    return c ? c->body : BodyId{};
}

}  // namespace engine::phys
