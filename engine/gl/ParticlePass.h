#pragma once
#include <span>

#include "engine/base/Math.h"
#include "engine/render/RenderFrame.h"

namespace engine::gl {

// Draws a frame's particles as instanced camera-facing quads with a soft round edge, alpha blended
// over the scene without writing depth. Lit by the frame's sun and ambient, fogged like the meshes.
// The instance buffer grows to the largest frame seen and is reused.
class ParticlePass {
public:
    ParticlePass() = default;
    ~ParticlePass();
    ParticlePass(const ParticlePass&) = delete;
    ParticlePass& operator=(const ParticlePass&) = delete;

    bool init();
    void shutdown();
    // Leaves blending off, depth writes on and no program bound. Returns the particles drawn.
    size_t draw(const RenderFrame& frame, const RenderCamera& camera, const Mat4& viewProj);

private:
    unsigned program_ = 0, vao_ = 0, buffer_ = 0;
    size_t capacity_ = 0;
    int uViewProj_ = -1, uRight_ = -1, uUp_ = -1, uLight_ = -1, uFogColor_ = -1, uFogParams_ = -1,
        uCamera_ = -1;
};

}  // namespace engine::gl
