#include "city/WorldEdge.h"

#include <cmath>
#include <memory>

#include "city/StaticBoxes.h"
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
    const Side sides[] = {{{inner, 0, 0}, {kWallThickness, kWallHeight, span}},
                          {{-inner, 0, 0}, {kWallThickness, kWallHeight, span}},
                          {{0, 0, inner}, {span, kWallHeight, kWallThickness}},
                          {{0, 0, -inner}, {span, kWallHeight, kWallThickness}}};
    for (const Side& s : sides) {
        GameObject* wall = world.createObject("Wall", &root->transform());
        wall->transform().setLocalPosition(c + s.at + Vec3(0, kWallHeight * 0.5f, 0));
        auto* r = wall->addComponent<engine::MeshRenderer>();
        r->mesh = std::make_shared<const engine::Mesh>(engine::MeshGen::box(s.size));
        r->sharedMaterials = {stone};
        addStaticBoxes(*wall, Vec3(0), s.size);
    }

    // Hills: flattened domes all round, outside the wall.
    const auto dome = std::make_shared<const engine::Mesh>(engine::MeshGen::sphere(1.f, 10, 20));
    const float step = 90.f;
    const int perSide = std::max(1, static_cast<int>(std::ceil(span / step)));
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i <= perSide; ++i) {
            const float t = -half + span * static_cast<float>(i) / static_cast<float>(perSide);
            const float out = half + 45.f;
            const Vec3 at = side == 0   ? Vec3{out, 0, t}
                            : side == 1 ? Vec3{-out, 0, t}
                            : side == 2 ? Vec3{t, 0, out}
                                        : Vec3{t, 0, -out};
            GameObject* hill = world.createObject("Hill", &root->transform());
            hill->transform().setLocalPosition(c + at);
            const float wobble = 0.8f + 0.4f * static_cast<float>((i * 7 + side * 3) % 5) / 4.f;
            hill->transform().setLocalScale({75.f * wobble, 28.f * wobble, 75.f * wobble});
            auto* r = hill->addComponent<engine::MeshRenderer>();
            r->mesh = dome;
            r->sharedMaterials = {grass};
            r->castShadows = false;
        }
    }
    return root;
}

}  // namespace city
