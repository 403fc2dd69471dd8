/*
 * Turns shape parameters into finished triangle meshes, and places or joins meshes that already
 * exist. Box, plane, cylinder and loft fill a Builder directly, while sphere and capsule reduce to
 * latitude rows, lathe to a loft of rings and beam to a transformed box. Triangles added through
 * Builder take their winding from the vertex normals, so correct normals matter more than corner
 * order. Input that cannot be used is logged and yields an empty but named and finished mesh, and
 * counts out of range are clamped. No state is kept between calls.
 */
#include "engine/render/MeshGen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/base/Log.h"

namespace engine {
namespace {
constexpr float kPi = std::numbers::pi_v<float>;
// Limits the slot a merge part may start at, and with it how many empty submeshes a large slot
// number can force into the result.
constexpr uint32_t kMaxSlots = 256;

// NaN and infinity fail isfinite, and zero is refused along with negatives. Callers chain the
// checks with ||, so only the first bad value of a shape is logged.
bool sizeOk(const char* shape, const char* what, float v) {
    if (std::isfinite(v) && v > 0.f) return true;
    Log::error(std::string("MeshGen::") + shape + ": " + what + " " + std::to_string(v) +
               " must be a positive finite number");
    return false;
}

// Returns the count to build with, within lo and kMaxSegments: a cylinder asked for 2 segments
// gets 3, one asked for 1000 gets 512.
int clampCount(const char* shape, const char* what, int v, int lo) {
    if (v >= lo && v <= MeshGen::kMaxSegments) return v;
    const int c = std::clamp(v, lo, MeshGen::kMaxSegments);
    Log::error(std::string("MeshGen::") + shape + ": " + what + " " + std::to_string(v) + " clamped to " +
               std::to_string(c));
    return c;
}

// Builds vertex by vertex; triangles are wound from their vertex normals, so the generators only
// have to get the normals right.
struct Builder {
    Mesh mesh;

    // Keeps the three vertex lists the same length, as Mesh requires, and returns the index to
    // pass to tri and quad.
    uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(n);
        mesh.uvs.push_back(uv);
        return static_cast<uint32_t>(mesh.positions.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        const auto& p = mesh.positions;
        const auto& n = mesh.normals;
        const Vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
        // Drops triangles without area, whose direction could not be compared with the normals.
        // This lets callers pass collapsed quads: in a sphere's first row sin(0) puts the points
        // on one spot, so one triangle of each quad there vanishes. The vertices stay in the mesh.
        if (glm::dot(face, face) < 1e-24f) return;
        // A front face has its cross product on the side of its normals. When it opposes the sum
        // of the three, swapping two corners turns the triangle over.
        if (glm::dot(face, n[a] + n[b] + n[c]) < 0.f) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a b c d around the rim
        tri(a, b, c);
        tri(a, c, d);
    }
    // A grid of (rows + 1) x (cols + 1) vertices made by `at(row, col)`, joined into quads.
    template <class F>
    void grid(int rows, int cols, F at) {
        // Vertices may already exist, so indices count from here. The callback must add exactly
        // one vertex per call, or the row and column arithmetic below points at the wrong ones.
        const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) at(r, c);
        const auto idx = [&](int r, int c) { return base + static_cast<uint32_t>(r * (cols + 1) + c); };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) quad(idx(r, c), idx(r + 1, c), idx(r + 1, c + 1), idx(r, c + 1));
    }
    Mesh done(const char* name) {
        mesh.name = name;
        mesh.finish();
        // A member is not moved implicitly on return, so the move avoids copying the vectors. It
        // also empties the builder, which is spent after this call.
        return std::move(mesh);
    }
};

// Finished like any other mesh, so a caller that passed bad sizes still gets valid bounds and a
// version of its own.
Mesh emptyMesh(const char* name) {
    Mesh m;
    m.name = name;
    m.finish();
    return m;
}

