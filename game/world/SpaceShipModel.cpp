/*
 * Builds the saucer's geometry once and returns a prefab whose build function puts the body,
 * effects and behaviours together on a game object. One profile of radius and height pairs feeds
 * both the lathed hull mesh and the points of the convex collider, so a change to it alters looks
 * and physics alike. Ships share the meshes, while the materials are made anew in each build. The
 * build order matters: the glow, trail and flight must exist before the crash and smoke components
 * that are given pointers to them.
 */
#include "game/world/SpaceShipModel.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/ParticleSystem.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "game/world/DestroySpaceShip.h"
#include "game/world/ShipBlast.h"
#include "game/world/ShipCollision.h"
#include "game/world/SpaceShipFlight.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// (radius, height) from the belly's centre round the rim to the top.
const std::vector<Vec2>& hullProfile() {
    // The first and last radius are 0, so the surface closes on the axis at belly and top. The
    // widest point, radius 8 at height 0, is the rim that the band and the lamps are fitted to.
    static const std::vector<Vec2> p{{0.f, -1.35f}, {2.6f, -1.25f}, {5.f, -0.85f}, {7.f, -0.35f}, {8.f, 0.f},
                                     {7.6f, 0.32f}, {5.6f, 0.8f},   {3.f, 1.15f},  {0.f, 1.3f}};
    return p;
}

struct ShipMeshes {
    std::shared_ptr<const engine::Mesh> body, glow;
};

const ShipMeshes& shipMeshes() {
    // Built at the first call and then kept, so later ships only share the pointers.
    static const ShipMeshes meshes = [] {
        const engine::Mesh hull = engine::MeshGen::lathe(hullProfile(), 48, false, 30.f);
        engine::Mesh dome = engine::MeshGen::sphere(2.9f, 12, 32);
        const engine::Mesh lamp = engine::MeshGen::sphere(0.32f, 6, 10);
        // A raised band round the rim breaks the hull's outline.
        const std::vector<Vec2> band{{7.75f, -0.12f}, {8.12f, -0.05f}, {8.12f, 0.08f}, {7.75f, 0.16f}};
        const engine::Mesh rim = engine::MeshGen::lathe(band, 48, true, 30.f);
        // The parts hold pointers to the local meshes above, so these must stay alive and in place
        // until merge() has run.
        std::vector<engine::MeshPart> parts;
        parts.push_back({&hull, engine::Mat4(1.f), 0, engine::Color{0.78f, 0.8f, 0.84f}});
        parts.push_back({&rim, engine::Mat4(1.f), 0, engine::Color{0.35f, 0.37f, 0.42f}});
        // The squash acts before the lift: the radius of 2.9 becomes 2.09 in height, and raised by
        // 1.05 the dome ends near 3.14, which the 3.1 in hullPoints() follows.
        parts.push_back({&dome, glm::scale(glm::translate(engine::Mat4(1.f), {0, 1.05f, 0}), {1, 0.72f, 1}),
                         1, std::nullopt});
        for (int i = 0; i < 14; ++i) {
            // Lamp 0 sits at +z and lamp 7, half a turn on, at -z. The count is even so that the
            // two colours still alternate where the ring closes. A radius of 8.15, just past the
            // band's 8.12, lets the lamps stand out of it.
            const float a = static_cast<float>(i) / 14.f * 6.2831853f;
            parts.push_back(
                {&lamp, glm::translate(engine::Mat4(1.f), {std::sin(a) * 8.15f, 0.02f, std::cos(a) * 8.15f}),
                 2, i % 2 ? engine::Color{1.f, 0.7f, 0.25f} : engine::Color{0.4f, 0.95f, 1.f}});
        }
        ShipMeshes m;
        m.body = std::make_shared<const engine::Mesh>(engine::MeshGen::merge(parts));
        // A closed rectangle as profile gives a flat ring. Its lower face at -1.32 lies below the
        // belly, which is at about -1.26 at radius 2.4 and -1.08 at 3.6, so the hull does not
        // swallow it.
        const std::vector<Vec2> ring{{2.4f, -1.32f}, {3.6f, -1.32f}, {3.6f, -1.2f}, {2.4f, -1.2f}};
        m.glow = std::make_shared<const engine::Mesh>(engine::MeshGen::lathe(ring, 40, true));
        return m;
    }();
    return meshes;
}

std::vector<Vec3> hullPoints() {
    std::vector<Vec3> pts;
    for (const Vec2& p : hullProfile()) {
        // On the axis the 16 directions would fall on the same place, so one point stands for
        // them.
        if (p.x < 1e-3f) {
            pts.push_back({0, p.y, 0});
            continue;
        }
        // Sixteen directions are coarser than the mesh's 48, which keeps the collider small: 7
        // rings of 16, two axis points and the dome make 115 points. Midway between two directions
        // the rim is about 0.15 inside the drawn one.
        for (int i = 0; i < 16; ++i) {
            const float a = static_cast<float>(i) / 16.f * 6.2831853f;
            pts.push_back({std::sin(a) * p.x, p.y, std::cos(a) * p.x});
        }
    }
    pts.push_back({0, 3.1f, 0});  // the dome's top
    return pts;
}

}  // namespace

