/*
 * Checks the CPU-side render data without a GL context: generated meshes, bounds, textures,
 * materials, the frame's item list and the camera matrices. The shape tests build a mesh, then
 * judge it by geometry worked out independently here, from signed volume and face normals, rather
 * than by stored vertex lists. Tests of bad input capture the log, look for a fragment of the
 * error and check that the object is left empty, repaired or unchanged. Several tests also compare
 * version numbers, which must move on a real change and hold still on a rejected one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Signed volume by the divergence theorem: positive only when every triangle faces outwards.
// A square of side 2 at height z, wound one way or the other.
std::vector<Vec3> square(float z, bool clockwise) {
    // In this order the cross product of successive edges points to +Z; reversing the list turns
    // it to -Z.
    std::vector<Vec3> r = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
    if (clockwise) std::reverse(r.begin(), r.end());
    return r;
}

// Adds the signed tetrahedron between the origin and each triangle. For a closed mesh the origin's
// position cancels out; for an open one the sum means little. A centred 2x3x4 box gets 4 from each
// of its six faces, such as 1 * 12 / 3 for an x face, so 24 in all.
float signedVolume(const Mesh& m) {
    float v = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                   c = m.positions[m.indices[i + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.f;
    }
    return v;
}

// Left unnormalised: its length is twice the triangle's area, so zero marks a degenerate triangle.
Vec3 faceNormal(const Mesh& m, size_t tri) {
    const Vec3 a = m.positions[m.indices[tri * 3]], b = m.positions[m.indices[tri * 3 + 1]],
               c = m.positions[m.indices[tri * 3 + 2]];
    return glm::cross(b - a, c - a);
}

void expectNear(Vec3 a, Vec3 b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// One shape and what it must measure. The mesh is built by a callback, so generation runs inside
// the test and not while the cases are being registered.
struct ShapeCase {
    const char* name;
    std::function<Mesh()> make;
    Vec3 min, max;
    bool closed;   // a solid: faces point away from the centre and the volume is known
    float volume;  // analytic volume for closed shapes
};

class MeshGenShapes : public ::testing::TestWithParam<ShapeCase> {};

// Runs the same geometric checks on each shape; a new closed shape must be convex and hold the
// origin inside it for the facing check to work.
TEST_P(MeshGenShapes, NormalsBoundsAndOutwardWinding) {
    const ShapeCase& c = GetParam();
    const Mesh m = c.make();
    // These are fatal checks because the loops below index positions and normals without testing
    // ranges.
    ASSERT_EQ(m.validate(), "");
    ASSERT_GT(m.triangleCount(), 0u);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    ASSERT_EQ(m.submeshes.size(), 1u);
    EXPECT_EQ(m.submeshes[0].indexCount, m.indices.size());

    expectNear(m.bounds().min, c.min, 1e-4f, "min");
    expectNear(m.bounds().max, c.max, 1e-4f, "max");

    for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.f, 1e-4f);
    for (size_t t = 0; t < m.triangleCount(); ++t) {
        const Vec3 fn = faceNormal(m, t);
        ASSERT_GT(glm::length(fn), 0.f) << "degenerate triangle " << t;
        const Vec3 centre = (m.positions[m.indices[t * 3]] + m.positions[m.indices[t * 3 + 1]] +
                             m.positions[m.indices[t * 3 + 2]]) /
                            3.f;
        // For a convex solid around the origin, the triangle's centroid doubles as an outward
        // direction. An open sheet has no inside, so it must face up instead.
        const Vec3 outward = c.closed ? centre : kUp;
        ASSERT_GT(glm::dot(fn, outward), 0.f) << "triangle " << t << " faces inwards";
        const Vec3 vn =
            m.normals[m.indices[t * 3]] + m.normals[m.indices[t * 3 + 1]] + m.normals[m.indices[t * 3 + 2]];
        // Catches normals that point away from the winding, which the facing check alone would
        // miss.
        ASSERT_GT(glm::dot(fn, vn), 0.f) << "triangle " << t << " disagrees with its vertex normals";
    }
    if (c.closed) {
        // Flat facets enclose less than the curved solid, hence the 5% margin: a 32-sided cylinder
        // of radius 1 and height 2 holds about 6.24 against 2 * pi, about 6.28.
        EXPECT_NEAR(signedVolume(m), c.volume, c.volume * 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, MeshGenShapes,
    ::testing::Values(
        ShapeCase{"box",
                  [] {
                      return MeshGen::box({2, 3, 4});
                  },
                  {-1, -1.5f, -2},
                  {1, 1.5f, 2},
                  true,
                  24.f},
        ShapeCase{"plane", [] { return MeshGen::plane(4, 6, 3); }, {-2, 0, -3}, {2, 0, 3}, false, 0.f},
        ShapeCase{
            "cylinder", [] { return MeshGen::cylinder(1, 2, 32); }, {-1, -1, -1}, {1, 1, 1}, true, 2 * kPi},
        ShapeCase{"sphere",
                  [] { return MeshGen::sphere(1.5f, 16, 32); },
                  {-1.5f, -1.5f, -1.5f},
                  {1.5f, 1.5f, 1.5f},
                  true,
                  4.f / 3.f * kPi * 1.5f * 1.5f * 1.5f},
        ShapeCase{"capsule",
                  [] { return MeshGen::capsule(0.5f, 3, 32, 8); },
                  {-0.5f, -1.5f, -0.5f},
                  {0.5f, 1.5f, 0.5f},
                  true,
                  kPi * 0.25f * 2.f + 4.f / 3.f * kPi * 0.125f},
        // Lofts face outwards whichever way their sections are wound.
        ShapeCase{"loft prism",
                  [] {
                      // The middle section lies on the straight sides, so it adds triangles but
                      // leaves the volume at 2 * 2 * 2 = 8.
                      const std::vector<std::vector<Vec3>> s = {square(-1, false), square(0, false),
                                                                square(1, false)};
                      return MeshGen::loft(s);
                  },
                  {-1, -1, -1},
                  {1, 1, 1},
                  true,
                  8.f},
        ShapeCase{"loft prism wound backwards",
                  [] {
                      // Both sections are reversed, yet the same positive volume of 8 is expected,
                      // so loft has to settle the facing itself.
                      const std::vector<std::vector<Vec3>> s = {square(-1, true), square(1, true)};
                      return MeshGen::loft(s);
                  },
                  {-1, -1, -1},
                  {1, 1, 1},
                  true,
                  8.f},
        ShapeCase{"loft to a point",
                  [] {
                      // The tip is four equal points, which keeps the point counts matched.
                      // Triangles that collapse there must be dropped, or the degenerate check
                      // fails. The volume is a pyramid's: base 4 * height 3 / 3 = 4.
                      const std::vector<std::vector<Vec3>> s = {square(-1, true),
                                                                std::vector<Vec3>(4, Vec3(0, 0, 2))};
                      return MeshGen::loft(s);
                  },
                  {-1, -1, -1},
                  {1, 1, 2},
                  true,
                  4.f},
        ShapeCase{"lathe cylinder",
                  [] {
                      // The profile starts and ends on the axis, which closes both ends. The
                      // expected volume is scaled by 0.9984, the area of a regular 64-sided
                      // polygon relative to its circle.
                      const Vec2 profile[] = {{0, -1}, {1, -1}, {1, 1}, {0, 1}};
                      return MeshGen::lathe(profile, 64, false);
                  },
                  {-1, -1, -1},
                  {1, 1, 1},
                  true,
                  2 * kPi * 0.9984f},
        ShapeCase{"beam",
                  [] {
                      // The beam runs along X, with 0.5 spanning Z and 0.2 spanning Y, so the
                      // volume is 2 * 0.5 * 0.2 = 0.2.
                      return MeshGen::beam({-1, 0, 0}, {1, 0, 0}, 0.5f, 0.2f);
                  },
                  {-1, -0.1f, -0.25f},
                  {1, 0.1f, 0.25f},
                  true,
                  0.2f},
        ShapeCase{"capsule as sphere",
                  [] { return MeshGen::capsule(1, 2, 16, 6); },
                  {-1, -1, -1},
                  {1, 1, 1},
                  true,
                  4.f / 3.f * kPi}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique, so two cases may not differ just by a space against an underscore.
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// A bad call, a fragment of the error it must log, and whether the result is an empty mesh or a
// corrected, usable one.
struct BadShape {
    const char* what;
    std::function<Mesh()> make;
    const char* logged;
    bool empty;
};

TEST(MeshGen, BadArgumentsAreLoggedNotFatal) {
    const BadShape cases[] = {
        {"negative box",
         [] {
             return MeshGen::box({-1, 1, 1});
         },
         "size.x", true},
        {"nan sphere", [] { return MeshGen::sphere(std::nanf(""), 8, 8); }, "radius", true},
        {"zero plane", [] { return MeshGen::plane(0, 1, 1); }, "sizeX", true},
        {"too few segments", [] { return MeshGen::cylinder(1, 1, 1); }, "segments 1 clamped to 3", false},
        {"too many segments", [] { return MeshGen::cylinder(1, 1, 100000); }, "clamped to 512", false},
        {"short capsule", [] { return MeshGen::capsule(1, 0.5f, 8, 4); }, "made a sphere", false},
        {"one-section loft",
         [] {
             const std::vector<std::vector<Vec3>> s = {square(0, false)};
             return MeshGen::loft(s);
         },
         "1 sections", true},
        {"uneven loft",
         [] {
             // Four points against three: the sections can't be paired corner to corner. The
             // message counts sections from 0.
             const std::vector<std::vector<Vec3>> s = {square(0, false), {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}};
             return MeshGen::loft(s);
         },
         "section 1 has 3 points", true},
        {"nan loft",
         [] {
             // The second section has the right number of points, so the NaN is the only thing
             // wrong with it.
             const std::vector<std::vector<Vec3>> s = {
                 square(0, false), {{0, 0, 1}, {1, 0, 1}, {0, std::nanf(""), 1}, {1, 1, 1}}};
             return MeshGen::loft(s);
         },
         "non-finite", true},
        {"zero beam",
         [] {
             // Both ends coincide, which leaves the beam no length and no direction.
             return MeshGen::beam({1, 1, 1}, {1, 1, 1}, 0.1f, 0.1f);
         },
         "length", true},
    };
    // The checks in the loop are non-fatal on purpose of control flow: an ASSERT would return
    // early and skip the stopCapture() after the loop.
    for (const BadShape& c : cases) {
        Log::startCapture();
        const Mesh m = c.make();
        EXPECT_TRUE(Log::contains(LogLevel::Error, c.logged)) << c.what;
        EXPECT_EQ(m.positions.empty(), c.empty) << c.what;
        // A clamped or replaced shape still has to be a valid mesh, not merely a non-empty one.
        if (!c.empty) {
            EXPECT_EQ(m.validate(), "") << c.what;
        }
    }
    Log::stopCapture();
}

TEST(MeshGen, LoftCreasesSharpEdgesAndSmoothsGentleOnes) {
    // A square prism keeps flat faces; a 16-sided one is smooth around but creased at its caps.
    const std::vector<std::vector<Vec3>> box = {square(-1, false), square(1, false)};
    const Mesh sharp = MeshGen::loft(box);
    // A flat face of this prism has a normal along one axis, so one component must be near 1.
    // Averaging across a 90 degree edge would give about 0.707 instead.
    for (const Vec3& n : sharp.normals)
        EXPECT_NEAR(std::max({std::abs(n.x), std::abs(n.y), std::abs(n.z)}), 1.f, 1e-4f);
    std::vector<std::vector<Vec3>> round(2);
    for (int i = 0; i < 16; ++i) {
        const float t = 2.f * kPi * static_cast<float>(i) / 16.f;
        round[0].push_back({std::cos(t), std::sin(t), -1});
        round[1].push_back({std::cos(t), std::sin(t), 1});
    }
    // Neighbouring sides turn by 360 / 16 = 22.5 degrees, under the 30 degree limit, so they
    // blend; the 90 degree turn at the caps exceeds it and stays sharp.
    const Mesh smooth = MeshGen::loft(round, {.smoothAngle = 30.f});
    size_t radial = 0;
    for (size_t v = 0; v < smooth.positions.size(); ++v) {
        const Vec3 p = smooth.positions[v], n = smooth.normals[v];
        if (std::abs(n.z) > 0.99f) continue;  // cap
        EXPECT_NEAR(n.z, 0.f, 1e-4f);
        // On the smoothed side, the normal must match the direction from the axis to the vertex,
        // not that of either adjoining facet.
        EXPECT_NEAR(glm::dot(Vec2(n), glm::normalize(Vec2(p))), 1.f, 1e-3f)
            << "side normals point straight out";
        ++radial;
    }
    // Sixteen side quads with four vertices each: corners are not shared between quads, even where
    // their normals agree.
    EXPECT_EQ(radial, 16u * 4u);
}

// Covers an uneven scale with a rotation, then a mirror, which reverses the winding unless the
// indices are swapped to match.
TEST(MeshGen, TransformKeepsNormalsAndWindingUnderScaleAndMirror) {
    const Mat4 cases[] = {
        glm::scale(glm::rotate(Mat4(1), 0.7f, Vec3(0, 1, 0)), Vec3(4, 1, 0.5f)),
        glm::scale(Mat4(1), Vec3(-1, 2, 1)),
    };
    for (const Mat4& m : cases) {
        Mesh box = MeshGen::box({1, 1, 1});
        MeshGen::transform(box, m);
        // A unit box grows by the determinant's size, which is 2 in both cases: 4 * 1 * 0.5 and
        // |-1 * 2 * 1|. The volume is compared with the absolute value, so a mirrored box left
        // inside out would give -2 and fail.
        const float det = std::abs(glm::determinant(glm::mat3(m)));
        EXPECT_NEAR(signedVolume(box), det, 1e-3f);
        for (size_t t = 0; t < box.triangleCount(); ++t) {
            const Vec3 fn = glm::normalize(faceNormal(box, t));
            // Box faces are flat, so one corner's normal stands for the triangle.
            EXPECT_NEAR(glm::dot(fn, box.normals[box.indices[t * 3]]), 1.f, 1e-4f) << "triangle " << t;
        }
    }
}

TEST(MeshGen, MergeAppendsPartsIntoSlots) {
    const Mesh box = MeshGen::box({1, 1, 1});
    const Mesh plane = MeshGen::plane(2, 2, 1);
    // Uses slots 0 and 2 only, puts the two slot 0 parts at opposite ends of the list, and
    // includes a missing mesh and a mirrored part.
    const MeshPart parts[] = {
        {&box, glm::translate(Mat4(1), Vec3(10, 0, 0)), 0, Color{1, 0, 0, 1}},
        {nullptr, Mat4(1), 0, std::nullopt},
        {&plane, Mat4(1), 2, std::nullopt},
        {&box, glm::scale(glm::translate(Mat4(1), Vec3(-10, 0, 0)), Vec3(-1, 1, 1)), 0, std::nullopt},
    };
    Log::startCapture();
    const Mesh m = MeshGen::merge(parts);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "parts[1] has no mesh"));
    Log::stopCapture();

    ASSERT_EQ(m.validate(), "");
    EXPECT_EQ(m.vertexCount(), 2 * box.vertexCount() + plane.vertexCount());
    // The highest slot used is 2, so three submeshes are expected; slot 1 stays in place with no
    // indices so that slot numbers still match.
    ASSERT_EQ(m.submeshes.size(), 3u);
    EXPECT_EQ(m.submeshes[0].indexCount, 2 * box.indices.size());
    EXPECT_EQ(m.submeshes[1].indexCount, 0u);
    EXPECT_EQ(m.submeshes[2].indexCount, plane.indices.size());
    // Indices are grouped by slot, not by part order: both boxes come before the plane, and the
    // empty slot 1 takes no room.
    EXPECT_EQ(m.submeshes[2].indexOffset, m.submeshes[0].indexCount);
    // X and Y come from the boxes, as 10 + 0.5 and 0.5; Z comes from the plane, which is 2 wide.
    expectNear(m.bounds().min, {-10.5f, -0.5f, -1}, 1e-5f, "min");
    expectNear(m.bounds().max, {10.5f, 0.5f, 1}, 1e-5f, "max");

    // One tinted part is enough to give every vertex a colour, with white for the untinted.
    // Reading front and back relies on vertices being appended in part order.
    ASSERT_EQ(m.colors.size(), m.vertexCount());
    EXPECT_EQ(m.colors.front(), (Color{1, 0, 0, 1}));  // tinted first box
    EXPECT_EQ(m.colors.back(), (Color{1, 1, 1, 1}));   // untinted mirrored box

    // Both boxes (one mirrored) still face outwards: each encloses a positive unit volume.
    Mesh boxesOnly = m;
    // Slot 0 starts the index list, so cutting the list to its length drops the plane and keeps
    // the two boxes.
    boxesOnly.indices.resize(m.submeshes[0].indexCount);
    EXPECT_NEAR(signedVolume(boxesOnly), 2.f, 1e-3f);
}

TEST(Bounds, TransformedBoxEnclosesTheRotatedCorners) {
    Bounds b;
    b.encapsulate(Vec3(-1, -1, -1));
    b.encapsulate(Vec3(1, 1, 1));
    // Turned by 45 degrees, a corner at (1, 1) in the XZ plane reaches cos 45 + sin 45 = sqrt(2)
    // along an axis, so X spans 5 plus or minus sqrt(2).
    const Bounds r =
        b.transformed(glm::rotate(glm::translate(Mat4(1), Vec3(5, 0, 0)), kPi / 4, Vec3(0, 1, 0)));
    expectNear(r.min, {5 - std::sqrt(2.f), -1, -std::sqrt(2.f)}, 1e-5f, "min");
    expectNear(r.max, {5 + std::sqrt(2.f), 1, std::sqrt(2.f)}, 1e-5f, "max");
    // An empty box must stay empty when transformed, not turn into a box with some extent.
    EXPECT_TRUE(Bounds{}.transformed(Mat4(2)).empty());
    // The nearest point on the box is (1, 0, 0), 2 away, giving 4; a point inside gives 0.
    EXPECT_FLOAT_EQ(b.distanceSquared({3, 0, 0}), 4.f);
    EXPECT_FLOAT_EQ(b.distanceSquared({0.5f, 0, 0}), 0.f);
}

TEST(Mesh, ValidateNamesTheProblem) {
    struct Case {
        const char* what;
        std::function<void(Mesh&)> breakIt;
        const char* message;
    };
    // Each case spoils a fresh, valid box. The extra index 0 is in range, so only the count is
    // wrong, and adding 3 to the submesh keeps it a multiple of 3 while running past the index
    // list.
    const Case cases[] = {
        {"normals", [](Mesh& m) { m.normals.pop_back(); }, "normals"},
        {"colours", [](Mesh& m) { m.colors.assign(3, Color{}); }, "colours"},
        {"index range", [](Mesh& m) { m.indices[4] = 999; }, "index 999"},
        {"triangle list", [](Mesh& m) { m.indices.push_back(0); }, "multiple of 3"},
        {"submesh", [](Mesh& m) { m.submeshes[0].indexCount += 3; }, "submesh 0"},
        {"no vertices", [](Mesh& m) { m.clear(); }, "no vertices"},
        {"nan", [](Mesh& m) { m.positions[2].y = std::nanf(""); }, "non-finite"},
    };
    for (const Case& c : cases) {
        Mesh m = MeshGen::box({1, 1, 1});
        c.breakIt(m);
        EXPECT_NE(m.validate().find(c.message), std::string::npos) << c.what << ": " << m.validate();
    }
}

TEST(Mesh, FinishTakesAFreshVersionAndDefaultSubmesh) {
    Mesh m;
    m.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    m.indices = {0, 1, 2};
    const uint64_t before = m.version();
    m.finish();
    EXPECT_NE(m.version(), before);
    ASSERT_EQ(m.submeshes.size(), 1u);
    EXPECT_EQ(m.submeshes[0].indexCount, 3u);
    m.recalculateNormals();
    // The edges are (0, 1, 0) and (1, 0, 0), and their cross product is (0, 0, -1).
    expectNear(m.normals[0], {0, 0, -1}, 1e-6f, "clockwise from -Z faces -Z");
    const Mesh other;
    // Versions differ between meshes too, not just between states of one mesh.
    EXPECT_NE(other.version(), m.version());
}

TEST(Texture, RejectsMismatchedDataAndVersionsEveryChange) {
    Texture t(2, 2, {1, 0, 0, 1});
    EXPECT_EQ(t.pixel(1, 1), (Color{1, 0, 0, 1}));
    uint64_t v = t.version();

    Log::startCapture();
    // A 2x2 image at 4 bytes a pixel needs 16 bytes, so 15 is one short.
    EXPECT_FALSE(t.setPixels(2, 2, std::vector<uint8_t>(15)));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "15 bytes"));
    EXPECT_FALSE(t.resize(0, 4));
    EXPECT_FALSE(t.resize(Texture::kMaxSize + 1, 1));
    t.setPixel(2, 0, {});
    EXPECT_TRUE(Log::contains(LogLevel::Error, "outside 2x2"));
    Log::stopCapture();
    // None of the four rejected calls may touch the version, the size or the pixels.
    EXPECT_EQ(t.version(), v);
    EXPECT_EQ(t.width(), 2);
    EXPECT_EQ(t.pixels().size(), 16u);
    // Reading outside the image gives transparent black.
    EXPECT_EQ(t.pixel(5, 5), (Color{0, 0, 0, 0}));

    t.setPixel(0, 1, {0, 0, 1, 1});
    EXPECT_NE(t.version(), v);
    // Byte 10 is the blue channel of the pixel just set.
    EXPECT_EQ(t.pixels()[2 * 4 + 2], 255);  // row 1, column 0: rows are top first, 4 bytes a pixel
    v = t.version();
    // A sampling setting counts as a change as well, though no pixel moves.
    t.setWrap(TextureWrap::Clamp);
    EXPECT_NE(t.version(), v);
}

TEST(Material, NamedPropertiesCloneAndVersion) {
    auto shared = std::make_shared<Material>("Paint", ShaderKind::Lit);
    uint64_t v = shared->version();
    // The name "color" and the color() accessor reach the same value, as "emission" and emission()
    // do below.
    shared->setColor("color", {0.5f, 0, 0, 1});
    EXPECT_EQ(shared->color(), (Color{0.5f, 0, 0, 1}));
    EXPECT_NE(shared->version(), v);
    shared->setColor("emission", {0, 1, 0, 1});
    EXPECT_EQ(shared->emission(), (Color{0, 1, 0, 1}));
    shared->setColor("top", {0, 0, 1, 1});
    shared->setFloat("exposure", 2.f);
    EXPECT_TRUE(shared->hasColor("top"));
    EXPECT_FALSE(shared->hasColor("bottom"));
    EXPECT_EQ(shared->getColor("bottom", {0.1f, 0.2f, 0.3f, 1}), (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_FLOAT_EQ(shared->getFloat("exposure"), 2.f);
    EXPECT_FLOAT_EQ(shared->getFloat("missing", 7.f), 7.f);

    Log::startCapture();
    v = shared->version();
    // A non-finite value is refused whole: the old number and the version both stay.
    shared->setFloat("exposure", std::nanf(""));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "'exposure' is not finite"));
    Log::stopCapture();
    EXPECT_FLOAT_EQ(shared->getFloat("exposure"), 2.f);
    EXPECT_EQ(shared->version(), v);

    auto own = shared->clone();
    EXPECT_NE(own->version(), shared->version());
    // Changes to the clone must not reach the original, while properties set before cloning, such
    // as "top", carry over.
    own->setColor({0, 0, 0, 1});
    own->setFloat("exposure", 3.f);
    EXPECT_EQ(shared->color(), (Color{0.5f, 0, 0, 1}));
    EXPECT_FLOAT_EQ(shared->getFloat("exposure"), 2.f);
    EXPECT_EQ(own->getColor("top"), (Color{0, 0, 1, 1}));
}

TEST(RenderFrame, ItemsShareOneMaterialListAndClearKeepsStorage) {
    RenderFrame f;
    const Mesh mesh = MeshGen::box({1, 1, 1});
    const Material a, b;
    const Material* two[] = {&a, &b};
    f.addItem(&mesh, two, Mat4(1));
    f.addItem(&mesh, &b, Mat4(1), false);
    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_EQ(f.materialFor(f.items[0], 0), &a);
    EXPECT_EQ(f.materialFor(f.items[0], 1), &b);
    EXPECT_EQ(f.materialFor(f.items[0], 5), &b);  // extra submeshes reuse the last material
    EXPECT_EQ(f.materialFor(f.items[1], 0), &b);
    EXPECT_FALSE(f.items[1].castsShadows);
    // An item with no materials yields null, so there is no last material to fall back on.
    f.addItem(&mesh, std::span<const Material* const>{}, Mat4(1));
    EXPECT_EQ(f.materialFor(f.items[2], 0), nullptr);

    // The second fill has two items and three materials, no more than the first, so unchanged
    // addresses show that clear() kept the storage. A larger refill could reallocate and make the
    // comparison meaningless.
    const auto* itemStorage = f.items.data();
    const auto* materialStorage = f.materials.data();
    f.clear();
    EXPECT_TRUE(f.items.empty());
    f.addItem(&mesh, two, Mat4(1));
    f.addItem(&mesh, &b, Mat4(1));
    EXPECT_EQ(f.items.data(), itemStorage);
    EXPECT_EQ(f.materials.data(), materialStorage);
}

TEST(RenderCamera, LooksAlongLocalZWithXToTheRight) {
    RenderCamera cam;
    cam.position = {1, 2, 3};
    cam.rotation = glm::angleAxis(glm::radians(90.f), kUp);  // positive yaw turns right: forward becomes +X
    const Mat4 view = cam.view();
    // The point is 5 along world +X from the camera, which now looks that way, so it lands at z =
    // 5 in view space.
    expectNear(Vec3(view * Vec4(6, 2, 3, 1)), {0, 0, 5}, 1e-5f, "ahead");
    expectNear(Vec3(view * Vec4(1, 2, 1, 1)), {2, 0, 0}, 1e-5f, "right");  // world -Z is now on the right
    // This point is 5 ahead and 2 to the right. A positive w means it is in front of the camera,
    // and only then does the sign of x / w tell the side of the screen.
    const Vec4 aheadRight = cam.projection(1.f) * view * Vec4(6, 2, 1, 1);
    EXPECT_GT(aheadRight.w, 0.f);
    EXPECT_GT(aheadRight.x / aheadRight.w, 0.f);  // right of centre on screen
}

}  // namespace