// A ring of latitude rows around Y: each row is (polar angle from +Y, y offset of its centre).
Mesh latheRows(const char* name, float radius, int segments, const std::vector<std::pair<float, float>>& rows,
               float totalHeight) {
    Builder b;
    for (const auto& [phi, yOff] : rows) {
        // The last column repeats the first one's place with u = 1 instead of 0, so the texture
        // does not run backwards across the seam. 24 segments make 25 vertices per row.
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2.f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            // Already unit length, so it serves both as the normal and, scaled by the radius, as
            // the offset from the row's centre.
            const Vec3 n{std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta)};
            const Vec3 p = n * radius + Vec3(0, yOff, 0);
            // Height maps to v from 0 at the bottom to 1 at the top: with a total height of 2, y =
            // 1 gives 1 / 2 + 0.5 = 1.
            b.vertex(p, n, {static_cast<float>(s) / static_cast<float>(segments), p.y / totalHeight + 0.5f});
        }
    }
    const auto idx = [&](size_t r, int s) { return static_cast<uint32_t>(r * (segments + 1) + s); };
    // Written as r + 1 < size because size() - 1 would wrap around for an empty list.
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (int s = 0; s < segments; ++s) b.quad(idx(r, s), idx(r + 1, s), idx(r + 1, s + 1), idx(r, s + 1));
    return b.done(name);
}
}  // namespace

