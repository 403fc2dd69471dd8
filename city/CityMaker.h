#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "city/CityBuilder.h"
#include "city/CityLayout.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace engine {
class Light;
class Material;
class Texture;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace city {

// The built city's root component: keeps the layout, finds the built parts, and regenerates the
// buildings. Made by buildCity.
class CityMaker : public engine::Component {
public:
    using Hook = std::function<void(CityMaker&)>;
    // Run, in order, after buildCity and after every rebuildBuildings, when the new objects are awake.
    static engine::Static<std::vector<Hook>> onGenerated;

    // Roofs [0] (white: vertex colours carry each building's colour) and facades [1] (the facade
    // atlas); every building renderer shares these two. Change them through setBuildingMaterials so
    // the renderers follow.
    std::vector<std::shared_ptr<engine::Material>> buildingMaterials;
    // The facade atlas at night (the same layout, lit windows and shops), for the night look.
    std::shared_ptr<const engine::Texture> nightFacade;
    // Lamp posts [0] and lamp heads [1], shared by every lamp.
    std::vector<std::shared_ptr<engine::Material>> lampMaterials;
    // Pavements, parks and empty lots (white: vertex colours carry the colour).
    std::shared_ptr<engine::Material> surfaceMaterial;

    const CityLayout& layout() const { return layout_; }
    const CityBuildOptions& options() const { return options_; }

    // One per layout spawn point, in layout order (destroyed ones left out).
    std::vector<engine::Transform*> spawnPoints() const;
    engine::Transform* buildingsRoot() const;
    // The merged building mesh of each block.
    std::vector<engine::MeshRenderer*> buildingRenderers() const;
    // Every lamp's light (the first child of each lamp object).
    std::vector<engine::Light*> lampLights() const;

    // Takes two non-null materials (walls, windows) and puts them on every building renderer;
    // anything else is logged and ignored.
    bool setBuildingMaterials(std::vector<std::shared_ptr<engine::Material>> materials);

    // Regenerates the blocks' contents (buildings, parks, empty lots) from `seed`, keeping streets,
    // lamps and spawn points, then runs onGenerated. The old buildings leave the hierarchy and stop
    // colliding at once. False, with a logged error, when the generator's blocks for the layout's
    // parameters do not match this layout's (a layout not made by generateCity).
    bool rebuildBuildings(uint64_t seed);

    void runGeneratedHooks();

    // Used by the builder.
    void setup(const CityLayout& layout, const CityBuildOptions& options);
    void setParts(engine::GameObject* spawnPoints, engine::GameObject* lamps);
    void setBuildingsRoot(engine::GameObject* root) { buildingsRoot_ = root; }

private:
    CityLayout layout_;
    CityBuildOptions options_;
    engine::Ref<engine::GameObject> spawnRoot_, lampsRoot_, buildingsRoot_;
};

}  // namespace city
