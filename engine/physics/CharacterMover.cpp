/*
 * Works out where an upright capsule ends up when it is asked to move among solid bodies. `move`
 * first pushes the capsule out of overlaps, then `attempt` lifts it by the step height, sweeps it
 * sideways with sliding and sweeps it down to look for ground. These phases share `sweep`, which
 * stops short of what it hits. The world is only queried: the result is a position and flags, and
 * placing the object is left to the caller.
 */
#include "engine/physics/CharacterMover.h"

#include <algorithm>

#include "engine/physics/WorldState.h"

namespace engine::phys {
namespace {

// Gap left in front of a surface after a sweep, so that the next sweep does not begin in contact
// with it.
constexpr btScalar kSkin = btScalar(0.01);
constexpr btScalar kGroundProbe = btScalar(0.02);  // below the skin: ground this close still counts
constexpr btScalar kTiny = btScalar(1e-6);
const btVector3 kUpAxis(0, 1, 0);

// The user index serves as a kind tag; objects of another kind do not block the capsule, and
// neither does its own object.
bool isSolidOther(const btCollisionObject* o, const btCollisionObject* self) {
    return o != self && o->getUserIndex() == kKindBody;
}

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    // Normalising needs `from` and `to` to differ; `sweep` returns before this for motions shorter
    // than kTiny.
    SweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* self)
        : ClosestConvexResultCallback(from, to), self(self), dir((to - from).normalized()) {}
    const btCollisionObject* self;
    btVector3 dir;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return isSolidOther(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Bullet may give the normal in the hit object's local space; it has to be rotated into
        // world space before it is compared with `dir`.
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces the motion does not press into (already touching, moving along or away) don't block.
        if (n.dot(dir) > -btScalar(1e-4)) return 1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, const btCollisionObject* self)
        : ClosestRayResultCallback(from, to), self(self) {}
    const btCollisionObject* self;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return isSolidOther(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
    }
};

struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    const btCollisionObject* self = nullptr;
    // Distances are negative when shapes overlap, so starting from 0 ignores contacts that merely
    // touch or are apart.
    btScalar deepest = 0;
    btVector3 push{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return isSolidOther(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() < deepest) {
            deepest = cp.getDistance();
            // The normal points from object 1 to object 0, i.e. the way object 0 is pushed out.
            push = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

btTransform at(const btVector3& p) {
    return btTransform(btQuaternion::getIdentity(), p);
}

}  // namespace

CharacterMover::CharacterMover(btCollisionWorld& world, btCapsuleShape& capsule,
                               const btCollisionObject* self, Params params)
    : world_(world), capsule_(capsule), self_(self), params_(params) {}

btVector3 CharacterMover::sweep(const btVector3& from, const btVector3& motion, Hit& hit) const {
    // Cleared first, so a caller that reuses one Hit does not see an earlier result when this
    // sweep is free.
    hit = {};
    btScalar len = motion.length();
    if (len < kTiny) return from;
    btVector3 to = from + motion;
    SweepCallback cb(from, to, self_);
    world_.convexSweepTest(&capsule_, at(from), at(to), cb);
    if (!cb.m_hitCollisionObject) return to;
    hit.hit = true;
    hit.normal = cb.m_hitNormalWorld.normalized();
    hit.point = cb.m_hitPointWorld;
    // Stops kSkin before the contact: a motion of 1 hit at 0.5 travels 0.49. A hit at 0.005 would
    // give -0.005 and is raised to 0, so the capsule does not move backwards.
    btScalar travel = std::max(btScalar(0), cb.m_closestHitFraction * len - kSkin);
    return from + motion * (travel / len);
}

bool CharacterMover::standsOn(const Hit& ground, btScalar highestSupport) const {
    // The y of a unit normal is the cosine of the slope, so a larger value means flatter ground.
    if (ground.normal.y() >= params_.cosSlopeLimit) return true;
    // The rounded bottom resting on the edge of a ledge reports a steep normal; what matters is the
    // surface just beyond the edge, probed with a short ray. A ledge higher than a step is a wall.
    btVector3 away(ground.normal.x(), 0, ground.normal.z());
    if (away.length2() < kTiny) return false;
    away.normalize();
    // The normal points from the ledge to the capsule, so going against `away` leads onto the
    // ledge. The ray starts 0.02 inside the edge and 0.05 above the contact and ends 0.05 below
    // it.
    btVector3 from = ground.point - away * btScalar(0.02) + kUpAxis * btScalar(0.05);
    btVector3 to = from - kUpAxis * btScalar(0.1);
    RayCallback cb(from, to, self_);
    world_.rayTest(from, to, cb);
    return cb.hasHit() && cb.m_hitNormalWorld.normalized().y() >= params_.cosSlopeLimit &&
           cb.m_hitPointWorld.y() <= highestSupport;
}

// Resolves the deepest overlap in each round and then tests again, since leaving one body can
// press the capsule into another. A depth of 0.03 moves it 0.035, half a skin beyond contact.
// After four rounds the position is returned even if some overlap remains.
btVector3 CharacterMover::depenetrate(btVector3 position) const {
    btCollisionObject probe;
    probe.setCollisionShape(&capsule_);
    for (int i = 0; i < 4; ++i) {
        probe.setWorldTransform(at(position));
        PenetrationCallback cb;
        cb.probe = &probe;
        cb.self = self_;
        world_.contactTest(&probe, cb);
        if (cb.deepest > -btScalar(1e-4)) break;
        position += cb.push * (-cb.deepest + kSkin * btScalar(0.5));
    }
    return position;
}

btVector3 CharacterMover::move(const btVector3& position, const btVector3& displacement, bool wasGrounded,
                               CharacterMoveFlags& flags) const {
    btVector3 start = depenetrate(position);
    btVector3 horizontal(displacement.x(), 0, displacement.z());
    btScalar vertical = displacement.y();
    // The step lift is only for a grounded capsule that moves sideways and not upwards; otherwise
    // a jump would gain the step height and a falling capsule could climb ledges.
    bool stepping =
        wasGrounded && params_.stepOffset > 0 && vertical <= 0 && horizontal.length2() > kTiny * kTiny;
    bool steep = false;
    flags = {};
    btVector3 end = attempt(start, horizontal, vertical, stepping ? params_.stepOffset : 0, flags, steep);
    if (stepping && steep) {
        // Stepped up onto something too steep to stand on: take the move without the lift.
        flags = {};
        // Starts again from `start`, not from the failed end. The flags are cleared first because
        // `attempt` only sets them.
        end = attempt(start, horizontal, vertical, 0, flags, steep);
    }
    return end;
}

btVector3 CharacterMover::attempt(btVector3 pos, const btVector3& horizontal, btScalar vertical,
                                  btScalar stepUp, CharacterMoveFlags& flags, bool& landedSteep) const {
    landedSteep = false;
    Hit hit;
    // Bullet's half height covers only the cylinder, so the radius is added to reach the foot. At
    // height 1 with half height 0.5 and radius 0.3 the foot is at 0.2; a step of 0.3 then allows
    // support up to 0.52.
    btScalar foot = pos.y() - capsule_.getHalfHeight() - capsule_.getRadius();
    btScalar highestSupport = foot + stepUp + 2 * kSkin;

    btScalar rise = stepUp + std::max(vertical, btScalar(0));
    btScalar stepped = 0;
    if (rise > kTiny) {
        btVector3 next = sweep(pos, kUpAxis * rise, hit);
        btScalar risen = next.y() - pos.y();
        pos = next;
        // A ceiling met during the step lift alone is not reported, because no upward motion was
        // asked for.
        if (hit.hit && vertical > 0) flags.above = true;
        // A low ceiling can cut the lift short; only the height actually gained is taken back on
        // the way down.
        stepped = std::min(risen, stepUp);
    }

    btVector3 motion = horizontal;
    for (int i = 0; i < 4 && motion.length2() > kTiny * kTiny; ++i) {
        btVector3 next = sweep(pos, motion, hit);
        btVector3 moved = next - pos;
        pos = next;
        if (!hit.hit) break;
        btVector3 n = hit.normal;
        // On walkable slopes the full normal is kept, so the motion follows the slope upwards.
        // With a limit of 0.707 the normal (0.8, 0.6, 0) is too steep and is flattened to (1, 0,
        // 0).
        if (n.y() < params_.cosSlopeLimit) {
            // Walls and steep slopes block sideways only, so they cannot be climbed.
            flags.sides = true;
            n.setY(0);
            // A normal that is purely vertical leaves no sideways direction to slide along.
            if (n.length2() < kTiny) break;
            n.normalize();
        }
        btVector3 rest = motion - moved;
        // Removes the part of the remaining motion that runs into the surface: (1, 0, 1) against
        // the normal (-1, 0, 0) leaves (0, 0, 1).
        motion = rest - n * rest.dot(n);
    }

    // Takes back the lift and adds the fall asked for: a lift of 0.3 and a vertical of -0.1 give
    // 0.4. The probe looks 0.02 further for ground, but not while rising, or a jump would be
    // pulled back down.
    btScalar drop = stepped + std::max(-vertical, btScalar(0));
    btScalar probe = vertical <= 0 ? kGroundProbe : 0;
    if (drop + probe <= kTiny) return pos;
    btVector3 next = sweep(pos, -kUpAxis * (drop + probe), hit);
    if (!hit.hit) {
        // With no ground in reach only `drop` is applied; the probe's extra distance is for
        // looking, not for moving.
        pos.setY(pos.y() - drop);
        return pos;
    }
    if (standsOn(hit, highestSupport)) {
        flags.grounded = true;
        // May lie below `drop` by up to the probe's length, which keeps the capsule on the ground
        // when it walks downhill.
        return next;
    }
    // Too steep to stand on: fall as far as asked, sliding along the slope.
    landedSteep = true;
    // Capped at `drop`, so the probe does not add to the fall.
    btScalar fell = std::min(pos.y() - next.y(), drop);
    pos.setY(pos.y() - fell);
    btVector3 rest(0, -(drop - fell), 0);
    btVector3 n = hit.normal;
    for (int i = 0; i < 3; ++i) {
        // Turns the rest of the fall along the slope: (0, -1, 0) on the normal (0.8, 0.6, 0)
        // becomes (0.48, -0.64, 0).
        rest -= n * rest.dot(n);
        if (rest.length2() < kTiny * kTiny) break;
        btVector3 slid = sweep(pos, rest, hit);
        rest -= slid - pos;
        pos = slid;
        if (!hit.hit) break;
        // Sliding onto ground that can be stood on ends the fall there; on another steep surface
        // the next round uses its normal.
        if (standsOn(hit, highestSupport)) {
            flags.grounded = true;
            break;
        }
        n = hit.normal;
    }
    return pos;
}

}  // namespace engine::phys
