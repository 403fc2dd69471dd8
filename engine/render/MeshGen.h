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

    // A surface through closed cross-sections joined in order (every section the same point count of
    // at least 3). Faces point away from the enclosed volume whichever way the sections are wound.
    // Neighbouring faces closer than `smoothAngle` degrees share smoothed normals, the rest keep a
    // crease. A section may collapse to a line or a point (a windscreen's foot, a nose tip). The open
    // ends are capped flat unless `closedPath` joins the last section back to the first.
    struct LoftOptions {
        bool capStart = true;
        bool capEnd = true;
        bool closedPath = false;
        float smoothAngle = 35.f;
    };
    static Mesh loft(std::span<const std::vector<Vec3>> sections, const LoftOptions& options);
    static Mesh loft(std::span<const std::vector<Vec3>> sections) { return loft(sections, LoftOptions{}); }
    // `profile` (radius, y) swept around Y in `segments` steps; a closed profile gives a ring solid
    // (a tyre), an open one is capped at its ends.
    static Mesh lathe(std::span<const Vec2> profile, int segments, bool closedProfile,
                      float smoothAngle = 35.f);
    // A box of cross-section `width` x `height` from `from` to `to`, its height kept as close to +Y as
    // the direction allows (struts, pillars, bars).
    static Mesh beam(Vec3 from, Vec3 to, float width, float height);

    // Positions by `m`, normals by its inverse transpose; winding is flipped for a mirroring transform
    // so the front stays the front.
    static void transform(Mesh& mesh, const Mat4& m);
    // Appends every part into one finished mesh with one submesh per used slot (empty slots in between
    // are kept as empty submeshes so slot numbers stay material indices). Null or invalid parts are
    // logged and skipped.
    static Mesh merge(std::span<const MeshPart> parts);
};

}  // namespace engine
