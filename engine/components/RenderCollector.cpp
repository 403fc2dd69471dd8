/*
 * Rebuilds a frame description from the world: camera, environment and quality first, then lights,
 * interpolated bodies, meshes and particles. The bodies come before the meshes because each mesh
 * looks up the correction of its nearest moved ancestor. Interpolated poses go only into the
 * matrices handed to the frame; the transforms keep their physics poses. The scratch lists are
 * static per thread and are cleared before each use, so their memory is reused between frames.
 */
#include "engine/components/RenderCollector.h"

#include <algorithm>

#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/ParticleSystem.h"
#include "engine/components/PostProcessVolume.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderFrame.h"

namespace engine {

void collectRenderFrame(World& world, RenderFrame& frame) {
    frame.clear();
    const RenderSettings& rs = world.renderSettings();
    // Without a main camera the frame keeps the camera values that clear() left.
    if (Camera* cam = Camera::main()) {
        frame.camera.position = cam->transform().position();
        frame.camera.rotation = cam->transform().rotation();
        frame.camera.verticalFovDeg = cam->fieldOfView;
        frame.camera.nearPlane = cam->nearClipPlane;
        frame.camera.farPlane = cam->farClipPlane;
        frame.camera.clearColor = cam->backgroundColor;
        frame.camera.clearToSkybox = cam->clearFlags == CameraClear::Skybox;
    }
    frame.ambient = {rs.ambientSkyColor, rs.ambientEquatorColor, rs.ambientGroundColor, rs.ambientIntensity};
    frame.fog = {rs.fog, rs.fogColor, rs.fogStartDistance, rs.fogEndDistance};
    frame.skybox = rs.skybox;
    frame.grade = PostProcessVolume::current();
    const QualitySettings& quality = world.quality();
    frame.quality = quality.renderQuality();
    const QualityLevel* level = quality.currentLevel();
    frame.shadowDistance = level ? level->shadowDistance : 0.f;

    Light* sun = rs.sun && rs.sun->isActiveAndEnabled() ? rs.sun.get() : nullptr;
    for (Light* l : world.enabledOfType<Light>()) {
        if (l->type == Light::Type::Directional) {
            // With no sun assigned, the brightest directional light wins and the first found keeps
            // a tie: intensities 1, 3, 3 choose the second light. An assigned sun that is active
            // is never replaced. Directional lights not chosen are left out of the frame, since
            // only point and spot lights reach the list.
            if (!sun || (!rs.sun && l->intensity > sun->intensity)) sun = l;
            continue;
        }
        RenderLight rl;
        rl.type = l->type == Light::Type::Spot ? LightType::Spot : LightType::Point;
        rl.position = l->transform().position();
        rl.direction = l->transform().forward();
        rl.color = l->color;
        rl.intensity = l->intensity;
        rl.range = l->range;
        rl.spotAngleDeg = l->spotAngle;
        frame.lights.push_back(rl);
    }
    frame.sun.enabled = sun != nullptr;
    if (sun) {
        frame.sun.direction = sun->transform().forward();
        frame.sun.color = sun->color;
        frame.sun.intensity = sun->intensity;
        frame.shadowStrength = sun->shadowStrength;
    }

    // Interpolated bodies draw between their physics poses; everything under them moves with them.
    // Sorted by transform, so each renderer finds its nearest interpolated ancestor by a short walk up.
    static thread_local std::vector<std::pair<const Transform*, Mat4>> moved;
    moved.clear();
    for (Rigidbody* rb : world.enabledOfType<Rigidbody>()) {
        if (!rb->interpolate || rb->isDestroying()) continue;
        Vec3 p;
        Quat q;
        rb->renderPose(p, q);
        const Transform& t = rb->transform();
        const Mat4 drawn =
            glm::translate(Mat4(1.f), p) * glm::mat4_cast(q) * glm::scale(Mat4(1.f), t.lossyScale());
        // The delta is a world-space correction: times the body's own matrix it gives the drawn
        // pose, and times a child's matrix it carries the child along. With no rotation, a body at
        // x = 10 drawn at 9.5 gives a shift of -0.5, so a child at 12 is drawn at 11.5.
        moved.emplace_back(&t, drawn * glm::inverse(t.localToWorldMatrix()));
    }
    std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The walk starts at the renderer's own transform and stops at the first match. An inner
    // body's delta already leads to its full world pose, so an outer body's delta must not be
    // added to it.
    const auto movedDelta = [](const Transform* t) -> const Mat4* {
        for (; t; t = t->parent()) {
            auto it = std::lower_bound(moved.begin(), moved.end(), t,
                                       [](const auto& e, const Transform* key) { return e.first < key; });
            if (it != moved.end() && it->first == t) return &it->second;
        }
        return nullptr;
    };
    static thread_local std::vector<const Material*> mats;
    for (MeshRenderer* r : world.enabledOfType<MeshRenderer>()) {
        if (!r->mesh || r->isDestroying()) continue;
        // The list is refilled for the next renderer, so addItem must take what it needs from it
        // before returning.
        mats.clear();
        for (const auto& m : r->sharedMaterials) mats.push_back(m.get());
        const Transform& t = r->transform();
        if (const Mat4* delta = moved.empty() ? nullptr : movedDelta(&t))
            frame.addItem(r->mesh.get(), mats, *delta * t.localToWorldMatrix(), r->castShadows);
        else
            frame.addItem(r->mesh.get(), mats, t.localToWorldMatrix(), r->castShadows);
    }
    for (ParticleSystem* ps : world.enabledOfType<ParticleSystem>())
        if (!ps->isDestroying()) ps->collect(frame);
}

}  // namespace engine
