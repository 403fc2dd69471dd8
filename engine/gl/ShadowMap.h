#pragma once
#include "engine/base/Math.h"
#include "engine/render/RenderFrame.h"

namespace engine::gl {

// Where the sun's orthographic shadow camera sits for one frame.
struct SunShadowView {
    Mat4 lightViewProj{1.f};  // world -> light clip space
    Mat4 shadowMatrix{1.f};   // world -> shadow map coordinates in [0, 1]
    float texelWorld = 0.f;   // world size of one shadow map texel
    float depthRange = 0.f;   // metres the map's volume spans along the sun
};

// Covers the part of the camera's view nearer than `distance` with a sphere, so the fit does not
// change size as the camera turns; the centre is snapped to whole texels to keep edges still.
SunShadowView fitSunShadow(const RenderCamera& camera, float aspect, float distance, Vec3 sunTravel,
                           int mapSize);

// A depth texture with a compare sampler, and its framebuffer.
class ShadowMap {
public:
    ShadowMap() = default;
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    bool ensure(int size);  // (re)creates at that size; false (logged) when the framebuffer is incomplete
    void destroy();
    unsigned framebuffer() const { return fbo_; }
    unsigned texture() const { return texture_; }
    int size() const { return size_; }

private:
    unsigned fbo_ = 0, texture_ = 0;
    int size_ = 0;
};

}  // namespace engine::gl