Mesh MeshGen::box(Vec3 size) {
    if (!sizeOk("box", "size.x", size.x) || !sizeOk("box", "size.y", size.y) ||
        !sizeOk("box", "size.z", size.z))
        return emptyMesh("Box");
    Builder b;
    const Vec3 h = size * 0.5f;
    // Each face: outward normal and the directions u and v grow along when seen from outside.
    const Vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& [n, u, v] : faces) {
        // Each face has four vertices of its own, 24 in all, because corners shared between faces
        // would need one normal for three directions.
        uint32_t corner[4];
        const Vec2 st[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Steps from the centre to the face and then along u and v, scaled per axis. For size (2,
        // 4, 6) the first corner of the +X face is (1, 2, 3) * (1, -1, -1) = (1, -2, -3), with uv
        // (0, 0).
        for (int i = 0; i < 4; ++i)
            corner[i] = b.vertex(h * (n + u * st[i].x + v * st[i].y), n, (st[i] + 1.f) * 0.5f);
        b.quad(corner[0], corner[1], corner[2], corner[3]);
    }
    return b.done("Box");
}

Mesh MeshGen::plane(float sizeX, float sizeZ, int subdivisions) {
    if (!sizeOk("plane", "sizeX", sizeX) || !sizeOk("plane", "sizeZ", sizeZ)) return emptyMesh("Plane");
    const int n = clampCount("plane", "subdivisions", subdivisions, 1);
    Builder b;
    // Rows advance along Z and columns along X. 10 subdivisions give 11 x 11 = 121 vertices and
    // 200 triangles, turned to face up by their normals.
    b.grid(n, n, [&](int r, int c) {
        const Vec2 uv{static_cast<float>(c) / n, static_cast<float>(r) / n};
        b.vertex({(uv.x - 0.5f) * sizeX, 0.f, (uv.y - 0.5f) * sizeZ}, kUp, uv);
    });
    return b.done("Plane");
}

Mesh MeshGen::cylinder(float radius, float height, int segments) {
    if (!sizeOk("cylinder", "radius", radius) || !sizeOk("cylinder", "height", height))
        return emptyMesh("Cylinder");
    const int seg = clampCount("cylinder", "segments", segments, 3);
    Builder b;
    const float hh = height * 0.5f;
    const auto dir = [&](int s) {
        const float t = 2.f * kPi * static_cast<float>(s) / static_cast<float>(seg);
        return Vec3{std::sin(t), 0.f, std::cos(t)};
    };
    // The side is one band whose last column doubles the first for the texture seam. Its normals
    // are horizontal, so the caps need rim vertices of their own to look flat.
    b.grid(1, seg, [&](int r, int s) {
        const float y = r == 0 ? -hh : hh;
        b.vertex(dir(s) * radius + Vec3(0, y, 0), dir(s),
                 {static_cast<float>(s) / seg, static_cast<float>(r)});
    });
    // Both caps use the same corner order; tri turns the triangles of one of them over because its
    // normal points the other way.
    for (float sign : {1.f, -1.f}) {
        const Vec3 n{0, sign, 0};
        const uint32_t centre = b.vertex({0, sign * hh, 0}, n, {0.5f, 0.5f});
        const uint32_t first = static_cast<uint32_t>(b.mesh.positions.size());
        for (int s = 0; s < seg; ++s) {
            const Vec3 d = dir(s);
            b.vertex(d * radius + Vec3(0, sign * hh, 0), n, {0.5f + 0.5f * d.x, 0.5f + 0.5f * d.z});
        }
        // The modulo closes the fan on the first rim vertex. No doubled column is needed here,
        // since the cap's uv is a disc without a seam.
        for (int s = 0; s < seg; ++s)
            b.tri(centre, first + static_cast<uint32_t>(s), first + static_cast<uint32_t>((s + 1) % seg));
    }
    return b.done("Cylinder");
}

Mesh MeshGen::sphere(float radius, int rings, int segments) {
    if (!sizeOk("sphere", "radius", radius)) return emptyMesh("Sphere");
    const int nr = clampCount("sphere", "rings", rings, 2);
    const int ns = clampCount("sphere", "segments", segments, 3);
    std::vector<std::pair<float, float>> rows;
    // nr + 1 rows run from the +Y pole to the -Y pole around one centre. The defaults give 13 rows
    // of 25 vertices, 325 in all.
    for (int r = 0; r <= nr; ++r) rows.emplace_back(kPi * static_cast<float>(r) / nr, 0.f);
    return latheRows("Sphere", radius, ns, rows, 2.f * radius);
}

Mesh MeshGen::capsule(float radius, float height, int segments, int rings) {
    if (!sizeOk("capsule", "radius", radius) || !sizeOk("capsule", "height", height))
        return emptyMesh("Capsule");
    const int ns = clampCount("capsule", "segments", segments, 3);
    const int nr = clampCount("capsule", "rings", rings, 1);
    if (height < 2.f * radius) {
        Log::error("MeshGen::capsule: height " + std::to_string(height) + " below 2 * radius, made a sphere");
        height = 2.f * radius;
    }
    // Never meaningfully below zero, thanks to the height correction above. Radius 0.5 and height
    // 2 give 0.5, so the hemisphere centres sit at y = 0.5 and y = -0.5.
    const float half = height * 0.5f - radius;  // half the straight part
    std::vector<std::pair<float, float>> rows;
    for (int r = 0; r <= nr; ++r) rows.emplace_back(0.5f * kPi * static_cast<float>(r) / nr, half);
    // The equator appears twice, once at each hemisphere's centre, and the quads between those two
    // rows form the straight wall. Without a straight part the rows would coincide, so the second
    // one is left out.
    for (int r = half > 0.f ? 0 : 1; r <= nr; ++r)
        rows.emplace_back(0.5f * kPi + 0.5f * kPi * static_cast<float>(r) / nr, -half);
    return latheRows("Capsule", radius, ns, rows, height);
}

Mesh MeshGen::loft(std::span<const std::vector<Vec3>> sections, const LoftOptions& o) {
    const size_t ns = sections.size();
    if (ns < 2) {
        Log::error("MeshGen::loft: " + std::to_string(ns) + " sections, at least 2 needed");
        return emptyMesh("Loft");
    }
    // The first section sets the point count for the rest, because point j of one section is
    // joined to point j of the next.
    const size_t np = sections[0].size();
    if (np < 3) {
        Log::error("MeshGen::loft: sections of " + std::to_string(np) + " points, at least 3 needed");
        return emptyMesh("Loft");
    }
    for (size_t i = 0; i < ns; ++i) {
        if (sections[i].size() != np) {
            Log::error("MeshGen::loft: section " + std::to_string(i) + " has " +
                       std::to_string(sections[i].size()) + " points, the first has " + std::to_string(np));
            return emptyMesh("Loft");
        }
        for (const Vec3& p : sections[i]) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                Log::error("MeshGen::loft: section " + std::to_string(i) + " has a non-finite point");
                return emptyMesh("Loft");
            }
        }
    }
    // Number of bands between neighbouring sections: 10 sections give 9 when open and 10 when
    // closed, the last leading back to section 0.
    const size_t segs = o.closedPath ? ns : ns - 1;
    // Both indices wrap, so i + 1 and j + 1 may run one past the end.
    const auto at = [&](size_t i, size_t j) { return sections[i % ns][j % np]; };
    // Vector areas: quad (i, j) spans sections i, i + 1 and points j, j + 1, oriented by that order.
    std::vector<Vec3> area(segs * np);
    std::vector<Vec3> unit(segs * np, Vec3(0));
    for (size_t i = 0; i < segs; ++i)
        for (size_t j = 0; j < np; ++j)
            area[i * np + j] = 0.5f * glm::cross(at(i + 1, j + 1) - at(i, j), at(i + 1, j) - at(i, j + 1));
    // Caps run opposite to the side faces' shared edges: the first section backwards, the last forwards.
    const auto capArea = [&](size_t i, bool reversed) {
        Vec3 a(0);
        // Crossing successive points around a closed outline sums to twice its vector area,
        // wherever the origin lies.
        for (size_t j = 0; j < np; ++j) a += glm::cross(at(i, j), at(i, j + 1));
        return reversed ? -0.5f * a : 0.5f * a;
    };
    Vec3 startCap = capArea(0, true), endCap = capArea(ns - 1, false);
    // The sign of the enclosed volume tells whether that orientation points out.
    float volume = 0.f;
    for (size_t i = 0; i < segs; ++i)
        for (size_t j = 0; j < np; ++j) volume += glm::dot(at(i, j), area[i * np + j]);
    // The end areas count even when no caps are drawn. Only a closed surface gives a sum that does
    // not depend on where the sections lie relative to the origin. Just the sign of the sum is
    // used.
    if (!o.closedPath) {
        volume += glm::dot(at(0, 0), startCap);
        volume += glm::dot(at(ns - 1, 0), endCap);
    }
    if (volume < 0.f) {
        // Sides and caps must flip together, since the normals of both, and through them the
        // winding, come from these vectors.
        for (Vec3& a : area) a = -a;
        startCap = -startCap;
        endCap = -endCap;
    }
    for (size_t q = 0; q < area.size(); ++q) {
        const float len = glm::length(area[q]);
        // Collapsed quads keep a zero unit vector, the mark by which the vertex loop skips them.
        // The division is avoided for them as well.
        if (len > 1e-12f) unit[q] = area[q] / len;
    }

    // Compared with dot products of unit normals, so a smaller angle means a larger value: 35
    // degrees gives about 0.82. The clamp stays in the range where cosine only falls.
    const float cosSmooth = std::cos(glm::radians(std::clamp(o.smoothAngle, 0.f, 180.f)));
    // A corner's normal gathers the faces around its grid point that bend less than the smoothing angle.
    const auto cornerNormal = [&](size_t q, size_t gi, size_t gj) {
        Vec3 sum(0);
        for (int di = -1; di <= 0; ++di) {
            const long long ii = static_cast<long long>(gi) + di;
            size_t i;
            // A closed path wraps, so grid row 0 also sees the last band and row segs sees band 0.
            // On an open path the bands beyond either end do not exist and are skipped.
            if (o.closedPath)
                i = static_cast<size_t>((ii + static_cast<long long>(segs)) % static_cast<long long>(segs));
            else if (ii < 0 || ii >= static_cast<long long>(segs))
                continue;
            else
                i = static_cast<size_t>(ii);
            for (int dj = -1; dj <= 0; ++dj) {
                const size_t j = (gj + np - (dj < 0 ? 1 : 0)) % np;
                const size_t k = i * np + j;
                // Faces are compared with the quad being built, not with each other, so one grid
                // point can get different normals in different quads, which is what makes a
                // crease. Adding the area vector rather than the unit one gives larger faces more
                // weight.
                if (glm::dot(unit[k], unit[q]) >= cosSmooth) sum += area[k];
            }
        }
        const float len = glm::length(sum);
        // Falls back to the quad's own normal when the sum cancels out or nothing was gathered.
        return len > 1e-12f ? sum / len : unit[q];
    };

    Builder b;
    const float vStep = 1.f / static_cast<float>(segs);
    for (size_t i = 0; i < segs; ++i) {
        for (size_t j = 0; j < np; ++j) {
            const size_t q = i * np + j;
            if (unit[q] == Vec3(0)) continue;
            const float u0 = static_cast<float>(j) / static_cast<float>(np);
            const float u1 = static_cast<float>(j + 1) / static_cast<float>(np);
            const float v0 = static_cast<float>(i) * vStep, v1 = v0 + vStep;
            // Four fresh vertices per quad, in order around its rim. Sharing them would merge the
            // normals across creases and lose u = 1 at the seam, where point np wraps to point 0.
            const uint32_t a = b.vertex(at(i, j), cornerNormal(q, i, j), {u0, v0});
            const uint32_t c = b.vertex(at(i, j + 1), cornerNormal(q, i, j + 1), {u1, v0});
            const uint32_t d = b.vertex(at(i + 1, j + 1), cornerNormal(q, i + 1, j + 1), {u1, v1});
            const uint32_t e = b.vertex(at(i + 1, j), cornerNormal(q, i + 1, j), {u0, v1});
            b.quad(a, c, d, e);
        }
    }
    const auto cap = [&](size_t i, Vec3 capVec) {
        const float len = glm::length(capVec);
        // A section collapsed to a point or line has no area to close, so a nose tip gets no cap.
        if (len < 1e-12f) return;
        const Vec3 n = capVec / len;
        Vec3 centre(0);
        for (const Vec3& p : sections[i]) centre += p;
        centre /= static_cast<float>(np);
        const uint32_t c = b.vertex(centre, n, {0.5f, 0.5f});
        const uint32_t first = static_cast<uint32_t>(b.mesh.positions.size());
        // The outline is added again with the flat cap normal, because the side vertices at the
        // same places carry side normals.
        for (size_t j = 0; j < np; ++j) b.vertex(sections[i][j], n, {0.5f, 0.5f});
        for (size_t j = 0; j < np; ++j)
            b.tri(c, first + static_cast<uint32_t>(j), first + static_cast<uint32_t>((j + 1) % np));
    };
    if (!o.closedPath && o.capStart) cap(0, startCap);
    if (!o.closedPath && o.capEnd) cap(ns - 1, endCap);
    return b.done("Loft");
}

