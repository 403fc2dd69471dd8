#pragma once
#include <string_view>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

class GameObject;

// Position, rotation and scale of a game object relative to its parent, and the ordered hierarchy.
// World values are derived by walking up the parents; `version()` changes whenever this transform or an
// ancestor changes, which is how physics notices that game code moved something. The world position,
// rotation, scale and matrix are kept until the version changes (a moved parent changes its children's
// versions) and computed with the very operations of a fresh walk, so a kept value is bit for bit the
// fresh one. Kept on the world's thread only (engine/core/MainThread.h).
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setPositionAndRotation(Vec3 p, Quat q);

    // Degrees in [0, 360), applied in the order Z, X, Y (roll, pitch, yaw).
    Vec3 eulerAngles() const;
    Vec3 localEulerAngles() const;
    void setEulerAngles(Vec3 degrees);
    void setLocalEulerAngles(Vec3 degrees);

    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;
    void lookAt(Vec3 target, Vec3 worldUp = kUp);
    void translate(Vec3 delta);      // world space
    void rotate(Vec3 eulerDegrees);  // local space
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const;  // rotation only
    Vec3 inverseTransformDirection(Vec3 world) const;
    Mat4 localToWorldMatrix() const;

    Transform* parent() const { return parent_; }
    // Keeps the world pose when `keepWorld` (the default), like re-parenting in an editor.
    void setParent(Transform* newParent, bool keepWorld = true);
    size_t childCount() const { return children_.size(); }
    Transform* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    size_t siblingIndex() const;
    Transform* find(std::string_view childName) const;  // direct children; "a/b" walks down
    bool isChildOf(const Transform* ancestor) const;    // true for itself too
    Transform* root();

    uint64_t version() const;

    static Quat fromEuler(Vec3 degrees);
    static Vec3 toEuler(Quat q);

private:
    friend class World;
    // Stamps from one process-wide counter, so the newest change anywhere up the chain is the maximum.
    void touch();
    void detachFromParent();

    GameObject* owner_;
    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint64_t localVersion_ = 0;
    static constexpr uint64_t kStale = ~uint64_t(0);  // never a version
    mutable uint64_t positionVersion_ = kStale;
    mutable uint64_t rotationVersion_ = kStale;
    mutable uint64_t scaleVersion_ = kStale;
    mutable uint64_t matrixVersion_ = kStale;
    mutable Vec3 position_{0};
    mutable Quat rotation_{1, 0, 0, 0};
    mutable Vec3 lossyScale_{1};
    mutable Mat4 matrix_{1.f};
};

}  // namespace engine
