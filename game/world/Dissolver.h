#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"

namespace engine {
class Collider;
class Material;
class MeshRenderer;
class Transform;
}  // namespace engine

// Fades an object out with the shared "DissolveMat" resource and takes its collisions away; optionally
// brings it back after a while. Every mesh renderer of the object and its descendants shares one copy of
// the material during the fade, so the whole object fades as one, starting from its own colour.
class Dissolver : public engine::Component {
public:
    engine::RoutineHandle processing;  // the dissolve in progress; at most one per object

    // Loaded on first use and shared by every object.
    static engine::Static<std::shared_ptr<engine::Material>> dissolveMat;
    static engine::Static<bool> dissolveMatInited;

    // Waits `initDelay`, fades over `duration` (scaled seconds; 0 fades at once), switches the colliders
    // off, and when `reload` is above 0 restores the object that many seconds later. Ignored while a
    // dissolve runs on this object.
    void StartDissolve(float initDelay, float duration, float reload);
    bool isProcessing() const { return processing.running(); }

    static std::shared_ptr<engine::Material> GetDissolveMat();
    // The object's own components first, then each child in order, depth-first (active objects).
    static std::vector<engine::MeshRenderer*> FindMeshRenderers(engine::Transform& t);
    static std::vector<engine::Collider*> FindColliders(engine::Transform& t);

private:
    engine::Routine dissolve(float initDelay, float duration, float reload);
};

// Flips its counter on every physics step; kept for scenes that carry it, nothing reads it.
class PlayerDissolveCaster : public engine::Component {
public:
    int32_t counter = 0;
    void fixedUpdate() override { counter = counter == 0 ? 1 : 0; }
};
