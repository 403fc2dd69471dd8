#pragma once
#include <algorithm>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

// The enabled components of one type in a world (onEnable delivered, onDisable not yet), in creation
// order like `World::findObjectsOfType`, kept up to date as they are enabled, disabled and destroyed, so
// per-frame code reads them without scanning every component. Made through `World::registry<T>()`.
class TypeRegistryBase {
public:
    virtual ~TypeRegistryBase() = default;
    // False when the component is not of this registry's type.
    virtual bool add(Component* c) = 0;
    virtual void remove(Component* c) = 0;
};

template <class T>
class TypeRegistry final : public TypeRegistryBase {
public:
    const std::vector<T*>& items() const { return items_; }

    bool add(Component* c) override {
        T* t = dynamic_cast<T*>(c);
        if (!t) return false;
        items_.insert(std::upper_bound(items_.begin(), items_.end(), t, byCreation), t);
        return true;
    }
    void remove(Component* c) override {
        T* t = static_cast<T*>(c);  // only called for components add() took
        auto it = std::lower_bound(items_.begin(), items_.end(), t, byCreation);
        while (it != items_.end() && *it != t) ++it;
        if (it != items_.end()) items_.erase(it);
    }

private:
    static bool byCreation(const T* a, const T* b) { return a->creationSlot() < b->creationSlot(); }
    std::vector<T*> items_;
};

}  // namespace engine
