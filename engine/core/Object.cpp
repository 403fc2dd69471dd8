/*
 * Numbers new objects from 1 upward and passes non-null destroy requests to the current world.
 */
#include "engine/core/Object.h"

#include "engine/core/World.h"

namespace engine {

Object::Object() {
    static uint64_t next = 0;
    id_ = ++next;
}

void Object::destroy(Object* obj, float delaySeconds) {
    if (obj) World::current().destroy(obj, delaySeconds);
}

}  // namespace engine
