/*
 * Turns collider components into shapes of the physics backend. attach() asks the subclass's
 * describe() for local dimensions, lets geometry() apply the scale, and hangs the shape on the
 * attached Rigidbody's body or, without one, on a static body the collider owns. awake() must have
 * registered the key first, and detach() undoes what attach() built. Disabling only switches the
 * shape off, while shapeChanged() rebuilds it.
 */
#include "engine/components/Collider.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/World.h"

namespace engine {
namespace {
PhysicsScene& scene(const Component& c) {
    return c.gameObject().world().physics();
}

phys::ShapeGeometry geometry(const Collider::ShapeDesc& s, Vec3 scale) {
    const Vec3 a = glm::abs(scale);
    const float maxScale = std::max({a.x, a.y, a.z});
    switch (s.kind) {
        case Collider::ShapeDesc::Kind::Box:
            return phys::ShapeGeometry::box(glm::max(s.halfExtents * a, Vec3(1e-3f)));
        case Collider::ShapeDesc::Kind::Sphere:
            return phys::ShapeGeometry::sphere(std::max(1e-3f, s.radius * maxScale));
        case Collider::ShapeDesc::Kind::Capsule: {
            const float r = std::max(1e-3f, s.radius * maxScale);
            // The height includes both caps, so it is held to at least 2r: radius 0.5 and height 2
            // on axis 1 under scale (3, 1, 1) give r = 1.5 and height 3.
            return phys::ShapeGeometry::capsule(r, std::max(2 * r, s.height * a[s.axis]), s.axis);
        }
        case Collider::ShapeDesc::Kind::Convex: {
            std::vector<Vec3> pts;
            pts.reserve(s.points.size());
            // The signed scale is used here, so a negative one mirrors the points.
            for (Vec3 p : s.points) pts.push_back(p * scale);
            return phys::ShapeGeometry::convex(std::move(pts));
        }
    }
    return {};
}
}  // namespace

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject().getComponentInParent<Rigidbody>();
}

void Collider::setTrigger(bool t) {
    trigger_ = t;
    if (shape_) scene(*this).backend().setShapeTrigger(shape_, t);
}

void Collider::awake() {
    key_ = scene(*this).registerCollider(this);
}

void Collider::onEnable() {
    if (!shape_)
        attach();
    else
        scene(*this).backend().setShapeEnabled(shape_, true);
}

void Collider::onDisable() {
    // A collider being destroyed leaves its shape to detach() in onDestroy().
    if (shape_ && !isDestroying()) scene(*this).backend().setShapeEnabled(shape_, false);
}

void Collider::onDestroy() {
    detach();
    // The key goes last, since the shape carries it as userData until detach().
    scene(*this).unregisterCollider(key_);
}

void Collider::detach() {
    auto& s = scene(*this);
    auto& w = s.backend();
    if (shape_ && w.isValid(shape_)) w.removeShape(shape_);
    shape_ = {};
    body_ = nullptr;
    if (ownBody_) {
        w.destroyBody(ownBody_);
        ownBody_ = {};
        s.unregisterStatic(this);
    }
}

void Collider::attach() {
    detach();
    if (!key_ || isDestroying()) return;
    auto& s = scene(*this);
    auto& w = s.backend();
    ShapeDesc shape;
    describe(shape);
    const Vec3 scale = transform().lossyScale();
    phys::ShapeDesc d;
    d.geometry = geometry(shape, scale);
    d.isTrigger = trigger_;
    d.enabled = isActiveAndEnabled();
    d.friction = friction;
    d.restitution = bounciness;
    d.userData = key_;
    const Vec3 scaledCenter = shape.center * scale;
    Rigidbody* rb = attachedRigidbody();
    if (rb) {
        const phys::BodyId body = rb->ensureBody();
        // Adding again here would leave two shapes, with the first one's id lost.
        if (body_ == rb && shape_) return;  // ensureBody attached us already
        // The shape's pose is relative to the body: with both unrotated, a body at (10, 0, 0), a
        // collider at (12, 0, 0) and a scaled centre of (0, 1, 0) give (2, 1, 0).
        const Quat inv = glm::inverse(rb->transform().rotation());
        const Quat localRot = inv * transform().rotation();
        d.localPosition =
            inv * (transform().position() - rb->transform().position()) + localRot * scaledCenter;
        d.localRotation = localRot;
        shape_ = w.addShape(body, d);
        body_ = rb;
    } else {
        phys::BodyDesc bd;
        bd.type = phys::BodyType::Static;
        bd.position = transform().position();
        bd.rotation = transform().rotation();
        ownBody_ = w.createBody(bd);
        d.localPosition = scaledCenter;
        shape_ = w.addShape(ownBody_, d);
        // Marks this pose as already sent, so syncStaticPose() waits for a later change.
        syncedVersion_ = transform().version();
        s.registerStatic(this);
    }
}

void Collider::syncStaticPose() {
    if (!ownBody_) return;
    const uint64_t v = transform().version();
    if (v == syncedVersion_) return;
    syncedVersion_ = v;
    // Scale is not sent; attach() has baked it into the geometry.
    scene(*this).backend().setPose(ownBody_, transform().position(), transform().rotation());
}

void Collider::shapeChanged() {
    if (shape_) attach();
}

void BoxCollider::describe(ShapeDesc& s) const {
    s.kind = ShapeDesc::Kind::Box;
    s.halfExtents = glm::abs(size_) * 0.5f;
    s.center = center_;
}

void SphereCollider::describe(ShapeDesc& s) const {
    s.kind = ShapeDesc::Kind::Sphere;
    s.radius = std::abs(radius_);
    s.center = center_;
}

void CapsuleCollider::describe(ShapeDesc& s) const {
    s.kind = ShapeDesc::Kind::Capsule;
    s.radius = std::abs(radius_);
    s.height = std::abs(height_);
    // The axis indexes the scale in geometry(), so anything outside 0 to 2 becomes 1.
    s.axis = axis_ < 0 || axis_ > 2 ? 1 : axis_;
    s.center = center_;
}

void ConvexCollider::describe(ShapeDesc& s) const {
    s.kind = ShapeDesc::Kind::Convex;
    s.points = points_;
}

}  // namespace engine
