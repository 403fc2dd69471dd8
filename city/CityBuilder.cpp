/*
 * Turns a city layout into game objects with meshes, lights and static colliders, under one root
 * that carries the maker component. buildCity() stores the layout and the checked options in the
 * maker, creates the shared materials, and lets a builder add spawn points, ground, pavement and
 * lamps; buildBlocks() then adds buildings and open lots from the maker alone. Records with
 * unusable numbers are skipped and logged in one line per kind, so a bad record costs itself and
 * not the city. Batching comes after the objects exist, and the generated hooks run last, once the
 * build scope has closed.
 */
#include "city/CityBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "city/CityMaker.h"
#include "city/CityMeshes.h"
#include "city/Facades.h"
#include "city/StaticBatch.h"
#include "city/StaticBoxes.h"
#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"

namespace city {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::Mesh;
using engine::MeshRenderer;
using engine::Quat;
using engine::Transform;
using engine::Vec2;
using engine::Vec3;
using engine::World;

// Larger than any sane record: a bigger one is corrupt, and would cost too many colliders.
constexpr float kMaxExtent = 5000.f;
constexpr float kMaxGroundSize = 100000.f;
constexpr float kGroundTile = 100.f;
constexpr float kMaxKerbHeight = 0.5f;

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(Vec3 v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}
// An inverted rectangle has a negative size and fails like an empty one. The upper limit also
// bounds the work in RectGrid, which visits each cell a rectangle touches.
bool sane(const Rect& r) {
    const Vec2 s = r.size();
    return finite(r.min.x) && finite(r.min.y) && finite(r.max.x) && finite(r.max.y) && s.x > 0.f &&
           s.y > 0.f && s.x <= kMaxExtent && s.y <= kMaxExtent;
}
bool sane(const Building& b) {
    return finite(b.center) && finite(b.size) && finite(b.yaw) && b.size.x > 0.f && b.size.y > 0.f &&
           b.size.z > 0.f && b.size.x <= kMaxExtent && b.size.y <= kMaxExtent && b.size.z <= kMaxExtent;
}
// The length is taken before the points are checked, which does no harm: a NaN or infinite length
// fails the comparisons too. A street whose two ends coincide is rejected, as it has no direction.
bool sane(const Street& s) {
    const float length = glm::distance(s.start, s.end);
    return finite(s.start) && finite(s.end) && finite(s.width) && s.width > 0.f && s.width <= kMaxExtent &&
           length > 0.f && length <= kMaxExtent;
}
bool sane(const Crossing& c) {
    return finite(c.center) && finite(c.size) && c.size > 0.f && c.size <= kMaxExtent;
}
bool sane(const Lamp& l) {
    return finite(l.position) && finite(l.yaw) && finite(l.lightHeight) && l.lightHeight > 0.f &&
           l.lightHeight <= 100.f;
}
bool sane(const SpawnPoint& s) {
    return finite(s.position) && finite(s.yaw);
}

// Counts the records of one kind that were skipped and logs them as one line.
class Skipped {
public:
    // Keeps the pointer and not a copy of the text, so the argument must outlive the object; the
    // callers pass string literals.
    explicit Skipped(const char* what) : what_(what) {}
    // Not copyable, because each copy would log its own line for the same records.
    Skipped(const Skipped&) = delete;
    Skipped& operator=(const Skipped&) = delete;
    // Logging happens when the object goes out of scope, which is why callers put each kind of
    // record in its own block. Nothing is logged when nothing was skipped.
    ~Skipped() {
        if (count_ == 0) return;
        char line[200];
        std::snprintf(line, sizeof line,
                      "buildCity: skipped %d %s with non-finite or impossible values (first: #%zu)", count_,
                      what_, first_);
        engine::Log::error(line);
    }
    // The index is the record's place in the layout, and the first one is kept: skipping records 4
    // and 9 reports 2 records, first #4.
    void add(size_t index) {
        if (count_++ == 0) first_ = index;
    }

private:
    const char* what_;
    int count_ = 0;
    size_t first_ = 0;
};

// Returns the options with a usable kerb height. Zero is valid and gives a city without kerb
// colliders.
CityBuildOptions checked(CityBuildOptions o) {
    // The condition is written as a negated range test so that NaN, which fails both comparisons,
    // enters the branch. Then 0.8 becomes 0.5 and -1 becomes 0, while NaN takes the default
    // because std::clamp cannot bring it into range.
    if (!(o.kerbHeight >= 0.f && o.kerbHeight <= kMaxKerbHeight)) {
        const float fixed = std::isnan(o.kerbHeight) ? CityBuildOptions{}.kerbHeight
                                                     : std::clamp(o.kerbHeight, 0.f, kMaxKerbHeight);
        char line[160];
        std::snprintf(line, sizeof line, "buildCity: kerbHeight %g out of range [0, %g]; using %g",
                      static_cast<double>(o.kerbHeight), static_cast<double>(kMaxKerbHeight),
                      static_cast<double>(fixed));
        engine::Log::error(line);
        o.kerbHeight = fixed;
    }
    return o;
}

std::shared_ptr<Material> lit(std::string name, Color color, float specular, float smoothness) {
    auto m = std::make_shared<Material>(std::move(name), engine::ShaderKind::Lit);
    m->setColor(color);
    m->setFloat("specular", specular);
    m->setFloat("smoothness", smoothness);
    return m;
}

// Must run before pavement, lamps or blocks are built: their renderers copy the shared pointers
// out of the maker, so materials assigned later would not reach them. Sharing also means that a
// change to one of these materials shows on all the objects using it.
void makeMaterials(CityMaker& maker) {
    auto facades = lit("Building Windows", {1, 1, 1}, 0.35f, 0.6f);
    facades->setTexture(facadeTexture(false));
    maker.buildingMaterials = {lit("Building Walls", {1, 1, 1}, 0.08f, 0.3f), facades};
    maker.nightFacade = facadeTexture(true);
    maker.lampMaterials = {lit("Lamp Post", {0.22f, 0.23f, 0.25f}, 0.3f, 0.5f),
                           lit("Lamp Head", {0.95f, 0.92f, 0.8f}, 0.5f, 0.7f)};
    maker.surfaceMaterial = lit("City Surface", {1, 1, 1}, 0.05f, 0.3f);
}

MeshRenderer* addRenderer(GameObject& go, Mesh mesh, std::vector<std::shared_ptr<Material>> materials,
                          bool castShadows) {
    auto* r = go.addComponent<MeshRenderer>();
    r->mesh = std::make_shared<const Mesh>(std::move(mesh));
    r->sharedMaterials = std::move(materials);
    r->castShadows = castShadows;
    return r;
}

// Plan coordinates are 2D: x stays x, and the plan's y becomes the world's z, at height 0.
Vec3 onGround(Vec2 p) {
    return {p.x, 0, p.y};
}

// Buckets rectangles by the grid cells they touch, to find the piece a sidewalk belongs to without
// comparing every pair.
class RectGrid {
public:
    explicit RectGrid(float cell) : cell_(cell) {}
    // Stores the id in each cell the rectangle touches. With 64 m cells, a rectangle over x 60..70
    // and z 0..10 goes into cells (0, 0) and (1, 0).
    void add(const Rect& r, int id) {
        forCells(r, [&](uint64_t key) { cells_[key].push_back(id); });
    }
    // Looks in the one cell that holds p and calls f in the order of adding. The ids are
    // candidates, not hits: a rectangle may share the cell and still be far from p, so callers
    // test the distance themselves. A rectangle that does not reach this cell is missed, however
    // close it is.
    template <class F>
    void near(Vec2 p, F&& f) const {
        if (auto it = cells_.find(key(cellOf(p.x), cellOf(p.y))); it != cells_.end())
            for (int id : it->second) f(id);
    }

private:
    // Floor, not truncation, keeps negative coordinates apart: with 64 m cells -10 falls in cell
    // -1, where truncation would put it in cell 0 together with +10.
    int64_t cellOf(float v) const { return static_cast<int64_t>(std::floor(v / cell_)); }
    // Packs x into the upper and z into the lower 32 bits. The mask drops the sign bits of a
    // negative z, which would otherwise flip the x half: (1, -1) becomes 0x1ffffffff.
    static uint64_t key(int64_t x, int64_t z) {
        return (static_cast<uint64_t>(x) << 32) ^ (static_cast<uint64_t>(z) & 0xffffffffull);
    }
    template <class F>
    void forCells(const Rect& r, F&& f) const {
        // Both ends are inclusive. A side of 5000 m spans 78.1 cells of 64 m and so touches at
        // most 80.
        for (int64_t x = cellOf(r.min.x); x <= cellOf(r.max.x); ++x)
            for (int64_t z = cellOf(r.min.y); z <= cellOf(r.max.y); ++z) f(key(x, z));
    }
    float cell_;
    std::unordered_map<uint64_t, std::vector<int>> cells_;
};

// Per axis, one of the two differences is positive when p lies outside, and the clamp to 0 covers
// the inside. For a rectangle from (0, 0) to (10, 10) and p = (13, 14), d is (3, 4) and the
// distance 5; inside it is 0.
float distanceTo(const Rect& r, Vec2 p) {
    const Vec2 d = glm::max(glm::max(r.min - p, p - r.max), Vec2(0));
    return glm::length(d);
}

Rect grown(const Rect& r, float by) {
    return {r.min - Vec2(by), r.max + Vec2(by)};
}

// Builds the parts of the city that are made once, one method per part. It holds references into
// the maker, so the maker must be set up first and outlive it.
class Builder {
public:
    Builder(World& world, CityMaker& maker, GameObject& root)
        : world_(world), maker_(maker), root_(root), layout_(maker.layout()), options_(maker.options()) {}

