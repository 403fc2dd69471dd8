#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Mesh;
class Material;

// Draws a mesh with one material per submesh. `sharedMaterials` may be shared by many renderers (the
// day and night look swaps them); `materials()` gives this renderer its own copies on first use.
class MeshRenderer : public Component {
public:
    std::shared_ptr<const Mesh> mesh;
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    bool castShadows = true;

    std::shared_ptr<Material> sharedMaterial() const {
        return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
    }
    void setSharedMaterial(std::shared_ptr<Material> m);
    // Per-renderer instances, cloned from the shared materials the first time this is called.
    const std::vector<std::shared_ptr<Material>>& materials();
    std::shared_ptr<Material> material();

private:
    bool instanced_ = false;
};

}  // namespace engine
