#include "engine/components/RenderCollector.h"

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
    for (Light* l : world.findObjectsOfType<Light>()) {
        if (l->type == Light::Type::Directional) {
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
    static thread_local std::vector<std::pair<const Transform*, Mat4>> moved;
    moved.clear();
    for (Rigidbody* rb : world.findObjectsOfType<Rigidbody>()) {
        if (!rb->interpolate) continue;
        Vec3 p;
        Quat q;
        rb->renderPose(p, q);
        const Transform& t = rb->transform();
        const Mat4 drawn =
            glm::translate(Mat4(1.f), p) * glm::mat4_cast(q) * glm::scale(Mat4(1.f), t.lossyScale());
        moved.emplace_back(&t, drawn * glm::inverse(t.localToWorldMatrix()));
    }
    static thread_local std::vector<const Material*> mats;
    for (MeshRenderer* r : world.findObjectsOfType<MeshRenderer>()) {
        if (!r->mesh) continue;
        mats.clear();
        for (const auto& m : r->sharedMaterials) mats.push_back(m.get());
        Mat4 model = r->transform().localToWorldMatrix();
        if (!moved.empty()) {
            for (const auto& [t, delta] : moved)
                if (r->transform().isChildOf(t)) {
                    model = delta * model;
                    break;
                }
        }
        frame.addItem(r->mesh.get(), mats, model, r->castShadows);
    }
    for (ParticleSystem* ps : world.findObjectsOfType<ParticleSystem>()) ps->collect(frame);
}

}  // namespace engine
