/*
 * Holds the material list and turns it into private clones the first time a caller asks for this
 * renderer's own materials.
 */
#include "engine/components/MeshRenderer.h"

#include "engine/render/Material.h"

namespace engine {

void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
    if (!instanced_) {
        instanced_ = true;
        // Clones replace the shared entries in place; null slots stay null.
        for (auto& m : sharedMaterials)
            if (m) m = m->clone();
    }
    return sharedMaterials;
}

std::shared_ptr<Material> MeshRenderer::material() {
    const auto& m = materials();
    return m.empty() ? nullptr : m[0];
}

}  // namespace engine
