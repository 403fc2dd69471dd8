/*
 * Runs the fade as one coroutine: wait, put a private copy of the dissolve material on the
 * renderers, lower its alpha, switch the colliders off and, if asked, undo it. StartDissolve()
 * keeps the routine's handle in `processing`, which turns further calls away until the routine
 * ends. The loaded material is shared through the statics, so the fade works on a clone. Renderers
 * and colliders are held as Refs, because the routine sleeps between steps and some may be gone
 * when it wakes.
 */
#include "game/world/Dissolver.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"

namespace {
engine::Color lerp(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

engine::Static<std::shared_ptr<engine::Material>> Dissolver::dissolveMat{nullptr};
engine::Static<bool> Dissolver::dissolveMatInited{false};

void Dissolver::StartDissolve(float initDelay, float duration, float reload) {
    if (processing.running()) return;
    processing = startRoutine(dissolve(initDelay, duration, reload));
}

std::shared_ptr<engine::Material> Dissolver::GetDissolveMat() {
    if (!dissolveMatInited) {
        // A missing resource is logged by the lookup and tried again on the next dissolve.
        dissolveMat = engine::Resources::load<engine::Material>("DissolveMat");
        dissolveMatInited = dissolveMat.get() != nullptr;
    }
    return dissolveMat;
}

std::vector<engine::MeshRenderer*> Dissolver::FindMeshRenderers(engine::Transform& t) {
    return t.gameObject().getComponentsInChildren<engine::MeshRenderer>();
}

std::vector<engine::Collider*> Dissolver::FindColliders(engine::Transform& t) {
    return t.gameObject().getComponentsInChildren<engine::Collider>();
}

engine::Routine Dissolver::dissolve(float initDelay, float duration, float reload) {
    if (initDelay > 0) co_await engine::WaitSeconds{initDelay};

    std::vector<engine::Ref<engine::MeshRenderer>> renderers;
    for (engine::MeshRenderer* r : FindMeshRenderers(transform())) renderers.emplace_back(r);
    const std::shared_ptr<engine::Material> mat = GetDissolveMat();
    if (renderers.empty() || !mat) {
        engine::Log::error("Dissolver: " + gameObject().name() +
                           (renderers.empty() ? " has no mesh renderer" : " has no dissolve material") +
                           "; it stays as it is");
        // Clears the handle so that a later StartDissolve() is accepted.
        processing = {};
        co_return;
    }
    // The first renderer's material sets colour and texture for the whole object; without one the
    // fade starts from white.
    const std::shared_ptr<engine::Material> initMat = renderers[0]->sharedMaterial();
    const engine::Color startColor = initMat ? initMat->color() : engine::Color{1, 1, 1, 1};
    // Every renderer gets its own materials back, each submesh included: an object of several materials
    // keeps its look after the return.
    std::vector<std::vector<std::shared_ptr<engine::Material>>> before;
    for (const auto& r : renderers) before.push_back(r->sharedMaterials);

    const std::shared_ptr<engine::Material> tempMat = mat->clone();
    if (initMat && initMat->texture()) {
        tempMat->setTexture(initMat->texture());
        tempMat->setTiling(initMat->tiling(), initMat->offset());
    }
    for (const auto& r : renderers) {
        // A renderer with no materials gets one slot for the clone; its empty list was saved
        // above, so the return brings that back.
        if (r->sharedMaterials.empty()) r->sharedMaterials.resize(1);
        std::fill(r->sharedMaterials.begin(), r->sharedMaterials.end(), tempMat);
    }
    tempMat->setColor(startColor);
    engine::Color targetColor = startColor;
    targetColor.a = 0.f;

    if (duration <= 0.f) {
        tempMat->setColor(targetColor);
    } else {
        const double startTime = engine::Time::time();
        for (;;) {
            // With a duration of 1.5, t is 0.5 after 0.75 seconds and the alpha is half its start.
            // The end test comes after the colour is set, so the last pass writes the exact
            // target.
            const float t = static_cast<float>((engine::Time::time() - startTime) / duration);
            tempMat->setColor(lerp(startColor, targetColor, std::clamp(t, 0.f, 1.f)));
            if (t >= 1.f) break;
            co_await engine::NextFrame{};
        }
    }

    // Colliders stay on through the fade and are remembered for the return.
    std::vector<engine::Ref<engine::Collider>> colliders;
    for (engine::Collider* c : FindColliders(transform())) {
        c->setEnabled(false);
        colliders.emplace_back(c);
    }

    // With no reload the routine ends after this, leaving the clone on the renderers and the
    // colliders off.
    if (reload > 0.f) {
        co_await engine::WaitSeconds{reload};
        for (const auto& c : colliders)
            if (c) c->setEnabled(true);
        for (size_t i = 0; i < renderers.size(); ++i)
            if (renderers[i]) renderers[i]->sharedMaterials = before[i];
    }
    processing = {};
}
