/*
 * Creates the spot light as a child object in awake() and switches it on or off in update(), from
 * the night state and, with `litWithin` above 0, the camera's distance.
 */
#include "game/world/Headlights.h"

#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/world/DayNight.h"

void Headlights::awake() {
    auto* go = engine::GameObject::create("Headlight", &transform());
    go->transform().setLocalPosition(offset);
    go->transform().setLocalRotation(glm::angleAxis(glm::radians(dipDegrees), engine::kRight));
    auto* l = go->addComponent<engine::Light>();
    l->type = engine::Light::Type::Spot;
    l->color = {1.f, 0.95f, 0.82f};
    l->range = range;
    l->intensity = intensity;
    l->spotAngle = spotAngle;
    l->setEnabled(DayNight::nightNow());
    light_ = l;
}

void Headlights::update() {
    if (!light_) return;
    bool lit = DayNight::nightNow();
    if (lit && litWithin > 0.f) {
        cameraAge_ -= engine::Time::unscaledDeltaTime();
        // The age counts down in unscaled seconds, so the lookup runs about once a second, or
        // every lit frame while there is no camera; without one the night alone decides.
        if (!camera_ || cameraAge_ <= 0.f) camera_ = engine::Camera::main(), cameraAge_ = 1.f;
        if (engine::Camera* cam = camera_.get())
            lit = glm::distance(cam->transform().position(), transform().position()) < litWithin;
    }
    light_->setEnabled(lit);
}
