#pragma once
// Ties the widgets the UI bridge collects back to the objects that drew them.

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace testing_support {

// Every component's instance id (a widget's id) -> the object carrying it.
inline std::map<uint64_t, engine::GameObject*> widgetOwners(engine::World& world) {
    std::map<uint64_t, engine::GameObject*> owner;
    for (const auto& obj : world.objects())
        if (obj)
            for (const auto& c : obj->components()) owner[c->instanceId()] = obj.get();
    return owner;
}

// "Canvas/Panel/Button": the object's name under its parents', for messages and name matching.
inline std::string pathOf(const engine::GameObject& go) {
    std::string p = go.name();
    for (const engine::Transform* t = go.transform().parent(); t; t = t->parent())
        p = t->gameObject().name() + "/" + p;
    return p;
}

}  // namespace testing_support
