/*
 * Builds the scenery around a closed track by collecting transformed boxes, cylinders and spheres
 * and merging them into one mesh at the end. Placement starts from the centre line: an item is
 * offset sideways from a segment, then dropped if distanceToCentre finds some part of the track
 * too near. The barriers come first, then the stand and pits, the trees and the hills. One random
 * generator runs through all these steps, so adding, removing or reordering a draw changes
 * everything placed after it.
 */
#include "scenes/TrackScenery.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/base/Random.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshGen.h"

namespace scenes {
namespace {

using engine::Color;
using engine::Mat4;
using engine::MeshPart;
using engine::Vec2;
using engine::Vec3;

const Color kRed{0.82f, 0.1f, 0.1f}, kWhite{0.93f, 0.93f, 0.92f}, kConcrete{0.62f, 0.62f, 0.6f};
const Color kTyre{0.08f, 0.08f, 0.08f}, kTrunk{0.36f, 0.25f, 0.16f};
const Color kLeaves[] = {{0.18f, 0.4f, 0.15f}, {0.24f, 0.46f, 0.17f}, {0.15f, 0.33f, 0.18f}};
const Color kHills[] = {{0.27f, 0.42f, 0.2f}, {0.31f, 0.45f, 0.22f}, {0.24f, 0.37f, 0.2f}};
const Color kBrands[] = {{0.1f, 0.3f, 0.75f}, {0.95f, 0.75f, 0.1f},  {0.85f, 0.15f, 0.12f},
                         {0.1f, 0.55f, 0.3f}, {0.95f, 0.95f, 0.95f}, {0.12f, 0.12f, 0.14f}};
const Color kCrowd[] = {{0.8f, 0.15f, 0.15f}, {0.15f, 0.3f, 0.7f}, {0.95f, 0.9f, 0.8f}, {0.95f, 0.75f, 0.15f},
                        {0.2f, 0.5f, 0.25f},  {0.1f, 0.1f, 0.12f}, {0.6f, 0.3f, 0.6f}};

// For a level unit direction, the unit vector to its right when +Z is ahead: (0, 0, 1) gives (1,
// 0, 0).
Vec3 rightOf(Vec3 t) {
    return {t.z, 0, -t.x};
}
// Zero along +Z and a quarter turn along +X, so a box's local Z runs along `d`.
float yawOf(Vec3 d) {
    return std::atan2(d.x, d.z);
}

// Collects parts until done() merges them. The parts point at the three member meshes, so an
// instance must stay where it is while it holds parts, and the outline it refers to must outlive
// it.
class Scenery {
public:
    explicit Scenery(const TrackOutline& t)
        : t_(t),
          box_(engine::MeshGen::box(Vec3{1})),
          drum_(engine::MeshGen::cylinder(0.5f, 1.f, 12)),
          ball_(engine::MeshGen::sphere(1.f, 6, 10)) {}

