/*
 * Builds the drift lots from a layout number. A closed curve for each layout is resampled into
 * centre points at even spacing, and those points then place everything on the course: the tarmac
 * and its dashed line, the cone pairs, the waypoint path and the car's start. The event side is
 * attached to the hub, which has to exist first: the HUD sits in its in-game panel, the timer made
 * with the HUD is passed on to the finish styling, and the records panel is added last. Layout
 * titles, clocks and multipliers share one index with the curves.
 */
#include "scenes/DriftScenes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "engine/base/Log.h"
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
#include "game/events/DriftLevelStat.h"
#include "game/events/DriftManager.h"
#include "game/events/DriftTimer.h"
#include "game/events/RecordMainMenu.h"
#include "game/flow/PauseUI.h"
#include "game/localization/Tr.h"
#include "scenes/EventHud.h"
#include "scenes/Hub.h"
#include "scenes/LabelText.h"
#include "scenes/SceneKit.h"
#include "vehicle/RacePath.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using engine::World;

namespace {

constexpr float kPi = 3.14159265358979f;
// Target distance in metres between centre points; driftCourse adjusts it slightly so that a whole
// number of steps closes the loop.
constexpr float kSpacing = 8.f;
// Side of the square tarmac, centred on the origin, so it reaches 120 m each way. The widest
// curve, the kidney, reaches 92 m, plus 9 m of half lane makes 101 m. A larger shape needs a
// larger pad.
constexpr float kPadSize = 240.f;

struct Layout {
    const char* titleKey;
    int seconds;  // the event's clock
    float levelMultiplier;
};

// The order is shared with the cases in shapePoint and with the rows in addRecordsPanel, so an
// entry moved or inserted here must be moved there too.
const Layout kLayouts[kDriftLayoutCount] = {
    {"drift.layout.oval", 60, 1.f},    {"drift.layout.figureEight", 60, 1.2f},
    {"drift.layout.kidney", 60, 1.3f}, {"drift.layout.skidPad", 75, 1.f},
    {"drift.layout.clover", 75, 1.4f},
};

// Maps t in [0, 1) to a point in metres, with y becoming world z. Equal steps in t are not equal
// distances on most of these curves, which is why driftCourse measures and resamples them. Layout
// 0 falls to the default case.
Vec2 shapePoint(int layout, float t) {
    const float a = 2.f * kPi * t;
    switch (layout) {
        // The curve passes the centre at t = 0 and t = 0.5, so the start lies on the crossing. It
        // reaches 62 m along x and 31 m along z.
        case 1: {  // two loops of 30 m crossing at the centre
            const float s = std::sin(a), c = std::cos(a);
            return {62.f * s, 62.f * s * c};
        }
        case 2: {  // a kidney: one tight bend inside a wide sweep
            // The radius runs from 92 m at a = 0 through 50 m at a quarter turn to 56 m at a half
            // turn.
            const float r = 62.f + 18.f * std::cos(a) + 12.f * std::cos(2.f * a);
            return {r * std::cos(a), 0.8f * r * std::sin(a)};
        }
        case 3:  // one big circle
            return {40.f * std::cos(a), 40.f * std::sin(a)};
        case 4: {  // three lobes
            const float r = 58.f + 16.f * std::cos(3.f * a);
            return {r * std::cos(a), r * std::sin(a)};
        }
        default: {  // a stadium oval: 110 m straights, 30 m bends
            // About 408.5 m in all. s is the distance driven, and each section subtracts its own
            // length before the next tests what remains. For t = 0.3, s is 122.5, so 12.5 m are
            // left for the first bend.
            const float perimeter = 2.f * 110.f + 2.f * kPi * 30.f;
            float s = t * perimeter;
            if (s < 110.f) return {-55.f + s, -30.f};
            s -= 110.f;
            if (s < kPi * 30.f) {
                // Starts at minus a quarter turn, which gives (55, -30), exactly where the first
                // straight ends.
                const float b = s / 30.f - kPi * 0.5f;
                return {55.f + 30.f * std::cos(b), 30.f * std::sin(b)};
            }
            s -= kPi * 30.f;
            if (s < 110.f) return {55.f - s, 30.f};
            s -= 110.f;
            const float b = s / 30.f + kPi * 0.5f;
            return {-55.f + 30.f * std::cos(b), 30.f * std::sin(b)};
        }
    }
}

Vec3 ground(Vec2 p) {
    return {p.x, 0.f, p.y};
}

std::shared_ptr<engine::Material> material(const char* name, Color c) {
    auto m = std::make_shared<engine::Material>(name);
    m->setColor(c);
    return m;
}

// Knockable cones: light bodies the car pushes aside without a mark.
void addCones(const std::vector<Vec3>& centre, int layout) {
    auto* holder = GameObject::create("Cones");
    const Vec2 profile[] = {{0.f, 0.75f}, {0.05f, 0.72f}, {0.2f, 0.05f}, {0.28f, 0.05f}, {0.28f, 0.f}};
    auto mesh = std::make_shared<engine::Mesh>(engine::MeshGen::lathe(profile, 16, false));
    auto orange = material("Cone", {1.f, 0.42f, 0.05f});
    const size_t n = centre.size();
    int count = 0;
    // Every second point gets a pair, so pairs stand about 16 m apart. With an odd number of
    // points the last and first pairs are only one step apart.
    for (size_t i = 0; i < n; i += 2) {
        // The direction is taken across both neighbours, so the pair stands square to the curve
        // even in a bend. Adding n before subtracting 1 keeps the unsigned index from wrapping
        // below zero at i = 0.
        const Vec3 dir = glm::normalize(centre[(i + 1) % n] - centre[(i + n - 1) % n]);
        const Vec3 right{dir.z, 0, -dir.x};
        for (float side : {-1.f, 1.f}) {
            const Vec3 p = centre[i] + right * (side * kDriftLaneHalfWidth);
            // The figure eight crosses itself: no cones on the other loop's lane.
            bool clear = true;
            if (layout == 1)
                for (size_t k = 0; k < n && clear; ++k) {
                    // Steps between the two points the shorter way round the loop: with n = 50, i
                    // = 0 and k = 48 it is min(48, 2) = 2.
                    const size_t gap = std::min((k + n - i) % n, (i + n - k) % n);
                    // Points within four steps belong to the cone's own stretch of lane and must
                    // not remove it. The limit is 8 m, one less than the half width, so a cone
                    // right at the edge of the other loop's lane stays.
                    if (gap > 4 && glm::length(centre[k] - p) < kDriftLaneHalfWidth - 1.f) clear = false;
                }
            if (!clear) continue;
            auto* cone = GameObject::create("Cone" + std::to_string(count++), &holder->transform());
            cone->transform().setPosition(p);
            auto* mr = cone->addComponent<engine::MeshRenderer>();
            mr->mesh = mesh;
            mr->sharedMaterials = {orange};
            auto* rb = cone->addComponent<engine::Rigidbody>();
            rb->setMass(3.f);
            rb->setDrag(0.5f);
            rb->setAngularDrag(0.8f);
            auto* box = cone->addComponent<engine::BoxCollider>();
            box->setSize({0.5f, 0.75f, 0.5f});
            // The mesh has its origin at the base, so the box is raised by half its height to rest
            // on the ground.
            box->setCenter({0, 0.375f, 0});
        }
    }
}

// The tarmac pad with a painted line along the course centre (render only; the ground collides).
void addPad(const std::vector<Vec3>& centre) {
    auto* pad = GameObject::create("Tarmac");
    // Lifted just above the ground, which buildDriftScene lowers, so the two flat surfaces do not
    // flicker through each other. The painted line goes higher still.
    pad->transform().setPosition({0, 0.01f, 0});
    auto* mr = pad->addComponent<engine::MeshRenderer>();
    mr->mesh = std::make_shared<engine::Mesh>(engine::MeshGen::plane(kPadSize, kPadSize, 4));
    mr->sharedMaterials = {material("Tarmac", {0.16f, 0.17f, 0.19f})};
    mr->castShadows = false;

    engine::Mesh line;
    const size_t n = centre.size();
    for (size_t i = 0; i < n; i += 2) {
        const Vec3 a = centre[i], b = centre[(i + 1) % n];
        engine::Mesh dash = engine::MeshGen::beam(a + Vec3(0, 0.02f, 0), b + Vec3(0, 0.02f, 0), 0.3f, 0.01f);
        // Read before the insert: a dash numbers its vertices from 0, so its indices must be
        // shifted by the vertices already merged. With 24 present, index 3 becomes 27.
        const auto base = static_cast<uint32_t>(line.positions.size());
        line.positions.insert(line.positions.end(), dash.positions.begin(), dash.positions.end());
        line.normals.insert(line.normals.end(), dash.normals.begin(), dash.normals.end());
        line.uvs.insert(line.uvs.end(), dash.uvs.begin(), dash.uvs.end());
        for (uint32_t idx : dash.indices) line.indices.push_back(base + idx);
    }
    // Texture coordinates must match the vertices one to one, so they are dropped altogether if
    // the counts differ.
    if (line.uvs.size() != line.positions.size()) line.uvs.clear();
    line.finish();
    auto* lineGo = GameObject::create("CourseLine");
    auto* lr = lineGo->addComponent<engine::MeshRenderer>();
    lr->mesh = std::make_shared<engine::Mesh>(std::move(line));
    lr->sharedMaterials = {material("Paint", {0.92f, 0.9f, 0.8f})};
    lr->castShadows = false;
}

vehicle::RacePath* addCoursePath(const std::vector<Vec3>& centre) {
    auto* go = GameObject::create("DriftCourse");
    auto* path = go->addComponent<vehicle::RacePath>();
    for (size_t i = 0; i < centre.size(); ++i) {
        auto* wp = GameObject::create("Point" + std::to_string(i), &go->transform());
        wp->transform().setPosition(centre[i]);
        path->waypoints.push_back(&wp->transform());
    }
    // The course does not repeat its first point at the end, so this flag is what joins the last
    // waypoint to the first.
    path->closed = true;
    return path;
}

// The drift HUD lives in the hub's in-game panel, so pause and finish panels hide it with the controls.
DriftManager* addDriftHud(PauseUI* hub, const Layout& layout, DriftTimer*& timer) {
    GameObject* inGame = &hub->inGameCont->gameObject();
    auto* hud = GameObject::create("DriftHud", &inGame->transform());
    hud->addComponent<engine::UiRect>();
    auto* manager = GameObject::create("DriftManager", &hud->transform())->addComponent<DriftManager>();
    manager->canvas = hud;
    manager->LevelMultiplier = layout.levelMultiplier;

    // Top left: the clock and the event's total.
    const EventScoreboard board =
        addEventScoreboard(hud, layout.seconds, "drift.hud.time", "drift.hud.total");
    manager->_totalDriftScore = board.total;

    // Upper middle, under the gravity panel: the drift in progress, then the scene's best.
    engine::UiContainer* current = addEventContainer(hud, "CurrentDrift", {0.5f, 0}, {360, 110}, {0, 190});
    manager->_currentDriftContainer = current;
    manager->_gainDriftScore =
        addLabel(&current->gameObject(), "Points", "0", {0.5f, 0}, {340, 56}, {0, 34}, 46);
    manager->_gainDriftMultiplier =
        addLabel(&current->gameObject(), "Multiplier", DriftManager::multiplierText(1.f), {0.5f, 1},
                 {200, 44}, {0, -26}, 30);
    manager->_gainDriftMultiplier->color = {1.f, 0.8f, 0.2f, 1.f};
    engine::UiContainer* best = nullptr;
    manager->_HSDriftScore = addEventBest(hud, "BestDrift", "drift.hud.best", "-", best);
    manager->_HSDriftContainer = best;

    // Handed back through the reference parameter, because the finish panel is styled with it
    // later.
    timer = addEventTimer(layout.seconds, board.time);
    return manager;
}

// Beside the finish panel: money, this event's drift records and the destruction bests.
void addRecordsPanel(PauseUI* hub) {
    GameObject* panel = nullptr;
    RecordMainMenu* menu = addRecordsPanelFrame(hub, 450, panel);
    // The drift scenes by build index, named as their scenes title them.
    const std::pair<const char*, int> drifts[] = {
        {"Drift oval", 18}, {"Figure eight", 20}, {"Kidney", 22}, {"Skid pad", 24}, {"Clover", 26}};
    // Rows are 30 apart from 104 to 224. The loop leaves y at 254, the destruction title lands at
    // 262 and its rows start at 294.
    float y = 104;
    for (size_t k = 0; k < std::size(drifts); ++k) {
        const auto& [name, index] = drifts[k];
        shrinkToFit(
            translate(addLabel(panel, std::string("Drift ") + name, "", {0, 0}, {150, 26}, {90, y}, 17),
                      kLayouts[k].titleKey),
            11)
            ->alignment = engine::TextAnchor::Left;
        auto* stat = panel->addComponent<DriftLevelStat>();
        // Takes the build index from the table, not the row number, so a changed scene order in
        // the build must be carried over to the table.
        stat->levelSeed = index;
        stat->bestScoreT = addLabel(panel, std::string("Best ") + name, "-", {1, 0}, {110, 26}, {-70, y}, 17);
        stat->bestScoreT->alignment = engine::TextAnchor::Right;
        y += 30;
    }
    y += 8;
    shrinkToFit(translate(addLabel(panel, "DestructionTitle", "", {0.5f, 0}, {280, 28}, {0, y}, 19),
                          "drift.records.destruction"),
                12);
    addDestructionRecordRows(panel, menu, y + 32);
    addRaceRecordsPanel(hub, menu);
}

}  // namespace