    // The group is created even if no point is usable, so the maker gets a valid object, perhaps
    // without children. Yaw is in radians, as glm::angleAxis expects.
    void spawnPoints() {
        GameObject* group = world_.createObject("SpawnPoints", &root_.transform());
        Skipped skipped("spawn points");
        for (size_t i = 0; i < layout_.spawnPoints.size(); ++i) {
            const SpawnPoint& sp = layout_.spawnPoints[i];
            if (!sane(sp)) {
                skipped.add(i);
                continue;
            }
            GameObject* p = world_.createObject("SpawnPoint", &group->transform());
            p->transform().setLocalPosition(sp.position);
            p->transform().setLocalRotation(glm::angleAxis(sp.yaw, engine::kUp));
        }
        spawnGroup_ = group;
    }

    void ground() {
        const Ground& g = layout_.ground;
        // The finite test on the size is needed besides the range: NaN is neither <= 0 nor above
        // the limit and would pass both comparisons.
        if (!finite(g.center) || !finite(g.size) || g.size <= 0.f || g.size > kMaxGroundSize) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "buildCity: ground of size %g is not usable; the city has no ground",
                          static_cast<double>(g.size));
            engine::Log::error(line);
            return;
        }
        GameObject* go = world_.createObject("Ground", &root_.transform());
        // The height of the centre is dropped: the ground lies at y = 0, the level that the
        // pavement, kerbs and buildings are placed on.
        go->transform().setLocalPosition({g.center.x, 0, g.center.z});
        auto grass = lit("Grass", {0.34f, 0.45f, 0.23f}, 0.02f, 0.2f);
        addRenderer(*go, engine::MeshGen::plane(g.size, g.size, 16), {grass}, false);
        // Tiles 1 m thick with their top at y = 0, each on a child "GroundTile".
        addStaticBoxes(*go, {0, -0.5f, 0}, {g.size, 1, g.size}, kGroundTile, true);
    }

    // Makes one object per crossing and street, and hands each sidewalk to the piece it belongs
    // to, so that its kerb is drawn and collides with that piece. Pieces must all be in the grid
    // before the sidewalks are matched.
    void pavement() {
        GameObject* group = world_.createObject("Pavement", &root_.transform());
        const size_t streets = layout_.streets.size();
        struct Piece {
            bool crossing;
            Rect area;
            std::vector<Rect> markings;
            std::vector<Rect> kerbs;
        };
        std::vector<Piece> pieces;
        // Crossings first: a corner square lies inside its crossing and beside two streets.
        RectGrid grid(64.f);
        std::vector<std::vector<Rect>> stripes(layout_.crossings.size());
        // Stripes are gathered by crossing index beforehand, since a piece takes its markings when
        // it is created. A crosswalk that names no existing crossing is left out, as is one whose
        // crossing is skipped below.
        for (const Crosswalk& w : layout_.crosswalks)
            if (w.crossing >= 0 && static_cast<size_t>(w.crossing) < stripes.size()) {
                const std::vector<Rect> bars = crosswalkStripes(w);
                auto& into = stripes[static_cast<size_t>(w.crossing)];
                into.insert(into.end(), bars.begin(), bars.end());
            }
        {
            Skipped skipped("crossings");
            for (size_t i = 0; i < layout_.crossings.size(); ++i) {
                const Crossing& c = layout_.crossings[i];
                if (!sane(c)) {
                    skipped.add(i);
                    continue;
                }
                // The grid id is the index the piece is about to get, so it must be read before
                // push_back. It differs from the layout index once a record has been skipped.
                grid.add(c.area(), static_cast<int>(pieces.size()));
                pieces.push_back({true, c.area(), std::move(stripes[i]), {}});
            }
        }
        {
            Skipped skipped("streets");
            for (size_t i = 0; i < streets; ++i) {
                const Street& s = layout_.streets[i];
                if (!sane(s)) {
                    skipped.add(i);
                    continue;
                }
                const Rect road = s.road();
                // The grid is asked for one cell only, so the road is entered with a margin as
                // wide as the matching limit below. With 3 m sidewalks that is 4 m: a road ending
                // at x = 63 reaches 67 and is found from a sidewalk centre at 64.5, in the next 64
                // m cell.
                grid.add(grown(road, layout_.params.sidewalkWidth + 1.f), static_cast<int>(pieces.size()));
                pieces.push_back({false, road, laneMarkings(s, layout_.params.laneWidth), {}});
            }
        }
        std::vector<Rect> loose;  // sidewalks beside no street or crossing
        {
            Skipped skipped("sidewalks");
            for (size_t i = 0; i < layout_.sidewalks.size(); ++i) {
                const Rect& r = layout_.sidewalks[i];
                if (!sane(r)) {
                    skipped.add(i);
                    continue;
                }
                const Vec2 c = r.center();
                int best = -1;
                float bestDistance = 0;
                grid.near(c, [&](int id) {
                    const Piece& p = pieces[static_cast<size_t>(id)];
                    // Inside a crossing wins; otherwise the nearest street. Ties go to the lower id.
                    const float d = p.crossing && p.area.contains(c) ? -1.f : distanceTo(p.area, c);
                    if (best < 0 || d < bestDistance || (d == bestDistance && id < best))
                        best = id, bestDistance = d;
                });
                // Sharing a cell is not enough to belong together. With 3 m sidewalks the limit is
                // 4 m: a centre 1.5 m from the road joins it, one 10 m away goes to the loose
                // ones.
                if (best >= 0 && bestDistance <= layout_.params.sidewalkWidth + 1.f)
                    pieces[static_cast<size_t>(best)].kerbs.push_back(r);
                else
                    loose.push_back(r);
            }
        }
        for (const Piece& p : pieces)
            addPavement(*group, p.crossing ? "Crossing" : "Street", &p.area, p.markings, p.kerbs);
        if (!loose.empty()) {
            // The loose sidewalks become one object, placed at the centre of the rectangle that
            // encloses them all.
            Rect all = loose.front();
            for (const Rect& r : loose) all = {glm::min(all.min, r.min), glm::max(all.max, r.max)};
            addPavement(*group, "Sidewalks", nullptr, {}, loose, all.center());
        }
    }

    // Creates the lamps with their lights switched off. The group is stored before the option is
    // tested, so lampGroup() is valid, though empty, when lamps are turned off.
    void lamps() {
        GameObject* group = world_.createObject("Lamps", &root_.transform());
        lampGroup_ = group;
        if (!options_.lamps) return;
        RectGrid crossings(64.f);
        // Here the ids are layout indices, unlike in pavement(), and are used to look up the
        // crossing directly.
        for (size_t i = 0; i < layout_.crossings.size(); ++i)
            if (sane(layout_.crossings[i])) crossings.add(layout_.crossings[i].area(), static_cast<int>(i));
        Skipped skipped("lamps");
        for (size_t i = 0; i < layout_.lamps.size(); ++i) {
            const Lamp& l = layout_.lamps[i];
            if (!sane(l)) {
                skipped.add(i);
                continue;
            }
            const bool pole = l.kind == LampKind::Pole;
            GameObject* lamp = world_.createObject(pole ? "_LightV" : "_Spot_Light", &group->transform());
            lamp->transform().setLocalPosition(l.position);
            lamp->transform().setLocalRotation(glm::angleAxis(l.yaw, engine::kUp));
            auto* r = lamp->addComponent<MeshRenderer>();
            r->mesh = lampMesh(l.kind, l.lightHeight);
            r->sharedMaterials = maker_.lampMaterials;
            r->castShadows = false;

            GameObject* head = world_.createObject("Light", &lamp->transform());
            auto* light = head->addComponent<engine::Light>();
            light->setEnabled(false);  // daytime; switched on at night
            if (pole) {
                head->transform().setLocalPosition({0, l.lightHeight, CityMeshes::kPoleArmLength});
                light->type = engine::Light::Type::Point;
                light->color = {1.f, 0.82f, 0.56f};
                light->range = 18.f;
                light->intensity = 1.5f;
            } else {
                head->transform().setLocalPosition({0, l.lightHeight - 0.1f, 0.35f});
                // At the centre of the crossing the lamp stands on, else some way ahead of it.
                const Vec2 foot{l.position.x, l.position.z};
                // Uses world positions, so the lamp and its head must already be placed and
                // turned. A light height of 6 aims 12 m ahead of the head, and the height is then
                // set to the ground.
                Vec3 target =
                    head->transform().position() + lamp->transform().forward() * (2.f * l.lightHeight);
                target.y = 0;
                crossings.near(foot, [&](int id) {
                    const Crossing& c = layout_.crossings[static_cast<size_t>(id)];
                    // The margin of 0.5 accepts a lamp standing just outside the crossing's edge.
                    // If several crossings match, the last one added decides.
                    if (c.area().contains(foot, 0.5f)) target = c.center;
                });
                head->transform().lookAt(target);
                light->type = engine::Light::Type::Spot;
                light->color = {1.f, 0.95f, 0.86f};
                light->range = 26.f;
                light->intensity = 2.f;
                light->spotAngle = 80.f;
            }
        }
    }

    GameObject* spawnGroup() const { return spawnGroup_; }
    GameObject* lampGroup() const { return lampGroup_; }

