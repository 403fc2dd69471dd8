/*
 * Builds a timed destruction event on a lot: a closed loop of points in the shape of a rounded
 * rectangle, lined with things to smash, and the HUD that scores it. buildDestructionScene picks a
 * row of the layout table, turns its loop into a Course, and places each piece by a distance along
 * that loop and a sideways offset. Meshes and most materials come from one shared kit, and a
 * seeded sequence scatters the pieces. The parents of barrels and loose boxes are found by name,
 * so they must exist first; the HUD needs the hub, and the finish panel needs the HUD's timer.
 */
#include "scenes/DestructionScenes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/AudioSource.h"
#include "engine/components/AudioSystem.h"
#include "engine/components/Camera.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshGen.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/destruction/BushDestructable.h"
#include "game/destruction/BushSplush.h"
#include "game/destruction/ChaosManager.h"
#include "game/destruction/DestructableHealth.h"
#include "game/destruction/DestructableProp.h"
#include "game/destruction/Explosion.h"
#include "game/destruction/ExplosionFx.h"
#include "game/destruction/PhysicsJointSetup.h"
#include "game/events/DriftTimer.h"
#include "game/events/RecordMainMenu.h"
#include "game/flow/PauseUI.h"
#include "game/localization/Tr.h"
#include "game/shop/RewardButton.h"
#include "scenes/EventHud.h"
#include "scenes/Hub.h"
#include "scenes/LabelText.h"
#include "scenes/SceneKit.h"
#include "vehicle/RacePath.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Prefab;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;
using engine::World;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLotSize = 170.f;
// The wanted distance between loop points; the real one is adjusted so that a whole number of
// steps closes the loop.
constexpr float kSpacing = 6.f;

struct Layout {
    const char* titleKey;
    int seconds;      // the event's clock
    // Reaches from the centre to the driving line, rounded corners included. A straight is
    // therefore 2 * (half - radius) long: 60 m and 24 m in the first layout.
    Vec2 half;        // half extents of the loop's straight parts
    // Must stay below both half extents, or a straight gets a negative length and the walk round
    // the loop breaks.
    float radius;     // of its corners
    int propRows;     // bins, crates and cones per straight
    int fenceBoards;  // per fence
};

// The position in this table is the layout number that callers pass.
const Layout kLayouts[kDestructionLayoutCount] = {
    {"destruction.lot.scrapYard", 60, {42, 24}, 12, 16, 9},
    {"destruction.lot.marketStreet", 60, {48, 20}, 10, 18, 9},
    {"destruction.lot.depot", 75, {36, 30}, 14, 14, 11},
    {"destruction.lot.harbour", 75, {50, 26}, 12, 20, 9},
    {"destruction.lot.fairground", 90, {44, 28}, 13, 22, 11},
};

// A small deterministic sequence per lot, so a lot looks the same on every visit.
struct Scatter {
    uint32_t state;
    // Drops the low 8 bits and divides the remaining 24 by 2^24. A float holds 24 bits exactly, so
    // the result is at least 0 and always below 1.
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
};

std::shared_ptr<engine::Material> material(const char* name, Color c,
                                           engine::ShaderKind kind = engine::ShaderKind::Lit) {
    auto m = std::make_shared<engine::Material>(name, kind);
    m->setColor(c);
    return m;
}

