#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/physics/Ids.h"

namespace engine {

class Rigidbody;

// A collision shape. With a Rigidbody on this object or a parent it is part of that body; otherwise it
// is static geometry. Triggers report enter and exit and push nothing.
class Collider : public Component {
public:
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool t);
    float friction = 0.6f;
    float bounciness = 0.f;

    Rigidbody* attachedRigidbody() const;

    // Engine side.
    phys::ShapeId shapeHandle() const { return shape_; }
    uint64_t key() const { return key_; }
    void
    attach();  // (re)creates the shape on the right body: the attached rigidbody's, or its own static one
    void detach();
    void syncStaticPose();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    struct ShapeDesc;

protected:
    virtual void describe(ShapeDesc& shape) const = 0;
    void shapeChanged();  // size or centre changed at run time

private:
    friend class Rigidbody;
    bool trigger_ = false;
    phys::ShapeId shape_;
    phys::BodyId ownBody_;  // static body owned by this collider when no rigidbody is attached
    uint64_t key_ = 0;
    Rigidbody* body_ = nullptr;
    uint64_t syncedVersion_ = 0;
};

// What a collider kind contributes; filled by `describe`.
struct Collider::ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, Convex } kind = Kind::Box;
    Vec3 halfExtents{0.5f};
    float radius = 0.5f;
    float height = 2.f;
    int axis = 1;
    std::vector<Vec3> points;
    Vec3 center{0};
};

class BoxCollider : public Collider {
public:
    Vec3 center() const { return center_; }
    Vec3 size() const { return size_; }
    void setCenter(Vec3 c) {
        center_ = c;
        shapeChanged();
    }
    void setSize(Vec3 s) {
        size_ = s;
        shapeChanged();
    }

protected:
    void describe(ShapeDesc& shape) const override;

private:
    Vec3 center_{0};
    Vec3 size_{1};
};

class SphereCollider : public Collider {
public:
    Vec3 center() const { return center_; }
    float radius() const { return radius_; }
    void setCenter(Vec3 c) {
        center_ = c;
        shapeChanged();
    }
    void setRadius(float r) {
        radius_ = r;
        shapeChanged();
    }

protected:
    void describe(ShapeDesc& shape) const override;

private:
    Vec3 center_{0};
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    Vec3 center() const { return center_; }
    float radius() const { return radius_; }
    float height() const { return height_; }  // end to end, including the caps
    int direction() const { return axis_; }   // 0 = X, 1 = Y, 2 = Z
    void set(Vec3 center, float radius, float height, int direction = 1) {
        center_ = center;
        radius_ = radius;
        height_ = height;
        axis_ = direction;
        shapeChanged();
    }

protected:
    void describe(ShapeDesc& shape) const override;

private:
    Vec3 center_{0};
    float radius_ = 0.5f, height_ = 2.f;
    int axis_ = 1;
};

// A convex hull of points in local space (the convex mesh collider).
class ConvexCollider : public Collider {
public:
    const std::vector<Vec3>& points() const { return points_; }
    void setPoints(std::vector<Vec3> p) {
        points_ = std::move(p);
        shapeChanged();
    }

protected:
    void describe(ShapeDesc& shape) const override;

private:
    std::vector<Vec3> points_;
};

}  // namespace engine
