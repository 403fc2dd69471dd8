/*
 * Ties the components to the backend physics world and turns its results back into components.
 * Colliders are known to the backend only by a numeric key, and colliderFor maps that key to a
 * live collider or null; queries and contact events both go through it. A step copies transforms
 * in, simulates, copies poses out and then calls the hooks. Hooks may destroy objects, so event
 * delivery looks colliders up again instead of holding on to pointers.
 */
#include "engine/components/PhysicsScene.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/components/ConfigurableJoint.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/WorkerPool.h"
#include "engine/physics/World.h"

namespace engine {

Transform& RaycastHit::transform() const {
    // A default-made hit has a null collider, so call this only on a hit that a query returned.
    return collider->transform();
}

PhysicsScene::PhysicsScene(World& world) : owner_(world), world_(std::make_unique<phys::World>()) {}

PhysicsScene::~PhysicsScene() = default;

void PhysicsScene::setQueryThreads(int threads) {
    // Out-of-range counts are pulled into 1 to 64, so 0 means one thread. One thread needs no
    // pool, and an unchanged count keeps the existing one.
    threads = std::clamp(threads, 1, 64);
    if (threads == queryThreads()) return;
    pool_ = threads > 1 ? std::make_unique<phys::WorkerPool>(threads) : nullptr;
}

int PhysicsScene::queryThreads() const {
    return pool_ ? pool_->threads() : 1;
}

void PhysicsScene::parallelQueries(size_t count, const std::function<void(size_t)>& query) const {
    if (pool_) {
        pool_->run(count, query);
        return;
    }
    // Without a pool the queries run in index order on the calling thread.
    for (size_t i = 0; i < count; ++i) query(i);
}

Vec3 PhysicsScene::gravity() const {
    return world_->gravity();
}
void PhysicsScene::setGravity(Vec3 g) {
    world_->setGravity(g);
}

uint64_t PhysicsScene::registerCollider(Collider* c) {
    // Keys start at 1 and only count up, so a key left over from a removed collider never finds a
    // newer one.
    const uint64_t key = nextKey_++;
    colliders_[key] = c;
    // The weak reference tells whether the collider still exists without touching the raw pointer.
    colliderAlive_[key] = c->weakSelf();
    return key;
}

void PhysicsScene::unregisterCollider(uint64_t key) {
    colliders_.erase(key);
    colliderAlive_.erase(key);
}

Collider* PhysicsScene::colliderFor(uint64_t key) const {
    auto it = colliderAlive_.find(key);
    // Expiry has to be tested before the raw pointer is used, since isDestroying reads the
    // collider itself.
    if (it == colliderAlive_.end() || it->second.expired()) return nullptr;
    Collider* c = colliders_.at(key);
    return c->isDestroying() ? nullptr : c;
}

void PhysicsScene::registerBody(Rigidbody* rb) {
    bodies_.push_back(rb);
}
void PhysicsScene::unregisterBody(Rigidbody* rb) {
    std::erase(bodies_, rb);
}
void PhysicsScene::registerJoint(ConfigurableJoint* j) {
    joints_.push_back(j);
}
void PhysicsScene::unregisterJoint(ConfigurableJoint* j) {
    std::erase(joints_, j);
}
void PhysicsScene::registerStatic(Collider* c) {
    // A collider already listed is not added twice, so registering again does not sync its pose
    // twice per step.
    if (std::find(statics_.begin(), statics_.end(), c) == statics_.end()) statics_.push_back(c);
}
void PhysicsScene::unregisterStatic(Collider* c) {
    std::erase(statics_, c);
}

ConfigurableJoint* PhysicsScene::jointFor(uint64_t packed) const {
    // Linear search by packed id; null means no registered joint holds that handle now.
    for (ConfigurableJoint* j : joints_)
        if (j->jointHandle().packed() == packed) return j;
    return nullptr;
}

void PhysicsScene::step(float dt) {
    // The order matters: bodies must take up moved transforms before the simulation, and
    // transforms must hold the new poses before hooks read them.
    syncIn();
    world_->step(dt);
    syncOut();
    dispatch();
}

void PhysicsScene::syncIn() {
    for (Rigidbody* rb : bodies_) rb->syncFromTransform();
    for (Collider* c : statics_) c->syncStaticPose();
}

void PhysicsScene::syncOut() {
    for (Rigidbody* rb : bodies_) rb->syncToTransform();
}

namespace {
// Hooks go to the collider's own object and, when the collider belongs to a body on a parent, to the
// body's object as well.
template <class F>
void deliver(Collider& self, F&& hook) {
    GameObject* first = &self.gameObject();
    GameObject* second = nullptr;
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->gameObject() != first)
        second = &rb->gameObject();
    for (GameObject* go : {first, second}) {
        if (!go) continue;
        // The targets are gathered before any hook runs, so a component that a hook adds to this
        // object misses the current event.
        std::vector<Component*> targets;
        for (const auto& c : go->components()) targets.push_back(c.get());
        // Checked right before each call, so a component disabled by an earlier hook is skipped.
        for (Component* c : targets)
            if (!c->isDestroying() && c->isActiveAndEnabled()) hook(*c);
    }
}

Collision makeCollision(Collider& other, const phys::ContactEvent& e, bool asA) {
    Collision col;
    col.collider = &other;
    col.rigidbody = other.attachedRigidbody();
    col.gameObject = &other.gameObject();
    // The event's vectors are used as they are for side A and negated for side B: a normal of (0,
    // 1, 0) reaches B as (0, -1, 0). Contact positions are the same for both.
    const float sign = asA ? 1.f : -1.f;
    col.impulse = e.impulse * sign;
    col.relativeVelocity = e.relativeVelocity * sign;
    for (int i = 0; i < e.pointCount; ++i)
        col.contacts.push_back({e.points[i].position, e.points[i].normal * sign});
    return col;
}

// Every query's options: triggers only when asked for, never the caller's own body, and the nearest
// hit whose collider still counts: one being destroyed is passed through, and Bullet stops at the
// first one left instead of collecting and sorting every hit along the ray.
phys::RayOptions queryOptions(const PhysicsScene& scene, bool hitTriggers, const Rigidbody* ignore) {
    phys::RayOptions opts;
    opts.hitTriggers = hitTriggers;
    if (ignore) opts.ignoreBody = ignore->bodyHandle();
    opts.acceptContext = &scene;
    // The callback captures nothing and gets the scene through acceptContext, so the scene must
    // outlive the query.
    opts.accept = [](const void* self, uint64_t key) {
        return static_cast<const PhysicsScene*>(self)->colliderFor(key) != nullptr;
    };
    return opts;
}

// A physics hit as the scene reports it, or nothing when its collider is gone.
std::optional<RaycastHit> sceneHit(const PhysicsScene& scene, const phys::RayHit& hit) {
    Collider* c = scene.colliderFor(hit.userData);
    if (!c) return std::nullopt;
    RaycastHit out;
    out.collider = c;
    out.rigidbody = c->attachedRigidbody();
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    return out;
}
}  // namespace