// Meshes and materials shared by every copy on a lot (and across lots: they are immutable).
struct Kit {
    // One box with sides of 1 serves crates, boards, signs, blocks and debris; each use stretches
    // it through the scale given to addMesh.
    std::shared_ptr<engine::Mesh> unitBox = std::make_shared<engine::Mesh>(engine::MeshGen::box(Vec3(1)));
    std::shared_ptr<engine::Mesh> barrel =
        std::make_shared<engine::Mesh>(engine::MeshGen::cylinder(0.32f, 0.9f, 16));
    std::shared_ptr<engine::Mesh> bin =
        std::make_shared<engine::Mesh>(engine::MeshGen::cylinder(0.3f, 0.8f, 14));
    std::shared_ptr<engine::Mesh> bush = std::make_shared<engine::Mesh>(engine::MeshGen::sphere(0.7f, 8, 12));
    std::shared_ptr<engine::Mesh> ball = std::make_shared<engine::Mesh>(engine::MeshGen::sphere(1.f, 10, 16));
    std::shared_ptr<engine::Mesh> cone;
    std::shared_ptr<engine::Material> red = material("Barrel", {0.78f, 0.1f, 0.06f});
    std::shared_ptr<engine::Material> steel = material("Bin", {0.32f, 0.42f, 0.36f});
    std::shared_ptr<engine::Material> wood = material("Crate", {0.62f, 0.45f, 0.25f});
    std::shared_ptr<engine::Material> board = material("Fence", {0.82f, 0.78f, 0.68f});
    std::shared_ptr<engine::Material> leaves = material("Leaves", {0.2f, 0.45f, 0.16f});
    std::shared_ptr<engine::Material> orange = material("Cone", {1.f, 0.42f, 0.05f});
    std::shared_ptr<engine::Material> concrete = material("Concrete", {0.62f, 0.62f, 0.6f});
    std::shared_ptr<engine::Material> sign = material("Sign", {0.12f, 0.35f, 0.75f});
    std::shared_ptr<engine::Material> pole = material("Pole", {0.5f, 0.5f, 0.52f});
    std::shared_ptr<engine::Material> cardboard = material("Box", {0.7f, 0.58f, 0.38f});
    std::shared_ptr<engine::Material> shock =
        material("Shock", {1.f, 0.75f, 0.4f, 0.22f}, engine::ShaderKind::Transparent);
    Kit() {
        // Pairs of radius and height from the tip down to the flange. The cone is 0.75 high with
        // its foot at 0, which its box collider in addProp repeats.
        const Vec2 profile[] = {{0.f, 0.75f}, {0.05f, 0.72f}, {0.2f, 0.05f}, {0.28f, 0.05f}, {0.28f, 0.f}};
        cone = std::make_shared<engine::Mesh>(engine::MeshGen::lathe(profile, 16, false));
    }
};

// Built on the first call and kept until the program ends. The reference is const but the
// materials behind it are shared, so recolouring one would recolour each prop that uses it.
const Kit& kit() {
    static const Kit k;
    return k;
}

engine::MeshRenderer* addMesh(GameObject* go, const std::shared_ptr<engine::Mesh>& mesh,
                              const std::shared_ptr<engine::Material>& mat, Vec3 scale = Vec3(1),
                              Vec3 offset = Vec3(0)) {
    GameObject* target = go;
    // A scale or offset goes to a child object, so the prop itself stays unscaled and its collider
    // can be given in plain metres. The returned renderer may therefore sit on the child and not
    // on the object passed in.
    if (scale != Vec3(1) || offset != Vec3(0)) {
        target = GameObject::create("Mesh", &go->transform());
        target->transform().setLocalPosition(offset);
        target->transform().setLocalScale(scale);
    }
    auto* mr = target->addComponent<engine::MeshRenderer>();
    mr->mesh = mesh;
    mr->sharedMaterials = {mat};
    return mr;
}

// The position is set after parenting and in world space, so a parent that is moved does not shift
// where the piece lands. The yaw is in degrees.
GameObject* place(const std::string& name, engine::Transform* parent, Vec3 at, float yaw) {
    auto* go = GameObject::create(name, parent);
    go->transform().setPosition(at);
    go->transform().setRotation(glm::angleAxis(glm::radians(yaw), engine::kUp));
    return go;
}

// Broken models: flat pieces lying where the prop stood (render only: they are not in the way).
Prefab pieces(const char* name, std::shared_ptr<engine::Material> mat, int count, float size) {
    // The captures are copies, so the prefab can outlive the call that made it. The body runs for
    // each copy it builds.
    return Prefab{name, [mat, count, size](GameObject& root) {
                      // The seed comes from count and size alone, so each hedge breaks into the
                      // same pattern: 6 pieces of size 2 give 6 * 7919 + 200 = 47714.
                      Scatter s{static_cast<uint32_t>(count * 7919 + static_cast<int>(size * 100))};
                      for (int i = 0; i < count; ++i) {
                          auto* p = GameObject::create("Piece", &root.transform());
                          p->transform().setLocalPosition(
                              {s.range(-0.7f, 0.7f) * size, 0.04f, s.range(-0.7f, 0.7f) * size});
                          p->transform().setLocalRotation(glm::angleAxis(s.range(0.f, 6.f), engine::kUp));
                          addMesh(p, kit().unitBox, mat, {0.45f * size, 0.06f, 0.25f * size});
                      }
                  }};
}

// A puff of dust and chips for a hit; the destroyed version is scaled up by the prop itself.
Prefab dustPuff() {
    return Prefab{"HitDust", [](GameObject& root) {
                      auto* fx = root.addComponent<ExplosionFx>();
                      fx->size = 0.35f;
                      fx->life = 0.4f;
                  }};
}

