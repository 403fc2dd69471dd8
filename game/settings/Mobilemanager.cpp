/*
 * Switches scenery off at start, either the whole list or by random draws until the wanted number
 * of hits is reached. The count picks the mode, and a count the walk could not finish with is
 * logged and changes nothing.
 */
#include "game/settings/Mobilemanager.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

void Mobilemanager::start() {
    if (numberOfDestroyableObjects == 0) {
        if (isBothLogic) return;
        for (auto& o : destroyableObjects) {
            if (!o) return;
            o->setActive(false);
        }
        return;
    }
    // The walk only ends by hits or an empty entry: without a first object it would never end.
    if (numberOfDestroyableObjects < 0 || destroyableObjects.empty() || !destroyableObjects.front()) {
        engine::Log::error("Mobilemanager on " + gameObject().name() + ": cannot switch off " +
                           std::to_string(numberOfDestroyableObjects) + " objects from a list of " +
                           std::to_string(destroyableObjects.size()) + " starting with an object");
        return;
    }
    auto& rng = gameObject().world().random();
    int hits = 0;
    for (;;) {
        // Hits carry over from pass to pass and may fall on the same object, so a count of 3 can
        // switch off fewer than three objects. With one listed object, all three hits land on it.
        for (auto& o : destroyableObjects) {
            if (!o) return;
            if (rng.range(0, 100) >= 51) {
                o->setActive(false);
                if (++hits == numberOfDestroyableObjects) return;
            }
        }
    }
}
