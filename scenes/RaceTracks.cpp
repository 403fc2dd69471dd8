#include "scenes/RaceTracks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshGen.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointArrow.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/events/SceneRace.h"
#include "game/events/TimerCounter.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/CityMapImage.h"
#include "scenes/CityMaps.h"
#include "scenes/Hub.h"
#include "scenes/RaceCars.h"
#include "scenes/RaceUi.h"
#include "scenes/SceneKit.h"
#include "scenes/TrackScenery.h"
#include "vehicle/RacePath.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using engine::World;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSpacing = 20.f;  // target waypoint spacing, metres
constexpr float kKerbWidth = 1.2f;
constexpr float kBorderOffset = 19.f;  // lateral distance of a border trigger's centre from the centre line
constexpr float kBorderWidth = 6.f;
constexpr int kOpponentSlots = 11;
constexpr uint64_t kSceneryDetailSeed = 4101;

// ---------------------------------------------------------------- shapes (dense closed outlines, x/z)

std::vector<Vec2> roundedRect(float width, float height, float radius) {
    std::vector<Vec2> out;
    const float cx = width * 0.5f - radius, cz = height * 0.5f - radius;
    const Vec2 centres[4] = {{cx, cz}, {-cx, cz}, {-cx, -cz}, {cx, -cz}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= 24; ++k) {
            const float a = (static_cast<float>(c) + static_cast<float>(k) / 24.f) * kPi * 0.5f;
            out.push_back(centres[c] + radius * Vec2(std::cos(a), std::sin(a)));
        }
    return out;
}

