/*
 * Rings a city's square ground with four walls, a belt of overlapping domes, flat land far beyond
 * and scattered trees, all as children of one root object. The half size and the centre taken from
 * the layout drive the positions. The domes are worked out first and kept in a list, because the
 * trees later ask that list how high the hill is under them. Merged meshes are built relative to
 * the centre and their objects are then moved there, so mind whether a point is in world or
 * centre-relative coordinates before using it.
 */
#include "city/WorldEdge.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "city/StaticBoxes.h"
#include "engine/base/Random.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"

namespace city {

using engine::GameObject;
using engine::Vec3;

namespace {
constexpr float kWallHeight = 3.5f;
constexpr float kWallThickness = 1.5f;

// Makes a new material on each call, so sharing one means keeping the pointer, as the land and the
// hills do with the grass.
std::shared_ptr<engine::Material> lit(const char* name, engine::Color color) {
    auto m = std::make_shared<engine::Material>(name, engine::ShaderKind::Lit);
    m->setColor(color);
    m->setFloat("specular", 0.05f);
    m->setFloat("smoothness", 0.2f);
    return m;
}
}  // namespace

GameObject* buildWorldEdge(engine::World& world, const CityLayout& layout) {
    engine::World::BuildScope scope(world);
    GameObject* root = world.createObject("WorldEdge");
    const float half = layout.ground.size * 0.5f;
    const Vec3 c{layout.ground.center.x, 0, layout.ground.center.z};
    // Written as a negation so that a NaN size fails too. Zero, negative and infinite sizes also
    // leave just the empty root, so the caller still gets an object.
    if (!(half > 0.f) || !std::isfinite(half)) return root;
    const auto stone = lit("Edge Wall", {0.55f, 0.52f, 0.48f});
    const auto grass = lit("Edge Hills", {0.3f, 0.42f, 0.22f});

    // Four walls just inside the ground's edge, overlapping at the corners.
    const float inner = half - kWallThickness * 0.5f;
    const float span = 2.f * half;
    struct Side {
        Vec3 at;
        Vec3 size;
    };
    // A ground of 1000 gives half 500 and inner 499.25, so a wall 1.5 thick reaches from 498.5 to
    // 500 and its outer face is flush with the ground's edge.
    const Side sides[] = {{{inner, 0, 0}, {kWallThickness, kWallHeight, span}},
                          {{-inner, 0, 0}, {kWallThickness, kWallHeight, span}},
                          {{0, 0, inner}, {span, kWallHeight, kWallThickness}},
                          {{0, 0, -inner}, {span, kWallHeight, kWallThickness}}};
    for (const Side& s : sides) {
        GameObject* wall = world.createObject("Wall", &root->transform());
        // Raised by half its height, 1.75, so that the wall stands on y = 0.
        wall->transform().setLocalPosition(c + s.at + Vec3(0, kWallHeight * 0.5f, 0));
        auto* r = wall->addComponent<engine::MeshRenderer>();
        r->mesh = std::make_shared<const engine::Mesh>(engine::MeshGen::box(s.size));
        r->sharedMaterials = {stone};
        addStaticBoxes(*wall, Vec3(0), s.size);
    }

    // Hills: flattened domes all round, outside the wall.
    const auto dome = std::make_shared<const engine::Mesh>(engine::MeshGen::sphere(1.f, 10, 20));
    const float step = 90.f;
    struct Dome {
        Vec3 at;
        float radius, height;
    };
    // The same hills are kept twice: `hills` relative to c for the mesh, `domes` in world
    // coordinates for heightAt. Change both together, or the trees will float or sink.
    std::vector<Dome> domes;
    std::vector<engine::MeshPart> hills;
    // Rounding up keeps neighbours at most 90 apart: a span of 1000 gives 12 gaps of 83.3 and so
    // 13 domes. The smallest dome has a radius of 60, so neighbours overlap.
    const int perSide = std::max(1, static_cast<int>(std::ceil(span / step)));
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i <= perSide; ++i) {
            const float t = -half + span * static_cast<float>(i) / static_cast<float>(perSide);
            const float out = half + 45.f;
            const Vec3 at = side == 0   ? Vec3{out, 0, t}
                            : side == 1 ? Vec3{-out, 0, t}
                            : side == 2 ? Vec3{t, 0, out}
                                        : Vec3{t, 0, -out};
            // A repeatable variation from 0.8 to 1.2 without a random generator: i = 1 on side 0
            // gives 7 % 5 = 2, so 0.8 + 0.4 * 2 / 4 = 1.0, a dome of radius 75 and height 28.
            const float wobble = 0.8f + 0.4f * static_cast<float>((i * 7 + side * 3) % 5) / 4.f;
            hills.push_back({dome.get(),
                             glm::scale(glm::translate(engine::Mat4(1.f), at),
                                        {75.f * wobble, 28.f * wobble, 75.f * wobble}),
                             0, std::nullopt});
            domes.push_back({c + at, 75.f * wobble, 28.f * wobble});
        }
    }

    // Land beyond the hills out to where the fog has swallowed everything: four strips round the
    // ground (not under it, so nothing fights it in the depth buffer).
    {
        constexpr float kFar = 3000.f;
        const float outer = half + kFar;
        // The x strips run the full 2 * outer and so take the corners, while the z strips are just
        // span long. With half 500 the first cover z from -3500 to 3500 and the second x from -500
        // to 500, so none overlap.
        const Side strips[] = {{{half + kFar * 0.5f, 0, 0}, {kFar, 0, 2 * outer}},
                               {{-half - kFar * 0.5f, 0, 0}, {kFar, 0, 2 * outer}},
                               {{0, 0, half + kFar * 0.5f}, {span, 0, kFar}},
                               {{0, 0, -half - kFar * 0.5f}, {span, 0, kFar}}};
        std::vector<engine::MeshPart> land;
        // The parts point at this mesh, so it has to live until merge has run.
        const engine::Mesh quad = engine::MeshGen::plane(1, 1, 1);
        // The y scale is 1 and not the strip's own height of 0, which would make the matrix
        // singular.
        for (const Side& st : strips)
            land.push_back({&quad,
                            glm::scale(glm::translate(engine::Mat4(1.f), st.at), {st.size.x, 1, st.size.z}),
                            0, std::nullopt});
        GameObject* far = world.createObject("FarLand", &root->transform());
        far->transform().setLocalPosition(c + Vec3{0, -0.02f, 0});
        auto* r = far->addComponent<engine::MeshRenderer>();
        r->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::merge(land));
        r->sharedMaterials = {grass};
        r->castShadows = false;
    }

    // All the hills in one mesh: one draw for the whole ring.
    GameObject* hillsObject = world.createObject("Hills", &root->transform());
    hillsObject->transform().setLocalPosition(c);
    auto* hillsRenderer = hillsObject->addComponent<engine::MeshRenderer>();
    auto hillsMesh = std::make_shared<engine::Mesh>(engine::MeshGen::merge(hills));
    hillsMesh->name = "Hills";
    hillsRenderer->mesh = hillsMesh;
    hillsRenderer->sharedMaterials = {grass};
    hillsRenderer->castShadows = false;

    // Woods on the hills and the strip before them, one merged mesh per side (so the sides behind the
    // camera are culled): a wooded skyline, not bare domes.
    auto heightAt = [&](Vec3 p) {
        // Takes a world point and gives the top of the highest dome over it, or 0 on flat land. A
        // dome is half an ellipsoid: 45 away from the centre of one with radius 75 and height 28,
        // r is 0.6 and the height 28 * 0.8 = 22.4.
        float y = 0.f;
        for (const Dome& d : domes) {
            const float r = glm::distance(Vec3{p.x, 0, p.z}, Vec3{d.at.x, 0, d.at.z}) / d.radius;
            if (r < 1.f) y = std::max(y, d.height * std::sqrt(1.f - r * r));
        }
        return y;
    };
    // The same layout seed grows the same woods. The draws come in a set order, so adding or
    // moving one changes the trees after it.
    engine::Random rng(layout.params.seed ^ 0xED6Eull);
    const engine::Mesh trunk = engine::MeshGen::cylinder(0.5f, 1.f, 6),
                       crown = engine::MeshGen::sphere(1.f, 4, 7);
    std::vector<engine::MeshPart> parts[4];
    // One tree per 5 units of span, with the cap reached at a span of 2400; below 5 there are
    // none.
    const int trees = std::min(480, static_cast<int>(span / 5.f));
    for (int k = 0; k < trees; ++k) {
        const int side = k % 4;
        const float t = rng.range(-half, half), out = half + rng.range(4.f, 80.f);
        const Vec3 at = c + (side == 0   ? Vec3{out, 0, t}
                             : side == 1 ? Vec3{-out, 0, t}
                             : side == 2 ? Vec3{t, 0, out}
                                         : Vec3{t, 0, -out});
        const float scale = rng.range(1.2f, 2.2f);
        // Back to centre-relative, since the woods objects sit at c. The 0.4 sinks the trunk a
        // little, so that its foot does not hang in the air on a slope.
        const Vec3 foot = at + Vec3{0, heightAt(at) - 0.4f, 0} - c;
        const float stem = 2.6f * scale;
        parts[side].push_back({&trunk,
                               glm::scale(glm::translate(engine::Mat4(1.f), foot + Vec3{0, stem * 0.5f, 0}),
                                          Vec3{0.45f * scale, stem, 0.45f * scale}),
                               0, engine::Color{0.34f, 0.24f, 0.16f}});
        const engine::Color leaves =
            rng.value() < 0.5f ? engine::Color{0.17f, 0.36f, 0.15f} : engine::Color{0.22f, 0.42f, 0.17f};
        // With scale 2 the stem is 5.2 high, the crown's centre lies at 8.8 and its half height is
        // 5.6, so it reaches down to 3.2 and covers the top of the trunk.
        parts[side].push_back(
            {&crown,
             glm::scale(glm::translate(engine::Mat4(1.f), foot + Vec3{0, stem + 1.8f * scale, 0}),
                        Vec3{2.2f, 2.8f, 2.2f} * scale),
             0, leaves});
    }
    // White, because the bark and leaf colours come with the parts.
    const auto woodsMaterial = lit("Edge Woods", {1, 1, 1});
    for (const auto& side : parts) {
        // With fewer than four trees some sides have no parts to merge.
        if (side.empty()) continue;
        GameObject* woods = world.createObject("Woods", &root->transform());
        woods->transform().setLocalPosition(c);
        auto* r = woods->addComponent<engine::MeshRenderer>();
        auto mesh = std::make_shared<engine::Mesh>(engine::MeshGen::merge(side));
        mesh->name = "EdgeWoods";
        r->mesh = mesh;
        r->sharedMaterials = {woodsMaterial};
        r->castShadows = false;
    }
    return root;
}

}  // namespace city
