#pragma once
#include <optional>
#include <span>

#include "engine/render/Mesh.h"

namespace engine {

// One input of MeshGen::merge: a mesh placed by `transform`. Its submesh i lands in output submesh
// `slot + i`, so parts sharing a material share a slot. With a tint, the part's vertex colours
// (white when it has none) are multiplied by it, which lets one merged mesh carry many colours.
struct MeshPart {
    const Mesh* mesh = nullptr;
    Mat4 transform{1.f};
    uint32_t slot = 0;
    std::optional<Color> tint;
};

// Generated meshes, centred on the origin, finished (bounds and version set), wound as Mesh says.
// Non-finite or negative sizes are logged and give an empty mesh; counts below the minimum or above
// kMaxSegments are logged and clamped.
class MeshGen {
public:
    static constexpr int kMaxSegments = 512;

    static Mesh box(Vec3 size);
    // In the XZ plane facing +Y; `subdivisions` cells along each side; u runs along +X, v along +Z.
    static Mesh plane(float sizeX, float sizeZ, int subdivisions = 1);
    // Along Y, with capped ends.
    static Mesh cylinder(float radius, float height, int segments = 24);
    // `rings` bands from pole to pole, `segments` around Y.
    static Mesh sphere(float radius, int rings = 12, int segments = 24);
    // Along Y; `height` is the full length including both caps (at least 2 * radius).
    static Mesh capsule(float radius, float height, int segments = 24, int rings = 8);

    // Positions by `m`, normals by its inverse transpose; winding is flipped for a mirroring transform
    // so the front stays the front.
    static void transform(Mesh& mesh, const Mat4& m);
    // Appends every part into one finished mesh with one submesh per used slot (empty slots in between
    // are kept as empty submeshes so slot numbers stay material indices). Null or invalid parts are
    // logged and skipped.
    static Mesh merge(std::span<const MeshPart> parts);
};

}  // namespace engine
