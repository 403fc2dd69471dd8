/*
 * Picks the grade a frame is drawn with by scanning the enabled volumes for the highest priority,
 * and falls back to a default grade without a world or a volume.
 */
#include "engine/components/PostProcessVolume.h"

#include "engine/core/World.h"

namespace engine {

RenderGrade PostProcessVolume::current() {
    World* world = World::currentOrNull();
    if (!world) return {};
    const PostProcessVolume* best = nullptr;
    for (const PostProcessVolume* v : world->enabledOfType<PostProcessVolume>())
        if (!v->isDestroying() && (!best || v->priority > best->priority)) best = v;
    return best ? best->profile : RenderGrade{};
}

}  // namespace engine