// Rubble of a shattered block: loose chunks that tumble apart.
Prefab rubble() {
    return Prefab{"Rubble", [](GameObject& root) {
                      for (int i = 0; i < 4; ++i) {
                          auto* c = GameObject::create("Chunk", &root.transform());
                          // i % 2 picks the side and the whole-number i / 2 the row: chunks 0 and
                          // 1 sit at height 0.3, chunks 2 and 3 at 0.8. With chunks 0.7 wide and
                          // 0.45 high this leaves gaps of 0.1 and 0.05, so the bodies do not start
                          // inside each other.
                          c->transform().setLocalPosition(
                              {(i % 2 - 0.5f) * 0.8f, 0.3f + 0.5f * (i / 2), (i % 2 - 0.5f) * 0.3f});
                          addMesh(c, kit().unitBox, kit().concrete, {0.7f, 0.45f, 0.5f});
                          c->addComponent<engine::BoxCollider>()->setSize({0.7f, 0.45f, 0.5f});
                          auto* rb = c->addComponent<engine::Rigidbody>();
                          rb->setMass(60.f);
                      }
                  }};
}

// The blast's look: a swelling fireball and a flash of light, with the shared particle burst.
Prefab blastFx() {
    return Prefab{"BlastFx", [](GameObject& root) {
                      auto* fx = root.addComponent<ExplosionFx>();
                      auto* ball = GameObject::create("Fireball", &root.transform());
                      auto* mr = ball->addComponent<engine::MeshRenderer>();
                      mr->mesh = kit().ball;
                      // Made anew for each blast and not taken from the kit, so changing the fire
                      // of one blast leaves the others alone.
                      mr->sharedMaterials = {
                          material("Fire", {1.f, 0.6f, 0.2f, 0.85f}, engine::ShaderKind::Transparent)};
                      mr->castShadows = false;
                      fx->fireball = mr;
                      // The light sits on the fireball object and so goes where the ball goes.
                      auto* light = ball->addComponent<engine::Light>();
                      light->color = {1.f, 0.62f, 0.28f};
                      light->intensity = 8.f;
                      light->range = 22.f;
                      fx->flash = light;
                  }};
}

}  // namespace

// The position is the barrel's foot; mesh and collider are both raised by 0.45, half its height.
void addExplosiveBarrel(Vec3 position) {
    const Kit& k = kit();
    auto* go = place("Barrel", nullptr, position, 0);
    // The true keeps the world position while the parent changes. In a scene without an
    // "Explosives" object the barrel stays at the top level.
    if (auto* parent = GameObject::find("Explosives")) go->transform().setParent(&parent->transform(), true);
    auto* mr = addMesh(go, k.barrel, k.red, Vec3(1), {0, 0.45f, 0});
    auto* box = go->addComponent<engine::BoxCollider>();
    // A box round the cylinder: 0.64 is twice its radius of 0.32. Keep the two in step.
    box->setSize({0.64f, 0.9f, 0.64f});
    box->setCenter({0, 0.45f, 0});
    auto* rb = go->addComponent<engine::Rigidbody>();
    rb->setMass(80.f);
    auto* e = go->addComponent<Explosion>();
    e->mesh = mr;
    e->radius = 9.f;
    e->force = 90000.f;  // one physics step of it: a crate leaves at about 20 m/s, a car rocks
    e->FX = blastFx();
    auto* spawn = GameObject::create("FxPoint", &go->transform());
    spawn->transform().setLocalPosition({0, 0.6f, 0});
    e->spawnPoint = spawn;
    auto* sphere = GameObject::create("ShockSphere", &go->transform());
    sphere->transform().setLocalPosition({0, 0.5f, 0});
    sphere->transform().setLocalScale(Vec3(0));
    // The shell inside carries the blast's size, so the sphere itself grows from 0 to a scale of 1.
    auto* inner = GameObject::create("Shell", &sphere->transform());
    // The ball mesh has a radius of 1, so a blast radius of 9 gives a shell of 5.4 m once the
    // outer sphere reaches full scale. It is worked out here, so a radius changed later does not
    // resize the shell.
    inner->transform().setLocalScale(Vec3(e->radius * 0.6f));
    auto* imr = inner->addComponent<engine::MeshRenderer>();
    imr->mesh = k.ball;
    imr->sharedMaterials = {k.shock};
    imr->castShadows = false;
    e->sphere = sphere;
    // The sound lives beside the barrel, not on it: the barrel switches off before the rumble ends.
    auto* soundGo = GameObject::create("BarrelSound", go->transform().parent());
    soundGo->transform().setPosition(go->transform().position());
    auto* sound = soundGo->addComponent<engine::AudioSource>();
    sound->clip = go->world().audio().clip("explosion");
    e->explosionSource = sound;
}

