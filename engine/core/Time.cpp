/*
 * Forwards each static call to the clock of the current world, so the answers follow the newest
 * live world and a call without one aborts.
 */
#include "engine/core/Time.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

double Time::time() {
    return World::current().clock().time;
}
double Time::unscaledTime() {
    return World::current().clock().unscaledTime;
}
// Inside a physics step this is the step length, so shared code can use it from update and
// fixedUpdate alike.
float Time::deltaTime() {
    const Clock& c = World::current().clock();
    return c.inFixedStep ? c.fixedDeltaTime : c.deltaTime;
}
float Time::unscaledDeltaTime() {
    return World::current().clock().unscaledDeltaTime;
}
float Time::timeScale() {
    return World::current().clock().timeScale;
}
void Time::setTimeScale(float s) {
    World::current().clock().timeScale = std::max(0.f, s);
}
float Time::fixedDeltaTime() {
    return World::current().clock().fixedDeltaTime;
}
// Stays at 0.0001 or more: a step of 0 would use up no accumulated time in World::fixedSteps().
void Time::setFixedDeltaTime(float s) {
    World::current().clock().fixedDeltaTime = std::max(1e-4f, s);
}
uint64_t Time::frameCount() {
    return World::current().clock().frameCount;
}

}  // namespace engine
