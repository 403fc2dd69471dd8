/*
 * Attaches collision shapes to bodies and lets callers query, edit and remove them. Edits resolve
 * the handle through WorldState, which logs and gives null for a stale one, and validate their
 * input before touching a record. A structural edit changes the ShapeRec, then has
 * syncTriggerObject create, move or drop the trigger's own collision object, and finally calls
 * rebuildBody if the body's solid compound is affected.
 */
#include <string>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/World.h"
#include "engine/physics/WorldState.h"

namespace engine::phys {
namespace {

// Infinite friction would pass the range test, so finiteness is checked separately. Friction has
// no upper limit.
bool validMaterial(float friction, float restitution, const char* op) {
    if (isFinite(friction) && friction >= 0 && isFinite(restitution) && restitution >= 0 && restitution <= 1)
        return true;
    Log::error(std::string("physics: ") + op + ": friction must be >= 0 and restitution in [0, 1]");
    return false;
}

bool validLocalPose(Vec3 position, Quat rotation, const char* op) {
    // The quaternion need not be unit length, as callers normalise it; a length near zero is
    // refused because normalising would divide by it.
    if (isFinite(position) && isFinite(rotation) && glm::length(rotation) > 1e-6f) return true;
    Log::error(std::string("physics: ") + op + ": local pose is not finite");
    return false;
}

}  // namespace

ShapeId World::addShape(BodyId bodyId, const ShapeDesc& desc) {
    BodyRec* b = s_->body(bodyId, "addShape");
    if (!b || !validGeometry(desc.geometry, "addShape") ||
        !validLocalPose(desc.localPosition, desc.localRotation, "addShape") ||
        !validMaterial(desc.friction, desc.restitution, "addShape"))
        return {};
    ShapeRec rec;
    rec.body = bodyId;
    rec.geometry = desc.geometry;
    rec.localPosition = desc.localPosition;
    rec.localRotation = glm::normalize(desc.localRotation);
    rec.isTrigger = desc.isTrigger;
    rec.enabled = desc.enabled;
    rec.friction = desc.friction;
    rec.restitution = desc.restitution;
    rec.userData = desc.userData;
    rec.bt = buildShape(desc.geometry, b->type == BodyType::Static);
    ShapeId id = s_->shapes.emplace(std::move(rec));
    ShapeRec& s = *s_->shapes.get(id);
    // The slot index lets shapeMaterial get from a Bullet shape in a contact back to this record.
    s.bt->setUserIndex(int(id.index));
    b = s_->bodies.get(bodyId);
    // Must precede rebuildBody, which gathers its parts by walking this list.
    b->shapes.push_back(id);
    s_->syncTriggerObject(id, s);
    if (s.solid()) s_->rebuildBody(*b);
    return id;
}

void World::removeShape(ShapeId id) {
    ShapeRec* s = s_->shape(id, "removeShape");
    if (!s) return;
    BodyRec* b = s_->bodies.get(s->body);
    // Read before enabled is cleared below, since the rebuild decision depends on the earlier
    // state.
    bool wasSolid = s->solid();
    // Clearing the flag steers syncTriggerObject into its removal branch.
    s->enabled = false;
    s_->syncTriggerObject(id, *s);
    if (b) {
        std::erase(b->shapes, id);
        // The rebuild drops the compound that points at this Bullet shape, so it has to come
        // before the record is erased.
        if (wasSolid) s_->rebuildBody(*b);
    }
    s_->shapes.erase(id);
}

bool World::isValid(ShapeId id) const {
    return s_->shapes.get(id) != nullptr;
}
size_t World::shapeCount() const {
    return s_->shapes.size();
}

std::vector<ShapeId> World::shapes(BodyId body) const {
    const BodyRec* b = s_->body(body, "shapes");
    return b ? b->shapes : std::vector<ShapeId>{};
}

BodyId World::shapeBody(ShapeId id) const {
    const ShapeRec* s = s_->shape(id, "shapeBody");
    return s ? s->body : BodyId{};
}

// A stale handle also yields 0, so 0 alone does not prove the shape exists.
uint64_t World::shapeUserData(ShapeId id) const {
    const ShapeRec* s = s_->shape(id, "shapeUserData");
    return s ? s->userData : 0;
}

bool World::shapeEnabled(ShapeId id) const {
    const ShapeRec* s = s_->shape(id, "shapeEnabled");
    return s && s->enabled;
}

bool World::shapeIsTrigger(ShapeId id) const {
    const ShapeRec* s = s_->shape(id, "shapeIsTrigger");
    return s && s->isTrigger;
}

void World::setShapeEnabled(ShapeId id, bool enabled) {
    ShapeRec* s = s_->shape(id, "setShapeEnabled");
    if (!s || s->enabled == enabled) return;
    s->enabled = enabled;
    s_->syncTriggerObject(id, *s);
    if (!s->isTrigger) s_->rebuildBody(*s_->bodies.get(s->body));
}

void World::setShapeTrigger(ShapeId id, bool trigger) {
    ShapeRec* s = s_->shape(id, "setShapeTrigger");
    if (!s || s->isTrigger == trigger) return;
    s->isTrigger = trigger;
    s_->syncTriggerObject(id, *s);
    // A disabled shape is outside the compound both before and after the switch, so only an
    // enabled one needs a rebuild.
    if (s->enabled) s_->rebuildBody(*s_->bodies.get(s->body));
}

void World::setShapeLocalPose(ShapeId id, Vec3 position, Quat rotation) {
    ShapeRec* s = s_->shape(id, "setShapeLocalPose");
    if (!s || !validLocalPose(position, rotation, "setShapeLocalPose")) return;
    s->localPosition = position;
    s->localRotation = glm::normalize(rotation);
    s_->syncTriggerObject(id, *s);
    // Moving a solid shape can shift the centre of mass, so the whole mass frame is recomputed.
    if (s->solid()) s_->rebuildBody(*s_->bodies.get(s->body));
}

void World::setShapeGeometry(ShapeId id, const ShapeGeometry& geometry) {
    ShapeRec* s = s_->shape(id, "setShapeGeometry");
    if (!s || !validGeometry(geometry, "setShapeGeometry")) return;
    // The old Bullet shape may still be a compound child; free it only after the rebuild.
    std::unique_ptr<btCollisionShape> old = std::move(s->bt);
    s->geometry = geometry;
    s->bt = buildShape(geometry, s_->bodies.get(s->body)->type == BodyType::Static);
    s->bt->setUserIndex(int(id.index));
    s_->syncTriggerObject(id, *s);
    if (s->solid()) s_->rebuildBody(*s_->bodies.get(s->body));
}

// Needs no rebuild: combineShapeMaterials reads these values from the record when Bullet adds a
// contact point.
void World::setShapeMaterial(ShapeId id, float friction, float restitution) {
    ShapeRec* s = s_->shape(id, "setShapeMaterial");
    if (!s || !validMaterial(friction, restitution, "setShapeMaterial")) return;
    s->friction = friction;
    s->restitution = restitution;
}

}  // namespace engine::phys