    // Shortest distance on the ground plane to any segment of the loop, including the one from the
    // last point back to the first. The small floor on the divisor keeps repeated points from
    // dividing by zero.
    float distanceToCentre(Vec3 p) const {
        float best = std::numeric_limits<float>::max();
        const size_t n = t_.centre.size();
        for (size_t i = 0; i < n; ++i) {
            const Vec2 a{t_.centre[i].x, t_.centre[i].z},
                b{t_.centre[(i + 1) % n].x, t_.centre[(i + 1) % n].z};
            const Vec2 q{p.x, p.z}, ab = b - a;
            const float f = std::clamp(glm::dot(q - a, ab) / std::max(1e-6f, glm::dot(ab, ab)), 0.f, 1.f);
            best = std::min(best, glm::length(q - (a + ab * f)));
        }
        return best;
    }
    // A box in a frame standing at `at`, turned by `yaw`; `center` and `size` in that frame.
    void box(Vec3 at, float yaw, Vec3 center, Vec3 size, Color c) {
        const Mat4 f = glm::rotate(glm::translate(Mat4(1.f), at), yaw, engine::kUp);
        parts_.push_back({&box_, glm::scale(glm::translate(f, center), size), 0, c});
    }
    // The base cylinder has diameter 1 and height 1, so `size` is in full extents, whereas ball()
    // scales a unit sphere and takes radii.
    void drum(Vec3 center, Vec3 size, Color c) {
        parts_.push_back({&drum_, glm::scale(glm::translate(Mat4(1.f), center), size), 0, c});
    }
    void ball(Vec3 center, Vec3 radii, Color c) {
        parts_.push_back({&ball_, glm::scale(glm::translate(Mat4(1.f), center), radii), 0, c});
    }
    // At scale 1 the trunk is 2.6 m tall and the crown spans 1.8 to 6.6 m, so the two overlap and
    // no gap shows.
    void tree(Vec3 foot, float scale, Color leaves) {
        const float trunk = 2.6f * scale;
        drum(foot + Vec3{0, trunk * 0.5f, 0}, {0.4f * scale, trunk, 0.4f * scale}, kTrunk);
        ball(foot + Vec3{0, trunk + 1.6f * scale, 0}, Vec3{1.9f, 2.4f, 1.9f} * scale, leaves);
    }
    engine::Mesh done() {
        engine::Mesh m = engine::MeshGen::merge(parts_);
        m.name = "TrackScenery";
        return m;
    }

private:
    const TrackOutline& t_;
    engine::Mesh box_, drum_, ball_;
    std::vector<MeshPart> parts_;
};

}  // namespace

void addTrackScenery(const TrackOutline& t, uint64_t seed) {
    const size_t n = t.centre.size();
    // A loop needs three points, and the code below indexes the tangents by centre point;
    // otherwise nothing is created.
    if (n < 3 || t.tangent.size() != n) return;
    engine::Random rng(seed);
    Scenery s(t);
    const float off = t.barrierOffset;
    float extent = 0.f;
    Vec3 middle{0};
    for (const Vec3& p : t.centre) middle += p / static_cast<float>(n);
    for (const Vec3& p : t.centre) extent = std::max(extent, glm::distance(p, middle));

    // Barriers, red and white by segment; boards on the straights, tyres on the bends.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3 d = t.centre[j] - t.centre[i];
        const float length = glm::length(d);
        if (length < 1e-3f) continue;
        const Vec3 mid = (t.centre[i] + t.centre[j]) * 0.5f, r = rightOf(d / length);
        // One minus the cosine between neighbouring unit tangents: 0.002 is a turn of about 3.6
        // degrees and 0.02 about 11.5. Segments between the two limits get a barrier only.
        const float bend = 1.f - glm::dot(t.tangent[i], t.tangent[j]);
        for (float side : {-1.f, 1.f}) {
            const Vec3 at = mid + r * (side * off);
            // With the default offset of 23, a barrier is dropped when the centre line comes
            // within 21.5 m. The 1.5 m of slack lets it survive where a gentle curve brings a
            // neighbouring segment slightly nearer. The skip also leaves out this side's board or
            // tyres.
            if (s.distanceToCentre(at) < off - 1.5f) continue;
            // The extra 0.3 m makes neighbouring pieces overlap and closes the joints on curves.
            s.box(at, yawOf(d), {0, 0.45f, 0}, {0.6f, 0.9f, length + 0.3f}, i % 2 == 0 ? kRed : kWhite);
            if (bend < 0.002f && i % 4 == 1) {
                const Vec3 board = mid + r * (side * (off + 2.f));
                if (s.distanceToCentre(board) < off) continue;
                // The bound matches the number of brand colours, so change the two together. The
                // panel spans 0.9 to 2.3 m and rests on legs 0.9 m high.
                s.box(board, yawOf(d), {0, 1.6f, 0}, {0.15f, 1.4f, 7.f}, kBrands[rng.range(0, 6)]);
                for (float leg : {-3.f, 3.f})
                    s.box(board, yawOf(d), {0, 0.45f, leg}, {0.1f, 0.9f, 0.1f}, kConcrete);
            } else if (bend > 0.02f) {
                // Tyre stacks on the outside of the bend.
                const Vec3 stack = mid + r * (side * (off - 1.2f));
                if (s.distanceToCentre(stack) < off - 2.f) continue;
                // Centres at 0.18, 0.52 and 0.86 m with tyres 0.32 m thick leave thin gaps between
                // the three, so they read as separate.
                for (int k = 0; k < 3; ++k)
                    s.drum(stack + Vec3{0, 0.18f + 0.34f * static_cast<float>(k), 0}, {1.f, 0.32f, 1.f},
                           kTyre);
            }
        }
    }

