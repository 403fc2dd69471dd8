/*
 * Turns an object by speed times unscaled frame time, a full circle in 18 seconds by default.
 */
#include "game/shop/Turntable.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

void Turntable::update() {
    transform().rotate({0.f, degreesPerSecond * engine::Time::unscaledDeltaTime(), 0.f});
}
