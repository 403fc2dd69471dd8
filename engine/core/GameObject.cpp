/*
 * Creates and finds objects through the current world and reports changes of activity, parent and
 * components to it. Whether an object is active or survives a scene load is not stored per object
 * but worked out by walking up the parents, so a new parent takes effect at once.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(World& world)
    : world_(&world), structureEpoch_(&world.structureEpochCounter()), transform_(*this) {}

GameObject::~GameObject() = default;

GameObject* GameObject::create(std::string name, Transform* parent) {
    return World::current().createObject(std::move(name), parent);
}

GameObject* GameObject::find(std::string_view name) {
    return World::current().find(name);
}

std::vector<GameObject*> GameObject::findGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (const auto& o : World::current().objects())
        if (o->tag_ == tag && o->activeInHierarchy() && !o->isDestroying()) out.push_back(o.get());
    return out;
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::setActive(bool on) {
    if (activeSelf_ == on) return;
    // Must be read before the flag changes, as the world needs the old state to compare. Under an
    // inactive parent it is false both before and after.
    const bool was = activeInHierarchy();
    activeSelf_ = on;
    world_->objectActiveChanged(*this, was);
}

void GameObject::onHierarchyActiveMaybeChanged(bool wasActiveInHierarchy) {
    world_->structureChanged();  // a new parent: lookups up the hierarchy change
    world_->objectActiveChanged(*this, wasActiveInHierarchy);
}

void GameObject::dontDestroyOnLoad() {
    GameObject& root = transform_.root()->gameObject();
    // Only the root carries the flag, so a child moved under another root later follows that root
    // instead.
    root.persistent_ = true;
}

bool GameObject::survivesSceneLoad() const {
    const Transform* t = &transform_;
    while (t->parent()) t = t->parent();
    return t->gameObject().persistent_;
}

void GameObject::attach(std::shared_ptr<Component> c) {
    // The owner is set and the component listed before registration, so the world can reach its
    // object and fresh lookups find it. The raw pointer is taken first because the move empties c.
    c->owner_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    world_->structureChanged();
    world_->registerComponent(raw);
}

}  // namespace engine
