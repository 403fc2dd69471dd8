/*
 * Passes a component's requests on to the world of its object. Before a GameObject attaches it
 * there is no owner: flags can be set, but routines do not start and transform() must not be
 * called.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Transform& Component::transform() const {
    return owner_->transform();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    // Stored before the world is told, so it already sees the new state.
    enabled_ = on;
    if (owner_) owner_->world().componentEnabledChanged(this);
}

void Component::setCallbacks(uint8_t mask) {
    mask &= kAllCallbacks;
    if (!owner_) {
        callbacks_ = mask;  // not registered yet: the world reads the bits when it is added
        callbacksChosen_ = true;
        return;
    }
    if (mask != callbacks_) owner_->world().setCallbacks(this, mask);
}

RoutineHandle Component::startRoutine(Routine routine) {
    // The enabled flag is not checked: a disabled component on an active object can still start
    // routines.
    if (!owner_ || !owner_->activeInHierarchy() || isDestroying()) return {};
    return owner_->world().routines().start(this, std::move(routine));
}

void Component::stopAllRoutines() {
    if (owner_) owner_->world().routines().stopOwner(this);
}

}  // namespace engine