Mesh MeshGen::lathe(std::span<const Vec2> profile, int segments, bool closedProfile, float smoothAngle) {
    const int seg = clampCount("lathe", "segments", segments, 3);
    std::vector<std::vector<Vec3>> rings;
    rings.reserve(profile.size());
    for (const Vec2& p : profile) {
        std::vector<Vec3>& ring = rings.emplace_back();
        // No doubled last point here: loft wraps around each section itself. A profile point at x
        // = 0 makes a ring collapsed onto the axis.
        for (int s = 0; s < seg; ++s) {
            const float t = 2.f * kPi * static_cast<float>(s) / static_cast<float>(seg);
            ring.push_back({p.x * std::sin(t), p.y, p.x * std::cos(t)});
        }
    }
    // Profile points become loft sections, so a profile of fewer than two points is logged by loft
    // and comes back empty. Closing the profile closes the path and leaves no ends to cap.
    Mesh m = loft(rings, {.capStart = !closedProfile,
                          .capEnd = !closedProfile,
                          .closedPath = closedProfile,
                          .smoothAngle = smoothAngle});
    m.name = "Lathe";
    return m;
}

Mesh MeshGen::beam(Vec3 from, Vec3 to, float width, float height) {
    const float len = glm::length(to - from);
    // Also catches equal end points, whose zero length must not reach the division below.
    if (!sizeOk("beam", "length", len) || !sizeOk("beam", "width", width) ||
        !sizeOk("beam", "height", height))
        return emptyMesh("Beam");
    const Vec3 z = (to - from) / len;
    Vec3 x = glm::cross(kUp, z);
    // A nearly vertical beam is parallel to kUp and leaves no usable cross product, so kForward
    // takes over as the reference.
    if (glm::dot(x, x) < 1e-8f) x = glm::cross(kForward, z);
    x = glm::normalize(x);
    Vec3 y = glm::cross(z, x);
    if (glm::dot(glm::cross(x, y), z) < 0.f) y = -y;  // a rotation, never a mirror
    Mat4 m(1.f);
    m[0] = Vec4(x, 0);
    m[1] = Vec4(y, 0);
    m[2] = Vec4(z, 0);
    // The box is centred on the origin with its length along Z, so the axes above as columns turn
    // it and the midpoint places it between the ends.
    m[3] = Vec4((from + to) * 0.5f, 1);
    Mesh out = box({width, height, len});
    transform(out, m);
    out.name = "Beam";
    return out;
}

