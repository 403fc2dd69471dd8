/*
 * Fits an orthographic light camera around the near part of the viewer's frustum, and owns the
 * depth texture meant for such a view. The fit is arithmetic on its arguments and touches no GL
 * state. The texture and framebuffer are created and deleted as a pair, which needs a current GL
 * context. The size is recorded only after the framebuffer has checked complete, so a failed
 * attempt is tried again on the next call.
 */
#include "engine/gl/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"

namespace engine::gl {

SunShadowView fitSunShadow(const RenderCamera& camera, float aspect, float distance, Vec3 sunTravel,
                           int mapSize) {
    const float n = camera.nearPlane;
    const float f = std::max(std::min(distance, camera.farPlane), n + 1e-3f);
    const float tanY = std::tan(glm::radians(camera.verticalFovDeg) * 0.5f);
    // A frustum corner at depth z lies z * sqrt(k2) away from the view axis.
    const float k2 = tanY * tanY * (1.f + aspect * aspect);
    // Smallest sphere holding the near and far corner rings of the slice.
    const float c = std::min(f, 0.5f * (n + f) * (1.f + k2));
    // Unless c was capped at f, both rings are equally far from the centre: n = 1, f = 3, k2 =
    // 0.25 give c = 2.5 and a radius of about 1.58 to either ring.
    const float radius = std::sqrt((f - c) * (f - c) + f * f * k2);
    const Vec3 forward = glm::normalize(camera.rotation) * kForward;
    Vec3 centre = camera.position + forward * c;

    const Vec3 dir = glm::normalize(sunTravel);
    // lookAt breaks down when up is parallel to the view direction, so a nearly vertical sun uses
    // another axis.
    const Vec3 up = std::abs(dir.y) > 0.99f ? kForward : kUp;
    const Mat4 rotation = glm::lookAtLH(Vec3(0), dir, up);
    const float texel = 2.f * radius / static_cast<float>(mapSize);
    // The rotation carries no translation, so for a fixed sun and radius the texel grid stays put
    // in the world while the camera moves.
    Vec3 local = Vec3(rotation * Vec4(centre, 1.f));
    local.x = std::floor(local.x / texel) * texel;
    local.y = std::floor(local.y / texel) * texel;
    centre = Vec3(glm::inverse(rotation) * Vec4(local, 1.f));

    // Casters between the sun and the sphere matter too; depth clamping in the pass keeps the rest.
    const float back = std::max(2.f * radius, 50.f);
    const Vec3 eye = centre - dir * (radius + back);
    SunShadowView v;
    const Mat4 view = glm::lookAtLH(eye, centre, up);
    const Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.f, 2.f * radius + back);
    v.lightViewProj = proj * view;
    // Halves, then shifts: a clip coordinate of -0.5 becomes 0.25.
    const Mat4 bias = glm::scale(glm::translate(Mat4(1.f), Vec3(0.5f)), Vec3(0.5f));
    v.shadowMatrix = bias * v.lightViewProj;
    v.texelWorld = texel;
    v.depthRange = 2.f * radius + back;
    return v;
}

ShadowMap::~ShadowMap() {
    destroy();
}

void ShadowMap::destroy() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
    size_ = 0;
}

bool ShadowMap::ensure(int size) {
    if (size == size_ && fbo_) return true;
    destroy();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Binds the default framebuffer, not the one bound on entry, so callers must bind their own
    // target afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::error("Renderer: shadow map framebuffer incomplete (status " + std::to_string(status) + ")");
        destroy();
        return false;
    }
    size_ = size;
    return true;
}

}  // namespace engine::gl
