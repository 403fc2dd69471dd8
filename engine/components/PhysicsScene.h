#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

namespace phys {
class World;
class WorkerPool;
}  // namespace phys
class World;
class GameObject;
class Transform;
class Collider;
class Rigidbody;
class ConfigurableJoint;

struct ContactPoint {
    Vec3 point;
    Vec3 normal;
};

// What a collision hook receives: the other side of the contact.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's body, null for static geometry
    GameObject* gameObject = nullptr;
    Vec3 impulse{0};
    Vec3 relativeVelocity{0};
    std::vector<ContactPoint> contacts;
};

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Transform& transform() const;
};

// The world's physics: the Bullet world behind the Rigidbody, Collider, joint and character components.
// Each physics step it pushes transforms that game code moved into the bodies, steps, writes the moved
// bodies back, and then delivers the step's trigger, collision and joint-break events on the main thread.
class PhysicsScene {
public:
    explicit PhysicsScene(World& world);
    ~PhysicsScene();

    void step(float dt);

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                      bool hitTriggers = false, const Rigidbody* ignore = nullptr) const;
    // The closest hit of each of several short rays (a car's wheels) from one broadphase query.
    struct Ray {
        Vec3 origin{0};
        Vec3 direction{0, -1, 0};
        float maxDistance = 0;
    };
    void raycastBatch(const Ray* rays, size_t count, std::optional<RaycastHit>* out, bool hitTriggers = false,
                      const Rigidbody* ignore = nullptr) const;
    // The first collider a sphere swept from `origin` meets; `distance` is how far its centre got.
    std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                         bool hitTriggers = false, const Rigidbody* ignore = nullptr) const;
    std::vector<Collider*> overlapSphere(Vec3 center, float radius, bool hitTriggers = true) const;

    phys::World& backend() { return *world_; }

    // Threads for queries that only read the scene (the ground rays of every car of a step), the main
    // thread included; 1 runs them in order on the main thread. Results never depend on the count.
    void setQueryThreads(int threads);
    int queryThreads() const;
    // Calls `query(i)` for every i below count, spread over the query threads; returns when all ran.
    // The queries may only read the physics scene and write their own results.
    void parallelQueries(size_t count, const std::function<void(size_t)>& query) const;

    // Component bookkeeping.
    uint64_t registerCollider(Collider* c);
    void unregisterCollider(uint64_t key);
    Collider* colliderFor(uint64_t key) const;
    void registerBody(Rigidbody* rb);
    void unregisterBody(Rigidbody* rb);
    void registerJoint(ConfigurableJoint* j);
    void unregisterJoint(ConfigurableJoint* j);
    void registerStatic(Collider* c);
    void unregisterStatic(Collider* c);
    ConfigurableJoint* jointFor(uint64_t packedJointId) const;

private:
    void syncIn();
    void syncOut();
    void dispatch();

    World& owner_;
    std::unique_ptr<phys::World> world_;
    std::unordered_map<uint64_t, std::weak_ptr<const void>> colliderAlive_;
    std::unordered_map<uint64_t, Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<Collider*> statics_;
    std::vector<ConfigurableJoint*> joints_;
    uint64_t nextKey_ = 1;
    std::unique_ptr<phys::WorkerPool> pool_;
};

// Static access for components.
class Physics {
public:
    static Vec3 gravity();
    static void setGravity(Vec3 g);
    static std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = 1e6f,
                                             bool hitTriggers = false);
    static std::vector<Collider*> overlapSphere(Vec3 center, float radius, bool hitTriggers = true);
};

}  // namespace engine