std::vector<Vec2> polar(const std::function<float(float)>& radius, float stretchX) {
    std::vector<Vec2> out;
    constexpr int kSamples = 1440;
    for (int k = 0; k < kSamples; ++k) {
        const float a = 2.f * kPi * static_cast<float>(k) / kSamples;
        const float r = radius(a);
        out.push_back({stretchX * r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

std::vector<Vec2> squircle(float a, float b) {
    std::vector<Vec2> out;
    constexpr int kSamples = 1440;
    for (int k = 0; k < kSamples; ++k) {
        const float t = 2.f * kPi * static_cast<float>(k) / kSamples;
        const float c = std::cos(t), s = std::sin(t);
        out.push_back(
            {a * std::copysign(std::sqrt(std::abs(c)), c), b * std::copysign(std::sqrt(std::abs(s)), s)});
    }
    return out;
}

// Each track keeps its sections apart by more than twice the border offset, and its tightest bend
// (the hairpins of track 4) has a radius above the border offset, so no border reaches a road.
std::vector<Vec2> outline(int track) {
    switch (track) {
        case 0:
            return roundedRect(460.f, 160.f, 80.f);  // oval
        case 1:
            return roundedRect(520.f, 320.f, 60.f);  // rounded rectangle
        case 2: {                                    // two lobes joined by a waist
            const float a = 260.f, b = 1.06f * a;
            return polar(
                [a, b](float t) {
                    const float s = std::sin(2.f * t);
                    return std::sqrt(a * a * std::cos(2.f * t) +
                                     std::sqrt(b * b * b * b - a * a * a * a * s * s));
                },
                1.f);
        }
        case 3:
            return polar([](float t) { return 300.f + 22.f * std::sin(8.f * t); }, 1.15f);  // S-bends
        case 4:
            return roundedRect(540.f, 76.f, 38.f);  // long straights and hairpins
        case 5:
            return polar([](float t) { return 260.f * (1.f + 0.16f * std::cos(3.f * t)); }, 1.f);
        case 6:
            return squircle(330.f, 210.f);
        default:
            return polar(
                [](float t) { return 330.f * (1.f + 0.22f * std::cos(2.f * t) + 0.06f * std::sin(5.f * t)); },
                1.f);
    }
}

// Evenly spaced points along the closed outline.
std::vector<Vec2> resample(const std::vector<Vec2>& dense, float spacing) {
    const size_t n = dense.size();
    std::vector<float> along(n + 1, 0.f);
    for (size_t i = 0; i < n; ++i) along[i + 1] = along[i] + glm::length(dense[(i + 1) % n] - dense[i]);
    const float total = along[n];
    const int count = std::max(8, static_cast<int>(std::round(total / spacing)));
    std::vector<Vec2> out;
    size_t seg = 0;
    for (int k = 0; k < count; ++k) {
        const float s = total * static_cast<float>(k) / static_cast<float>(count);
        while (seg + 1 < n && along[seg + 1] < s) ++seg;
        const float len = along[seg + 1] - along[seg];
        const float f = len > 0.f ? (s - along[seg]) / len : 0.f;
        out.push_back(glm::mix(dense[seg], dense[(seg + 1) % n], f));
    }
    return out;
}

// Index of the waypoint with the straightest stretch just behind it: the start line, with the grid
// behind it.
size_t straightestStart(const std::vector<Vec2>& p) {
    const size_t n = p.size();
    auto turn = [&](size_t i) {
        const Vec2 a = glm::normalize(p[i] - p[(i + n - 1) % n]);
        const Vec2 b = glm::normalize(p[(i + 1) % n] - p[i]);
        return std::abs(std::atan2(a.x * b.y - a.y * b.x, glm::dot(a, b)));
    };
    size_t best = 0;
    float bestTurn = std::numeric_limits<float>::max();
    for (size_t i = 0; i < n; ++i) {
        float sum = 0.f;
        for (size_t j = 0; j < 6; ++j) sum += turn((i + n - j + 1) % n);
        if (sum < bestTurn - 1e-4f) {
            bestTurn = sum;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------- the laid-out track

struct Track {
    std::vector<Vec3> centre;
    std::vector<Vec3> tangent;  // unit, ground plane
    std::vector<float> along;   // distance from the start line

    size_t size() const { return centre.size(); }
    static Vec3 right(Vec3 t) { return {t.z, 0.f, -t.x}; }
    static float yaw(Vec3 t) { return std::atan2(t.x, t.z) * 180.f / kPi; }
    float length() const { return along.back() + glm::length(centre.front() - centre.back()); }

    // Position and direction at a distance along the track, negative behind the start line.
    void at(float s, Vec3& pos, Vec3& dir) const {
        const float total = length();
        s = std::fmod(s, total);
        if (s < 0.f) s += total;
        size_t i = static_cast<size_t>(std::upper_bound(along.begin(), along.end(), s) - along.begin()) - 1;
        const size_t j = (i + 1) % size();
        const float end = j == 0 ? total : along[j];
        const float f = (s - along[i]) / std::max(1e-3f, end - along[i]);
        pos = glm::mix(centre[i], centre[j], f);
        dir = glm::normalize(glm::mix(tangent[i], tangent[j], f));
    }
    // Nearest distance from p to the centre line on the ground plane (segment-wise).
    float distanceToCentre(Vec3 p) const {
        float best = std::numeric_limits<float>::max();
        for (size_t i = 0; i < size(); ++i) {
            const Vec2 a{centre[i].x, centre[i].z}, b{centre[(i + 1) % size()].x, centre[(i + 1) % size()].z};
            const Vec2 q{p.x, p.z};
            const Vec2 ab = b - a;
            const float t = std::clamp(glm::dot(q - a, ab) / std::max(1e-6f, glm::dot(ab, ab)), 0.f, 1.f);
            best = std::min(best, glm::length(q - (a + ab * t)));
        }
        return best;
    }
};

Track layTrack(int track) {
    std::vector<Vec2> pts = resample(outline(track), kSpacing);
    std::rotate(pts.begin(), pts.begin() + static_cast<long>(straightestStart(pts)), pts.end());
    Track t;
    const size_t n = pts.size();
    float s = 0.f;
    for (size_t i = 0; i < n; ++i) {
        t.centre.push_back({pts[i].x, 0.f, pts[i].y});
        const Vec2 d = glm::normalize(pts[(i + 1) % n] - pts[(i + n - 1) % n]);
        t.tangent.push_back({d.x, 0.f, d.y});
        t.along.push_back(s);
        s += glm::length(pts[(i + 1) % n] - pts[i]);
    }
    return t;
}

// ---------------------------------------------------------------- scene pieces

std::shared_ptr<engine::Material> litMaterial(const char* name, Color color, Color emission = {0, 0, 0, 1}) {
    auto m = std::make_shared<engine::Material>(name);
    m->setColor(color);
    m->setEmission(emission);
    return m;
}

void addQuad(engine::Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, float v0, float v1) {
    // a-b along the left edge, c-d along the right edge, both in driving order.
    const auto base = static_cast<uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {a, b, c, d});
    m.normals.insert(m.normals.end(), 4, engine::kUp);
    m.uvs.insert(m.uvs.end(), {Vec2(0, v0), Vec2(0, v1), Vec2(1, v0), Vec2(1, v1)});
    m.colors.insert(m.colors.end(), 4, color);
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
}

// One mesh for the tarmac, the kerbs (red and white by vertex colour) and the start line.
void addRoadSurface(const Track& t) {
    engine::Mesh tarmac, kerbs, line;
    const size_t n = t.size();
    const float w = kRoadHalfWidth;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3 ri = Track::right(t.tangent[i]), rj = Track::right(t.tangent[j]);
        const float v0 = t.along[i] / 14.f, v1 = v0 + glm::length(t.centre[j] - t.centre[i]) / 14.f;
        addQuad(tarmac, t.centre[i] - ri * w, t.centre[j] - rj * w, t.centre[i] + ri * w,
                t.centre[j] + rj * w, {1, 1, 1}, v0, v1);
        const Color kerb = i % 2 == 0 ? Color{0.85f, 0.1f, 0.1f} : Color{0.95f, 0.95f, 0.95f};
        const Vec3 up{0, 0.02f, 0};
        for (float side : {-1.f, 1.f}) {
            const float inner = side * w, outer = side * (w + kKerbWidth);
            const float l = std::min(inner, outer), r = std::max(inner, outer);
            addQuad(kerbs, t.centre[i] + ri * l + up, t.centre[j] + rj * l + up, t.centre[i] + ri * r + up,
                    t.centre[j] + rj * r + up, kerb, v0, v1);
        }
    }
    const Vec3 r0 = Track::right(t.tangent[0]), f0 = t.tangent[0], up{0, 0.015f, 0};
    addQuad(line, t.centre[0] - r0 * w - f0 + up, t.centre[0] - r0 * w + f0 + up,
            t.centre[0] + r0 * w - f0 + up, t.centre[0] + r0 * w + f0 + up, {1, 1, 1}, 0, 1);
    for (engine::Mesh* m : {&tarmac, &kerbs, &line}) m->finish();
    const engine::MeshPart parts[] = {
        {&tarmac, engine::Mat4(1.f), 0}, {&kerbs, engine::Mat4(1.f), 1}, {&line, engine::Mat4(1.f), 2}};
    auto* road = GameObject::create("Road");
    auto* mr = road->addComponent<engine::MeshRenderer>();
    auto mesh = std::make_shared<engine::Mesh>(engine::MeshGen::merge(parts));
    mesh->name = "Road";
    mr->mesh = mesh;
    mr->sharedMaterials = {litMaterial("Tarmac", {0.18f, 0.18f, 0.2f}), litMaterial("Kerb", {1, 1, 1}),
                           litMaterial("Start line", {0.95f, 0.95f, 0.95f})};
    mr->castShadows = false;

    // The drivable surface: one thin box per segment, top at y = 0, overlapping its neighbours.
    auto* surface = GameObject::create("RoadSurface", &road->transform());
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3 d = t.centre[j] - t.centre[i];
        auto* seg = GameObject::create("RoadSegment" + std::to_string(i), &surface->transform());
        seg->transform().setPosition((t.centre[i] + t.centre[j]) * 0.5f);
        seg->transform().setEulerAngles({0, Track::yaw(d), 0});
        auto* box = seg->addComponent<engine::BoxCollider>();
        box->setSize({2.f * (w + kKerbWidth + 0.5f), 0.5f, glm::length(d) + 2.f});
        box->setCenter({0, -0.25f, 0});
    }
}

// Trigger volumes a little off the road on both sides; a car that gets there is put back.
void addBorders(const Track& t) {
    auto* root = GameObject::create("Borders");
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3 d = t.centre[j] - t.centre[i];
        const Vec3 mid = (t.centre[i] + t.centre[j]) * 0.5f;
        const Vec3 r = Track::right(glm::normalize(d));
        for (float side : {-1.f, 1.f}) {
            const Vec3 p = mid + r * (side * kBorderOffset);
            // Where another part of the track runs nearby this border would cover its road: leave it out.
            if (t.distanceToCentre(p) < kBorderOffset - 1.5f) continue;
            auto* go = GameObject::create("Border", &root->transform());
            go->setTag("Border");
            go->transform().setPosition(p);
            go->transform().setEulerAngles({0, Track::yaw(d), 0});
            auto* box = go->addComponent<engine::BoxCollider>();
            box->setSize({kBorderWidth, 4.f, glm::length(d) + 1.f});
            box->setCenter({0, 2.f, 0});
            box->setTrigger(true);
        }
    }
}

// Checkpoints every ~150 m in driving order; the last one is the start line, which is the finish.
std::vector<CheckPoint*> addCheckPoints(const Track& t) {
    const size_t n = t.size();
    const int count = std::clamp(static_cast<int>(std::round(t.length() / 150.f)), 6, 16);
    const float span = kRoadHalfWidth + 2.f;
    engine::Mesh post = engine::MeshGen::box({0.6f, 5.f, 0.6f});
    engine::Mesh beam = engine::MeshGen::box({2.f * span + 0.6f, 0.8f, 0.6f});
    const engine::MeshPart parts[] = {
        {&post, glm::translate(engine::Mat4(1.f), Vec3(-span, 2.5f, 0)), 0},
        {&post, glm::translate(engine::Mat4(1.f), Vec3(span, 2.5f, 0)), 0},
        {&beam, glm::translate(engine::Mat4(1.f), Vec3(0, 5.2f, 0)), 0},
    };
    auto arch = std::make_shared<engine::Mesh>(engine::MeshGen::merge(parts));
    arch->name = "Checkpoint arch";
    auto curMat = litMaterial("Checkpoint now", {0.2f, 0.9f, 0.3f}, {0.1f, 0.6f, 0.15f});
    auto nextMat = litMaterial("Checkpoint next", {0.95f, 0.75f, 0.15f}, {0.45f, 0.3f, 0.02f});

    auto* root = GameObject::create("CheckPoints");
    std::vector<CheckPoint*> out;
    for (int k = 1; k <= count; ++k) {
        const size_t idx = static_cast<size_t>(std::round(static_cast<float>(n) * static_cast<float>(k) /
                                                          static_cast<float>(count))) %
                           n;
        auto* go = GameObject::create("CheckPoint" + std::to_string(k), &root->transform());
        go->transform().setPosition(t.centre[idx]);
        go->transform().setEulerAngles({0, Track::yaw(t.tangent[idx]), 0});
        auto* box = go->addComponent<engine::BoxCollider>();
        // Wider than the road: a car cutting a corner over the grass still counts the checkpoint, and
        // deep enough that no car passes it between two physics steps.
        box->setSize({2.f * (kRoadHalfWidth + 8.f), 6.f, 6.f});
        box->setCenter({0, 3.f, 0});
        box->setTrigger(true);
        auto* marker = GameObject::create("Marker", &go->transform());
        auto* mr = marker->addComponent<engine::MeshRenderer>();
        mr->mesh = arch;
        mr->sharedMaterials = {curMat};
        auto* cp = go->addComponent<CheckPoint>();
        cp->visibleObject = marker;
        cp->curMat = curMat;
        cp->nextMat = nextMat;
        out.push_back(cp);
    }
    return out;
}

vehicle::RacePath* addRacePath(const Track& t) {
    auto* go = GameObject::create("RacePath");
    auto* path = go->addComponent<vehicle::RacePath>();
    for (size_t i = 0; i < t.size(); ++i) {
        auto* wp = GameObject::create("Waypoint" + std::to_string(i), &go->transform());
        wp->transform().setPosition(t.centre[i]);
        wp->transform().setEulerAngles({0, Track::yaw(t.tangent[i]), 0});
        path->waypoints.push_back(&wp->transform());
    }
    path->closed = true;
    path->halfWidth = kRoadHalfWidth;
    return path;
}

// Two staggered columns behind the start line with the player's car centred behind them all (slot 0).
// The opponents fill the slots from the back row forward, so however many there are they stand just
// ahead of the player, on either side of its view and clear of the chase camera behind it.
constexpr int kGridRows = (kOpponentSlots + 1) / 2;
engine::Transform* gridSlot(const Track& t, engine::Transform* parent, int slot) {
    Vec3 pos, dir;
    if (slot == 0) {
        t.at(-6.f - 9.f * static_cast<float>(kGridRows), pos, dir);
        return addStartPoint(parent, pos + Vec3(0, 0.05f, 0), Track::yaw(dir));
    }
    const int j = slot - 1;
    const int row = kGridRows - 1 - j / 2;  // 0 is the front row
    const bool right = j % 2 == 0;
    t.at(-6.f - 9.f * static_cast<float>(row) - (right ? 3.f : 0.f), pos, dir);
    return addStartPoint(parent, pos + Track::right(dir) * (right ? 3.5f : -3.5f) + Vec3(0, 0.05f, 0),
                         Track::yaw(dir));
}

// A flat arrow along +Z: a shaft and a triangular head.
std::shared_ptr<engine::Mesh> arrowMesh() {
    engine::Mesh shaft = engine::MeshGen::box({0.45f, 0.18f, 1.1f});
    const float y = 0.09f;
    const std::vector<std::vector<Vec3>> sections = {
        {{-0.75f, -y, 0.f}, {0.f, -y, 1.f}, {0.75f, -y, 0.f}},
        {{-0.75f, y, 0.f}, {0.f, y, 1.f}, {0.75f, y, 0.f}},
    };
    engine::Mesh head = engine::MeshGen::loft(sections);
    const engine::MeshPart parts[] = {
        {&shaft, glm::translate(engine::Mat4(1.f), Vec3(0, 0, -0.45f)), 0},
        {&head, glm::translate(engine::Mat4(1.f), Vec3(0, 0, 0.1f)), 0},
    };
    auto mesh = std::make_shared<engine::Mesh>(engine::MeshGen::merge(parts));
    mesh->name = "Checkpoint arrow";
    return mesh;
}

void addCheckPointArrow() {
    auto* go = GameObject::create("CheckPointArrow");
    auto* mr = go->addComponent<engine::MeshRenderer>();
    mr->mesh = arrowMesh();
    mr->sharedMaterials = {litMaterial("Arrow", {0.2f, 0.9f, 0.3f}, {0.1f, 0.55f, 0.15f})};
    mr->castShadows = false;
    go->addComponent<CheckPointArrow>();
}

// Gives the car the spawner placed a Player of the player's side. The spawner spawns in its awake,
// which runs before this one (creation order).
class RacePlayerTag : public engine::Component {
public:
    void awake() override {
        GameObject* car = CarSpawner::Instance ? CarSpawner::Instance->playerCar.get() : nullptr;
        if (!car) {
            engine::Log::error("Race scene: the spawner has no player car; it takes no part in the race");
            return;
        }
        if (car->getComponent<Player>()) return;
        World::BuildScope scope(car->world());
        car->addComponent<Player>()->isPlayer = true;
    }
};

void buildTrack(World& world, int track, const RaceEntry& race, bool ownRace) {
    // First, so the race's settings are stored before anything reads them.
    auto* own = GameObject::create("SceneRace")->addComponent<SceneRace>();
    own->difficulty = race.difficulty;
    own->enemiesCount = race.enemiesCount;
    own->always = ownRace;
    const Track t = layTrack(track);
    addDaylight(world);
    float extent = 0.f;
    for (const Vec3& p : t.centre) extent = std::max({extent, std::abs(p.x), std::abs(p.z)});
    auto* ground = addGround(2.f * extent + 400.f, {0.3f, 0.45f, 0.25f});
    ground->transform().setPosition({0, -0.05f, 0});

    addRoadSurface(t);
    addBorders(t);
    addTrackScenery({.centre = t.centre,
                     .tangent = t.tangent,
                     .barrierOffset = kBorderOffset + kBorderWidth * 0.5f + 1.f},
                    kSceneryDetailSeed + static_cast<uint64_t>(track));
    addRacePath(t);

    auto* grid = GameObject::create("StartPoints");
    engine::Transform* playerStart = gridSlot(t, &grid->transform(), 0);
    playerStart->gameObject().setName("PlayerStart");
    std::vector<engine::Transform*> opponents;
    for (int slot = 1; slot <= kOpponentSlots; ++slot)
        opponents.push_back(gridSlot(t, &grid->transform(), slot));

    addDrivingRig({playerStart});
    GameObject::create("RacePlayer")->addComponent<RacePlayerTag>();
    PauseUI* hub = addHub({.isRacing = true});

    auto* system = GameObject::create("CheckPointSystem")->addComponent<CheckPointSystem>();
    for (CheckPoint* cp : addCheckPoints(t)) system->checkPoint.emplace_back(cp);

    RacingManager* manager = addRaceHud(hub);
    manager->startPoint = opponents;
    manager->carsObject = raceCarPrefabs();
    addFinishPanel(hub);
    auto* counter = GameObject::create("TimerCounter")->addComponent<TimerCounter>();
    system->onFinish.addListener([ref = engine::Ref<TimerCounter>(counter)] {
        if (ref) ref->CheckForRecord();
    });
    addCheckPointArrow();
    // The maps show the next checkpoints on the track.
    addCityMaps(hub, renderTrackMap(t.centre, kRoadHalfWidth));
}

}  // namespace

std::vector<Vec3> raceTrackCentreLine(int raceNumber) {
    if (raceNumber < 0 || raceNumber >= kRaceTrackCount) {
        engine::Log::error("Race tracks: no track " + std::to_string(raceNumber) + "; using track 0");
        raceNumber = 0;
    }
    return layTrack(raceNumber).centre;
}

void buildRaceScene(World& world, int raceNumber) {
    if (raceNumber < 0 || raceNumber >= kRaceTrackCount) {
        engine::Log::error("Race tracks: no race " + std::to_string(raceNumber) + "; building race 0");
        raceNumber = 0;
    }
    // As the city's race list has it, for a race started without its card.
    buildTrack(world, raceNumber, {.difficulty = raceNumber, .enemiesCount = 4 + raceNumber}, false);
}

void buildFreeRace(World& world) {
    buildTrack(world, kFreeRaceTrack, kFreeRace, true);
}

}  // namespace scenes
