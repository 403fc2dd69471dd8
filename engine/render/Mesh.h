#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

// Axis-aligned box. A default one is empty (min > max) and grows with `encapsulate`.
struct Bounds {
    Vec3 min{1e30f};
    Vec3 max{-1e30f};

    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return empty() ? Vec3{0} : max - min; }
    void encapsulate(Vec3 p);
    void encapsulate(const Bounds& b);
    // The box around this one after an affine transform (an empty box stays empty).
    Bounds transformed(const Mat4& m) const;
    float distanceSquared(Vec3 p) const;  // 0 inside
};

struct SubMesh {
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;
};

// Triangle mesh data. Triangles are clockwise seen from their front side (the world is left-handed),
// which means cross(b - a, c - a) points out of the front. `normals`, `uvs` and `colors` are either
// empty or one per position; vertex colours multiply the material colour. Each submesh is drawn with
// its own material.
//
// Edit the vectors, then call `finish()`: it recomputes the bounds, adds one submesh spanning all
// indices when there is none, and takes a fresh version (unique across meshes) so the GPU copy keyed
// by address and version is refreshed. Share finished meshes as std::shared_ptr<const Mesh>.
class Mesh {
public:
    Mesh();

    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> submeshes;

    void finish();
    void recalculateNormals();  // smooth, area weighted; degenerate vertices get +Y
    void recalculateBounds();
    void clear();

    // Empty string when the mesh is consistent, otherwise the first problem found.
    std::string validate() const;

    const Bounds& bounds() const { return bounds_; }
    uint64_t version() const { return version_; }
    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }

private:
    Bounds bounds_;
    uint64_t version_;
};

}  // namespace engine