    // The grandstand beside the start, on the side with room, and the pits across from it.
    const Vec3 start = t.centre[0], along = t.tangent[0], r0 = rightOf(along);
    float standSide = 1.f;
    // Tests a point 12 m behind the right-hand barrier; if another stretch of track is within off
    // + 6 of it, the left side is taken without a test of its own.
    if (s.distanceToCentre(start + r0 * (off + 12.f)) < off + 6.f) standSide = -1.f;
    const float yaw = yawOf(along) + (standSide > 0 ? 0.f : glm::pi<float>());
    const Vec3 stand = start + r0 * (standSide * (off + 3.f));
    constexpr float kStandLength = 48.f, kStep = 1.6f, kRise = 0.8f;
    constexpr int kSteps = 7;
    // In the stand's frame +X points away from the track.
    const float sx = standSide > 0 ? 1.f : -1.f;
    // Each step is a solid block standing on the ground, from 0.8 m high up to 5.6 m, so no
    // separate risers or supports are needed.
    for (int k = 0; k < kSteps; ++k) {
        const float x = (static_cast<float>(k) + 0.5f) * kStep, h = static_cast<float>(k + 1) * kRise;
        s.box(stand, yaw, {sx * x, h * 0.5f, 0}, {kStep, h, kStandLength}, kConcrete);
        for (float z = -kStandLength * 0.5f + 0.6f; z < kStandLength * 0.5f - 0.5f; z += 0.8f) {
            // Leaves about three places in ten empty.
            if (rng.value() < 0.3f) continue;
            const Color c = kCrowd[rng.range(0, 7)];
            s.box(stand, yaw, {sx * (x + 0.2f), h + 0.45f, z}, {0.45f, 0.9f, 0.5f}, c);
        }
    }
    const float depth = kSteps * kStep, top = kSteps * kRise;
    s.box(stand, yaw, {sx * depth * 0.5f, top + 3.2f, 0}, {depth + 1.5f, 0.25f, kStandLength + 2.f}, kWhite);
    // Five posts, 12 m apart, from the ground to the roof's centre height of 8.8 m.
    for (float z = -kStandLength * 0.5f; z <= kStandLength * 0.5f; z += kStandLength / 4.f)
        s.box(stand, yaw, {sx * (depth + 0.2f), (top + 3.2f) * 0.5f, z}, {0.3f, top + 3.2f, 0.3f}, kConcrete);
    const Vec3 pits = start - r0 * (standSide * (off + 7.f));
    // The pits are left out altogether if another stretch of track passes within off + 3 of their
    // middle.
    if (s.distanceToCentre(pits) > off + 3.f) {
        s.box(pits, yawOf(along), {0, 2.8f, 0}, {8.f, 5.6f, 60.f}, kWhite);
        // The window band and the doors are slightly wider than the 8 m building, so they stand
        // proud of its walls instead of sharing a plane and flickering.
        s.box(pits, yawOf(along), {0, 4.2f, 0}, {8.2f, 1.1f, 60.2f}, Color{0.12f, 0.16f, 0.22f});
        for (float z = -25.f; z <= 25.f; z += 10.f)
            s.box(pits, yawOf(along), {0, 1.3f, z}, {8.1f, 2.6f, 6.f}, Color{0.2f, 0.2f, 0.22f});
    }

    // Trees clear of the road, the stand and the pits.
    const float spread = extent + 110.f;
    // 420 tries, not 420 trees. Position, scale and colour are drawn before the test, so a
    // rejected try uses up as many random numbers as a planted one. The 70 m circle around the
    // start covers the stand and pits.
    for (int k = 0; k < 420; ++k) {
        const Vec3 p = middle + Vec3{rng.range(-spread, spread), 0, rng.range(-spread, spread)};
        const float scale = rng.range(0.8f, 1.4f);
        const Color leaves = kLeaves[rng.range(0, 3)];
        if (s.distanceToCentre(p) < off + 6.f || glm::distance(p, start) < 70.f) continue;
        s.tree(p, scale, leaves);
    }
    // Wooded hills in a ring round everything, so the ground has no visible end.
    const float ring = extent + 170.f;
    for (int k = 0; k < 28; ++k) {
        const float a = static_cast<float>(k) / 28.f * 2.f * glm::pi<float>() + rng.range(-0.05f, 0.05f);
        const Vec3 at = middle + Vec3{std::sin(a), 0, std::cos(a)} * (ring + rng.range(0.f, 40.f));
        const float radius = rng.range(55.f, 85.f), height = rng.range(28.f, 50.f);
        // Sinking the centre by a quarter of the height leaves three quarters showing: a height of
        // 40 peaks at 30 m. Even the widest hill, radius 85 on a ring at least 170 m beyond
        // `extent`, stays 85 m outside the furthest centre point.
        s.ball(at + Vec3{0, -height * 0.25f, 0}, {radius, height, radius}, kHills[rng.range(0, 3)]);
    }

    auto* go = engine::GameObject::create("TrackScenery");
    auto* mr = go->addComponent<engine::MeshRenderer>();
    mr->mesh = std::make_shared<engine::Mesh>(s.done());
    auto mat = std::make_shared<engine::Material>("Track Scenery");
    // One material serves the whole mesh because each part brings its own colour.
    mat->setFloat("specular", 0.05f);
    mr->sharedMaterials = {mat};
}

}  // namespace scenes