// The position is the point the box stands on, so the centre goes up by half its size.
void addLooseBox(Vec3 position, float size) {
    auto* go = place("LooseBox", nullptr, position + Vec3(0, size * 0.5f, 0), 0);
    if (auto* parent = GameObject::find("Loose")) go->transform().setParent(&parent->transform(), true);
    addMesh(go, kit().unitBox, kit().cardboard, Vec3(size));
    go->addComponent<engine::BoxCollider>()->setSize(Vec3(size));
    auto* rb = go->addComponent<engine::Rigidbody>();
    // Grows with the volume, on top of a base of 5 that keeps small boxes from getting too light:
    // a side of 0.6 gives 10.4, a side of 0.9 gives 23.2.
    rb->setMass(25.f * size * size * size + 5.f);
    rb->setDrag(0.05f);
    rb->setAngularDrag(0.2f);
}

namespace {

// Pieces along the loop, each placed at a distance along it and a sideways offset (metres right).
struct Course {
    std::vector<Vec3> points;
    std::vector<float> along;  // distance at each point
    // The whole way round, with the closing stretch from the last point back to the first.
    float length = 0;
    // Finds the stretch that holds distance s, blends between its two ends and steps sideways. It
    // also hands back the direction of travel through dir. The course must have points and a
    // length above 0.
    Vec3 at(float s, float right, Vec3& dir) const {
        // The second fmod brings negative distances into range: on a loop of 240 m, -8 becomes
        // 232. Distances past the end start again from the first point.
        s = std::fmod(std::fmod(s, length) + length, length);
        size_t i = 0;
        while (i + 1 < points.size() && along[i + 1] <= s) ++i;
        const Vec3 a = points[i], b = points[(i + 1) % points.size()];
        // The last stretch has no following entry in along, so it ends at the full length, just as
        // b wraps to the first point.
        const float seg = (i + 1 < along.size() ? along[i + 1] : length) - along[i];
        const float f = seg > 0 ? (s - along[i]) / seg : 0.f;
        dir = glm::normalize(b - a);
        // The loop runs anticlockwise, so a positive offset lies outside it: heading +X along the
        // south side, right is -Z.
        const Vec3 r{dir.z, 0, -dir.x};
        return glm::mix(a, b, f) + r * right;
    }
    // Heading +Z gives 0 degrees and +X gives 90, which turns a model's own +Z to face along the
    // course.
    float yaw(Vec3 dir) const { return glm::degrees(std::atan2(dir.x, dir.z)); }
};

Course courseOf(int layout) {
    Course c;
    c.points = destructionCourse(layout);
    // Fills every entry with 0; the first stays 0 and the loop below adds up the rest. The
    // distances are straight lines between points, so corners come out slightly shorter than their
    // true arcs.
    c.along.assign(c.points.size(), 0.f);
    for (size_t i = 1; i < c.points.size(); ++i)
        c.along[i] = c.along[i - 1] + glm::length(c.points[i] - c.points[i - 1]);
    c.length = c.along.back() + glm::length(c.points.front() - c.points.back());
    return c;
}

// The remainder of kind picks the prop: 0 a bin, 1 a crate, 2 a cone. Callers can pass a running
// index to get an even mix.
void addProp(const Course& c, float s, float right, int kind, engine::Transform* parent) {
    const Kit& k = kit();
    Vec3 dir;
    const Vec3 p = c.at(s, right, dir);
    GameObject* go = nullptr;
    auto* prop = static_cast<DestructableProp*>(nullptr);
    switch (kind % 3) {
        case 0: {  // a bin: knocked flat
            go = place("Bin", parent, p, c.yaw(dir));
            addMesh(go, k.bin, k.steel, Vec3(1), {0, 0.4f, 0});
            auto* box = go->addComponent<engine::BoxCollider>();
            box->setSize({0.6f, 0.8f, 0.6f});
            box->setCenter({0, 0.4f, 0});
            prop = go->addComponent<DestructableProp>();
            prop->_destroyedPrefab = pieces("BinBits", k.steel, 3, 0.8f);
            break;
        }
        case 1: {  // a crate: smashed to boards
            // Turned 20 degrees off the course, so crates stand askew.
            go = place("Crate", parent, p, c.yaw(dir) + 20.f);
            addMesh(go, k.unitBox, k.wood, Vec3(0.9f), {0, 0.45f, 0});
            auto* box = go->addComponent<engine::BoxCollider>();
            box->setSize(Vec3(0.9f));
            box->setCenter({0, 0.45f, 0});
            prop = go->addComponent<DestructableProp>();
            prop->_scoreReward = 14;
            prop->splush = false;
            prop->_destroyedPrefab = pieces("CrateBoards", k.wood, 5, 0.9f);
            break;
        }
        default: {  // a cone: squashed
            go = place("Cone", parent, p, 0);
            addMesh(go, k.cone, k.orange);
            auto* box = go->addComponent<engine::BoxCollider>();
            box->setSize({0.5f, 0.75f, 0.5f});
            box->setCenter({0, 0.375f, 0});
            prop = go->addComponent<DestructableProp>();
            // Only the score is set: this cone gets no model of broken pieces here, unlike the bin
            // and the crate.
            prop->_scoreReward = 6;
            break;
        }
    }
}

void addBush(const Course& c, float s, float right, float size, engine::Transform* parent) {
    Vec3 dir;
    auto* go = place("Bush", parent, c.at(s, right, dir), 0);
    // Set on the bush itself, unlike the other props, so the mesh child grows with it: at 1.3 the
    // ball's radius of 0.7 becomes 0.91.
    go->transform().setLocalScale(Vec3(size));
    addMesh(go, kit().bush, kit().leaves, Vec3(1), {0, 0.5f, 0});
    auto* sphere = go->addComponent<engine::SphereCollider>();
    sphere->setRadius(0.7f);
    // With a radius of 0.7 round a centre at 0.5, the ball sits 0.2 in the ground and does not
    // seem to balance on a point.
    sphere->setCenter({0, 0.5f, 0});
    go->addComponent<BushSplush>();
}

// A hedge block that breaks into scattered clumps.
void addHedge(const Course& c, float s, float right, engine::Transform* parent) {
    Vec3 dir;
    auto* go = place("Hedge", parent, c.at(s, right, dir), c.yaw(dir) + 90.f);
    addMesh(go, kit().unitBox, kit().leaves, {2.4f, 1.1f, 0.9f}, {0, 0.55f, 0});
    auto* box = go->addComponent<engine::BoxCollider>();
    box->setSize({2.4f, 1.1f, 0.9f});
    box->setCenter({0, 0.55f, 0});
    // As a trigger it reports the touch but does not stop the car.
    box->setTrigger(true);
    go->addComponent<BushDestructable>()->destroyedPrefab = pieces("HedgeClumps", kit().leaves, 6, 2.f);
}

// A fence across the way: boards side by side, each on its own breakable joint.
void addFence(const Course& c, float s, int boards, engine::Transform* parent) {
    for (int i = 0; i < boards; ++i) {
        // Centres the row on the course: 9 boards get offsets from -4 to 4. The step of 1 m leaves
        // 0.04 between boards 0.96 wide.
        const float right = (static_cast<float>(i) - (boards - 1) * 0.5f) * 1.0f;
        Vec3 dir;
        auto* go = place("FenceBoard", parent, c.at(s, right, dir), c.yaw(dir) + 90.f);
        addMesh(go, kit().unitBox, kit().board, {0.96f, 1.2f, 0.08f}, {0, 0.62f, 0});
        auto* box = go->addComponent<engine::BoxCollider>();
        box->setSize({0.96f, 1.2f, 0.08f});
        box->setCenter({0, 0.62f, 0});
        auto* joint = go->addComponent<PhysicsJointSetup>();
        joint->mass = 30.f;  // x 1.73 for its unit scale: gives at about 15.6 kN
        joint->angleLimit = 12.f;
    }
}

// A road sign on a pole, held at its foot: it bends a little, then snaps off.
void addSign(const Course& c, float s, float right, engine::Transform* parent) {
    Vec3 dir;
    auto* go = place("Sign", parent, c.at(s, right, dir), c.yaw(dir));
    addMesh(go, kit().unitBox, kit().pole, {0.1f, 2.2f, 0.1f}, {0, 1.1f, 0});
    // Moved forward by 0.06 so that the plate shows in front of the pole, whose face is at 0.05.
    addMesh(go, kit().unitBox, kit().sign, {0.9f, 0.6f, 0.05f}, {0, 1.95f, 0.06f});
    auto* box = go->addComponent<engine::BoxCollider>();
    // Covers the pole only; the plate is 0.9 wide and sticks out past the collider on both sides.
    box->setSize({0.3f, 2.3f, 0.3f});
    box->setCenter({0, 1.15f, 0});
    auto* joint = go->addComponent<PhysicsJointSetup>();
    joint->mass = 40.f;
    joint->angleLimit = 20.f;
}

// A concrete block that cracks under hard blows and shatters into rubble.
void addBlock(const Course& c, float s, float right, engine::Transform* parent) {
    Vec3 dir;
    auto* go = place("Block", parent, c.at(s, right, dir), c.yaw(dir) + 90.f);
    addMesh(go, kit().unitBox, kit().concrete, {1.6f, 0.9f, 0.6f}, {0, 0.45f, 0});
    auto* box = go->addComponent<engine::BoxCollider>();
    box->setSize({1.6f, 0.9f, 0.6f});
    box->setCenter({0, 0.45f, 0});
    auto* health = go->addComponent<DestructableHealth>();
    health->health = 400.f;
    health->damageVFXThreshold = 60.f;
    // The two prefabs serve different moments: dust for a blow the block survives, rubble when its
    // health is gone.
    health->DamagePrefab = dustPuff();
    health->DestroyedPrefab = rubble();
}

// The chaos HUD lives in the hub's in-game panel, so pause and finish panels hide it with the controls.
ChaosManager* addChaosHud(PauseUI* hub, const Layout& layout, DriftTimer*& timer) {
    // Requires a hub that already has its in-game panel.
    GameObject* inGame = &hub->inGameCont->gameObject();
    auto* hud = GameObject::create("ChaosHud", &inGame->transform());
    hud->addComponent<engine::UiRect>();
    auto* manager = GameObject::create("ChaosManager", &hud->transform())->addComponent<ChaosManager>();
    manager->canvas = hud;

    // Top left: the clock and the event's total.
    const EventScoreboard board =
        addEventScoreboard(hud, layout.seconds, "destruction.hud.time", "destruction.hud.chaos");
    // The scoreboard's two labels part ways: the total goes to the manager here, the clock to the
    // timer at the end.
    manager->_totalScore = board.total;

    // Upper middle, under the gravity panel: the combo in progress, then the scene's best.
    engine::UiContainer* current = addEventContainer(hud, "CurrentChaos", {0.5f, 0}, {360, 110}, {0, 190});
    manager->_currentContainer = current;
    shrinkToFit(translate(addLabel(&current->gameObject(), "Label", "", {0.5f, 0}, {200, 22}, {0, 14}, 16),
                          "destruction.hud.combo"),
                10);
    manager->_gainScore = addLabel(&current->gameObject(), "Points", "0", {0.5f, 0}, {340, 50}, {0, 46}, 42);
    manager->_gainMultiplier =
        addLabel(&current->gameObject(), "Multiplier", ChaosManager::multiplierText(1.f), {0.5f, 1},
                 {200, 36}, {0, -22}, 26);
    manager->_gainMultiplier->color = {1.f, 0.8f, 0.2f, 1.f};
    engine::UiContainer* best = nullptr;
    // Fills best through its last argument, so the container can be stored only after this call.
    manager->_HSScore = addEventBest(hud, "BestChaos", "destruction.hud.best", "0", best);
    manager->_HSContainer = best;

    // Handed out through the reference parameter, because the caller needs the timer for the
    // finish panel.
    timer = addEventTimer(layout.seconds, board.time);
    return manager;
}

// Beside the finish panel: money and the best totals of every destruction lot.
void addRecordsPanel(PauseUI* hub) {
    GameObject* panel = nullptr;
    // Creates both the panel and the menu, so it must run before the title and the rows. The race
    // records then join the same menu.
    RecordMainMenu* menu = addRecordsPanelFrame(hub, 300, panel);
    shrinkToFit(translate(addLabel(panel, "DestructionTitle", "", {0.5f, 0}, {280, 28}, {0, 102}, 19),
                          "destruction.records.title"),
                12);
    addDestructionRecordRows(panel, menu, 134);
    addRaceRecordsPanel(hub, menu);
}

}  // namespace

