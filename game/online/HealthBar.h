#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class GameObject;
class Image;
class Text;
}  // namespace engine

// The bar and number over a car: shown when its health changes, hidden again after a delay of game
// time (shorter when the health is full).
class HealthBar : public engine::Component {
public:
    float hideDelaySec = 2.f;
    engine::Ref<engine::Image> _heatlhBar;
    engine::Ref<engine::Text> _healthT;
    engine::Ref<engine::GameObject> container;
    engine::RoutineHandle hideDelay;

    void SetHealth(int32_t health, int32_t maxHealth);
    void SetHideDelay(float newHideDelay) { hideDelaySec = newHideDelay; }

private:
    engine::Routine hideAfter(float seconds);
};