private:
    // Builds one pavement object with its mesh and kerb colliders. Without an area the object is
    // placed at the given point instead of the area's centre.
    void addPavement(GameObject& group, const char* name, const Rect* area, const std::vector<Rect>& markings,
                     const std::vector<Rect>& kerbs, Vec2 at = Vec2{0}) {
        GameObject* go = world_.createObject(name, &group.transform());
        const Vec3 origin = onGround(area ? area->center() : at);
        go->transform().setLocalPosition(origin);
        addRenderer(*go, meshes_.pavement(area, markings, kerbs, options_.kerbHeight, origin),
                    {maker_.surfaceMaterial}, false);
        // Flat kerbs are still part of the mesh, but a collider of zero height is not made.
        if (options_.kerbHeight <= 0.f) return;
        for (const Rect& k : kerbs) {
            // Colliders are relative to the object: a kerb centred at x = 110 on an object at x =
            // 100 gets x = 10. Half the kerb height as y rests the box on the ground.
            const Vec2 c = k.center() - Vec2{origin.x, origin.z}, s = k.size();
            addStaticBoxes(*go, {c.x, options_.kerbHeight * 0.5f, c.y}, {s.x, options_.kerbHeight, s.y});
        }
    }

    // Lamps of the same kind and exactly the same height share one mesh. A NaN height would break
    // the ordering of the map, so lamps() rejects such records before it calls this.
    std::shared_ptr<const Mesh> lampMesh(LampKind kind, float height) {
        auto& slot = lampMeshes_[{kind == LampKind::Pole, height}];
        if (!slot)
            slot = std::make_shared<const Mesh>(kind == LampKind::Pole ? CityMeshes::poleLamp(height)
                                                                       : CityMeshes::spotLamp(height));
        return slot;
    }

    World& world_;
    CityMaker& maker_;
    GameObject& root_;
    const CityLayout& layout_;
    const CityBuildOptions& options_;
    CityMeshes meshes_;
    std::map<std::pair<bool, float>, std::shared_ptr<const Mesh>> lampMeshes_;
    GameObject* spawnGroup_ = nullptr;
    GameObject* lampGroup_ = nullptr;
};

