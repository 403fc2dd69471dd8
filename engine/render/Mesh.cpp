/*
 * Computes what follows from a mesh's arrays (bounds, normals, a default submesh and a version
 * number) and checks that the arrays fit together. Editing the arrays doesn't refresh any of this:
 * finish must be called afterwards, and recalculateNormals too if the normals should follow.
 */
#include "engine/render/Mesh.h"

#include <atomic>
#include <cmath>

namespace engine {
namespace {
std::atomic<uint64_t> gNextVersion{1};
}

void Bounds::encapsulate(Vec3 p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
}

void Bounds::encapsulate(const Bounds& b) {
    if (b.empty()) return;
    min = glm::min(min, b.min);
    max = glm::max(max, b.max);
}

Bounds Bounds::transformed(const Mat4& m) const {
    if (empty()) return *this;
    // Each output axis takes the extreme of every matrix entry times the box's range on that axis.
    Bounds out;
    // Starts from the translation, then adds each column's smaller and larger product. With x
    // scaled by -2, moved by 10 and a range of 1 to 3, the products are -2 and -6, giving 4 to 8.
    out.min = out.max = Vec3(m[3]);
    for (int col = 0; col < 3; ++col) {
        const Vec3 axis(m[col]);
        const Vec3 a = axis * min[col];
        const Vec3 b = axis * max[col];
        out.min += glm::min(a, b);
        out.max += glm::max(a, b);
    }
    return out;
}

float Bounds::distanceSquared(Vec3 p) const {
    // On each axis this is the distance outside the box, or 0 within it: for a range of 0 to 2, a
    // point at 5 gives 3.
    const Vec3 d = glm::max(glm::max(min - p, p - max), Vec3(0));
    return glm::dot(d, d);
}

Mesh::Mesh() : version_(gNextVersion++) {}

void Mesh::finish() {
    recalculateBounds();
    // Submeshes already present are left alone, even if the index count has changed.
    if (submeshes.empty() && !indices.empty())
        submeshes.push_back({0, static_cast<uint32_t>(indices.size())});
    version_ = gNextVersion++;
}

void Mesh::recalculateBounds() {
    bounds_ = Bounds{};
    for (const Vec3& p : positions) bounds_.encapsulate(p);
}

void Mesh::recalculateNormals() {
    normals.assign(positions.size(), Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The cross product's length is twice the triangle's area, so larger triangles weigh more
        // in the shared normal.
        const Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        const float len = glm::length(n);
        // Vertices without a usable triangle have a sum near zero and get kUp, which avoids
        // dividing by zero.
        n = len > 1e-20f ? n / len : kUp;
    }
}

// Leaves the version unchanged; finish assigns the next one.
void Mesh::clear() {
    positions.clear();
    normals.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
    submeshes.clear();
    bounds_ = Bounds{};
}

// Returns the first problem found, or an empty string if there is none. Normals, uvs and colours
// may be left empty.
std::string Mesh::validate() const {
    const size_t n = positions.size();
    if (n == 0) return "has no vertices";
    if (!normals.empty() && normals.size() != n)
        return "has " + std::to_string(normals.size()) + " normals for " + std::to_string(n) + " vertices";
    if (!uvs.empty() && uvs.size() != n)
        return "has " + std::to_string(uvs.size()) + " uvs for " + std::to_string(n) + " vertices";
    if (!colors.empty() && colors.size() != n)
        return "has " + std::to_string(colors.size()) + " colours for " + std::to_string(n) + " vertices";
    if (indices.size() % 3 != 0)
        return "index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= n)
            return "index " + std::to_string(indices[i]) + " at " + std::to_string(i) + " is out of range (" +
                   std::to_string(n) + " vertices)";
    for (const Vec3& p : positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "has a non-finite position";
    for (size_t s = 0; s < submeshes.size(); ++s) {
        const SubMesh& sm = submeshes[s];
        // Added in 64 bits because offset 4294967295 plus count 3 would wrap to 2 in 32 bits and
        // seem to fit.
        if (static_cast<uint64_t>(sm.indexOffset) + sm.indexCount > indices.size() || sm.indexCount % 3 != 0)
            return "submesh " + std::to_string(s) + " (offset " + std::to_string(sm.indexOffset) +
                   ", count " + std::to_string(sm.indexCount) + ") does not fit " +
                   std::to_string(indices.size()) + " indices";
    }
    return {};
}

}  // namespace engine
