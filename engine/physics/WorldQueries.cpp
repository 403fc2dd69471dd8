/*
 * Answers ray, sphere-sweep and overlap queries and translates Bullet's hits into shape handles. A
 * single ray walks the broadphase with RayWalker, while a batch gathers its objects once with
 * BoxCandidates; both then run through rayObject and rayShape into a RayCollector, and toRayHit
 * builds the result. Sweeps and overlaps go through Bullet's own world queries with their own
 * collectors. The second user index of a Bullet object is a shape slot for a trigger but a body
 * slot for a body, so a body hit must still be resolved to one of its shapes.
 */
#include <algorithm>
#include <limits>
#include <string>

#include "engine/base/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/World.h"
#include "engine/physics/WorldState.h"

namespace engine::phys {
namespace {

// Rays further than this lose too much float precision to be useful; longer requests are clamped.
constexpr float kMaxRayLength = 1e5f;

// A hit as Bullet knows it, before it is tied to a shape handle. The fraction runs from 0 at the
// ray's start to 1 at its end, childIndex is -1 when Bullet gave no shape info, and the normal is
// a world-space unit vector.
struct RawHit {
    const btCollisionObject* object;
    int childIndex;
    btScalar fraction;
    btVector3 normal;
};

struct RayCollector : btCollisionWorld::RayResultCallback {
    // The state must be set before the broadphase uses this filter, and options before the first
    // hit arrives. from and to serve only to rebuild hit points for the accept filter.
    const WorldState* state = nullptr;
    BodyId ignore;
    bool hitTriggers = false;
    bool closestOnly = true;
    const RayOptions* options = nullptr;
    btVector3 from{0, 0, 0};
    btVector3 to{0, 0, 0};
    std::vector<RawHit> hits;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        uint32_t slot = uint32_t(o->getUserIndex2());
        if (o->getUserIndex() == kKindTrigger) {
            if (!hitTriggers) return false;
            // A trigger object stands for one shape, so its owner is found through the shape
            // record. Ignoring a body thus ignores its triggers too.
            const ShapeRec* s = state->shapes.atIndex(slot);
            return s && !(ignore && s->body == ignore);
        }
        return o->getUserIndex() == kKindBody && !(ignore && state->bodies.idAt(slot) == ignore);
    }
    // The caller's filter, on the shape a hit belongs to.
    bool accepted(const btCollisionObject* o, int child, btScalar fraction) const {
        if (!options->accept) return true;
        ShapeId id;
        if (o->getUserIndex() == kKindTrigger) {
            id = state->shapes.idAt(uint32_t(o->getUserIndex2()));
        } else if (const BodyRec* b = state->bodies.atIndex(uint32_t(o->getUserIndex2()))) {
            // Bullet's ray result carries no hit point, so it is rebuilt from the fraction along
            // the ray.
            id = state->childShape(*b, resolveChild(o, child, from + (to - from) * fraction));
        }
        const ShapeRec* s = state->shapes.get(id);
        // Once a filter is set, a hit that leads to no live shape is rejected without asking it.
        return s && options->accept(options->acceptContext, s->userData);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a child of a compound this field holds the child's index, not a triangle's.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        // A rejected hit leaves the ray's reach as it was, so shapes behind it still count.
        if (!accepted(r.m_collisionObject, child, r.m_hitFraction)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RawHit hit{r.m_collisionObject, child, r.m_hitFraction, n.normalized()};
        if (closestOnly) {
            // Bullet clips the rest of the traversal (and a mesh's remaining triangles) to this fraction.
            hits.assign(1, hit);
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            return r.m_hitFraction;
        }
        // When all hits are wanted the reach is never shortened, so hits at 0.7 and 0.2 are both
        // kept in whichever order they come. castRay sorts them afterwards.
        hits.push_back(hit);
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

// The nearest shape a swept sphere meets, with the same filter as rays.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    const WorldState* state = nullptr;
    const RayOptions* options = nullptr;
    BodyId ignore;
    bool hitTriggers = false;
    const btCollisionObject* object = nullptr;
    int childIndex = -1;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        uint32_t slot = uint32_t(o->getUserIndex2());
        if (o->getUserIndex() == kKindTrigger) {
            if (!hitTriggers) return false;
            const ShapeRec* s = state->shapes.atIndex(slot);
            return s && !(ignore && s->body == ignore);
        }
        return o->getUserIndex() == kKindBody && !(ignore && state->bodies.idAt(slot) == ignore);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Drops anything beyond the hit already kept: after 0.3, a hit at 0.5 is ignored. An equal
        // fraction passes, so the later of two equal hits wins.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        // The filter runs before any member is written, so a rejected shape neither shortens the
        // sweep nor replaces an earlier hit.
        if (options->accept) {
            const btCollisionObject* o = r.m_hitCollisionObject;
            ShapeId id;
            if (o->getUserIndex() == kKindTrigger) {
                id = state->shapes.idAt(uint32_t(o->getUserIndex2()));
            } else if (const BodyRec* b = state->bodies.atIndex(uint32_t(o->getUserIndex2()))) {
                id = state->childShape(*b, resolveChild(o, child, r.m_hitPointLocal));
            }
            const ShapeRec* s = state->shapes.get(id);
            if (!s || !options->accept(options->acceptContext, s->userData)) return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        childIndex = child;
        point = r.m_hitPointLocal;  // Bullet reports the world point here
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Solid shapes (and, when asked, triggers) whose geometry really overlaps a probe object.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    bool hitTriggers = false;
    std::vector<int> shapeSlots;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kKindTrigger) return hitTriggers;
        return o->getUserIndex() == kKindBody;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // A positive distance is a gap between the surfaces, which Bullet may still report as a
        // contact point. A point at 0.01 is dropped, while 0 and -0.02 count as overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe can arrive as either of the two objects, so the other side has to be picked by
        // comparison.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
        // The slot is read from the collision shape rather than from the object, because one body
        // can carry several shapes. A shape with several contact points is pushed several times;
        // overlapSphere removes the repeats.
        shapeSlots.push_back(other->getCollisionShape()->getUserIndex());
        return 0;
    }
};

}  // namespace

namespace {

// Returns nothing when the hit leads to no live shape, so callers must handle an empty result even
// for a recorded hit.
std::optional<RayHit> toRayHit(const WorldState& s, const RawHit& h, Vec3 origin, Vec3 dir,
                               const btVector3& from, const btVector3& to, float distance) {
    ShapeId shapeId;
    if (h.object->getUserIndex() == kKindTrigger) {
        shapeId = s.shapes.idAt(uint32_t(h.object->getUserIndex2()));
    } else if (const BodyRec* b = s.bodies.atIndex(uint32_t(h.object->getUserIndex2()))) {
        const btVector3 point = from + (to - from) * h.fraction;
        shapeId = s.childShape(*b, resolveChild(h.object, h.childIndex, point));
    }
    const ShapeRec* shape = s.shapes.get(shapeId);
    if (!shape) return std::nullopt;
    RayHit hit;
    hit.shape = shapeId;
    hit.body = shape->body;
    // The fraction is relative to the clamped ray length: 0.25 of a 40 unit ray is a distance of
    // 10. The point is then computed from the caller's origin and the unit direction, so point and
    // distance agree.
    hit.distance = float(h.fraction) * distance;
    hit.point = origin + dir * hit.distance;
    hit.normal = toVec3(h.normal);
    hit.userData = shape->userData;
    if (const BodyRec* b = s.bodies.get(shape->body)) hit.bodyUserData = b->userData;
    return hit;
}

// Objects whose bounds meet a box, through the ray filter.
struct BoxCandidates : btBroadphaseAabbCallback {
    const RayCollector* filter = nullptr;
    std::vector<btCollisionObject*> objects;
    bool process(const btBroadphaseProxy* proxy) override {
        // Only the object-level filter applies here. The caller's accept callback needs a hit
        // shape and is asked later, by the collector of each ray.
        if (filter->needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
            objects.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        // Returning true keeps the broadphase going, as every object in the box is wanted.
        return true;
    }
};

// Ray against one object, as btCollisionWorld::rayTestSingle, but boxes (alone or as compound
// children) by an exact slab test: Bullet casts a point against every convex shape with GJK, which is
// most of a short wheel ray's cost on a track of boxes. A ray that starts inside a box does not hit it,
// as with Bullet's cast.
bool rayBox(const btBoxShape& box, const btTransform& t, const btVector3& from, const btVector3& to,
            btScalar& fraction, btVector3& normal) {
    // Bullet's box keeps its half extents reduced by the collision margin; this call gives the
    // full size back.
    const btVector3 h = box.getHalfExtentsWithMargin();
    const btTransform inv = t.inverse();
    // Moving the ray into the box's frame turns the faces into axis-aligned slabs. d is
    // deliberately not normalised, so the values below are fractions of the ray. With half extent
    // 1 and a ray from x = -5 to x = 5, d is 10, t0 is 0.4 and t1 is 0.6: the ray enters at 0.4
    // through the -x face.
    const btVector3 p = inv * from;
    const btVector3 d = inv * to - p;
    // Starting from the range 0 to 1 rules out boxes behind the start (exit falls below 0) and
    // beyond the end (enter rises above 1).
    btScalar enter = 0, exit = 1;
    int axis = -1;
    btScalar sign = 0;
    for (int a = 0; a < 3; ++a) {
        // The ray runs parallel to this pair of faces. Outside them it can never hit; between them
        // the axis sets no bound, and skipping it avoids a division by nearly zero.
        if (btFabs(d[a]) < btScalar(1e-9)) {
            if (p[a] < -h[a] || p[a] > h[a]) return false;
            continue;
        }
        btScalar t0 = (-h[a] - p[a]) / d[a], t1 = (h[a] - p[a]) / d[a];
        btScalar s = -1;  // entering through the -axis face when t0 is the near one
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        // The last slab entered decides the face that is hit. The first usable axis is taken even
        // when its t0 is negative, but enter then stays at 0, which the check after the loop
        // treats as starting inside.
        if (axis < 0 || t0 > enter) {
            enter = std::max(enter, t0);
            axis = a;
            sign = s;
        }
        exit = std::min(exit, t1);
        if (enter > exit) return false;
    }
    // Starting inside (or on) the box: no hit, the ray leaves it.
    if (axis < 0 || enter <= 0) return false;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    fraction = enter;
    // The normal is turned into world space here, which is why rayShape reports it as a world
    // normal.
    normal = t.getBasis() * n;
    return true;
}

// Passes a compound child's hits on with the child's index, as Bullet does for compounds.
struct ChildForward : btCollisionWorld::RayResultCallback {
    btCollisionWorld::RayResultCallback* outer = nullptr;
    int child = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        // Info that is already there, such as a mesh's triangle index, is kept. The local info
        // lives only for this call, so a receiver must copy the index and not the pointer.
        if (!r.m_localShapeInfo) r.m_localShapeInfo = &info;
        const btScalar f = outer->addSingleResult(r, normalInWorldSpace);
        // Copying the reach back lets the rest of this child's test be clipped to the nearest hit
        // so far.
        m_closestHitFraction = outer->m_closestHitFraction;
        return f;
    }
};

// A child of -1 means that the shape is the object's own and not part of a compound. t is the
// world transform of this very shape, so for a child it already includes the child's offset.
void rayShape(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& t, int child,
              const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb) {
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btScalar fraction;
        btVector3 normal;
        if (!rayBox(*static_cast<const btBoxShape*>(shape), t, from, to, fraction, normal)) return;
        // rayBox knows nothing of earlier hits, so this comparison does the clipping: with a hit
        // at 0.3, a box at 0.4 is skipped. On a tie the hit found first stays.
        if (fraction >= cb.m_closestHitFraction) return;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        // Without a child index no shape info is passed, and the collector records -1.
        btCollisionWorld::LocalRayResult r(o, child >= 0 ? &info : nullptr, normal, fraction);
        cb.addSingleResult(r, true);
        return;
    }
    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    if (child < 0) {
        btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o), shape, t, cb);
        return;
    }
    ChildForward forward;
    forward.outer = &cb;
    forward.child = child;
    // The forwarder must start with the outer reach. From its default of 1 it would let through
    // hits behind the nearest one, and a closest-only collector overwrites its hit without
    // comparing fractions.
    forward.m_closestHitFraction = cb.m_closestHitFraction;
    forward.m_flags = cb.m_flags;
    btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o), shape, t, forward);
}