std::vector<Vec3> destructionCourse(int layout) {
    if (layout < 0 || layout >= kDestructionLayoutCount) {
        // The only place that reports a bad number; destructionCounts and buildDestructionScene
        // fall back to layout 0 silently.
        engine::Log::error("No destruction layout " + std::to_string(layout) + "; using layout 0");
        layout = 0;
    }
    const Layout& l = kLayouts[layout];
    // A rounded rectangle, anticlockwise seen from above, starting at the middle of its south side
    // heading +X.
    const float hx = l.half.x, hz = l.half.y, r = l.radius;
    const float sx = 2.f * (hx - r), sz = 2.f * (hz - r), arc = 0.5f * kPi * r;
    const float total = 2.f * sx + 2.f * sz + 4.f * arc;
    // In layout 0 the loop is 2 * 60 + 2 * 24 + 4 * 18.85 = 243.4 m, which at 6 m rounds to 41
    // points about 5.94 m apart. The floor of 16 keeps a small loop round.
    const int count = std::max(16, static_cast<int>(std::round(total / kSpacing)));
    std::vector<Vec3> out;
    for (int k = 0; k < count; ++k) {
        // Part distances count from the start of the south straight, so half of it is added to
        // begin at its middle. Point 0 of layout 0 has s = 30, which gives x = -42 + 12 + 30 = 0.
        float s = std::fmod(total * static_cast<float>(k) / static_cast<float>(count) + sx * 0.5f, total);
        Vec2 p;
        auto corner = [&](Vec2 centre, float a0) {
            // Arc length over radius is the angle in radians, so a full arc makes a quarter turn.
            // The lambda sees s by reference, already reduced to the distance within this corner.
            const float a = a0 + s / r;
            p = centre + r * Vec2(std::cos(a), std::sin(a));
        };
        // Each failed test takes its part off s, so the next one sees the distance into its own
        // part; the tests must keep the loop's order. In layout 0, s = 70 fails the first and is
        // 10 m into the first corner.
        if (s < sx) {
            p = {-hx + r + s, -hz};
        } else if ((s -= sx) < arc) {
            corner({hx - r, -hz + r}, -0.5f * kPi);
        } else if ((s -= arc) < sz) {
            p = {hx, -hz + r + s};
        } else if ((s -= sz) < arc) {
            corner({hx - r, hz - r}, 0.f);
        } else if ((s -= arc) < sx) {
            p = {hx - r - s, hz};
        } else if ((s -= sx) < arc) {
            corner({-hx + r, hz - r}, 0.5f * kPi);
        } else if ((s -= arc) < sz) {
            p = {-hx, hz - r - s};
        } else {
            s -= sz;
            corner({-hx + r, -hz + r}, kPi);
        }
        // The flat shape's y becomes the world's z, at ground height.
        out.push_back({p.x, 0.f, p.y});
    }
    return out;
}