void MeshGen::transform(Mesh& mesh, const Mat4& m) {
    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling X by 2 turns
    // the slope (1, -1, 0) into (2, -1, 0) and the normal (1, 1, 0) into (0.5, 1, 0), whose dot
    // product is still 0.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
    for (Vec3& p : mesh.positions) p = Vec3(m * Vec4(p, 1.f));
    for (Vec3& n : mesh.normals) {
        const Vec3 t = normalMatrix * n;
        const float len = glm::length(t);
        n = len > 1e-20f ? t / len : kUp;
    }
    // A negative determinant means the transform mirrors, which reverses each triangle's turn;
    // swapping two corners restores it.
    if (glm::determinant(glm::mat3(m)) < 0.f)
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
            std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    // Must come last: the bounds follow the moved positions, and the new version gets the GPU copy
    // refreshed.
    mesh.finish();
}

Mesh MeshGen::merge(std::span<const MeshPart> parts) {
    // An accepted part and the number of vertices placed before it, which is added to its indices.
    // It points into the caller's span, so it is only good during this call.
    struct Placed {
        const MeshPart* part;
        uint32_t baseVertex;
    };
    std::vector<Placed> placed;
    Mesh out;
    out.name = "Merged";
    // Mesh wants each attribute empty or one per position, so a single part that has it obliges
    // the others to be filled in: kUp normals, zero uvs, white colours.
    bool anyNormals = false, anyUvs = false, anyColors = false;
    size_t vertices = 0;
    uint32_t slots = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const MeshPart& part = parts[i];
        if (!part.mesh) {
            Log::error("MeshGen::merge: parts[" + std::to_string(i) + "] has no mesh, skipped");
            continue;
        }
        if (std::string why = part.mesh->validate(); !why.empty()) {
            Log::error("MeshGen::merge: parts[" + std::to_string(i) + "] ('" + part.mesh->name + "') " + why +
                       ", skipped");
            continue;
        }
        if (part.slot >= kMaxSlots) {
            Log::error("MeshGen::merge: parts[" + std::to_string(i) + "] slot " + std::to_string(part.slot) +
                       " is not below " + std::to_string(kMaxSlots) + ", skipped");
            continue;
        }
        // Checked before the cast to 32 bits. Unlike the other refusals this ends the loop, so
        // later parts are left out even if they would fit.
        if (vertices + part.mesh->vertexCount() > std::numeric_limits<uint32_t>::max()) {
            Log::error("MeshGen::merge: more than 2^32 vertices, stopped at parts[" + std::to_string(i) +
                       "]");
            break;
        }
        placed.push_back({&part, static_cast<uint32_t>(vertices)});
        vertices += part.mesh->vertexCount();
        anyNormals |= !part.mesh->normals.empty();
        anyUvs |= !part.mesh->uvs.empty();
        anyColors |= !part.mesh->colors.empty() || part.tint.has_value();
        // A part takes at least one slot, even without submeshes. Slot 3 with 2 submeshes raises
        // the total to 5.
        slots = std::max(slots,
                         part.slot + static_cast<uint32_t>(std::max<size_t>(1, part.mesh->submeshes.size())));
    }

    out.positions.reserve(vertices);
    // Vertices are written in the order of the placed list, the same order the base offsets were
    // counted in.
    for (const Placed& pl : placed) {
        const Mesh& src = *pl.part->mesh;
        const Mat4& m = pl.part->transform;
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
        for (const Vec3& p : src.positions) out.positions.push_back(Vec3(m * Vec4(p, 1.f)));
        if (anyNormals) {
            for (size_t v = 0; v < src.vertexCount(); ++v) {
                // The kUp filler is used as it is, not turned by the part's transform.
                const Vec3 t = src.normals.empty() ? kUp : normalMatrix * src.normals[v];
                const float len = glm::length(t);
                out.normals.push_back(len > 1e-20f ? t / len : kUp);
            }
        }
        if (anyUvs) {
            if (src.uvs.empty())
                out.uvs.resize(out.uvs.size() + src.vertexCount(), Vec2(0));
            else
                out.uvs.insert(out.uvs.end(), src.uvs.begin(), src.uvs.end());
        }
        if (anyColors) {
            const Color tint = pl.part->tint.value_or(Color{});
            for (size_t v = 0; v < src.vertexCount(); ++v) {
                const Color c = src.colors.empty() ? Color{} : src.colors[v];
                out.colors.push_back({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
            }
        }
    }

    // Slots outside, parts inside: this makes the indices of one slot contiguous across parts, so
    // a single submesh can cover them.
    for (uint32_t slot = 0; slot < slots; ++slot) {
        SubMesh sm{static_cast<uint32_t>(out.indices.size()), 0};
        for (const Placed& pl : placed) {
            const Mesh& src = *pl.part->mesh;
            // Has to precede the subtraction, which would wrap around for a part that starts at a
            // later slot.
            if (slot < pl.part->slot) continue;
            const uint32_t local = slot - pl.part->slot;
            // A part without submeshes counts as one submesh over all its indices, found at local
            // slot 0 only.
            SubMesh range{0, static_cast<uint32_t>(src.indices.size())};
            if (!src.submeshes.empty()) {
                if (local >= src.submeshes.size()) continue;
                range = src.submeshes[local];
            } else if (local != 0) {
                continue;
            }
            // The same winding correction as in transform, decided per part because mirrored and
            // plain parts can share a slot.
            const bool mirrored = glm::determinant(glm::mat3(pl.part->transform)) < 0.f;
            for (uint32_t k = range.indexOffset; k + 2 < range.indexOffset + range.indexCount; k += 3) {
                const uint32_t a = src.indices[k] + pl.baseVertex;
                const uint32_t b = src.indices[k + 1] + pl.baseVertex;
                const uint32_t c = src.indices[k + 2] + pl.baseVertex;
                if (mirrored)
                    out.indices.insert(out.indices.end(), {a, c, b});
                else
                    out.indices.insert(out.indices.end(), {a, b, c});
            }
        }
        sm.indexCount = static_cast<uint32_t>(out.indices.size()) - sm.indexOffset;
        out.submeshes.push_back(sm);
    }
    // With no accepted part there are no slots either, and finish adds the one submesh itself.
    out.finish();
    return out;
}

}  // namespace engine
