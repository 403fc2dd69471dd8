/*
 * Turns a card toward its target once per framesToSkip frames. SetTarget stores the target and
 * picks a random starting count, and update counts up from there. Both recalculation methods write
 * framesToSkip, so whichever ran last decides the interval.
 */
#include "game/online/CustomBillbord.h"

#include "engine/base/Random.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"

int CustomBillbord::savedQuality() {
    return saved::Quality.getOr(engine::World::current().quality().level);
}

void CustomBillbord::SetTarget(engine::Transform* newTarget) {
    target = newTarget ? &newTarget->gameObject() : nullptr;
    RecalculateFrameSkipsQuality();
    framesCounter = framesToSkip > 0 ? gameObject().world().random().range(0, framesToSkip) : 0;
}

void CustomBillbord::SetNewBaseSkipFrame(int newBase) {
    baseFramesToSkip = newBase;
    RecalculateFrameSkipsQuality();
}

void CustomBillbord::RecalculateFrameSkipsQuality() {
    // With the base of 10, a saved level above 1 gives 5; other levels keep the current interval.
    if (savedQuality() > 1) framesToSkip = baseFramesToSkip / 2;
}

void CustomBillbord::RecalculateFrameSkipsDistance() {
    const bool far = target && glm::length(target->transform().position() - transform().position()) > 50.f;
    framesToSkip = baseFramesToSkip * (far ? 2 : 1);
}

void CustomBillbord::update() {
    // An interval of 10 lets the tenth call through; 0 or 1 lets each call through.
    if (++framesCounter < framesToSkip) return;
    framesCounter = 0;
    if (!target) return;
    // The card's front (+Z) toward the target; a target straight above or below leaves it as it is.
    const engine::Vec3 d = target->transform().position() - transform().position();
    if (glm::length(engine::Vec3(d.x, 0, d.z)) > 1e-3f) transform().lookAt(target->transform().position());
}