void rayObject(const btCollisionObject* o, const btVector3& from, const btVector3& to,
               btCollisionWorld::RayResultCallback& cb) {
    const btCollisionShape* shape = o->getCollisionShape();
    const btTransform& t = o->getWorldTransform();
    if (!shape->isCompound()) {
        rayShape(o, shape, t, -1, from, to, cb);
        return;
    }
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    // Composes the child's world transform and passes its index on, so that a hit can be traced
    // back to its shape.
    auto visit = [&](int i) {
        rayShape(o, compound->getChildShape(i), t * compound->getChildTransform(i), i, from, to, cb);
    };
    // The compound's own tree skips children whose bounds the ray misses; its leaves store child
    // indices. Without a tree, the loop at the end tests each child.
    if (const btDbvt* tree = compound->getDynamicAabbTree(); tree && tree->m_root) {
        struct Leaves : btDbvt::ICollide {
            decltype(visit)* fn = nullptr;
            void Process(const btDbvtNode* leaf) override { (*fn)(leaf->dataAsInt); }
        } leaves;
        leaves.fn = &visit;
        // The tree's bounds are in the compound's frame, so the ray is moved there for the walk.
        // visit still uses the world-space ray.
        const btTransform inv = t.inverse();
        btDbvt::rayTest(tree->m_root, inv * from, inv * to, leaves);
        return;
    }
    for (int i = 0; i < compound->getNumChildShapes(); ++i) visit(i);
}

