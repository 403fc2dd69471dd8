#pragma once
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;

// Base of all behaviour. The world calls the virtual hooks in this order:
//   awake (once, when its object is first active), onEnable, start (once, before its first update or
//   physics step), then every frame update and lateUpdate, every physics step fixedUpdate followed by
//   the contact hooks, and at the end onDisable and onDestroy.
// All hooks run on the main thread; destruction requested inside them takes effect at the end of the frame.
class Component : public Object {
public:
    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInParent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;

    // The routine belongs to this component: it stops when the component is destroyed or its object is
    // deactivated.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(const RoutineHandle& h) { h.stop(); }
    void stopAllRoutines();

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void fixedUpdate() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*collision*/) {}
    virtual void onCollisionExit(const Collision& /*collision*/) {}
    virtual void onJointBreak(float /*breakForce*/) {}
    virtual void onApplicationFocus(bool /*focused*/) {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationQuit() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    bool hasStarted() const { return started_; }
    bool hasAwoken() const { return awoken_; }

private:
    friend class World;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;  // onEnable delivered and not yet balanced by onDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool awakeQueued_ = false;
    size_t worldSlot_ = 0;
};

}  // namespace engine
