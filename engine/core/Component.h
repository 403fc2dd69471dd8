#pragma once
#include <cstdint>
#include <type_traits>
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
// The world calls update, lateUpdate and fixedUpdate only on components whose class overrides them (found
// when the component is added), in creation order; a component may choose its hooks itself with
// `setCallbacks` (one idle for a while drops its update and asks for it again later).
class Component : public Object {
public:
    enum Callback : uint8_t { kUpdate = 1, kLateUpdate = 2, kFixedUpdate = 4, kAllCallbacks = 7 };
    // The per-frame hooks T overrides. A hook T hides from outside (declared private or protected)
    // cannot be told from the default and counts as overridden.
    template <class T>
    static constexpr uint8_t overriddenCallbacks();
    uint8_t callbacks() const { return callbacks_; }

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
    // Orders components by creation (renumbered as the world drops destroyed ones, order kept).
    size_t creationSlot() const { return worldSlot_; }

protected:
    // Which per-frame hooks (Callback bits) the world calls on this component. Set in the constructor, it
    // replaces the overridden ones from the start. Later, a dropped hook stops at once and an added one
    // starts with the next frame (the one after this, when asked during a frame).
    void setCallbacks(uint8_t mask);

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
    uint8_t callbacks_ = 0;
    bool callbacksChosen_ = false;
    uint32_t registries_ = 0;  // bit per world type registry holding this component  // set in the
                               // constructor: the overridden hooks are not read
    size_t worldSlot_ = 0;     // index in the world's list, in creation order
    size_t callbackSlot_[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};  // index in each hook's list
};

namespace detail {
// `&T::update` names Component::update, typed as such, unless T or a base between overrides it. Outside
// the class only a public hook can be named; a hidden one counts as overridden.
template <class T>
constexpr bool overridesUpdate() {
    if constexpr (requires { &T::update; })
        return !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    else
        return true;
}
template <class T>
constexpr bool overridesLateUpdate() {
    if constexpr (requires { &T::lateUpdate; })
        return !std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>;
    else
        return true;
}
template <class T>
constexpr bool overridesFixedUpdate() {
    if constexpr (requires { &T::fixedUpdate; })
        return !std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>;
    else
        return true;
}
}  // namespace detail

template <class T>
constexpr uint8_t Component::overriddenCallbacks() {
    return uint8_t((detail::overridesUpdate<T>() ? kUpdate : 0) |
                   (detail::overridesLateUpdate<T>() ? kLateUpdate : 0) |
                   (detail::overridesFixedUpdate<T>() ? kFixedUpdate : 0));
}

}  // namespace engine