DestructionCounts destructionCounts(int layout) {
    if (layout < 0 || layout >= kDestructionLayoutCount) layout = 0;
    const Layout& l = kLayouts[layout];
    DestructionCounts n;
    // These numbers must agree with what buildDestructionScene places. It reads bushes, hedges,
    // signs, blocks and loose boxes from here, but takes props and boards from the layout and
    // places its barrels by hand: two nests of 3 and a single one make 7. Change both sides
    // together.
    n.props = 2 * l.propRows;
    n.bushes = 12;
    n.hedges = 3;
    n.boards = 2 * l.fenceBoards;
    n.signs = 6;
    n.blocks = 4;
    n.barrels = 7;
    n.loose = 2 * 10;
    return n;
}

void buildDestructionScene(World& world, int layout) {
    if (layout < 0 || layout >= kDestructionLayoutCount) layout = 0;
    const Layout& l = kLayouts[layout];
    const Course c = courseOf(layout);
    const DestructionCounts n = destructionCounts(layout);
    // Depends on the layout alone, so the lots differ from each other while each repeats its own
    // sequence. An extra draw from it shifts everything scattered afterwards.
    Scatter rnd{static_cast<uint32_t>(layout * 2654435761u + 17u)};
    addDaylight(world);
    auto* field = addGround(kLotSize + 300.f, {0.3f, 0.4f, 0.27f});
    // The field lies just below zero and the lot just above, so the two flat surfaces do not
    // flicker through each other.
    field->transform().setPosition({0, -0.02f, 0});
    auto* lot = GameObject::create("Lot");
    lot->transform().setPosition({0, 0.01f, 0});
    auto* lotMr = lot->addComponent<engine::MeshRenderer>();
    // Reaches 20 m past the driving line on each side: 124 by 88 m in layout 0.
    lotMr->mesh = std::make_shared<engine::Mesh>(
        engine::MeshGen::plane(2.f * l.half.x + 40.f, 2.f * l.half.y + 40.f, 4));
    lotMr->sharedMaterials = {material("Lot", {0.2f, 0.2f, 0.22f})};
    lotMr->castShadows = false;

    auto* path = GameObject::create("DestructionCourse")->addComponent<vehicle::RacePath>();
    for (size_t i = 0; i < c.points.size(); ++i) {
        auto* wp = GameObject::create("Point" + std::to_string(i), &path->transform());
        wp->transform().setPosition(c.points[i]);
        path->waypoints.push_back(&wp->transform());
    }
    // Makes the last waypoint lead back to the first, as Course does with its closing stretch.
    path->closed = true;

    // Along the loop: the first straight is lined with props; a barrel nest waits round the first
    // corner; a fence closes the second side, signs and blocks line the third, a second nest and a fence
    // the fourth. Bushes and hedges everywhere.
    const float sx = 2.f * (l.half.x - l.radius), sz = 2.f * (l.half.y - l.radius),
                arc = 0.5f * kPi * l.radius;
    // Where each side begins, measured from the start in the middle of the first one, hence half
    // of sx. Layout 0 gives 0, 48.85, 91.7 and 170.55.
    const float side[4] = {0.f, sx * 0.5f + arc, sx * 0.5f + arc + sz + arc,
                           sx * 0.5f + 2.f * arc + sz + sx + arc};
    auto* props = GameObject::create("Props");
    auto* greens = GameObject::create("Greens");
    auto* fences = GameObject::create("Fences");
    // Nothing keeps these two, because addExplosiveBarrel and addLooseBox look them up by name.
    // They must be created before the nests below.
    GameObject::create("Explosives");
    GameObject::create("Loose");
    const float lane[3] = {-1.3f, 0.f, 1.3f};
    for (int i = 0; i < l.propRows; ++i) {
        // Lane and kind both follow i, so bins keep to the inner lane, crates to the middle and
        // cones to the outer one. The second row shifts both by one and keeps that pairing. In
        // layout 0 this row runs from 10 m to 70 m, on round the first corner.
        addProp(c, 10.f + i * 4.f, lane[i % 3] + rnd.range(-0.3f, 0.3f), i, &props->transform());
        addProp(c, side[2] + 6.f + i * 3.5f, lane[(i + 1) % 3] + rnd.range(-0.3f, 0.3f), i + 1,
                &props->transform());
    }
    // The range leaves the start clear: no bush centre closer than 15 m ahead of it or 20 m behind
    // it along the loop.
    for (int i = 0; i < n.bushes; ++i)
        addBush(c, rnd.range(15.f, c.length - 20.f), (i % 2 ? 1.f : -1.f) * rnd.range(0.f, 3.5f),
                rnd.range(0.8f, 1.3f), &greens->transform());
    for (int i = 0; i < n.hedges; ++i)
        addHedge(c, side[1] + 8.f + i * 9.f, rnd.range(-0.8f, 0.8f), &greens->transform());
    // In layout 0 this comes to about 76 m, a little past the end of the second straight at 72.85
    // m.
    addFence(c, side[1] + sz * 0.5f + arc * 0.5f + 6.f, l.fenceBoards, &fences->transform());
    addFence(c, side[3] + 4.f, l.fenceBoards, &fences->transform());
    for (int i = 0; i < n.signs; ++i)
        addSign(c, side[2] + 10.f + i * 7.f, (i % 2 ? 1.f : -1.f) * rnd.range(0.6f, 1.6f),
                &fences->transform());
    // The first block stands 8 m before the third side begins, still in the corner; the rest
    // follow every 11 m, on alternate sides.
    for (int i = 0; i < n.blocks; ++i)
        addBlock(c, side[2] - 8.f + i * 11.f, (i % 2 ? 1.f : -1.f) * 2.2f, &props->transform());

    // Barrel nests: barrels in the way, loose boxes piled round them for the blast to throw.
    const float nests[2] = {sx * 0.5f + arc * 0.6f, side[3] - arc * 0.4f};
    int barrels = 0;
    for (float s : nests) {
        Vec3 dir;
        const Vec3 centre = c.at(s, 0.f, dir);
        const Vec3 right{dir.z, 0, -dir.x};
        // Three across the way, 1.1 m apart, well within each other's blast radius of 9.
        for (float o : {-1.1f, 0.f, 1.1f}) {
            addExplosiveBarrel(centre + right * o);
            ++barrels;
        }
        for (int i = 0; i < n.loose / 2; ++i) {
            // The ring starts at 3 m, clear of the outer barrels, which reach to about 1.4 m, and
            // ends at 7 m, inside the blast radius.
            const float a = rnd.range(0.f, 2.f * kPi), d = rnd.range(3.f, 7.f);
            // Boxes 2, 5 and 8 of each ten start 0.8 m higher and drop into place once physics
            // runs.
            addLooseBox(centre + Vec3(std::cos(a) * d, 0, std::sin(a) * d) +
                            (i % 3 == 2 ? Vec3(0, 0.8f, 0) : Vec3(0)),
                        rnd.range(0.6f, 0.9f));
        }
    }
    // One more on the back straight, alone.
    {
        Vec3 dir;
        addExplosiveBarrel(c.at(side[2] + sx * 0.5f, 0.f, dir));
        ++barrels;
    }
    (void)barrels;

    auto* starts = GameObject::create("StartPoints");
    Vec3 dir;
    const Vec3 start = c.at(0.f, 0.f, dir);
    // Starts 5 cm above the ground, facing along the course, so the car settles and does not begin
    // inside the surface.
    addDrivingRig({addStartPoint(&starts->transform(), start + Vec3(0, 0.05f, 0), c.yaw(dir))});
    PauseUI* hub = addHub({.isRacing = true, .isDrift = true});
    DriftTimer* timer = nullptr;
    // Fills timer, so it must come before the finish panel is styled; both need the hub made
    // above.
    addChaosHud(hub, l, timer);
    styleEventFinish(hub, timer, "destruction.finish.timeUp", l.titleKey);
    addRecordsPanel(hub);
    useRewardButtonForDouble(hub);
}

}  // namespace scenes