engine::Prefab makeSpaceShipPrefab() {
    return {"SpaceShip", [](engine::GameObject& go) {
                const ShipMeshes& meshes = shipMeshes();
                auto* mr = go.addComponent<engine::MeshRenderer>();
                mr->mesh = meshes.body;
                auto metal = std::make_shared<engine::Material>("Ship hull");
                metal->setFloat("specular", 0.8f);
                metal->setFloat("smoothness", 0.8f);
                auto glass = std::make_shared<engine::Material>("Ship dome", engine::ShaderKind::Transparent);
                glass->setColor({0.45f, 0.85f, 0.95f, 0.55f});
                glass->setEmission({0.05f, 0.2f, 0.25f});
                glass->setFloat("specular", 1.f);
                glass->setFloat("smoothness", 0.95f);
                auto lamps = std::make_shared<engine::Material>("Ship lamps", engine::ShaderKind::Unlit);
                lamps->setEmission({0.6f, 0.6f, 0.6f});
                // The order must match the numbers 0, 1 and 2 given to the parts in shipMeshes():
                // hull and rim, dome, lamps.
                mr->sharedMaterials = {metal, glass, lamps};
                go.addComponent<engine::ConvexCollider>()->setPoints(hullPoints());
                auto* rb = go.addComponent<engine::Rigidbody>();
                rb->setMass(15000.f);
                // SpaceShipFlight holds the height itself, so gravity starts off.
                rb->setUseGravity(false);
                rb->setAngularDrag(0.4f);
                rb->interpolate = true;

                // Flight effects: the glow and its light under the hull, the engine trail behind.
                auto* glow = engine::GameObject::create("EngineGlow", &go.transform());
                auto* glowMr = glow->addComponent<engine::MeshRenderer>();
                glowMr->mesh = meshes.glow;
                auto glowMat = std::make_shared<engine::Material>("Engine glow", engine::ShaderKind::Unlit);
                glowMat->setColor({0.3f, 0.9f, 1.f});
                glowMat->setEmission({0.4f, 1.2f, 1.4f});
                glowMr->sharedMaterials = {glowMat};
                glowMr->castShadows = false;
                // A child of the glow object, so deactivating that object takes the light along
                // and the FX list below needs no entry for it.
                auto* glowLight = engine::GameObject::create("EngineLight", &glow->transform());
                glowLight->transform().setLocalPosition({0, -3, 0});
                auto* l = glowLight->addComponent<engine::Light>();
                l->color = {0.4f, 0.9f, 1.f};
                l->intensity = 3.f;
                l->range = 30.f;
                auto* trailGo = engine::GameObject::create("EngineTrail", &go.transform());
                // The flight's default heading is +z, so -z is the stern; 7.6 is just inside the
                // rim.
                trailGo->transform().setLocalPosition({0, -0.4f, -7.6f});
                auto* trail = trailGo->addComponent<engine::ParticleSystem>();
                // At the flight's default rate of 70 puffs per second and a life of 2.4 seconds
                // about 168 puffs are alive at once, well under this limit.
                trail->capacity = 400;
                trail->lifetime = 2.4f;
                trail->startSize = 1.4f;
                trail->endSize = 4.5f;
                trail->drag = 0.8f;
                trail->buoyancy = 0.f;
                trail->color = {0.85f, 0.93f, 1.f, 0.45f};

                auto* flight = go.addComponent<SpaceShipFlight>();
                flight->trail = trail;

                auto* crash = go.addComponent<ShipCollision>();
                crash->spaceShip = flight;
                crash->FX = {glow, trailGo};
                crash->explosion = makeShipExplosionPrefab();
                const Vec3 points[] = {
                    {0, 1.6f, 0}, {5, 0.6f, 2.5f}, {-4.5f, 0.6f, -3}, {-2, 0.8f, 5}, {3.5f, 0.6f, -4.5f}};
                // Each point is a child object of the ship, so it moves and turns with the hull
                // and its place stays right however the ship lies.
                for (size_t i = 0; i < std::size(points); ++i) {
                    auto* p = engine::GameObject::create("BlastPoint" + std::to_string(i), &go.transform());
                    p->transform().setLocalPosition(points[i]);
                    crash->spawnPoint.emplace_back(p);
                }
                go.addComponent<DestroySpaceShip>();

                auto* smokeGo = engine::GameObject::create("WreckSmoke", &go.transform());
                auto* smoke = smokeGo->addComponent<engine::ParticleSystem>();
                // Spread over the life of 10 seconds, this leaves room for 36 new puffs per
                // second.
                smoke->capacity = 360;
                smoke->lifetime = 10.f;
                smoke->startSize = 3.f;
                smoke->endSize = 16.f;
                smoke->drag = 0.5f;
                smoke->buoyancy = 1.1f;
                smoke->color = {0.16f, 0.15f, 0.15f, 0.55f};
                auto* column = go.addComponent<WreckSmoke>();
                column->flight = flight;
                column->smoke = smoke;
            }};
}