// Walks the broadphase along a ray, as btCollisionWorld::rayTest does, into rayObject.
struct RayWalker : btBroadphaseRayCallback {
    RayCollector* cb = nullptr;
    btVector3 from, to;
    RayWalker(RayCollector& c, const btVector3& f, const btVector3& t) : cb(&c), from(f), to(t) {
        // The two ends must differ, since a zero vector has no direction to normalise.
        const btVector3 dir = (t - f).normalized();
        for (int a = 0; a < 3; ++a) {
            // A zero component gets a huge inverse instead of a division by zero. The signs tell
            // the slab test which bound of a box is the near one on each axis.
            m_rayDirectionInverse[a] =
                dir[a] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[a];
            m_signs[a] = m_rayDirectionInverse[a] < 0;
        }
        // With a unit direction this is the ray's length, the largest distance at which the tree
        // test accepts a node.
        m_lambda_max = dir.dot(t - f);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        // Nothing can be nearer than fraction 0, so the remaining objects are not tested. When all
        // hits are collected the reach stays at 1 and this never applies.
        if (cb->m_closestHitFraction == btScalar(0)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (cb->needsCollision(const_cast<btBroadphaseProxy*>(proxy))) rayObject(o, from, to, *cb);
        return true;
    }
};

std::vector<RayHit> castRay(WorldState& s, Vec3 origin, Vec3 direction, float maxDistance,
                            const RayOptions& options, bool closestOnly, const char* op) {
    // An infinite maxDistance is let through; it is cut to kMaxRayLength below.
    if (!isFinite(origin) || !isFinite(direction) || std::isnan(maxDistance)) {
        Log::error(std::string("physics: ") + op + ": origin, direction and distance must be finite");
        return {};
    }
    float len = glm::length(direction);
    if (len < 1e-6f) {
        Log::error(std::string("physics: ") + op + ": direction has zero length");
        return {};
    }
    if (maxDistance < 0) {
        Log::error(std::string("physics: ") + op + ": maxDistance must not be negative");
        return {};
    }
    // A ray of zero length is a valid request that hits nothing, so it logs no error.
    if (maxDistance == 0) return {};
    float distance = std::min(maxDistance, kMaxRayLength);
    // Normalising makes distances independent of the direction's length: (0, 0, 2) with
    // maxDistance 10 reaches 10 units, not 20.
    Vec3 dir = direction / len;
    btVector3 from = toBt(origin), to = toBt(origin + dir * distance);

    RayCollector cb;
    cb.closestOnly = closestOnly;
    cb.hitTriggers = options.hitTriggers;
    cb.state = &s;
    cb.ignore = options.ignoreBody;
    cb.options = &options;
    cb.from = from;
    cb.to = to;
    RayWalker walker(cb, from, to);
    s.broadphase->rayTest(from, to, walker);

    std::vector<RayHit> out;
    for (const RawHit& h : cb.hits)
        if (auto hit = toRayHit(s, h, origin, dir, from, to, distance)) out.push_back(*hit);
    // Hits arrive in the order the objects were visited. The stable sort puts the nearest first
    // and keeps that order among equal distances.
    std::stable_sort(out.begin(), out.end(),
                     [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    return out;
}

}  // namespace

// The first pass checks and normalises the rays and grows one box around them, a single broadphase
// query collects the objects in that box, and the second pass tests each ray against those
// objects. out must have room for count entries.
void World::raycastBatch(const Ray* rays, size_t count, std::optional<RayHit>* out,
                         const RayOptions& options) const {
    struct Prepared {
        btVector3 from, to;
        Vec3 dir;
        float distance;
    };
    std::vector<Prepared> prepared(count);
    // The bounds start inside out, so the first ray's end points replace them whatever their
    // values.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        // Clearing every entry first means that a refused ray, a zero-length ray and a miss all
        // leave an empty result.
        out[i].reset();
        const Ray& r = rays[i];
        const float len = glm::length(r.direction);
        if (!isFinite(r.origin) || !isFinite(r.direction) || std::isnan(r.maxDistance) || len < 1e-6f ||
            r.maxDistance < 0) {
            Log::error("physics: raycastBatch: ray " + std::to_string(i) +
                       " needs a finite origin, a direction and a distance >= 0");
            // Distance 0 marks the ray as one to skip in the second pass; the other rays are still
            // cast.
            prepared[i].distance = 0;
            continue;
        }
        Prepared& p = prepared[i];
        p.distance = std::min(r.maxDistance, kMaxRayLength);
        p.dir = r.direction / len;
        p.from = toBt(r.origin);
        p.to = toBt(r.origin + p.dir * p.distance);
        // A zero-length ray is skipped without an error and does not stretch the joint bounds.
        if (p.distance <= 0) continue;
        lo.setMin(p.from);
        lo.setMin(p.to);
        hi.setMax(p.from);
        hi.setMax(p.to);
        any = true;
    }
    if (!any) return;
    // This collector gathers no hits; it only lends its object filter to the box query.
    RayCollector filter;
    filter.state = s_.get();
    filter.ignore = options.ignoreBody;
    filter.hitTriggers = options.hitTriggers;
    filter.options = &options;
    BoxCandidates candidates;
    candidates.filter = &filter;
    s_->broadphase->aabbTest(lo, hi, candidates);
    // Handle order, so the nearest of two equally near hits does not depend on the tree's layout.
    std::sort(candidates.objects.begin(), candidates.objects.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) {
                  return a->getBroadphaseHandle()->m_uniqueId < b->getBroadphaseHandle()->m_uniqueId;
              });
    for (size_t i = 0; i < count; ++i) {
        const Prepared& p = prepared[i];
        if (p.distance <= 0) continue;
        // Each ray needs a fresh collector, because the reach left by one ray would clip the next.
        RayCollector cb;
        cb.state = s_.get();
        cb.ignore = options.ignoreBody;
        cb.hitTriggers = options.hitTriggers;
        cb.options = &options;
        cb.from = p.from;
        cb.to = p.to;
        btVector3 rayLo = p.from, rayHi = p.from;
        rayLo.setMin(p.to);
        rayHi.setMax(p.to);
        for (btCollisionObject* o : candidates.objects) {
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            // The joint box can be far larger than one ray's own, so objects whose bounds do not
            // meet this ray's box are dropped before the costlier shape test.
            if (!TestAabbAgainstAabb2(rayLo, rayHi, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
            rayObject(o, p.from, p.to, cb);
        }
        // The collector keeps the closest hit only, so the list holds one entry at most.
        if (!cb.hits.empty())
            out[i] = toRayHit(*s_, cb.hits.front(), rays[i].origin, p.dir, p.from, p.to, p.distance);
    }
}

std::optional<RayHit> World::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                     const RayOptions& options) const {
    std::vector<RayHit> hits = castRay(*s_, origin, direction, maxDistance, options, true, "raycast");
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

std::vector<RayHit> World::raycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                      const RayOptions& options) const {
    // Hits are not merged by shape, so a mesh can appear once for each triangle the ray crosses.
    return castRay(*s_, origin, direction, maxDistance, options, false, "raycastAll");
}

// Bullet sweeps the sphere from start to end and SweepCollector keeps the nearest accepted hit,
// which is then resolved to a shape as for rays. An infinite maxDistance is clamped, but an
// infinite radius is refused.
std::optional<RayHit> World::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                        const RayOptions& options) const {
    if (!isFinite(origin) || !isFinite(direction) || std::isnan(maxDistance) || !std::isfinite(radius)) {
        Log::error("physics: sphereCast: origin, radius, direction and distance must be finite");
        return std::nullopt;
    }
    const float len = glm::length(direction);
    if (len < 1e-6f) {
        Log::error("physics: sphereCast: direction has zero length");
        return std::nullopt;
    }
    if (maxDistance < 0 || radius <= 0) {
        Log::error("physics: sphereCast: radius must be positive and maxDistance not negative");
        return std::nullopt;
    }
    if (maxDistance == 0) return std::nullopt;
    const float distance = std::min(maxDistance, kMaxRayLength);
    const Vec3 dir = direction / len;
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), toBt(origin));
    const btTransform to(btQuaternion::getIdentity(), toBt(origin + dir * distance));
    SweepCollector cb;
    cb.state = s_.get();
    cb.options = &options;
    cb.ignore = options.ignoreBody;
    cb.hitTriggers = options.hitTriggers;
    s_->world->convexSweepTest(&sphere, from, to, cb);
    if (!cb.object) return std::nullopt;

    ShapeId shapeId;
    if (cb.object->getUserIndex() == kKindTrigger) {
        shapeId = s_->shapes.idAt(uint32_t(cb.object->getUserIndex2()));
    } else if (const BodyRec* b = s_->bodies.atIndex(uint32_t(cb.object->getUserIndex2()))) {
        shapeId = s_->childShape(*b, resolveChild(cb.object, cb.childIndex, cb.point));
    }
    const ShapeRec* shape = s_->shapes.get(shapeId);
    if (!shape) return std::nullopt;
    RayHit hit;
    hit.shape = shapeId;
    hit.body = shape->body;
    // This is the path of the sphere's centre, not the distance to the surface: a sphere of radius
    // 0.5 cast 20 units at a wall 10 units ahead stops at fraction 0.475, which is 9.5.
    hit.distance = float(cb.m_closestHitFraction) * distance;
    hit.point = toVec3(cb.point);
    // A zero normal cannot be normalised, so the direction back along the sweep stands in for it.
    hit.normal = cb.normal.length2() > 0 ? toVec3(cb.normal.normalized()) : -dir;
    hit.userData = shape->userData;
    if (const BodyRec* b = s_->bodies.get(shape->body)) hit.bodyUserData = b->userData;
    return hit;
}

std::vector<ShapeId> World::overlapSphere(Vec3 center, float radius, bool hitTriggers) const {
    if (!isFinite(center) || !isFinite(radius) || radius <= 0) {
        Log::error("physics: overlapSphere: center must be finite and radius positive");
        return {};
    }
    btSphereShape sphere(radius);
    // The probe is never added to the world. It borrows the sphere on the stack, and both are
    // needed only until contactTest returns.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    OverlapCollector cb;
    cb.probe = &probe;
    cb.hitTriggers = hitTriggers;
    s_->world->contactTest(&probe, cb);

    std::vector<ShapeId> out;
    for (int slot : cb.shapeSlots) {
        // Bullet shapes have user index -1 until one is set, so negative slots are skipped, as are
        // slots without a live shape.
        if (slot < 0 || !s_->shapes.atIndex(uint32_t(slot))) continue;
        out.push_back(s_->shapes.idAt(uint32_t(slot)));
    }
    // unique() removes only neighbouring repeats, so the sort has to come first: contacts on
    // shapes 7, 3 and 7 become 3 and 7.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace engine::phys
