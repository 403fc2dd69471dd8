/*
 * Stores each object's pose relative to its parent and derives world values by recursion up the
 * parents. Setters for world values convert into the parent's space and end in the local setters,
 * which stamp the change with touch(). Readers compare version(), the newest stamp on the way to
 * the root, with the one saved beside each kept value and recompute on a mismatch. Off the world's
 * thread they compute afresh and leave the kept values alone.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/MainThread.h"

namespace engine {
namespace {
// Maps an angle to [0, 360): -90 becomes 270 and 725 becomes 5. fmod keeps the sign of its input,
// hence the added turn.
float wrapDegrees(float d) {
    float w = std::fmod(d, 360.f);
    if (w < 0) w += 360.f;
    // A tiny negative angle plus 360 rounds to exactly 360 in a float, which is outside the range.
    if (w >= 360.f) w = 0.f;
    // Snap values that are 360 - epsilon from float noise back to 0 so the range stays [0, 360).
    if (360.f - w < 1e-4f) w = 0.f;
    return w;
}
}  // namespace

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    touch();
}
// Normalizing here stops rounding errors from building up when rotate() multiplies onto the stored
// value again and again.
void Transform::setLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    touch();
}
void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    touch();
}

// A root has no kept value: its local position is the world position.
Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    // The kept fields are written without a lock, so other threads must return before reaching
    // them.
    if (!tOnWorldThread) return parent_->transformPoint(localPosition_);
    const uint64_t v = version();
    if (v != positionVersion_) {
        position_ = parent_->transformPoint(localPosition_);
        positionVersion_ = v;
    }
    return position_;
}

Quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    if (!tOnWorldThread) return parent_->rotation() * localRotation_;
    const uint64_t v = version();
    if (v != rotationVersion_) {
        rotation_ = parent_->rotation() * localRotation_;
        rotationVersion_ = v;
    }
    return rotation_;
}

// Multiplies the scales axis by axis and ignores rotations between the levels, so it is
// approximate when a rotated child sits under an unevenly scaled parent.
Vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    if (!tOnWorldThread) return parent_->lossyScale() * localScale_;
    const uint64_t v = version();
    if (v != scaleVersion_) {
        lossyScale_ = parent_->lossyScale() * localScale_;
        scaleVersion_ = v;
    }
    return lossyScale_;
}

void Transform::setPosition(Vec3 p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

// World rotation is parent * local, so the local part is the parent's inverse times q.
void Transform::setRotation(Quat q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

// The rightmost factor acts first: roll, then pitch, then yaw. A yaw of 90 alone turns forward
// into right.
Quat Transform::fromEuler(Vec3 d) {
    const Vec3 r = glm::radians(d);
    return glm::angleAxis(r.y, kUp) * glm::angleAxis(r.x, kRight) * glm::angleAxis(r.z, kForward);
}

Vec3 Transform::toEuler(Quat q) {
    // Inverse of fromEuler (Y * X * Z): read the rotation matrix columns.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]; for R = Ry * Rx * Rz, element (row 1, col 2) = -sin(x).
    const float sx = std::clamp(-m[2][1], -1.f, 1.f);
    // asin gives -90 to 90 degrees, so a pitch of 100 reads back as pitch 80 with yaw and roll
    // both 180: the same rotation in other numbers.
    float x = std::asin(sx);
    float y, z;
    // Past this limit, within about 0.8 degrees of straight up or down, the atan2 arguments shrink
    // towards 0 and no longer tell yaw from roll.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.f;
    }
    const Vec3 deg = glm::degrees(Vec3(x, y, z));
    return {wrapDegrees(deg.x), wrapDegrees(deg.y), wrapDegrees(deg.z)};
}

Vec3 Transform::eulerAngles() const {
    return toEuler(rotation());
}
Vec3 Transform::localEulerAngles() const {
    return toEuler(localRotation_);
}
void Transform::setEulerAngles(Vec3 degrees) {
    setRotation(fromEuler(degrees));
}
void Transform::setLocalEulerAngles(Vec3 degrees) {
    setLocalRotation(fromEuler(degrees));
}

Vec3 Transform::forward() const {
    return rotation() * kForward;
}
Vec3 Transform::right() const {
    return rotation() * kRight;
}
Vec3 Transform::up() const {
    return rotation() * kUp;
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 f = target - position();
    // A target at the object's own position gives no direction, so the rotation stays as it is.
    if (glm::dot(f, f) < 1e-12f) return;
    f = glm::normalize(f);
    Vec3 r = glm::cross(worldUp, f);  // left-handed: right = up x forward
    // Looking along worldUp makes the cross product vanish; -Z then stands in as up. Looking
    // straight up, for example, gives right = +X.
    if (glm::dot(r, r) < 1e-12f) r = glm::cross(Vec3(0, 0, -1), f);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    // The columns are the images of the X, Y and Z axes, in that order.
    glm::mat3 m;
    m[0] = r;
    m[1] = u;
    m[2] = f;
    setRotation(glm::quat_cast(m));
}

void Transform::translate(Vec3 delta) {
    setPosition(position() + delta);
}

// Multiplying on the right turns about the object's own axes; on the left it would turn about the
// parent's.
void Transform::rotate(Vec3 eulerDegrees) {
    setLocalRotation(localRotation_ * fromEuler(eulerDegrees));
}

// Applies scale, rotation and position at each level on the way up. With scale 2 and position (5,
// 0, 0), an unrotated root maps (1, 0, 0) to (7, 0, 0).
Vec3 Transform::transformPoint(Vec3 local) const {
    const Vec3 p = localPosition_ + localRotation_ * (localScale_ * local);
    return parent_ ? parent_->transformPoint(p) : p;
}

// Undoes the levels from the root down, each in reverse order: (7, 0, 0) in that example gives 2 /
// 2 = 1 on x. An axis with scale 0 has no inverse and yields 0.
Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Vec3 p = parent_ ? parent_->inverseTransformPoint(world) : world;
    const Vec3 s = localScale_;
    const Vec3 unrot = glm::inverse(localRotation_) * (p - localPosition_);
    return {s.x != 0 ? unrot.x / s.x : 0.f, s.y != 0 ? unrot.y / s.y : 0.f, s.z != 0 ? unrot.z / s.z : 0.f};
}

Vec3 Transform::transformDirection(Vec3 local) const {
    return rotation() * local;
}
Vec3 Transform::inverseTransformDirection(Vec3 world) const {
    return glm::inverse(rotation()) * world;
}

Mat4 Transform::localToWorldMatrix() const {
    const auto fresh = [this] {
        const Mat4 m = glm::translate(Mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                       glm::scale(Mat4(1.f), localScale_);
        return parent_ ? parent_->localToWorldMatrix() * m : m;
    };
    if (!tOnWorldThread) return fresh();
    const uint64_t v = version();
    if (v != matrixVersion_) {
        matrix_ = fresh();
        matrixVersion_ = v;
    }
    return matrix_;
}

// Keeps the order of the remaining siblings and sets no new stamp; setParent() does that once the
// new parent is in place.
void Transform::detachFromParent() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
}

void Transform::setParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    if (newParent && newParent->isChildOf(this)) return;  // would make a cycle
    // Read the world pose while the old parent is still linked, since it depends on that chain.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    const bool wasActive = owner_->activeInHierarchy();
    detachFromParent();
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        // Divides out the new parent's scale: world scale 6 under a parent of 3 becomes local 2.
        // An axis where the parent has 0 takes the world scale unchanged.
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        setLocalScale(
            {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    // With keepWorld false no setter has run, and without a new stamp values kept under the old
    // parent could still count as current.
    touch();
    // Moving under an inactive parent, or out of one, switches the subtree off or on.
    owner_->onHierarchyActiveMaybeChanged(wasActive);
}

size_t Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& sib = parent_->children_;
    return static_cast<size_t>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Transform* Transform::find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->owner_->name() == head) {
            if (slash == std::string_view::npos) return c;
            // Siblings may share a name: for "a/b", a first "a" without a "b" does not end the
            // search, and the next "a" is tried.
            if (Transform* deeper = c->find(path.substr(slash + 1))) return deeper;
        }
    }
    return nullptr;
}

bool Transform::isChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

void Transform::touch() {
    static uint64_t counter = 0;
    localVersion_ = ++counter;
}

// Stamps only grow, so a change anywhere up the chain raises the maximum. With own stamp 7 and
// parent stamp 12 the version is 12; moving this transform next gives at least 13.
uint64_t Transform::version() const {
    uint64_t v = 0;
    for (const Transform* t = this; t; t = t->parent_) v = std::max(v, t->localVersion_);
    return v;
}

}  // namespace engine
