#pragma once
#include <memory>

#include "engine/core/Statics.h"

namespace engine {

class Component;
class GameObject;

// A reference to an object or component that turns null once its target is destroyed (at the end of
// the frame that destroyed it), so nothing that holds one can dangle.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) { reset(other.get()); }

    Ref& operator=(T* target) {
        reset(target);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        weak_.reset();
        raw_ = nullptr;
        return *this;
    }

    T* get() const { return weak_.expired() ? nullptr : raw_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    void reset(T* target) {
        raw_ = target;
        if (target)
            weak_ = target->weakSelf();
        else
            weak_.reset();
    }

    std::weak_ptr<const void> weak_;
    T* raw_ = nullptr;
};

// The static `Instance` of a manager: a Ref that `StaticRegistry::resetAll()` clears.
template <class T>
class InstanceSlot {
public:
    InstanceSlot() {
        StaticRegistry::add([this] { ref_ = nullptr; });
    }
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    InstanceSlot& operator=(T* target) {
        ref_ = target;
        return *this;
    }
    InstanceSlot& operator=(std::nullptr_t) {
        ref_ = nullptr;
        return *this;
    }
    T* get() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }
    explicit operator bool() const { return ref_.get() != nullptr; }
    bool operator==(const T* p) const { return ref_.get() == p; }

private:
    Ref<T> ref_;
};

}  // namespace engine