std::vector<Vec3> driftCourse(int layout) {
    if (layout < 0 || layout >= kDriftLayoutCount) {
        engine::Log::error("No drift layout " + std::to_string(layout) + "; using layout 0");
        layout = 0;
    }
    constexpr int kDense = 2000;
    std::vector<Vec2> dense;
    for (int k = 0; k < kDense; ++k) dense.push_back(shapePoint(layout, static_cast<float>(k) / kDense));
    // One entry more than there are samples: the last holds the full length, including the segment
    // that closes the loop.
    std::vector<float> along(kDense + 1, 0.f);
    for (int i = 0; i < kDense; ++i)
        along[i + 1] = along[i] + glm::length(dense[(i + 1) % kDense] - dense[i]);
    const float total = along[kDense];
    // Rounding to a whole count keeps the closing step equal to the others. The oval's 408.5 m
    // give 51 points 8.01 m apart.
    const int count = std::max(12, static_cast<int>(std::round(total / kSpacing)));
    std::vector<Vec3> out;
    // Kept across iterations, since s only grows; the samples are walked once instead of searched
    // from the start for each point.
    int seg = 0;
    for (int k = 0; k < count; ++k) {
        const float s = total * static_cast<float>(k) / static_cast<float>(count);
        while (seg + 1 < kDense && along[seg + 1] < s) ++seg;
        const float len = along[seg + 1] - along[seg];
        // Share of the segment already covered: from 10.0 to 10.2 with s = 10.05 it is 0.25. A
        // segment without length gives 0 instead of a division by zero.
        const float f = len > 0.f ? (s - along[seg]) / len : 0.f;
        out.push_back(ground(glm::mix(dense[seg], dense[(seg + 1) % kDense], f)));
    }
    return out;
}

