#pragma once
#include <span>

namespace engine {
class GameObject;
}

namespace city {

// Merges the enabled mesh renderers under `sources` (their whole hierarchies) into a few large
// meshes under a new "StaticBatch" child of `parent`: one per square cell of `cell` metres (by the
// centre of each renderer's world bounds) and per material list and shadow setting, every mesh
// placed by its world matrix. The originals are disabled but kept with their objects, colliders and
// lights, so nothing else changes; call it once, after the objects stop moving. Returns how many
// renderers were merged.
int batchStaticRenderers(engine::GameObject& parent, std::span<engine::GameObject* const> sources,
                         float cell = 160.f);

}  // namespace city
