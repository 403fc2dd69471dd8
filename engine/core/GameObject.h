#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/MainThread.h"
#include "engine/core/Transform.h"

namespace engine {

class World;

// A named node of the scene with a transform, a tag, an active flag and an ordered list of components.
// Created through `GameObject::create` (or `World::createObject`); owned by the world.
class GameObject : public Object {
public:
    explicit GameObject(World& world);
    ~GameObject() override;

    static GameObject* create(std::string name, Transform* parent = nullptr);
    // The first active object with that name, or null.
    static GameObject* find(std::string_view name);
    static std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    World& world() const { return *world_; }

    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer = 0;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    // Keeps this object's root (and so this object) alive across scene loads.
    void dontDestroyOnLoad();
    bool survivesSceneLoad() const;

    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        if (!raw->callbacksChosen_) raw->callbacks_ = Component::overriddenCallbacks<T>();
        attach(std::move(c));
        return raw;
    }
    // Lookups by type are remembered until the world's structure changes (a component added or
    // destroyed, an object destroyed or re-parented): code that asks every frame pays a short search.
    template <class T>
    T* getComponent() const {
        return cachedLookup<T, 0>([this] {
            for (const auto& c : components_)
                if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) return t;
            return static_cast<T*>(nullptr);
        });
    }
    template <class T>
    void getComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) out.push_back(t);
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        getComponents(out);
        return out;
    }
    // Self first, then children depth-first in order.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* ch : transform_.children())
            if (T* t = ch->gameObject().getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren(out, includeInactive);
        return out;
    }
    // Self first, then each parent up to the root.
    template <class T>
    T* getComponentInParent() const {
        return cachedLookup<T, 1>([this] {
            for (const Transform* t = &transform_; t; t = t->parent())
                if (T* c = t->gameObject().getComponent<T>()) return c;
            return static_cast<T*>(nullptr);
        });
    }

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // Called by Transform::setParent: re-parenting can change whether the object is active.
    void onHierarchyActiveMaybeChanged(bool wasActiveInHierarchy);

private:
    friend class World;
    template <class T, int Kind>
    static constexpr char kLookupKey = 0;  // its address names the lookup
    struct Lookup {
        const char* key;
        uint64_t epoch;
        void* found;
    };
    template <class T, int Kind, class F>
    T* cachedLookup(F&& search) const {
        // Kept on the world's thread only. The search may add entries here (a parent search asks this
        // object first), so entries are addressed by index.
        if (!tOnWorldThread) return search();
        const uint64_t epoch = *structureEpoch_;
        for (size_t i = 0; i < lookups_.size(); ++i)
            if (lookups_[i].key == &kLookupKey<T, Kind>) {
                if (lookups_[i].epoch != epoch) {
                    T* found = search();
                    lookups_[i].found = const_cast<void*>(static_cast<const void*>(found));
                    lookups_[i].epoch = epoch;
                }
                return static_cast<T*>(lookups_[i].found);
            }
        T* found = search();
        lookups_.push_back({&kLookupKey<T, Kind>, epoch, const_cast<void*>(static_cast<const void*>(found))});
        return found;
    }
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        getComponents(out);
        for (Transform* ch : transform_.children()) ch->gameObject().collectInChildren(out, includeInactive);
    }
    void attach(std::shared_ptr<Component> c);

    World* world_;
    const uint64_t* structureEpoch_;  // the world's
    mutable std::vector<Lookup> lookups_;
    Transform transform_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool persistent_ = false;
    bool dead_ = false;  // destroyed; freed when the world compacts its list
    std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}
template <class T>
T* Component::getComponentInParent() const {
    return owner_->getComponentInParent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return owner_->getComponentInChildren<T>(includeInactive);
}

}  // namespace engine
