#pragma once
#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"

namespace testing_support {

// The score panel of a timed event (drift, destruction) as its tests build it under `canvas`: the
// hidden containers of the current and the best score, and the texts the manager writes.
struct EventPanel {
    engine::UiContainer* current = nullptr;
    engine::UiContainer* best = nullptr;
    engine::Text* total = nullptr;
    engine::Text* gain = nullptr;
    engine::Text* multiplier = nullptr;
    engine::Text* bestText = nullptr;
};

inline EventPanel addEventPanel(engine::GameObject& canvas) {
    auto text = [&](const char* name) {
        return engine::GameObject::create(name, &canvas.transform())->addComponent<engine::Text>();
    };
    auto container = [&](const char* name) {
        auto* c = engine::GameObject::create(name, &canvas.transform())->addComponent<engine::UiContainer>();
        c->startVisible = false;
        return c;
    };
    EventPanel panel;
    panel.current = container("Current");
    panel.best = container("Best");
    panel.total = text("Total");
    panel.gain = text("Gain");
    panel.multiplier = text("Multiplier");
    panel.bestText = text("BestText");
    return panel;
}

// A floating body standing in for the player's car: no gravity, so the velocity (and heading) a test
// sets stays exact from frame to frame.
inline engine::Rigidbody* addFloatingBody() {
    auto* go = engine::GameObject::create("Body");
    auto* body = go->addComponent<engine::Rigidbody>();
    body->setUseGravity(false);
    body->setMass(1000);
    go->addComponent<engine::BoxCollider>();
    return body;
}

}  // namespace testing_support