void PhysicsScene::dispatch() {
    // Copied: hooks may destroy bodies or start another step's bookkeeping.
    const std::vector<phys::ContactEvent> events = world_->events();
    for (const auto& e : events) {
        if (e.kind == phys::ContactEventKind::JointBreak) {
            // Null when the joint was unregistered after the step recorded the break, for example
            // by an earlier hook; the event is then dropped.
            if (ConfigurableJoint* j = jointFor(e.joint.packed())) {
                // Marked before the hooks run, so broken() is already true inside onJointBreak.
                j->markBroken();
                // Hooks get only the magnitude: a force of (3, 4, 0) arrives as 5.
                const float force = glm::length(e.force);
                // Walks a copy of the component list, so hooks can change the object's own list
                // meanwhile.
                for (const auto& c : std::vector(j->gameObject().components()))
                    if (!c->isDestroying() && c->isActiveAndEnabled()) c->onJointBreak(force);
            }
            continue;
        }
        Collider* a = colliderFor(e.a.shapeUserData);
        Collider* b = colliderFor(e.b.shapeUserData);
        // Looked up afresh for each event, because hooks of an earlier one may have destroyed
        // either side. If one is gone, neither side hears of it, exits included.
        if (!a || !b) continue;
        switch (e.kind) {
            case phys::ContactEventKind::TriggerEnter:
                deliver(*a, [&](Component& c) { c.onTriggerEnter(*b); });
                // A's hooks may have destroyed either collider, so both are looked up again before
                // B is told.
                if ((b = colliderFor(e.b.shapeUserData)) && (a = colliderFor(e.a.shapeUserData)))
                    deliver(*b, [&](Component& c) { c.onTriggerEnter(*a); });
                break;
            case phys::ContactEventKind::TriggerExit:
                deliver(*a, [&](Component& c) { c.onTriggerExit(*b); });
                if ((b = colliderFor(e.b.shapeUserData)) && (a = colliderFor(e.a.shapeUserData)))
                    deliver(*b, [&](Component& c) { c.onTriggerExit(*a); });
                break;
            case phys::ContactEventKind::CollisionEnter: {
                // Both views are built before any hook runs, while both colliders are known to be
                // alive.
                const Collision forA = makeCollision(*b, e, true);
                const Collision forB = makeCollision(*a, e, false);
                deliver(*a, [&](Component& c) { c.onCollisionEnter(forA); });
                if (colliderFor(e.b.shapeUserData))
                    deliver(*b, [&](Component& c) { c.onCollisionEnter(forB); });
                break;
            }
            case phys::ContactEventKind::CollisionExit: {
                // An exit carries the same data as an enter, with the signs again flipped for B.
                const Collision forA = makeCollision(*b, e, true);
                const Collision forB = makeCollision(*a, e, false);
                deliver(*a, [&](Component& c) { c.onCollisionExit(forA); });
                if (colliderFor(e.b.shapeUserData))
                    deliver(*b, [&](Component& c) { c.onCollisionExit(forB); });
                break;
            }
            case phys::ContactEventKind::JointBreak:
                // Not reached: joint breaks are handled before the switch and continue the loop.
                break;
        }
    }
}

