#pragma once

namespace engine {

class World;
struct RenderFrame;

// Fills a frame description from the world: the main camera, the sun, the scene's render settings, the
// quality level, the point and spot lights, every visible mesh renderer and the live particles.
void collectRenderFrame(World& world, RenderFrame& frame);

}  // namespace engine
