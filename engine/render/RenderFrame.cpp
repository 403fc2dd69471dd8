/*
 * Computes the camera matrices and keeps the frame's draw list, in which each item refers to a
 * range of one shared material list.
 */
#include "engine/render/RenderFrame.h"

#include <algorithm>

namespace engine {

Mat4 RenderCamera::view() const {
    // The inverse of the camera's placement: local +Z forward is view-space +Z (left-handed).
    const glm::mat3 r = glm::mat3_cast(glm::normalize(rotation));
    // For a pure rotation the transpose is the inverse, which is why the quaternion is normalized
    // first.
    const glm::mat3 rt = glm::transpose(r);
    Mat4 v(rt);
    v[3] = Vec4(-(rt * position), 1.f);
    return v;
}

Mat4 RenderCamera::projection(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(verticalFovDeg), aspect, nearPlane, farPlane);
}

void RenderFrame::clear() {
    lights.clear();
    items.clear();
    materials.clear();
    particles.clear();
}

void RenderFrame::addItem(const Mesh* mesh, std::span<const Material* const> itemMaterials, const Mat4& model,
                          bool castsShadows) {
    DrawItem item;
    item.mesh = mesh;
    // Taken before the insert, so it marks where this item's materials will begin.
    item.firstMaterial = static_cast<uint32_t>(materials.size());
    item.materialCount = static_cast<uint32_t>(itemMaterials.size());
    item.model = model;
    item.castsShadows = castsShadows;
    materials.insert(materials.end(), itemMaterials.begin(), itemMaterials.end());
    items.push_back(item);
}

void RenderFrame::addItem(const Mesh* mesh, const Material* material, const Mat4& model, bool castsShadows) {
    // A null material still counts as one entry.
    addItem(mesh, std::span<const Material* const>(&material, 1), model, castsShadows);
}

const Material* RenderFrame::materialFor(const DrawItem& item, size_t submesh) const {
    if (item.materialCount == 0) return nullptr;
    // Further submeshes reuse the last material: with 2 materials, submesh 5 takes index 1. The
    // zero check above keeps the subtraction from wrapping.
    const size_t i = item.firstMaterial + std::min<size_t>(submesh, item.materialCount - 1);
    return i < materials.size() ? materials[i] : nullptr;
}

}  // namespace engine
