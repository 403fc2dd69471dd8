/*
 * Sorts the mesh renderers found under a set of objects into buckets, then builds one merged mesh
 * per bucket. The first pass only reads the sources and fills the buckets; the second creates the
 * batch objects and switches the source renderers off. Buckets hold raw mesh pointers, so the
 * source renderers have to keep their meshes until the merge has run.
 */
#include "city/StaticBatch.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"

namespace city {

int batchStaticRenderers(engine::GameObject& parent, std::span<engine::GameObject* const> sources,
                         float cell) {
    // The negated test also catches NaN; the size is a divisor below, so zero must not get
    // through.
    if (!(cell > 0.f) || !std::isfinite(cell)) cell = 160.f;
    // Materials by the order they are first met, not by address, so the batches come out in the same
    // order on every build.
    using Key = std::tuple<int64_t, int64_t, bool, std::vector<size_t>>;
    std::vector<const engine::Material*> seen;
    auto indexOf = [&](const engine::Material* m) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i] == m) return i;
        seen.push_back(m);
        return seen.size() - 1;
    };
    struct Bucket {
        std::vector<std::shared_ptr<engine::Material>> materials;
        std::vector<engine::MeshPart> parts;
        std::vector<engine::MeshRenderer*> from;
    };
    std::map<Key, Bucket> buckets;
    for (engine::GameObject* source : sources) {
        if (!source) continue;
        for (engine::MeshRenderer* r : source->getComponentsInChildren<engine::MeshRenderer>()) {
            if (!r->isActiveAndEnabled() || !r->mesh || r->mesh->indices.empty() ||
                r->sharedMaterials.empty())
                continue;
            const engine::Mat4 world = r->transform().localToWorldMatrix();
            const engine::Vec3 c = r->mesh->bounds().transformed(world).center();
            std::vector<size_t> mats;
            for (const auto& m : r->sharedMaterials) mats.push_back(indexOf(m.get()));
            // Floor, not a plain cast, keeps cells equal around zero: with 160 m cells, centres at
            // x = -10 and x = 10 land in cells -1 and 0, where a cast would put both in 0.
            Key key{static_cast<int64_t>(std::floor(c.x / cell)),
                    static_cast<int64_t>(std::floor(c.z / cell)), r->castShadows, mats};
            Bucket& b = buckets[key];
            if (b.materials.empty()) b.materials = r->sharedMaterials;
            // Submesh i keeps material i (the last one for the rest, as the renderer draws them).
            b.parts.push_back({r->mesh.get(), world, 0, std::nullopt});
            b.from.push_back(r);
        }
    }
    if (buckets.empty()) return 0;
    engine::World& world = parent.world();
    engine::GameObject* root = world.createObject("StaticBatch", &parent.transform());
    // The merged vertices are already in world space, so the parent's position and rotation must
    // not be applied to them again.
    root->transform().setPositionAndRotation(engine::Vec3{0}, glm::identity<engine::Quat>());
    int merged = 0;
    for (auto& [key, b] : buckets) {
        // A mesh with more submeshes than materials draws the extra ones with the last material:
        // fold them onto it so the merged mesh lines up with the list.
        std::vector<engine::Mesh> folded;
        // Parts keep pointers into this vector, so it must not reallocate; at most one folded copy
        // is added per part.
        folded.reserve(b.parts.size());
        const size_t slots = b.materials.size();
        for (engine::MeshPart& p : b.parts) {
            if (p.mesh->submeshes.size() <= slots) continue;
            engine::Mesh m = *p.mesh;
            // The last slot is stretched to the end of the index buffer. With 2 materials and
            // submeshes starting at 0, 30 and 60 of 90 indices, slot 1 becomes offset 30, count
            // 60. This relies on the submeshes lying in order, back to back.
            engine::SubMesh last{m.submeshes[slots - 1].indexOffset, 0};
            last.indexCount = static_cast<uint32_t>(m.indices.size()) - last.indexOffset;
            m.submeshes.resize(slots);
            m.submeshes.back() = last;
            folded.push_back(std::move(m));
            p.mesh = &folded.back();
        }
        engine::GameObject* go = world.createObject("Batch", &root->transform());
        auto* r = go->addComponent<engine::MeshRenderer>();
        auto mesh = std::make_shared<engine::Mesh>(engine::MeshGen::merge(b.parts));
        mesh->name = "StaticBatch";
        r->mesh = mesh;
        r->sharedMaterials = b.materials;
        r->castShadows = std::get<2>(key);
        for (engine::MeshRenderer* from : b.from) from->setEnabled(false);
        merged += static_cast<int>(b.from.size());
    }
    return merged;
}

}  // namespace city