void buildDriftScene(World& world, int layout) {
    // Has to come before the table lookup below, which would otherwise read outside kLayouts.
    if (layout < 0 || layout >= kDriftLayoutCount) layout = 0;
    const Layout& l = kLayouts[layout];
    const std::vector<Vec3> centre = driftCourse(layout);
    addDaylight(world);
    auto* field = addGround(kPadSize + 360.f, {0.3f, 0.42f, 0.26f});
    field->transform().setPosition({0, -0.02f, 0});
    addPad(centre);
    addCones(centre, layout);
    addCoursePath(centre);

    auto* starts = GameObject::create("StartPoints");
    // The car faces the second point. Yaw 0 looks along +z, so on the oval, which starts along +x,
    // atan2(1, 0) gives 90 degrees.
    const Vec3 dir = glm::normalize(centre[1] - centre[0]);
    addDrivingRig({addStartPoint(&starts->transform(), centre[0] + Vec3(0, 0.05f, 0),
                                 glm::degrees(std::atan2(dir.x, dir.z)))});
    PauseUI* hub = addHub({.isRacing = true, .isDrift = true});
    // Filled in by addDriftHud, so that call must come before styleEventFinish.
    DriftTimer* timer = nullptr;
    addDriftHud(hub, l, timer);
    styleEventFinish(hub, timer, "drift.finish.timeUp", l.titleKey);
    addRecordsPanel(hub);
    useRewardButtonForDouble(hub);
}

}  // namespace scenes
