#pragma once
#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"

namespace testing_support {

// A flat static ground whose top is y = 0, `size` metres across, for driving tests.
inline engine::GameObject* addFlatGround(float size = 2000.f) {
    auto* ground = engine::GameObject::create("Ground");
    auto* box = ground->addComponent<engine::BoxCollider>();
    box->setSize({size, 1, size});
    box->setCenter({0, -0.5f, 0});
    return ground;
}

}  // namespace testing_support