std::optional<RaycastHit> PhysicsScene::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                                bool hitTriggers, const Rigidbody* ignore) const {
    const auto hit =
        world_->raycast(origin, direction, maxDistance, queryOptions(*this, hitTriggers, ignore));
    if (!hit) return std::nullopt;
    // The filter in the query options has already passed over colliders being destroyed; this
    // turns the remaining hit's key into components.
    return sceneHit(*this, *hit);
}

void PhysicsScene::raycastBatch(const Ray* rays, size_t count, std::optional<RaycastHit>* out,
                                bool hitTriggers, const Rigidbody* ignore) const {
    // Rays are copied into the backend's own type and answered in one call. The caller's out array
    // must have room for count results; out[i] belongs to rays[i], and a miss writes an empty
    // value over what was there.
    std::vector<phys::World::Ray> raw(count);
    for (size_t i = 0; i < count; ++i) raw[i] = {rays[i].origin, rays[i].direction, rays[i].maxDistance};
    std::vector<std::optional<phys::RayHit>> hits(count);
    world_->raycastBatch(raw.data(), count, hits.data(), queryOptions(*this, hitTriggers, ignore));
    for (size_t i = 0; i < count; ++i) out[i] = hits[i] ? sceneHit(*this, *hits[i]) : std::nullopt;
}

std::optional<RaycastHit> PhysicsScene::sphereCast(Vec3 origin, float radius, Vec3 direction,
                                                   float maxDistance, bool hitTriggers,
                                                   const Rigidbody* ignore) const {
    const auto hit =
        world_->sphereCast(origin, radius, direction, maxDistance, queryOptions(*this, hitTriggers, ignore));
    if (!hit) return std::nullopt;
    return sceneHit(*this, *hit);
}

std::vector<Collider*> PhysicsScene::overlapSphere(Vec3 center, float radius, bool hitTriggers) const {
    std::vector<Collider*> out;
    // This query takes no accept callback, so shapes whose collider is gone are filtered out here.
    for (phys::ShapeId s : world_->overlapSphere(center, radius, hitTriggers))
        if (Collider* c = colliderFor(world_->shapeUserData(s))) out.push_back(c);
    return out;
}

Vec3 Physics::gravity() {
    return World::current().physics().gravity();
}
void Physics::setGravity(Vec3 g) {
    World::current().physics().setGravity(g);
}
std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, bool hitTriggers) {
    // Uses the world that is current at the time of the call. No body to ignore can be passed, so
    // a ray may hit the caller's own colliders.
    return World::current().physics().raycast(origin, direction, maxDistance, hitTriggers);
}
std::vector<Collider*> Physics::overlapSphere(Vec3 center, float radius, bool hitTriggers) {
    return World::current().physics().overlapSphere(center, radius, hitTriggers);
}

}  // namespace engine