// Scrambles the bits so that neighbouring inputs give unrelated seeds. Each step can be undone, so
// different inputs never collide. Zero maps to zero, which the callers avoid for the first index
// by adding 1.
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

// Takes all it needs from the maker, so the layout, options and materials must be set there before
// the call.
GameObject* buildBlocks(CityMaker& maker) {
    World& world = maker.gameObject().world();
    World::BuildScope scope(world);
    const CityLayout& layout = maker.layout();
    const CityBuildOptions& options = maker.options();
    GameObject* root = world.createObject("Buildings", &maker.transform());
    maker.setBuildingsRoot(root);

    // One group per block, and a last one for records naming no valid block.
    struct Group {
        // These point into the layout's own vectors, which must not change while the blocks are
        // being built.
        std::vector<const Building*> buildings;
        std::vector<const OpenLot*> lots;
    };
    std::vector<Group> groups(layout.blocks.size() + 1);
    // With 10 blocks there are 11 groups: block 3 goes to group 3, while -1 and 12 both go to
    // group 10.
    auto groupOf = [&](int block) -> Group& {
        return block >= 0 && static_cast<size_t>(block) < layout.blocks.size()
                   ? groups[static_cast<size_t>(block)]
                   : groups.back();
    };
    {
        Skipped skipped("buildings");
        for (size_t i = 0; i < layout.buildings.size(); ++i) {
            const Building& b = layout.buildings[i];
            if (sane(b))
                groupOf(b.block).buildings.push_back(&b);
            else
                skipped.add(i);
        }
    }
    {
        Skipped skipped("open lots");
        for (size_t i = 0; i < layout.openLots.size(); ++i) {
            const OpenLot& lot = layout.openLots[i];
            if (sane(lot.area))
                groupOf(lot.block).lots.push_back(&lot);
            else
                skipped.add(i);
        }
    }

    const CityMeshes meshes;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        if (g.buildings.empty() && g.lots.empty()) continue;
        const bool isBlock = gi < layout.blocks.size();
        Vec2 at{0};
        // The origin only decides where the block object sits. Buildings and lots subtract it
        // again, so a block with an unusable lot is built around the world origin with its
        // contents in the right place.
        if (isBlock && sane(layout.blocks[gi].lot)) at = layout.blocks[gi].lot.center();
        const Vec3 origin = onGround(at);
        GameObject* block = world.createObject(isBlock ? "Block" : "Unplaced", &root->transform());
        block->transform().setLocalPosition(origin);
        if (!g.buildings.empty()) {
            // The buildings of a block are drawn by one renderer on the block; the child objects
            // below carry the colliders.
            addRenderer(*block, meshes.buildings(g.buildings, origin, options.windows),
                        maker.buildingMaterials, true);
            for (const Building* b : g.buildings) {
                GameObject* go = world.createObject("Building", &block->transform());
                go->transform().setLocalPosition(Vec3{b->center.x, 0, b->center.z} - origin);
                go->transform().setLocalRotation(glm::angleAxis(b->yaw, engine::kUp));
                for (const BuildingTier& t : buildingTiers(*b)) addStaticBoxes(*go, t.center, t.size);
            }
        }
        if (!g.lots.empty()) {
            GameObject* lots = world.createObject("OpenLots", &block->transform());
            // The seed depends on the city seed and the group's index, so a block keeps its car
            // parks and trees when other blocks change their contents.
            const uint64_t seed = mix64(layout.params.seed ^ mix64(gi + 1));
            // Car parks on the empty lots; each parked car stands on a static box of its own size.
            std::vector<ParkedCar> parked;
            for (size_t li = 0; li < g.lots.size(); ++li) {
                // Mixing in the lot's place within the group gives each lot its own arrangement of
                // cars.
                const auto cars = carParkCars(*g.lots[li], mix64(seed ^ (li + 1)));
                parked.insert(parked.end(), cars.begin(), cars.end());
            }
            addRenderer(*lots, meshes.openLots(g.lots, seed, options.trees, parked, origin),
                        {maker.surfaceMaterial}, true);
            for (const ParkedCar& car : parked) {
                // The size is given for a car standing along z, so x and z swap for one along x.
                // The box is lifted by half its height to stand on the car's position.
                const Vec3 s =
                    car.alongX ? Vec3{kParkedCarSize.z, kParkedCarSize.y, kParkedCarSize.x} : kParkedCarSize;
                addStaticBoxes(*lots, car.position - origin + Vec3{0, s.y * 0.5f, 0}, s);
            }
        }
    }
    return root;
}

GameObject* buildCity(World& world, const CityLayout& layout, const CityBuildOptions& options) {
    GameObject* root = nullptr;
    CityMaker* maker = nullptr;
    {
        World::BuildScope scope(world);
        root = world.createObject("City-Maker");
        maker = root->addComponent<CityMaker>();
        // Comes first, because the builder and buildBlocks() read the layout and options back from
        // the maker.
        maker->setup(layout, checked(options));
        makeMaterials(*maker);
        Builder b(world, *maker, *root);
        b.spawnPoints();
        b.ground();
        b.pavement();
        b.lamps();
        maker->setParts(b.spawnGroup(), b.lampGroup());
        buildBlocks(*maker);
        if (maker->options().batchStatic) {
            // Found by the name that pavement() gave the group, so the two strings must stay the
            // same.
            Transform* pavement = root->transform().find("Pavement");
            GameObject* groups[] = {pavement ? &pavement->gameObject() : nullptr, b.lampGroup()};
            batchStaticRenderers(*root, groups);
        }
    }
    // Runs outside the braces above, so the hooks see the finished city after the build scope has
    // ended.
    maker->runGeneratedHooks();
    return root;
}

}  // namespace city
