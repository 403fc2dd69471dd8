#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/Math.h"
#include "engine/render/RenderFrame.h"

namespace engine::gl {

struct RenderStats {
    int drawCalls = 0;         // every GL draw of the frame: shadow pass, depth pre-pass, opaque,
                               // sky, transparent
    int shadowDrawCalls = 0;   // the shadow pass's share of drawCalls
    int prepassDrawCalls = 0;  // the depth pre-pass's share (per-pixel light only)
    int itemsDrawn = 0;        // items with at least one submesh drawn in view
    int itemsCulled = 0;       // items outside the camera's view
    int itemsInvalid = 0;      // no mesh, a mesh that fails validation, a non-finite matrix
    int shadowCasters = 0;
    int64_t triangles = 0;  // in the camera's pass
    int lights = 0;         // point and spot lights the frame used
    int uploads = 0;        // meshes and textures sent to the GPU this frame
    int shadowMapSize = 0;  // texels per side of the shadow map kept after the frame; 0 none
};

// Draws a RenderFrame with OpenGL 3.3 into the framebuffer bound when `render` is called. The frame's
// RenderQuality picks per-vertex or per-pixel light, highlights and the sun's shadow map (one
// bilinear compare, or four spread over a four-texel square when soft); the map is built at the size the
// frame names and freed at 0. Opaque submeshes are sorted by program, material and mesh, and runs sharing all
// three are drawn instanced, each instance with its own model matrix and its own (up to 8, nearest first)
// lights. With per-pixel light a depth-only pre-pass comes first, so each pixel is shaded once. Meshes and
// textures are uploaded on first use and again when their version changes; ones not drawn for
// evictAfterFrames frames are freed. Needs the GL context current for its whole life.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Creates the GL objects; the programs are built on first use. False (logged) without a usable
    // 3.3 context.
    bool init();
    void shutdown();
    bool ready() const;

    void render(const RenderFrame& frame, glm::ivec2 size);
    const RenderStats& stats() const;

    void release(const Mesh* mesh);
    void release(const Texture* texture);
    void releaseAll();
    void setEvictAfterFrames(int frames);  // default 600
    size_t cachedMeshCount() const;
    size_t cachedTextureCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::gl
