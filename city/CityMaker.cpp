/*
 * Keeps a city layout together with references to the scene objects built from it, answers queries
 * about those objects and swaps the buildings for those of another seed. The queries walk the
 * children of a root object on each call and cache nothing, so objects being destroyed drop out by
 * themselves. They find nothing until setParts and setBuildingsRoot have supplied the roots. A
 * rebuild generates a complete layout but takes over only the block contents, and runs the hooks
 * last.
 */
#include "city/CityMaker.h"

#include "city/CityGenerator.h"
#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"

namespace city {

engine::Static<std::vector<CityMaker::Hook>> CityMaker::onGenerated{std::vector<CityMaker::Hook>{}};

namespace {
// Children already marked for destruction can still hang under the root until the frame ends, so
// they are filtered out here for all the queries.
template <class F>
void forEachLiveChild(const engine::Ref<engine::GameObject>& root, F&& f) {
    if (!root) return;
    for (engine::Transform* t : root->transform().children())
        if (!t->gameObject().isDestroying()) f(t->gameObject());
}
}  // namespace

void CityMaker::setup(const CityLayout& layout, const CityBuildOptions& options) {
    layout_ = layout;
    options_ = options;
}

void CityMaker::setParts(engine::GameObject* spawnPoints, engine::GameObject* lamps) {
    spawnRoot_ = spawnPoints;
    lampsRoot_ = lamps;
}

std::vector<engine::Transform*> CityMaker::spawnPoints() const {
    std::vector<engine::Transform*> out;
    forEachLiveChild(spawnRoot_, [&](engine::GameObject& go) { out.push_back(&go.transform()); });
    return out;
}

engine::Transform* CityMaker::buildingsRoot() const {
    return buildingsRoot_ ? &buildingsRoot_->transform() : nullptr;
}

std::vector<engine::MeshRenderer*> CityMaker::buildingRenderers() const {
    std::vector<engine::MeshRenderer*> out;
    forEachLiveChild(buildingsRoot_, [&](engine::GameObject& block) {
        if (auto* r = block.getComponent<engine::MeshRenderer>()) out.push_back(r);
    });
    return out;
}

std::vector<engine::Light*> CityMaker::lampLights() const {
    std::vector<engine::Light*> out;
    forEachLiveChild(lampsRoot_, [&](engine::GameObject& lamp) {
        if (engine::Transform* first = lamp.transform().child(0))
            if (auto* l = first->gameObject().getComponent<engine::Light>()) out.push_back(l);
    });
    return out;
}

bool CityMaker::setBuildingMaterials(std::vector<std::shared_ptr<engine::Material>> materials) {
    // Both materials are checked before anything is assigned, so a refused call leaves the old
    // pair on the renderers.
    if (materials.size() != 2 || !materials[0] || !materials[1]) {
        engine::Log::error("CityMaker::setBuildingMaterials: needs two materials (walls, windows); ignored");
        return false;
    }
    buildingMaterials = std::move(materials);
    for (engine::MeshRenderer* r : buildingRenderers()) r->sharedMaterials = buildingMaterials;
    return true;
}

bool CityMaker::rebuildBuildings(uint64_t seed) {
    // Starts from the parameters stored in the layout and changes only the seed, so the same grid
    // of lots is expected back.
    CityParams params = layout_.params;
    params.seed = seed;
    CityLayout fresh = generateCity(params);
    // The sizes are compared first so that the index below stays in range for both lists. The lots
    // must then match exactly and in order, because the streets stay and new buildings are placed
    // for these lots.
    bool same = fresh.blocks.size() == layout_.blocks.size();
    for (size_t i = 0; same && i < fresh.blocks.size(); ++i)
        same = fresh.blocks[i].lot == layout_.blocks[i].lot;
    if (!same) {
        engine::Log::error(
            "CityMaker::rebuildBuildings: this layout's blocks are not the generator's for its "
            "parameters; buildings kept");
        return false;
    }
    // The layout changes only after the check has passed. The fresh streets, lamps and spawn
    // points are dropped, since the objects in the scene still belong to the old ones.
    layout_.params.seed = seed;
    layout_.blocks = std::move(fresh.blocks);
    layout_.buildings = std::move(fresh.buildings);
    layout_.openLots = std::move(fresh.openLots);
    if (engine::GameObject* old = buildingsRoot_.get()) {
        // Off at once (renderers and colliders leave the queries now), gone at the end of the frame.
        old->transform().setParent(nullptr);
        old->setActive(false);
        gameObject().world().destroy(old);
    }
    buildBlocks(*this);
    runGeneratedHooks();
    return true;
}

void CityMaker::runGeneratedHooks() {
    // A copy: a hook may add or clear hooks.
    const std::vector<Hook> hooks = onGenerated.get();
    for (const Hook& h : hooks)
        if (h) h(*this);
}

}  // namespace city
